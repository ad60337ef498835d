#include "device/live_values.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using kelvane::device::LiveValues;
using kelvane::device::Signed16;

// Register image as the data bytes of a register read (high byte first).
std::vector<std::uint8_t> RegisterBytes(const std::vector<std::uint16_t>& regs) {
    std::vector<std::uint8_t> out;
    for (std::uint16_t r : regs) {
        out.push_back(static_cast<std::uint8_t>(r >> 8));
        out.push_back(static_cast<std::uint8_t>(r & 0xFF));
    }
    return out;
}

TEST(LiveValuesDecode, CoilBitsLandOnTheirFlagsOnly) {
    LiveValues live;
    // Coils 0, 2, 4, 5 in byte 0 (0x35), coils 12 and 13 in byte 1 (0x30).
    live.DecodeCoils(std::vector<std::uint8_t>{0x35, 0x30});
    EXPECT_EQ(live.poll.IntFanOn, 1);
    EXPECT_EQ(live.poll.ExtFanOn, 1);
    EXPECT_EQ(live.poll.CompressorOn, 1);
    EXPECT_EQ(live.poll.HeaterOn, 1);
    EXPECT_EQ(live.poll.RunState, 1);
    EXPECT_EQ(live.poll.H2FanOn, 1);

    // Every other coil set and every mapped one clear: the flags follow their own bits only.
    live.DecodeCoils(std::vector<std::uint8_t>{0xCA, 0xCF});
    EXPECT_EQ(live.poll.IntFanOn, 0);
    EXPECT_EQ(live.poll.ExtFanOn, 0);
    EXPECT_EQ(live.poll.CompressorOn, 0);
    EXPECT_EQ(live.poll.HeaterOn, 0);
    EXPECT_EQ(live.poll.RunState, 0);
    EXPECT_EQ(live.poll.H2FanOn, 0);
}

TEST(LiveValuesDecode, AlarmInputsOfBothReads) {
    struct Case {
        const char* name;
        std::uint16_t start;
        std::uint16_t input; // the one input set in the response
        std::function<std::uint8_t(const LiveValues&)> flag;
    };
    const std::vector<Case> cases = {
        {"IntFanAlarm", 0, 0, [](const LiveValues& l) { return l.poll.IntFanAlarm; }},
        {"HeaterAlarm", 0, 7, [](const LiveValues& l) { return l.poll.HeaterAlarm; }},
        {"IndoorSensorAlarm", 0, 10, [](const LiveValues& l) { return l.poll.IndoorSensorAlarm; }},
        {"SmogDetected", 0, 20, [](const LiveValues& l) { return l.poll.SmogDetected; }},
        {"OutsideSensorAlarm", 0, 21, [](const LiveValues& l) { return l.poll.OutsideSensorAlarm; }},
        {"LowPressureFreAlarm", 0, 28, [](const LiveValues& l) { return l.poll.LowPressureFreAlarm; }},
        {"EvaporatorSensorAlarm", 32, 32, [](const LiveValues& l) { return l.poll.EvaporatorSensorAlarm; }},
        {"DoorOpen", 32, 33, [](const LiveValues& l) { return l.poll.DoorOpen; }},
    };
    for (const Case& c : cases) {
        LiveValues live;
        std::vector<std::uint8_t> data(c.start == 0 ? 4 : 2, 0);
        const unsigned n = c.input - c.start;
        data[n / 8] = static_cast<std::uint8_t>(1U << (n % 8));
        live.DecodeAlarms(c.start, c.start == 0 ? 32 : 16, data);
        EXPECT_EQ(c.flag(live), 1) << c.name;
        // A neighbour's bit does not leak in: input 0 is not set by the step-3 read and vice versa.
        if (c.start == 32) {
            EXPECT_EQ(live.poll.IntFanAlarm, 0) << c.name;
        } else {
            EXPECT_EQ(live.poll.EvaporatorSensorAlarm, 0) << c.name;
        }
    }
}

