/*
 * Turns raw poll replies into the fields of a LiveValues. Coil and discrete-input replies set
 * one-byte flags of poll through tables of member pointers and bit addresses. Input-register
 * replies fill poll.InputRegisters from big-endian byte pairs. TakeDisplayCopy then decodes those
 * registers into display through a second set of tables, or, with the link lost, zeroes the live
 * readings and running flags instead. CombinedTemperature reads both poll and display, and
 * registers must be decoded before TakeDisplayCopy for the copy to show the latest poll.
 */
#include "device/live_values.h"

#include <array>
#include <utility>

namespace kelvane::device {
namespace {

// Where each flag comes from: a coil of poll step 0, or a discrete input of poll steps 2 and 3.
struct FlagSource {
    // A member pointer into PollImage, written with 0 or 1.
    std::uint8_t PollImage::*field;
    // The address counted from 0 for its kind of input; decodeBits subtracts the read's start.
    std::uint16_t bit;
};

// Every coil address here lies below kStepZeroCoils, so a complete step-0 reply sets each of these
// flags.
constexpr std::array<FlagSource, 6> kCoils{{
    {&PollImage::IntFanOn, 0},
    {&PollImage::ExtFanOn, 2},
    {&PollImage::CompressorOn, 4},
    {&PollImage::HeaterOn, 5},
    {&PollImage::RunState, 12},
    {&PollImage::H2FanOn, 13},
}};

// H2FanAlarm has no input and is never set.
constexpr std::array<FlagSource, 21> kAlarms{{
    {&PollImage::IntFanAlarm, 0},
    {&PollImage::ExtFanAlarm, 2},
    {&PollImage::CompressorAlarm, 4},
    {&PollImage::HeaterAlarm, 7},
    {&PollImage::IndoorSensorAlarm, 10},
    {&PollImage::CondenserSensorAlarm, 11},
    {&PollImage::HighVoltageAlarm, 12},
    {&PollImage::LowVoltageAlarm, 13},
    {&PollImage::IndoorHighTempAlarm, 14},
    {&PollImage::IndoorLowTempAlarm, 15},
    {&PollImage::HighPressureAlarm, 16},
    {&PollImage::HighPressureFreAlarm, 17},
    {&PollImage::SmogDetected, 20},
    {&PollImage::OutsideSensorAlarm, 21},
    {&PollImage::OutdoorHighTempAlarm, 22},
    {&PollImage::OutdoorLowTempAlarm, 23},
    {&PollImage::HumiditySensorAlarm, 26},
    {&PollImage::LowPressureAlarm, 27},
    {&PollImage::LowPressureFreAlarm, 28},
    {&PollImage::EvaporatorSensorAlarm, 32},
    {&PollImage::DoorOpen, 33},
}};

constexpr std::uint16_t kStepZeroCoils = 16; // poll step 0 reads coils 0 … 15

// Bit n of a read of `quantity` bits that started at `start`: bit (n - start) mod 8 of data byte
// (n - start) div 8. Bits the read did not ask for, and bits beyond the data received, are left alone.
void decodeBits(PollImage& image, std::span<const FlagSource> table, std::uint16_t start,
                std::uint16_t quantity, std::span<const std::uint8_t> data) {
    for (const FlagSource& f : table) {
        // A flag outside the requested window keeps its old value: a read from 16 of 16 bits skips
        // IntFanAlarm at 0.
        if (f.bit < start || f.bit - start >= quantity) {
            continue;
        }
        const std::size_t n = f.bit - start;
        // A reply shorter than requested leaves alone the flags past its last byte.
        if (n / 8 >= data.size()) {
            continue;
        }
        // Bits are packed lowest first, so HighPressureFreAlarm at 17, in a read starting at 16,
        // is n = 1: bit 1 of byte 0.
        image.*f.field = static_cast<std::uint8_t>((data[n / 8] >> (n % 8)) & 1U);
    }
}

// 32-bit display fields: one register, or a pair a:b read as a * 65536 + b.
struct WordSource {
    std::uint32_t DisplayCopy::*field;
    std::uint8_t reg;
    // When true, this register and the next form the value, with the first as the high word.
    bool pair;
};

constexpr std::array<WordSource, 31> kWords{{
    {&DisplayCopy::IntFanSpeed, 0, false},
    {&DisplayCopy::ExtFanSpeed, 2, false},
    {&DisplayCopy::IndoorTemp, 4, false},
    {&DisplayCopy::OutdoorTemp, 5, false},
    {&DisplayCopy::DcVoltage, 6, false},
    {&DisplayCopy::CompressorSpeed, 7, false},
    {&DisplayCopy::CompressorCurrent, 8, false},
    {&DisplayCopy::HeaterCurrent, 10, false},
    {&DisplayCopy::CondenserTemp, 13, false},
    {&DisplayCopy::Humidity, 14, false},
    {&DisplayCopy::MotorModel, 25, false},
    {&DisplayCopy::AdcChannel2, 29, false},
    {&DisplayCopy::EvaporatorTemp, 30, false},
    {&DisplayCopy::DcCurrent, 31, false},
    {&DisplayCopy::CoolCapacityValue, 32, false},
    {&DisplayCopy::DriveAlarmWord, 33, false},
    {&DisplayCopy::PhaseCurrentU, 34, false},
    {&DisplayCopy::PhaseCurrentV, 35, false},
    {&DisplayCopy::PhaseCurrentW, 36, false},
    {&DisplayCopy::PhaseCurrentRms, 37, false},
    {&DisplayCopy::AdcChannel0, 38, false},
    {&DisplayCopy::AdcChannel1, 39, false},
    {&DisplayCopy::DeviceTotalRunTime, 40, true},
    {&DisplayCopy::IntFanRunTime, 42, true},
    {&DisplayCopy::ExtFanRunTime, 44, true},
    {&DisplayCopy::CompressorRunTime, 46, true},
    {&DisplayCopy::CompressorOpenTimes, 48, true},
    {&DisplayCopy::HeaterRunTime, 50, true},
    {&DisplayCopy::HeaterOpenTimes, 52, true},
    {&DisplayCopy::AccumulatedDcPower, 54, true},
    {&DisplayCopy::DcPower, 56, true},
}};

// 8-bit display fields: the high or the low byte of one register.
struct ByteSource {
    std::uint8_t DisplayCopy::*field;
    std::uint8_t reg;
    bool high;
};

// Register 26 holding 0x0102 gives MotorStatusJudge 1 and MotorStatusReal 2.
constexpr std::array<ByteSource, 7> kBytes{{
    {&DisplayCopy::SelfCheckRunning, 11, false},
    {&DisplayCopy::MotorStatusJudge, 26, true},
    {&DisplayCopy::MotorStatusReal, 26, false},
    {&DisplayCopy::NaFlag, 27, true},
    {&DisplayCopy::HpFlag, 27, false},
    {&DisplayCopy::HighPressureEnable, 28, true},
    {&DisplayCopy::HighPressureType, 28, false},
}};

// With the link lost these read 0; every other display field keeps its last value.
constexpr std::array<std::uint32_t DisplayCopy::*, 11> kZeroedWhenLost{
    &DisplayCopy::IntFanSpeed,       &DisplayCopy::ExtFanSpeed,    &DisplayCopy::IndoorTemp,
    &DisplayCopy::OutdoorTemp,       &DisplayCopy::DcVoltage,      &DisplayCopy::CompressorSpeed,
    &DisplayCopy::CompressorCurrent, &DisplayCopy::HeaterCurrent,  &DisplayCopy::CondenserTemp,
    &DisplayCopy::Humidity,          &DisplayCopy::EvaporatorTemp,
};

// Every display field from its source; the fields keep nothing of what they held.
void DecodeInto(DisplayCopy& display, const std::array<std::uint32_t, 59>& regs) {
    for (const WordSource& w : kWords) {
        // Registers 40 and 41 holding 1 and 5 give DeviceTotalRunTime 65541.
        display.*w.field = w.pair ? regs[w.reg] * 65536U + regs[w.reg + 1U] : regs[w.reg];
    }
    for (const ByteSource& b : kBytes) {
        display.*b.field = static_cast<std::uint8_t>(b.high ? regs[b.reg] >> 8 : regs[b.reg] & 0xFFU);
    }
    // DriveAlarmBits[k] is bit k of DriveAlarmWord, so this loop must follow the word loop that
    // sets it.
    for (std::size_t k = 0; k < display.DriveAlarmBits.size(); ++k) {
        display.DriveAlarmBits[k] = static_cast<std::uint8_t>((display.DriveAlarmWord >> k) & 1U);
    }
}

} // namespace

void LiveValues::DecodeCoils(std::span<const std::uint8_t> data) {
    // Step 0 always reads from coil 0, so only the received byte count limits which flags are set.
    decodeBits(poll, kCoils, 0, kStepZeroCoils, data);
}

void LiveValues::DecodeAlarms(std::uint16_t start, std::uint16_t quantity,
                              std::span<const std::uint8_t> data) {
    decodeBits(poll, kAlarms, start, quantity, data);
}

void LiveValues::DecodeRegisters(std::uint16_t start, std::uint16_t quantity,
                                 std::span<const std::uint8_t> data) {
    for (std::size_t i = 0; i < quantity; ++i) {
        const std::size_t slot = start + i;
        // Decoding stops at the end of InputRegisters or at the last complete byte pair, and later
        // slots keep what they held.
        if (slot >= poll.InputRegisters.size() || 2 * i + 1 >= data.size()) {
            break;
        }
        // Each register is two bytes, high byte first: 0x01 0x2C gives 300.
        poll.InputRegisters[slot] = (static_cast<std::uint32_t>(data[2 * i]) << 8) + data[2 * i + 1];
    }
}

DisplayCopy DecodeDisplay(const std::array<std::uint32_t, 59>& regs) {
    DisplayCopy display;
    DecodeInto(display, regs);
    return display;
}

// Averages the indoor, outdoor and evaporator readings whose alarm flag is 0, with each reading
// scaled by 0.1. When all three sensors are in alarm it returns false and leaves celsius
// unchanged.
bool CombinedTemperature(const PollImage& p, const DisplayCopy& d, double& celsius) {
    std::uint32_t sum = 0;
    int sensors = 0;
    const std::array<std::pair<std::uint8_t, std::uint32_t>, 3> readings{{
        {p.IndoorSensorAlarm, d.IndoorTemp},
        {p.OutsideSensorAlarm, d.OutdoorTemp},
        {p.EvaporatorSensorAlarm, d.EvaporatorTemp},
    }};
    for (const auto& [alarm, value] : readings) {
        if (alarm == 0) {
            sum += value;
            ++sensors;
        }
    }
    switch (sensors) {
    case 3:
        celsius = Signed16(sum) * 0.1 * (1.0 / 3.0);
        return true;
    case 2:
        celsius = Signed16(sum) * 0.1 * 0.5;
        return true;
    case 1:
        celsius = Signed16(sum) * 0.1;
        return true;
    default:
        return false;
    }
}

void LiveValues::TakeDisplayCopy(bool linkAlive) {
    // While the link is alive, every display field is rebuilt from the latest registers.
    if (linkAlive) {
        DecodeInto(display, poll.InputRegisters);
        return;
    }
    // With the link lost, the listed readings, SelfCheckRunning and every coil flag go to 0, so
    // nothing shows as running. Alarm flags and the register image keep their last values.
    for (auto field : kZeroedWhenLost) {
        display.*field = 0;
    }
    display.SelfCheckRunning = 0;
    for (const FlagSource& c : kCoils) {
        poll.*c.field = 0;
    }
}

} // namespace kelvane::device
