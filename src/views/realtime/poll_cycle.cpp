// The poll cycle: seven reads of the unit's state, one per engine transaction. A cycle in which every
// step that reads values got a good answer is handed to the view's observer at its end.
#include "views/realtime/realtime_impl.h"

#include "link/poll_steps.h"

#include <array>
#include <charconv>

namespace kelvane::realtime {
namespace {

using link::TransactionId;

// The steps themselves are the poll cycle's one table, shared with the site gateway.
using Decode = link::PollDecode;
using OnBadCrc = link::PollOnBadCrc;
using link::kPollSendIntervalMs;
using link::PollStepRow;
constexpr const auto& kSteps = link::kPollSteps;
constexpr std::uint8_t kReadingSteps = link::kPollReadingSteps;
constexpr std::uint8_t kLastStep = link::kPollLastStep;

const PollStepRow& Row(std::uint8_t step) {
    return kSteps.at(step);
}

// The toolkit's general number format: up to 15 significant digits, no trailing zeros.
std::string GeneralFormat(double value) {
    std::array<char, 32> buf{};
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::general, 15);
    return std::string(buf.data(), res.ptr);
}

std::int16_t RegisterAt(std::span<const std::uint8_t> rx, std::size_t index) {
    const std::size_t at = 3 + 2 * index;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((rx[at] << 8) | rx[at + 1]));
}

} // namespace

link::Transaction PollCycle::transaction() {
    const PollStepRow& row = Row(view_.engine.state.PollStep);
    const link::TransactionInfo& info = link::Info(row.id);
    link::Transaction t;
    t.request = link::BuildRead(view_.engine.state.SlaveAddress, row.id);
    t.sendIntervalMs = kPollSendIntervalMs;
    t.function = static_cast<std::uint8_t>(info.function);
    t.expectedLength = info.expectedLength;
    t.rule = info.rule;
    t.clearBytes = row.clearBytes;
    return t;
}

void PollCycle::onGood() {
    const PollStepRow& row = Row(view_.engine.state.PollStep);
    const link::TransactionInfo& info = link::Info(row.id);
    const auto rx = view_.engine.received();
    const auto data = rx.subspan(3);
    switch (row.decode) {
    case Decode::Coils:
        view_.live.DecodeCoils(data);
        break;
    case Decode::Nothing:
        break;
    case Decode::Alarms:
        view_.live.DecodeAlarms(info.start, info.quantity, data);
        break;
    case Decode::SetTemperatures:
        setTemp_ = RegisterAt(rx, 0);
        deltTemp_ = RegisterAt(rx, 1);
        view_.form.edit("Edit3").setText(GeneralFormat(setTemp_ * 0.1));
        view_.form.edit("Edit32").setText(GeneralFormat(deltTemp_ * 0.1));
        break;
    case Decode::Registers:
        view_.live.DecodeRegisters(info.start, info.quantity, data);
        break;
    }
    if (row.decode == Decode::Coils) {
        atStep0_ = view_.live.poll;
    }
    const std::uint8_t step = view_.engine.state.PollStep;
    next();
    view_.engine.port().purgeInput();
    view_.engine.NoteLinkActivity();
    noteOutcome(step, true);
}

void PollCycle::noteOutcome(std::uint8_t step, bool good) {
    const auto bit = static_cast<std::uint8_t>(1U << step);
    goodSteps_ = static_cast<std::uint8_t>(step == 0 ? 0 : goodSteps_);
    if (good) {
        goodSteps_ |= bit;
    }
    if (step != kLastStep || (goodSteps_ & kReadingSteps) != kReadingSteps || view_.observer == nullptr) {
        return;
    }
    device::CycleReading reading;
    reading.poll = view_.live.poll;
    // The time-outs of a lost link may have zeroed the coil flags since step 0 read them.
    reading.poll.IntFanOn = atStep0_.IntFanOn;
    reading.poll.ExtFanOn = atStep0_.ExtFanOn;
    reading.poll.CompressorOn = atStep0_.CompressorOn;
    reading.poll.HeaterOn = atStep0_.HeaterOn;
    reading.poll.RunState = atStep0_.RunState;
    reading.poll.H2FanOn = atStep0_.H2FanOn;
    reading.values = device::DecodeDisplay(reading.poll.InputRegisters);
    reading.SetTemp = setTemp_;
    reading.DeltTemp = deltTemp_;
    view_.observer->cycleCompleted(reading);
}

void PollCycle::onBadHeader() {
    noteOutcome(view_.engine.state.PollStep, false);
    view_.engine.NoteLinkActivity();
    next();
}

void PollCycle::onBadCrc() {
    noteOutcome(view_.engine.state.PollStep, false);
    switch (Row(view_.engine.state.PollStep).badCrc) {
    case OnBadCrc::WaitOn:
        return;
    case OnBadCrc::PurgeNext:
        view_.engine.port().purgeInput();
        next();
        return;
    case OnBadCrc::PurgeWaitOn:
        view_.engine.port().purgeInput();
        return;
    }
}

void PollCycle::onTimeout() {
    noteOutcome(view_.engine.state.PollStep, false);
    next();
}

void PollCycle::next() {
    ++view_.engine.state.PollStep;
    view_.engine.state.RequestDue = 1;
}

} // namespace kelvane::realtime
