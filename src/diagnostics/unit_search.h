#pragma once
// Looking for units on the line: each address of a range is asked for its firmware version (the
// read of input registers 15-23, which changes nothing in a unit), with a short timeout, at one or
// more baud rates. Nothing is ever written to a unit. The search is driven by tick(now) from a clock
// in milliseconds, by whoever runs it (the Find Units window); the engine is paused meanwhile.
// An address that does not answer costs exactly its timeout: the next request goes out in the step
// that finds the timeout over, and the runner calls again when msToNextStep() says, not on a grid.
//
//   UnitSearch search(line, {.first = 1, .last = 247, .bauds = {9600, 19200}});
//   search.tick(now);  ... after search.msToNextStep(now): search.tick(now) again ...
//   search.found(), search.tried(), search.done()
#include "link/port.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvane::diagnostics {

// The open line as the search uses it: the engine's port operations and a change of baud rate.
class SearchLine : public link::Port {
  public:
    virtual bool setBaudRate(int baud) = 0;
};

// How often the line is looked at for a reply while one is awaited.
inline constexpr int kSearchTickMs = 10;
// How long one address gets to answer, on top of the time its request and reply take on the wire:
// a unit's turnaround.
inline constexpr int kSearchReplyWaitMs = 100;

struct FoundUnit {
    int address = 0;
    int baud = 0;
    std::string firmware; // the firmware text the unit reported
};

class UnitSearch {
  public:
    struct Range {
        int first = 1;
        int last = 247;
        std::vector<int> bauds{9600};
        int replyWaitMs = kSearchReplyWaitMs;
    };
    UnitSearch(SearchLine& line, Range range);

    // One step at `nowMs`: send the next request, or look for the reply of the one sent (and, when
    // its time is over, send the next at once).
    void tick(std::int64_t nowMs);
    // When the next step is due: at most kSearchTickMs, sooner when the wait for the address ends
    // before that.
    int msToNextStep(std::int64_t nowMs) const;
    void cancel() { done_ = true; }
    bool done() const { return done_; }
    // Addresses tried so far out of all that will be tried.
    int tried() const { return tried_; }
    int total() const { return total_; }
    int currentBaud() const;
    const std::vector<FoundUnit>& found() const { return found_; }
    // The wait for one address at a baud rate: the reply wait plus the request and reply on the wire.
    static int TimeoutMs(int baud, int replyWaitMs);

  private:
    void send(std::int64_t nowMs);
    void next();

    SearchLine& line_;
    Range range_;
    std::size_t baudIndex_ = 0;
    int address_ = 0;
    bool sent_ = false;
    bool baudSet_ = false;
    std::int64_t deadline_ = 0; // when the address has had its time
    bool afterReply_ = false;   // a reply just ended: one look's pause before the next request
    std::vector<std::uint8_t> rx_;
    std::vector<FoundUnit> found_;
    int tried_ = 0;
    int total_ = 0;
    bool done_ = false;
};

} // namespace kelvane::diagnostics
