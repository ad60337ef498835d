#pragma once
// Watching the line without touching it. A LineTap hears what goes over the port and how the engine
// judged each exchange, keeps the counters since the port was opened, the round-trip times, and the
// last frames in a ring. It never sends and never holds anything up: it only copies bytes that pass.
//
//   diagnostics::LineTap tap;                                   // real clocks
//   diagnostics::TappedPort port(realPort, tap);                // give the engine `port`
//   diagnostics::ObservedOwner poll(realPollOwner, tap);        // and the owners wrapped likewise
//   tap.counters().good, tap.medianRoundTripMs(), tap.ring() ...
//
// One exchange runs from a request written to the first outcome the engine reports for it (good,
// bad header, bad CRC, timeout). A reply that is an exception (function | 0x80) ends as a timeout in
// the engine; the tap counts it as an exception instead. Bytes discarded by a purge are read just
// before the purge and kept as a purged frame.
#include "diagnostics/frame_ring.h"
#include "link/engine.h"
#include "link/port.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace kelvane::diagnostics {

struct LineCounters {
    std::uint64_t requests = 0;
    std::uint64_t good = 0;
    std::uint64_t timeouts = 0;
    std::uint64_t badCrc = 0;
    std::uint64_t badHeader = 0;
    std::uint64_t exceptions = 0;
    std::uint64_t purgedBytes = 0;
    friend bool operator==(const LineCounters&, const LineCounters&) = default;
};

// Time as the tap sees it; tests give their own.
struct TapClock {
    std::function<std::int64_t()> wallMs; // for the timestamps
    std::function<double()> monotonicMs;  // for the round trips
    static TapClock System();
};

inline constexpr std::size_t kRoundTripWindow = 100;

class LineTap {
  public:
    explicit LineTap(TapClock clock = TapClock::System(), std::size_t ringCapacity = kRingCapacity);

    // What the port saw.
    void written(std::span<const std::uint8_t> bytes);
    void received(std::span<const std::uint8_t> bytes);
    void purged(std::span<const std::uint8_t> bytes);
    // A network line flooded with bytes that no request asked for and closed its connection; `sample`
    // is the first of the last bytes it brought.
    void flooded(std::span<const std::uint8_t> sample);
    // How the engine judged the current exchange.
    void judged(link::Outcome outcome);
    void timedOut();

    // Told after each request is written. The engine then waits at least 50 ms before it looks for
    // the reply: the moment for work on the window's thread that must not delay the engine's ticks.
    // One listener; an empty function removes it.
    void setSentListener(std::function<void()> listener) { sentListener_ = std::move(listener); }

    // Counters and round trips start again (at every open); the ring keeps its frames.
    void resetCounters();
    const LineCounters& counters() const { return counters_; }
    std::optional<double> lastRoundTripMs() const;
    std::optional<double> medianRoundTripMs() const;

    FrameRing& ring() { return ring_; }
    const FrameRing& ring() const { return ring_; }

  private:
    enum class End { Good, BadHeader, BadCrc, Timeout };
    void end(End how);
    void flushLate();
    LineFrame frame(Direction d, FrameOutcome o, FrameKind kind, FrameSource source,
                    std::span<const std::uint8_t> bytes, std::size_t length) const;
    LineFrame reply(FrameOutcome o) const;

    TapClock clock_;
    FrameRing ring_;
    LineCounters counters_;
    std::array<double, kRoundTripWindow> roundTrips_{}; // the last ones, in a ring
    std::size_t roundTripCount_ = 0;                    // ever taken since the reset

    bool open_ = false;            // an exchange awaits its outcome
    std::uint64_t requestSeq_ = 0; // the request frame of the current exchange
    FrameInfo request_;            // its kind, address and function
    RequestHead requestHead_;
    double sentAt_ = 0;
    std::int64_t firstByteWall_ = 0;
    std::vector<std::uint8_t> reply_; // bytes read for the current exchange (first kFrameByteLimit)
    std::size_t replyLength_ = 0;
    std::function<void()> sentListener_;
    std::vector<std::uint8_t> late_; // bytes read after the exchange ended
    std::size_t lateLength_ = 0;
    std::int64_t lateWall_ = 0;
};

// The engine's port, with the tap listening.
class TappedPort final : public link::Port {
  public:
    TappedPort(link::Port& inner, LineTap& tap) : inner_(inner), tap_(tap) {}
    void write(std::span<const std::uint8_t> bytes) override;
    void purgeInput() override;
    std::size_t queryInput() override { return inner_.queryInput(); }
    std::size_t read(std::span<std::uint8_t> into) override;
    std::size_t purgeInputInto(std::span<std::uint8_t> into) override;
    void close() override { inner_.close(); }
    std::intptr_t arrivalDescriptor() const override { return inner_.arrivalDescriptor(); }

  private:
    link::Port& inner_;
    LineTap& tap_;
};

// A transaction owner that tells the tap each outcome before the owner acts on it.
class ObservedOwner final : public link::TransactionOwner {
  public:
    ObservedOwner(link::TransactionOwner& inner, LineTap& tap) : inner_(inner), tap_(tap) {}
    link::Transaction transaction() override { return inner_.transaction(); }
    void onGood() override;
    void onBadHeader() override;
    void onBadCrc() override;
    void onTimeout() override;

  private:
    link::TransactionOwner& inner_;
    LineTap& tap_;
};

// The engine's owners, each wrapped; null owners stay null.
struct ObservedOwners {
    ObservedOwners(const link::TransactionEngine::Owners& owners, LineTap& tap);
    link::TransactionEngine::Owners owners();

  private:
    std::optional<ObservedOwner> configuration_, command_, poll_, fanCurve_;
};

} // namespace kelvane::diagnostics
