#pragma once
// A line that takes its time. A pseudo-terminal moves any number of bytes at once; with --pace BAUD
// every byte spends its wire time on the line instead (ten bit times: start bit, eight data bits,
// stop bit), in both directions, as on a real serial cable at that speed:
//   - a request written by the master counts as received byte by byte, the last byte one request
//     length of wire time after the master wrote it;
//   - a reply goes out byte by byte, each byte written when the one before it has left the line.
// The schedule is kept in wire time, not in wake-up time: a late wake-up writes the bytes that are
// due at once, and the next ones keep their times, so the pace never drifts.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace kelvane::sim {

class WirePace {
  public:
    using Clock = std::chrono::steady_clock;

    // The controller's turnaround on a paced line: from the last byte of a request to the first byte
    // of its reply going out.
    static constexpr std::chrono::microseconds kTurnaround{1000};

    // `baud` 0: no pacing, every call below passes the bytes straight through.
    explicit WirePace(int baud);
    bool on() const { return baud_ > 0; }
    // The wire time of one byte (10 bits).
    Clock::duration byteTime() const { return byteTime_; }

    // Incoming. Bytes read from the line at `now` start their way across the wire then, or when the
    // bytes before them are through.
    void receive(std::span<const std::uint8_t> bytes, Clock::time_point now);
    // The bytes that have arrived by `now`, in order; `lastAt` is when the last of them did.
    std::vector<std::uint8_t> arrived(Clock::time_point now, Clock::time_point& lastAt);
    // When the next byte on its way arrives; nothing when none is.
    std::optional<Clock::time_point> nextArrival() const;

    // Outgoing. Writes to `fd` the bytes of `bytes` whose wire time is over by `now`, the first of them
    // allowed on the line from `start`; returns how many were written. Without pacing writes what the
    // descriptor takes.
    std::size_t send(int fd, std::span<const std::uint8_t> bytes, Clock::time_point start,
                     Clock::time_point now);
    // When the next byte of a piece allowed on the line from `start` will have left it.
    Clock::time_point nextSent(Clock::time_point start) const;

  private:
    int baud_ = 0;
    Clock::duration byteTime_{};
    std::deque<std::pair<Clock::time_point, std::uint8_t>> incoming_; // each byte with its arrival
    Clock::time_point rxFree_{}; // when the last incoming byte is through
    Clock::time_point txFree_{}; // when the last outgoing byte has left the line
};

} // namespace kelvane::sim
