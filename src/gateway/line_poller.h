#pragma once
// One line of the site: its units polled round robin through one transaction engine, one transaction
// at a time, with the engine's own timing (50 ms to the first look at a reply, then every 10 ms up to
// 100 looks, one idle tick between two cycles). Each visit to a unit is one job: the seven reads of the
// poll cycle, the firmware version (at the start and once a day) or a command. A unit that leaves a
// request unanswered ends its visit there, so a silent unit costs its line one timeout per visit and
// is visited again only after its retry period.
//
//   LinePoller poller(line, events);
//   poller.setPort(port.get());
//   for (;;) { const int ms = poller.tick(Clock::now()); sleep until the tick ms later ... }
#include "device/live_values.h"
#include "device/parameters.h"
#include "device/poll_cycle.h"
#include "gateway/site_config.h"
#include "link/engine.h"

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::gateway {

using Clock = std::chrono::steady_clock;

// How long a unit that went offline waits between two tries, at least.
inline constexpr std::chrono::milliseconds kOfflineRetry{5000};
// How often the firmware version is read again.
inline constexpr std::chrono::hours kFirmwareEvery{24};

// A command for one unit, checked before it is queued.
struct UnitCommand {
    enum class Kind { RunStop, WriteGroup };
    Kind kind = Kind::RunStop;
    bool run = false;                              // RunStop: run (true) or stop
    const device::ParameterGroup* group = nullptr; // WriteGroup: the group and its checked values
    device::ParameterSet parameters;
    std::string text; // what the command said, for its result
};

// What a line reports to the gateway.
class PollerEvents {
  public:
    virtual ~PollerEvents() = default;
    virtual void cycleRead(const LineConfig& line, const UnitConfig& unit,
                           const device::CycleReading& reading) = 0;
    virtual void firmwareRead(const LineConfig& line, const UnitConfig& unit,
                              const std::string& firmware) = 0;
    // online false: the unit left a request unanswered and gave no answer for its timeout.
    virtual void availability(const LineConfig& line, const UnitConfig& unit, bool online) = 0;
    virtual void commandDone(const LineConfig& line, const UnitConfig& unit, const UnitCommand& command,
                             bool ok, const std::string& reason) = 0;
};

class LinePoller final : link::EngineHost, link::TransactionOwner {
  public:
    LinePoller(LineConfig line, PollerEvents& events);

    // The port in use; nullptr while the line is down.
    void setPort(link::Port* port);
    // One tick of the engine at `now`; returns the interval set for the next tick in ms (longer while
    // no unit is due).
    int tick(Clock::time_point now);

    // Queues a command for a unit of the line; false (and nothing queued) when one waits already.
    bool queue(int address, UnitCommand command);

    const LineConfig& config() const { return line_; }
    // Cycles completed with every read answered, since the start.
    std::uint64_t cyclesRead() const { return cycles_; }

  private:
    enum class Job { None, Poll, Firmware, Command };

    struct Unit {
        UnitConfig config;
        device::LiveValues live;
        device::PollAssembler cycle;
        Clock::time_point nextPoll{};
        Clock::time_point nextFirmware{};
        bool firmwareDue = true;
        std::optional<bool> online;
        Clock::time_point lastAnswer{};
        std::optional<UnitCommand> command;
    };

    // link::EngineHost
    link::View pageOnShow() override { return view_; }
    void setEngineInterval(int ms) override { intervalMs_ = ms; }
    void holdWindowSize() override {}
    void advanceLinkBar() override {}
    // link::TransactionOwner, for the job in hand
    link::Transaction transaction() override;
    void onGood() override;
    void onBadHeader() override;
    void onBadCrc() override;
    void onTimeout() override;

    bool choose(Clock::time_point now);
    void answered();
    void unanswered();
    void finishJob();
    // Ends the command in hand unconfirmed, for `reason`.
    void failCommand(const std::string& reason);
    void nextStep();
    void noteStep(bool good);

    LineConfig line_;
    PollerEvents& events_;
    link::TransactionEngine engine_;
    std::vector<Unit> units_;
    std::size_t current_ = 0;
    Job job_ = Job::None;
    bool queued_ = false;   // a configuration-view job has been queued with the engine
    bool jobEnded_ = false; // the job's last transaction has ended
    link::View view_ = link::View::RealTime;
    int intervalMs_ = link::kWaitIntervalMs;
    Clock::time_point now_{};
    std::uint64_t cycles_ = 0;
};

} // namespace kelvane::gateway
