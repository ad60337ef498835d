/*
 * Builds each poll step's read from the step table, maps the step's wrong-CRC policy, decodes good
 * answers into the live values and assembles one reading per cycle. For each step, decode runs on
 * a good answer before note records the outcome. decode keeps two things here: the poll image as
 * step 0 left it and the set temperatures. note keeps a bitmask of answered steps that step 0
 * clears, and yields a reading only at the last step.
 */
#include "device/poll_cycle.h"

namespace kelvane::device {
namespace {

// at() throws std::out_of_range for a step beyond the table rather than reading past it.
const link::PollStepRow& Row(std::uint8_t step) {
    return link::kPollSteps.at(step);
}

// Word `index` of the data, big-endian, after the three header bytes (address, function, byte
// count): index 1 reads bytes 5 and 6. The int16 cast makes 0xFFF6 read as -10.
std::int16_t RegisterAt(std::span<const std::uint8_t> rx, std::size_t index) {
    const std::size_t at = 3 + 2 * index;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((rx[at] << 8) | rx[at + 1]));
}

} // namespace

link::Transaction PollStepTransaction(std::uint8_t slave, std::uint8_t step) {
    const link::PollStepRow& row = Row(step);
    const link::TransactionInfo& info = link::Info(row.id);
    link::Transaction t;
    t.request = link::BuildRead(slave, row.id);
    t.sendIntervalMs = link::kPollSendIntervalMs;
    t.function = static_cast<std::uint8_t>(info.function);
    t.expectedLength = info.expectedLength;
    t.rule = info.rule;
    t.clearBytes = row.clearBytes;
    return t;
}

PollBadCrc OnPollBadCrc(std::uint8_t step) {
    switch (Row(step).badCrc) {
    case link::PollOnBadCrc::WaitOn:
        return {false, false};
    case link::PollOnBadCrc::PurgeNext:
        return {true, true};
    case link::PollOnBadCrc::PurgeWaitOn:
        return {true, false};
    }
    // Reached only by a value outside the enum; it is treated like WaitOn.
    return {false, false};
}

void PollAssembler::decode(LiveValues& live, std::uint8_t step, std::span<const std::uint8_t> rx) {
    const link::PollStepRow& row = Row(step);
    const link::TransactionInfo& info = link::Info(row.id);
    const auto data = rx.subspan(3);
    switch (row.decode) {
    case link::PollDecode::Coils:
        live.DecodeCoils(data);
        // Copies the whole image, but note takes only its coil flags from it.
        atStep0_ = live.poll;
        break;
    case link::PollDecode::Nothing:
        break;
    case link::PollDecode::Alarms:
        live.DecodeAlarms(info.start, info.quantity, data);
        break;
    case link::PollDecode::SetTemperatures:
        // Relies on the good answer holding at least two registers, 7 bytes in all.
        setTemp_ = RegisterAt(rx, 0);
        deltTemp_ = RegisterAt(rx, 1);
        break;
    case link::PollDecode::Registers:
        live.DecodeRegisters(info.start, info.quantity, data);
        break;
    }
}

std::optional<CycleReading> PollAssembler::note(const LiveValues& live, std::uint8_t step, bool good) {
    if (step == 0) {
        goodSteps_ = 0;
    }
    if (good) {
        // One bit per step, so steps 0 ... 6 fit the byte.
        goodSteps_ |= static_cast<std::uint8_t>(1U << step);
    }
    // A failed step outside kPollReadingSteps does not hold the reading back. A failed reading
    // step drops the whole cycle, even at the last step.
    if (step != link::kPollLastStep || (goodSteps_ & link::kPollReadingSteps) != link::kPollReadingSteps) {
        return std::nullopt;
    }
    CycleReading reading;
    reading.poll = live.poll;
    // The time-outs of a lost link may have zeroed the coil flags since step 0 read them.
    reading.poll.IntFanOn = atStep0_.IntFanOn;
    reading.poll.ExtFanOn = atStep0_.ExtFanOn;
    reading.poll.CompressorOn = atStep0_.CompressorOn;
    reading.poll.HeaterOn = atStep0_.HeaterOn;
    reading.poll.RunState = atStep0_.RunState;
    reading.poll.H2FanOn = atStep0_.H2FanOn;
    // The display values come from the merged image's input registers, after the coil flags were
    // restored.
    reading.values = DecodeDisplay(reading.poll.InputRegisters);
    reading.SetTemp = setTemp_;
    reading.DeltTemp = deltTemp_;
    return reading;
}

} // namespace kelvane::device
