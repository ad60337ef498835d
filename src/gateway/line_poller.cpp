#include "gateway/line_poller.h"

#include "link/poll_steps.h"

#include <algorithm>
#include <array>

namespace kelvane::gateway {
namespace {

using link::TransactionId;

// The poll cycle is the RealTimeData page's own: one table of steps for both.
using Decode = link::PollDecode;
using OnBadCrc = link::PollOnBadCrc;
using link::kPollSendIntervalMs;
using link::PollStepRow;
constexpr const auto& kSteps = link::kPollSteps;
constexpr std::uint8_t kReadingSteps = link::kPollReadingSteps;
constexpr std::uint8_t kLastStep = link::kPollLastStep;
constexpr int kCommandSendIntervalMs = 100;
constexpr int kWriteSendIntervalMs = 200;
constexpr std::uint8_t kFirmwareKind = 15;
constexpr std::uint8_t kRunStopCommand = 2;
constexpr std::size_t kFirmwareDataBytes = 18;
constexpr int kIdleMaxMs = 100;

std::int16_t WordAt(std::span<const std::uint8_t> rx, std::size_t index) {
    const std::size_t at = 3 + 2 * index;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((rx[at] << 8) | rx[at + 1]));
}

TransactionId WriteId(std::uint8_t kind) {
    if (kind == 16) {
        return TransactionId::WriteKind16;
    }
    return static_cast<TransactionId>(static_cast<std::uint8_t>(TransactionId::WriteKind0) + kind);
}

} // namespace

LinePoller::LinePoller(LineConfig line, PollerEvents& events)
    : line_(std::move(line)), events_(events), engine_(*this) {
    engine_.setOwners({this, this, this, nullptr});
    engine_.state.WriteKind = link::kNoWriteKind;
    for (const UnitConfig& u : line_.units) {
        units_.push_back({});
        units_.back().config = u;
    }
    current_ = units_.empty() ? 0 : units_.size() - 1;
}

void LinePoller::setPort(link::Port* port) {
    engine_.setPort(port);
}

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
            u.goodSteps = 0;
        }
        jobEnded_ = false;
        queued_ = false;
        engine_.state.SlaveAddress = static_cast<std::uint8_t>(u.config.address);
        const bool command = job_ == Job::Command && u.command->kind == UnitCommand::Kind::RunStop;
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
    if (job_ == Job::None && !choose(now)) {
        auto next = now + std::chrono::milliseconds(kIdleMaxMs);
        for (const Unit& u : units_) {
            next = std::min(next, u.nextPoll);
        }
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
        return static_cast<int>(std::clamp<long long>(ms, link::kWaitIntervalMs, kIdleMaxMs));
    }
    if (view_ == link::View::Configuration && !queued_ &&
        engine_.state.ServedView == static_cast<std::uint8_t>(link::View::Configuration)) {
        const Unit& u = units_[current_];
        engine_.queueWrite(job_ == Job::Firmware ? kFirmwareKind : u.command->group->kind);
        queued_ = true;
    }
    engine_.Timer2Timer();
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
    Unit& u = units_[current_];
    const std::uint8_t slave = engine_.state.SlaveAddress;
    link::Transaction t;
    TransactionId id{};
    switch (job_) {
    case Job::Poll:
    case Job::None: {
        const PollStepRow& row = kSteps.at(std::min<std::uint8_t>(engine_.state.PollStep, kLastStep));
        id = row.id;
        t.request = link::BuildRead(slave, id);
        t.sendIntervalMs = kPollSendIntervalMs;
        t.clearBytes = row.clearBytes;
        break;
    }
    case Job::Firmware:
        id = TransactionId::FirmwareVersion;
        t.request = link::BuildRead(slave, id);
        t.sendIntervalMs = kWriteSendIntervalMs;
        break;
    case Job::Command:
        if (u.command->kind == UnitCommand::Kind::RunStop) {
            id = TransactionId::CmdRunStop;
            const link::TransactionInfo& info = link::Info(id);
            t.request = link::BuildRequest(slave, info.function, info.start,
                                           u.command->run ? link::kCoilOn : link::kCoilOff);
            t.sendIntervalMs = kCommandSendIntervalMs;
        } else {
            id = WriteId(u.command->group->kind);
            const link::TransactionInfo& info = link::Info(id);
            device::ParameterSet p = u.command->parameters;
            std::vector<std::uint16_t> words;
            for (std::uint16_t reg = info.start; reg < info.start + info.quantity; ++reg) {
                words.push_back(device::RegisterAt(reg).access(p).word());
            }
            t.request = link::BuildWriteMultiple(slave, info.start, words);
            t.sendIntervalMs = kWriteSendIntervalMs;
        }
        break;
    }
    const link::TransactionInfo& info = link::Info(id);
    t.function = static_cast<std::uint8_t>(info.function);
    t.expectedLength = info.expectedLength;
    t.rule = info.rule;
    return t;
}