// The engine hands a step its whole response from byte 3 on: the data, then the CRC (and whatever
// else the receive buffer holds). A real step-2 answer with the smoke alarm on ends in CRC F6 22;
// bit 1 of F6 once read as the door open and bit 0 of FF as the evaporator sensor alarm, between
// step 2 and step 3, so that their lamps flickered.
TEST(LiveValuesDecode, TheBytesAfterAReadsDataAreNoInputs) {
    for (const std::vector<std::uint8_t>& tail :
         {std::vector<std::uint8_t>{0xF6, 0x22}, std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}}) {
        LiveValues live;
        std::vector<std::uint8_t> data{0x00, 0x00, 0x10, 0x00};
        data.insert(data.end(), tail.begin(), tail.end());
        live.DecodeAlarms(0, 32, data);
        EXPECT_EQ(live.poll.SmogDetected, 1);
        EXPECT_EQ(live.poll.DoorOpen, 0) << "input 33 is step 3's";
        EXPECT_EQ(live.poll.EvaporatorSensorAlarm, 0) << "input 32 is step 3's";
    }
    // Step 3 reads 16 inputs: the bytes after its two are not inputs 48 on (none is used, and none
    // may reach an input of step 2).
    LiveValues live;
    live.DecodeAlarms(32, 16, std::vector<std::uint8_t>{0x02, 0x00, 0xFF, 0xFF});
    EXPECT_EQ(live.poll.DoorOpen, 1);
    EXPECT_EQ(live.poll.EvaporatorSensorAlarm, 0);
    EXPECT_EQ(live.poll.IntFanAlarm, 0);
}

TEST(LiveValuesDecode, StepThreeLeavesTheFirstThirtyTwoInputsAlone) {
    LiveValues live;
    live.DecodeAlarms(0, 32, std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF});
    live.DecodeAlarms(32, 16, std::vector<std::uint8_t>{0x00, 0x00});
    EXPECT_EQ(live.poll.IntFanAlarm, 1);
    EXPECT_EQ(live.poll.LowPressureFreAlarm, 1);
    EXPECT_EQ(live.poll.DoorOpen, 0);
    EXPECT_EQ(live.poll.H2FanAlarm, 0) << "no input feeds the H2 fan alarm";
}

TEST(LiveValuesDecode, RegistersGoToTheirSlotsHighByteFirst) {
    LiveValues live;
    live.poll.InputRegisters[23] = 0xAAAA;
    live.DecodeRegisters(24, 3, RegisterBytes({0x1234, 0xFF38, 0x0001}));
    EXPECT_EQ(live.poll.InputRegisters[24], 0x1234U);
    EXPECT_EQ(live.poll.InputRegisters[25], 0xFF38U);
    EXPECT_EQ(live.poll.InputRegisters[26], 0x0001U);
    EXPECT_EQ(live.poll.InputRegisters[23], 0xAAAAU) << "slots outside the read are untouched";
}

