#pragma once
#include "link/frames.h"
#include "link/port.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelvane::link {

// The view the engine serves, from the page on show.
enum class View : std::uint8_t { Configuration = 0, RealTime = 1, FanCurve = 2 };

inline constexpr std::uint8_t kNoWriteKind = 20;
inline constexpr std::size_t kQueuedInputBound = 1024;
inline constexpr std::int32_t kAttemptLimit = 100;
inline constexpr int kWaitIntervalMs = 10;

// What the engine needs from the main window.
class EngineHost {
  public:
    virtual ~EngineHost() = default;
    virtual View pageOnShow() = 0;
    virtual void setEngineInterval(int ms) = 0; // Timer2's interval
    virtual void holdWindowSize() = 0;          // width 872, height 646
    virtual void advanceLinkBar() = 0;          // iLedBar1 position + 1 (the bar clamps at 100)
};

// One request/response exchange as its owner describes it at the send step.
struct Transaction {
    Request request;
    int sendIntervalMs = 50;
    std::uint8_t function = 0;
    std::size_t expectedLength = 8;
    CheckRule rule = CheckRule::Standard;
    std::size_t clearBytes = 40; // leading RxBuffer bytes zeroed at the send
};

// The owner of a kind of transaction: builds the request, acts on each outcome. The owner settles
// RequestDue and its own state for what comes next; after a good response it purges the input and
// calls NoteLinkActivity itself, in the order its exchange prescribes (a message box may come first).
class TransactionOwner {
  public:
    virtual ~TransactionOwner() = default;
    virtual Transaction transaction() = 0;
    virtual void onGood() = 0;
    virtual void onBadHeader() = 0;
    virtual void onBadCrc() = 0;
    virtual void onTimeout() = 0;
};

// The engine's state, shared with the owners and the producers that queue work.
struct EngineState {
    std::uint8_t RequestDue = 1;
    std::int32_t PollAttempt = 0;
    std::uint8_t ServedView = 0;
    std::uint8_t WritePending = 0;
    std::uint8_t WriteKind = 0;
    std::uint8_t ControlCommand = 0;
    std::uint8_t PollStep = 0;
    std::array<std::uint8_t, kRxBufferSize> RxBuffer{};
    std::uint32_t RxCount = 0;
    std::uint8_t LinkAliveCount = 0;
    std::uint8_t SlaveAddress = 0;
};

// Runs one step of one transaction per Timer2 tick, chosen by the page on show.
class TransactionEngine {
  public:
    explicit TransactionEngine(EngineHost& host);

    struct Owners {
        TransactionOwner* configuration = nullptr; // WriteKind 0 ... 16 on the Configuration page
        TransactionOwner* command = nullptr;       // ControlCommand 1 ... 4
        TransactionOwner* poll = nullptr;          // PollStep 0 ... 6
        TransactionOwner* fanCurve = nullptr;      // WriteKind 1 and 2 on the Declaration page
    };
    void setOwners(const Owners& owners) { owners_ = owners; }

    // The port in use; nullptr returns to the closed state where every operation does nothing.
    void setPort(Port* port);
    Port& port() { return *port_; }
    // How many ports have been set so far: tells one opening of the line from the next.
    std::uint32_t portOpenings() const { return portOpenings_; }

    void Timer2Timer();
    void NoteLinkActivity();

    // Whether a tick with `view` on show would do nothing but hold the window's size: that page is
    // the one served, no work is queued for it, and the last tick found the receive queue empty. A
    // window may then let Timer2 rest until this changes or bytes arrive, and tick again on the
    // schedule it would have kept.
    bool atRest(View view) const;

    // Queueing, from click handlers between ticks.
    void queueWrite(std::uint8_t kind);
    void queueCommand(std::uint8_t command);

    // The bytes received since the current request.
    std::span<const std::uint8_t> received() const { return {state.RxBuffer.data(), state.RxCount}; }

    EngineState state;

  private:
    void step(TransactionOwner& owner);
    void send(TransactionOwner& owner);
    void wait(TransactionOwner& owner);

    EngineHost& host_;
    NoPort noPort_;
    Port* port_ = &noPort_;
    std::uint32_t portOpenings_ = 0;
    std::size_t lastQueued_ = SIZE_MAX; // what the last tick found queued; unknown with a new port
    Owners owners_;
    Transaction current_;
    TransactionOwner* sender_ = nullptr; // the owner whose request current_ is
    std::array<std::uint8_t, kQueuedInputBound> staging_{};
};

} // namespace kelvane::link