void LinePoller::onGood() {
    Unit& u = units_[current_];
    const auto rx = engine_.received();
    engine_.port().purgeInput();
    engine_.NoteLinkActivity();
    answered();
    switch (job_) {
    case Job::None:
        return;
    case Job::Poll: {
        const PollStepRow& row = kSteps.at(engine_.state.PollStep);
        const link::TransactionInfo& info = link::Info(row.id);
        const auto data = rx.subspan(3);
        switch (row.decode) {
        case Decode::Coils:
            u.live.DecodeCoils(data);
            u.atStep0 = u.live.poll;
            break;
        case Decode::Nothing:
            break;
        case Decode::Alarms:
            u.live.DecodeAlarms(info.start, info.quantity, data);
            break;
        case Decode::SetTemperatures:
            u.setTemp = WordAt(rx, 0);
            u.deltTemp = WordAt(rx, 1);
            break;
        case Decode::Registers:
            u.live.DecodeRegisters(info.start, info.quantity, data);
            break;
        }
        noteStep(true);
        nextStep();
        return;
    }
    case Job::Firmware: {
        engine_.state.WriteKind = link::kNoWriteKind;
        engine_.state.WritePending = 0;
        jobEnded_ = true;
        if (rx.size() < 3 + kFirmwareDataBytes || rx[2] < kFirmwareDataBytes) {
            u.nextFirmware = now_ + std::chrono::minutes(1);
            u.firmwareDue = false;
            return;
        }
        std::string text;
        for (std::size_t i = 3; i < 3 + kFirmwareDataBytes && rx[i] != 0; ++i) {
            text.push_back(static_cast<char>(rx[i]));
        }
        u.firmwareDue = false;
        u.nextFirmware = now_ + kFirmwareEvery;
        events_.firmwareRead(line_, u.config, text);
        return;
    }
    case Job::Command: {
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
        u.nextFirmware = now_ + std::chrono::minutes(1);
        return;
    }
    UnitCommand c = std::move(*u.command);
    u.command.reset();
    engine_.state.ControlCommand = 0;
    engine_.state.RequestDue = 1;
    engine_.state.WriteKind = link::kNoWriteKind;
    engine_.state.WritePending = 0;
    events_.commandDone(line_, u.config, c, false,
                        "the unit refused it (an exception reply or a foreign frame)");
}

void LinePoller::onBadCrc() {
    if (job_ != Job::Poll) {
        return; // the wait goes on until the attempt limit
    }
    noteStep(false);
    switch (kSteps.at(engine_.state.PollStep).badCrc) {
    case OnBadCrc::WaitOn:
        return;
    case OnBadCrc::PurgeNext:
        engine_.port().purgeInput();
        nextStep();
        return;
    case OnBadCrc::PurgeWaitOn:
        engine_.port().purgeInput();
        return;
    }
}

void LinePoller::onTimeout() {
    unanswered();
    Unit& u = units_[current_];
    switch (job_) {
    case Job::None:
        return;
    case Job::Poll:
        // The visit ends here: the other units of the line are not held up by this one.
        engine_.state.PollStep = kLastStep + 1;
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
    case Job::Command: {
        UnitCommand c = std::move(*u.command);
        u.command.reset();
        engine_.state.ControlCommand = 0;
        engine_.state.RequestDue = 1;
        engine_.state.WriteKind = link::kNoWriteKind;
        engine_.state.WritePending = 0;
        jobEnded_ = true;
        events_.commandDone(line_, u.config, c, false, "no answer");
        return;
    }
    }
}

void LinePoller::nextStep() {
    ++engine_.state.PollStep;
    engine_.state.RequestDue = 1;
    if (engine_.state.PollStep > kLastStep) {
        jobEnded_ = true;
    }
}

void LinePoller::noteStep(bool good) {
    Unit& u = units_[current_];
    const std::uint8_t step = engine_.state.PollStep;
    if (good) {
        u.goodSteps |= static_cast<std::uint8_t>(1U << step);
    }
    if (step != kLastStep || (u.goodSteps & kReadingSteps) != kReadingSteps) {
        return;
    }
    device::CycleReading reading;
    reading.poll = u.live.poll;
    reading.poll.IntFanOn = u.atStep0.IntFanOn;
    reading.poll.ExtFanOn = u.atStep0.ExtFanOn;
    reading.poll.CompressorOn = u.atStep0.CompressorOn;
    reading.poll.HeaterOn = u.atStep0.HeaterOn;
    reading.poll.RunState = u.atStep0.RunState;
    reading.poll.H2FanOn = u.atStep0.H2FanOn;
    reading.values = device::DecodeDisplay(reading.poll.InputRegisters);
    reading.SetTemp = u.setTemp;
    reading.DeltTemp = u.deltTemp;
    ++cycles_;
    events_.cycleRead(line_, u.config, reading);
}

void LinePoller::answered() {
    Unit& u = units_[current_];
    u.lastAnswer = now_;
    if (u.online != true) {
        u.online = true;
        u.firmwareDue = true; // the unit may have been replaced meanwhile
        events_.availability(line_, u.config, true);
    }
}

void LinePoller::unanswered() {
    Unit& u = units_[current_];
    if (u.online != false &&
        (!u.online || now_ - u.lastAnswer >= std::chrono::milliseconds(u.config.timeoutMs))) {
        u.online = false;
        events_.availability(line_, u.config, false);
    }
    if (u.online == false) {
        const auto retry =
            std::max<Clock::duration>(std::chrono::milliseconds(u.config.pollPeriodMs), kOfflineRetry);
        u.nextPoll = std::max(u.nextPoll, now_ + retry);
    }
}

} // namespace kelvane::gateway