// Display copy, link alive: one register image, every kind of source.
TEST(LiveValuesDisplayCopy, FieldsFollowTheirSources) {
    LiveValues live;
    auto& r = live.poll.InputRegisters;
    r[0] = 1450;
    r[2] = 65535; // unsigned
    r[4] = 0xFF38;
    r[7] = 0xFFFF;
    r[11] = 0x0101;
    r[13] = 0x8000;
    r[25] = 7;
    r[26] = 0x0302;
    r[27] = 0x0100;
    r[28] = 0x0201;
    r[31] = 50;
    r[33] = 0x1005; // bits 0, 2 and 12
    r[40] = 0x0001;
    r[41] = 0x0002;
    r[54] = 1;
    r[55] = 10000;
    r[56] = 0xFFFF;
    r[57] = 0xFFFE;
    live.TakeDisplayCopy(true);
    const auto& d = live.display;

    EXPECT_EQ(d.IntFanSpeed, 1450U);
    EXPECT_EQ(d.ExtFanSpeed, 65535U);
    EXPECT_EQ(d.IndoorTemp, 0xFF38U);
    EXPECT_DOUBLE_EQ(Signed16(d.IndoorTemp) * 0.1, -20.0);
    EXPECT_EQ(Signed16(d.CompressorSpeed), -1);
    EXPECT_EQ(d.SelfCheckRunning, 1) << "the high byte of register 11 is ignored";
    EXPECT_EQ(Signed16(d.CondenserTemp), -32768);
    EXPECT_EQ(d.MotorModel, 7U);
    EXPECT_EQ(d.MotorStatusJudge, 3);
    EXPECT_EQ(d.MotorStatusReal, 2);
    EXPECT_EQ(d.NaFlag, 1);
    EXPECT_EQ(d.HpFlag, 0);
    EXPECT_EQ(d.HighPressureEnable, 2);
    EXPECT_EQ(d.HighPressureType, 1);
    EXPECT_EQ(d.DcCurrent, 50U);
    EXPECT_EQ(d.DriveAlarmWord, 0x1005U);
    const std::array<std::uint8_t, 13> bits{1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(d.DriveAlarmBits, bits);
    EXPECT_EQ(d.DeviceTotalRunTime, 65538U);
    EXPECT_EQ(d.AccumulatedDcPower, 65536U + 10000U);
    EXPECT_EQ(Signed16(d.AccumulatedDcPower), 10000);
    EXPECT_EQ(d.DcPower, 0xFFFFFFFEU) << "the pair is unsigned 32-bit";
}

TEST(LiveValuesDisplayCopy, LinkLostZeroesTheLiveReadingsAndKeepsTheRest) {
    LiveValues live;
    auto& r = live.poll.InputRegisters;
    for (std::size_t i = 0; i < r.size(); ++i) {
        r[i] = 100 + static_cast<std::uint32_t>(i);
    }
    r[11] = 1;
    live.DecodeCoils(std::vector<std::uint8_t>{0xFF, 0xFF});
    live.DecodeAlarms(0, 32, std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF});
    live.TakeDisplayCopy(true);
    const auto registersBefore = live.poll.InputRegisters;

    live.TakeDisplayCopy(false);
    const auto& d = live.display;
    for (auto v : {d.IntFanSpeed, d.ExtFanSpeed, d.IndoorTemp, d.OutdoorTemp, d.DcVoltage, d.CompressorSpeed,
                   d.CompressorCurrent, d.HeaterCurrent, d.CondenserTemp, d.Humidity, d.EvaporatorTemp}) {
        EXPECT_EQ(v, 0U);
    }
    EXPECT_EQ(d.SelfCheckRunning, 0);
    for (auto f : {live.poll.IntFanOn, live.poll.ExtFanOn, live.poll.CompressorOn, live.poll.HeaterOn,
                   live.poll.RunState, live.poll.H2FanOn}) {
        EXPECT_EQ(f, 0);
    }
    // Kept: counters, model, DC current, the alarm flags and the register image.
    EXPECT_EQ(d.MotorModel, 125U);
    EXPECT_EQ(d.DcCurrent, 131U);
    EXPECT_EQ(d.DeviceTotalRunTime, 140U * 65536U + 141U);
    EXPECT_EQ(d.HeaterOpenTimes, 152U * 65536U + 153U);
    EXPECT_EQ(d.MotorStatusReal, 126);
    EXPECT_EQ(live.poll.IntFanAlarm, 1);
    EXPECT_EQ(live.poll.SmogDetected, 1);
    EXPECT_EQ(live.poll.InputRegisters, registersBefore);

    // A new image is not copied while the link stays lost.
    r[25] = 999;
    live.TakeDisplayCopy(false);
    EXPECT_EQ(d.MotorModel, 125U);
    live.TakeDisplayCopy(true);
    EXPECT_EQ(d.MotorModel, 999U);
    EXPECT_EQ(d.IndoorTemp, 104U);
}

} // namespace
