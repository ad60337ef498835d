/*
 * Polls the units of one line through a link engine, visiting the units round-robin with one job
 * per visit. A job is a real-time poll cycle, a firmware read, or a queued command: run/stop or a
 * group write. tick() picks a job when none is running and queues the configuration write once the
 * engine serves that view. It then steps the engine, whose callbacks (transaction, onGood,
 * onBadHeader, onBadCrc, onTimeout) run the job and mark it ended. The results reach PollerEvents
 * as readings, firmware texts, availability changes and command outcomes.
 */
#include "gateway/line_poller.h"

#include "device/unit_replies.h"
#include "link/poll_steps.h"

#include <algorithm>
#include <array>

namespace kelvane::gateway {
namespace {

using link::TransactionId;

constexpr int kCommandSendIntervalMs = 100;
constexpr int kWriteSendIntervalMs = 200;
constexpr std::uint8_t kRunStopCommand = 2;
constexpr int kIdleMaxMs = 100;

} // namespace

LinePoller::LinePoller(LineConfig line, PollerEvents& events)
    : line_(std::move(line)), events_(events), engine_(*this) {
    // The poller itself supplies the engine's callbacks.
    engine_.setOwners({this, this, this, nullptr});
    engine_.state.WriteKind = link::kNoWriteKind;
    for (const UnitConfig& u : line_.units) {
        units_.push_back({});
        units_.back().config = u;
    }
    // Starting at the last index makes the first choose() begin with the first unit, since (n - 1
    // + 1) % n = 0.
    current_ = units_.empty() ? 0 : units_.size() - 1;
}

void LinePoller::setPort(link::Port* port) {
    engine_.setPort(port);
}

// Each unit holds at most one command, and an unknown address is refused as well.
bool LinePoller::queue(int address, UnitCommand command) {
    for (Unit& u : units_) {
        if (u.config.address == address) {
            if (u.command) {
                return false;
            }
            u.command = std::move(command);
            return true;
        }
    }
    return false;
}

// Looks at each unit once, starting after the one visited last: with 3 units and current_ 2 the
// order is 0, 1, 2. A command is taken even when the unit's poll is not due. Among due units, a
// firmware read comes before a poll, and only a poll moves nextPoll on.
bool LinePoller::choose(Clock::time_point now) {
    for (std::size_t i = 1; i <= units_.size(); ++i) {
        const std::size_t at = (current_ + i) % units_.size();
        Unit& u = units_[at];
        if (u.command) {
            current_ = at;
            job_ = Job::Command;
        } else if (now < u.nextPoll) {
            continue;
        } else if (u.firmwareDue || now >= u.nextFirmware) {
            current_ = at;
            job_ = Job::Firmware;
        } else {
            current_ = at;
            job_ = Job::Poll;
            u.nextPoll = now + std::chrono::milliseconds(u.config.pollPeriodMs);
        }
        jobEnded_ = false;
        queued_ = false;
        engine_.state.SlaveAddress = static_cast<std::uint8_t>(u.config.address);
        const bool command = job_ == Job::Command && u.command->kind == UnitCommand::Kind::RunStop;
        // Polls and run/stop use the real-time view, starting from poll step 0; firmware reads and
        // group writes use the configuration view.
        view_ = job_ == Job::Poll || command ? link::View::RealTime : link::View::Configuration;
        if (view_ == link::View::RealTime) {
            engine_.state.PollStep = 0;
            engine_.state.RequestDue = 1;
            engine_.state.ControlCommand = 0;
            if (command) {
                engine_.queueCommand(kRunStopCommand);
            }
        }
        return true;
    }
    return false;
}

int LinePoller::tick(Clock::time_point now) {
    now_ = now;
    if (units_.empty()) {
        return kIdleMaxMs;
    }
    // With no job to start, the poller sleeps until the earliest poll is due, clamped to
    // kWaitIntervalMs..100 ms; for example, a poll 37 ms away gives 37 if that is not below the
    // lower bound.
    if (job_ == Job::None && !choose(now)) {
        auto next = now + std::chrono::milliseconds(kIdleMaxMs);
        for (const Unit& u : units_) {
            next = std::min(next, u.nextPoll);
        }
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
        return static_cast<int>(std::clamp<long long>(ms, link::kWaitIntervalMs, kIdleMaxMs));
    }
    // The write is queued only once, after the engine is serving the configuration view.
    if (view_ == link::View::Configuration && !queued_ &&
        engine_.state.ServedView == static_cast<std::uint8_t>(link::View::Configuration)) {
        const Unit& u = units_[current_];
        engine_.queueWrite(job_ == Job::Firmware ? device::kFirmwareVersionKind : u.command->group->kind);
        queued_ = true;
    }
    engine_.Timer2Timer();
    // A poll that ended also waits until the engine has brought PollStep back to 0.
    if (jobEnded_ && (job_ != Job::Poll || engine_.state.PollStep == 0)) {
        finishJob(); // a cycle ends with the engine's idle tick
    }
    return intervalMs_;
}

void LinePoller::finishJob() {
    job_ = Job::None;
    jobEnded_ = false;
    queued_ = false;
}

link::Transaction LinePoller::transaction() {
    const Unit& u = units_[current_];
    const std::uint8_t slave = engine_.state.SlaveAddress;
    if (job_ == Job::Poll || job_ == Job::None) {
        // onTimeout sets PollStep one past the last step, so the step is capped here.
        return device::PollStepTransaction(slave, std::min(engine_.state.PollStep, link::kPollLastStep));
    }
    link::Transaction t;
    TransactionId id{};
    if (job_ == Job::Firmware) {
        id = TransactionId::FirmwareVersion;
        t.request = link::BuildRead(slave, id);
        t.sendIntervalMs = kWriteSendIntervalMs;
    } else if (u.command->kind == UnitCommand::Kind::RunStop) {
        id = TransactionId::CmdRunStop;
        const link::TransactionInfo& info = link::Info(id);
        // The coil is written with the on or off value; onGood checks the echo against the same
        // value.
        t.request = link::BuildRequest(slave, info.function, info.start,
                                       u.command->run ? link::kCoilOn : link::kCoilOff);
        t.sendIntervalMs = kCommandSendIntervalMs;
    } else {
        id = device::TransactionOfKind(u.command->group->kind);
        t.request = device::KindRequest(slave, u.command->group->kind, u.command->parameters);
        t.sendIntervalMs = kWriteSendIntervalMs;
    }
    const link::TransactionInfo& info = link::Info(id);
    t.function = static_cast<std::uint8_t>(info.function);
    t.expectedLength = info.expectedLength;
    t.rule = info.rule;
    return t;
}

void LinePoller::onGood() {
    Unit& u = units_[current_];
    // The reply is taken before the purge, and answered() runs before the reply is decoded, so an
    // online event comes before any data from the unit.
    const auto rx = engine_.received();
    engine_.port().purgeInput();
    engine_.NoteLinkActivity();
    answered();
    switch (job_) {
    case Job::None:
        return;
    case Job::Poll:
        u.cycle.decode(u.live, engine_.state.PollStep, rx);
        noteStep(true);
        nextStep();
        return;
    case Job::Firmware: {
        engine_.state.WriteKind = link::kNoWriteKind;
        engine_.state.WritePending = 0;
        jobEnded_ = true;
        const std::optional<std::string> text = device::DecodeFirmware(rx);
        if (!text) {
            // A reply that cannot be decoded leads to a retry a minute later rather than after
            // kFirmwareEvery.
            u.nextFirmware = now_ + std::chrono::minutes(1);
            u.firmwareDue = false;
            return;
        }
        u.firmwareDue = false;
        u.nextFirmware = now_ + kFirmwareEvery;
        events_.firmwareRead(line_, u.config, *text);
        return;
    }
    case Job::Command: {
        // The command is taken off the unit before commandDone, so queue() accepts a new command
        // for the unit from then on.
        UnitCommand c = std::move(*u.command);
        u.command.reset();
        jobEnded_ = true;
        bool ok = true;
        if (c.kind == UnitCommand::Kind::RunStop) {
            engine_.state.ControlCommand = 0;
            engine_.state.RequestDue = 1;
            // The echo carries the coil's value: anything but the value sent is a refusal.
            const std::uint16_t echoed = static_cast<std::uint16_t>((rx[4] << 8) | rx[5]);
            ok = echoed == (c.run ? link::kCoilOn : link::kCoilOff);
        } else {
            engine_.state.WriteKind = link::kNoWriteKind;
            engine_.state.WritePending = 0;
        }
        events_.commandDone(line_, u.config, c, ok, ok ? "" : "the unit answered with another value");
        return;
    }
    }
}

void LinePoller::onBadHeader() {
    // Something answered, but not this request's reply (another unit, an exception reply).
    switch (job_) {
    // For a poll, the failed step is noted and the poll moves on to the next step.
    case Job::Poll:
        noteStep(false);
        nextStep();
        return;
    case Job::None:
        return;
    case Job::Firmware:
    case Job::Command:
        break;
    }
    engine_.port().purgeInput();
    Unit& u = units_[current_];
    jobEnded_ = true;
    if (job_ == Job::Firmware) {
        engine_.state.WriteKind = link::kNoWriteKind;
        engine_.state.WritePending = 0;
        u.firmwareDue = false;
        // A refused firmware read is tried again a minute later.
        u.nextFirmware = now_ + std::chrono::minutes(1);
        return;
    }
    failCommand("the unit refused it (an exception reply or a foreign frame)");
}

void LinePoller::onBadCrc() {
    if (job_ != Job::Poll) {
        return; // the wait goes on until the attempt limit
    }
    noteStep(false);
    // OnPollBadCrc decides, from the poll step, whether to purge the input and whether to go on to
    // the next step.
    const device::PollBadCrc then = device::OnPollBadCrc(engine_.state.PollStep);
    if (then.purge) {
        engine_.port().purgeInput();
    }
    if (then.nextStep) {
        nextStep();
    }
}

void LinePoller::onTimeout() {
    // Availability is updated before the job is ended.
    unanswered();
    Unit& u = units_[current_];
    switch (job_) {
    case Job::None:
        return;
    case Job::Poll:
        // The visit ends here: the other units of the line are not held up by this one.
        engine_.state.PollStep = link::kPollLastStep + 1;
        engine_.state.RequestDue = 1;
        jobEnded_ = true;
        return;
    case Job::Firmware:
        engine_.state.WriteKind = link::kNoWriteKind;
        engine_.state.WritePending = 0;
        u.nextFirmware = now_ + std::chrono::minutes(1);
        u.firmwareDue = false;
        jobEnded_ = true;
        return;
    case Job::Command:
        jobEnded_ = true;
        failCommand("no answer");
        return;
    }
}

// Clears both the run/stop and the write state in the engine, since either kind of command can
// fail here.
void LinePoller::failCommand(const std::string& reason) {
    Unit& u = units_[current_];
    UnitCommand c = std::move(*u.command);
    u.command.reset();
    engine_.state.ControlCommand = 0;
    engine_.state.RequestDue = 1;
    engine_.state.WriteKind = link::kNoWriteKind;
    engine_.state.WritePending = 0;
    events_.commandDone(line_, u.config, c, false, reason);
}

void LinePoller::nextStep() {
    ++engine_.state.PollStep;
    engine_.state.RequestDue = 1;
    // Stepping past the last poll step ends the job.
    if (engine_.state.PollStep > link::kPollLastStep) {
        jobEnded_ = true;
    }
}

void LinePoller::noteStep(bool good) {
    Unit& u = units_[current_];
    // note() returns a reading only when a cycle completes, so cycleRead fires once per completed
    // cycle.
    const std::optional<device::CycleReading> reading = u.cycle.note(u.live, engine_.state.PollStep, good);
    if (reading) {
        ++cycles_;
        events_.cycleRead(line_, u.config, *reading);
    }
}

void LinePoller::answered() {
    Unit& u = units_[current_];
    u.lastAnswer = now_;
    // Also true when the unit's state was not yet known, so a unit's first answer reports it
    // online.
    if (u.online != true) {
        u.online = true;
        u.firmwareDue = true; // the unit may have been replaced meanwhile
        events_.availability(line_, u.config, true);
    }
}

void LinePoller::unanswered() {
    Unit& u = units_[current_];
    // A unit of unknown state goes offline on its first miss; one known to be online goes offline
    // only once its last answer is timeoutMs old. With 3000 ms, a miss 2 s after an answer keeps
    // it online, and a miss after 3 s takes it offline.
    if (u.online != false &&
        (!u.online || now_ - u.lastAnswer >= std::chrono::milliseconds(u.config.timeoutMs))) {
        u.online = false;
        events_.availability(line_, u.config, false);
    }
    if (u.online == false) {
        // While the unit is offline, its next poll is pushed out by max(pollPeriodMs,
        // kOfflineRetry) and is never moved earlier.
        const auto retry =
            std::max<Clock::duration>(std::chrono::milliseconds(u.config.pollPeriodMs), kOfflineRetry);
        u.nextPoll = std::max(u.nextPoll, now_ + retry);
    }
}

} // namespace kelvane::gateway
