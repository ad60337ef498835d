// The simulated unit's model, driven second by second by hand.
#include "console.h"
#include "controller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kelvane::sim {
namespace {

class ModelTest : public ::testing::Test {
  protected:
    // The console writes into unit, and the helpers below read the unit's register image back.
    Controller unit{1, 7};
    FaultPlan faults;
    Console console{unit, faults};

    // Any answer not starting with ok fails the test, so a mistyped command cannot pass unnoticed.
    void run(const std::string& line) {
        const std::string answer = console.execute(line);
        ASSERT_EQ(answer.rfind("ok", 0), 0u) << line << " -> " << answer;
    }
    // One tick is one simulated second, so ticks(3600) below is an hour.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            unit.tick();
        }
    }
    // The temperature that the controller acts on, through holding register 30 as the tool sends it.
    void forceIndoor(int tenths) { run("set holding 30 " + std::to_string(tenths)); }
    std::uint16_t ireg(std::uint16_t r) const { return unit.image().inputRegisters[r]; }
    // Joins two adjacent input registers, taking the lower address as the high word: 0x0001 and
    // 0x0002 give 65538.
    std::uint32_t pair(std::uint16_t r) const { return (std::uint32_t{ireg(r)} << 16) | ireg(r + 1); }
    int coilOf(std::uint16_t c) const { return unit.image().coils[c]; }
    int inputOf(std::uint16_t i) const { return unit.image().inputs[i]; }
};

TEST_F(ModelTest, CompressorFollowsItsStartTemperatureAndDelta) {
    forceIndoor(300); // 30.0 C; the default start is 35.0 C with a delta of 3.0
    ticks(2);
    EXPECT_EQ(coilOf(coil::CompressorOn), 0);
    EXPECT_EQ(ireg(ireg::CompressorSpeed), 0);
    // The start counter is taken before the switch so the check holds whatever value it starts
    // from.
    const std::uint32_t startsBefore = pair(ireg::CompressorOpenTimes);

    run("set holding 41 280"); // start at 28.0: 30.0 is above it
    ticks(1);
    EXPECT_EQ(coilOf(coil::CompressorOn), 1);
    EXPECT_GT(ireg(ireg::CompressorSpeed), 0);
    EXPECT_GT(ireg(ireg::CompressorCurrent), 0);
    EXPECT_GT(ireg(ireg::PhaseRms), 0);
    // Switching on counts exactly one start.
    EXPECT_EQ(pair(ireg::CompressorOpenTimes), startsBefore + 1);

    run("set holding 41 320"); // 30.0 lies between 32.0 - 3.0 and 32.0: keeps running
    ticks(1);
    EXPECT_EQ(coilOf(coil::CompressorOn), 1);

    run("set holding 41 340"); // now below 34.0 - 3.0: stops
    ticks(1);
    EXPECT_EQ(coilOf(coil::CompressorOn), 0);
    // Speed and phase readings are checked only after ten more ticks, once they have come down to
    // zero after the coil drops.
    ticks(10);
    EXPECT_EQ(ireg(ireg::CompressorSpeed), 0);
    EXPECT_EQ(ireg(ireg::PhaseRms), 0);

    run("set holding 41 310"); // between 28.0 and 31.0: stays off
    ticks(1);
    EXPECT_EQ(coilOf(coil::CompressorOn), 0);
}

TEST_F(ModelTest, RunStopCoilStopsAndRestartsTheUnit) {
    forceIndoor(400);
    ticks(10);
    ASSERT_EQ(coilOf(coil::CompressorOn), 1);
    ASSERT_GT(ireg(ireg::IntFanSpeed), 0);

    // The run coil reads back 0 at once, before any tick. Compressor, fans and their speeds reach
    // 0 within ten ticks.
    run("set coil 12 0");
    EXPECT_EQ(coilOf(coil::RunState), 0);
    ticks(10);
    EXPECT_EQ(coilOf(coil::CompressorOn), 0);
    EXPECT_EQ(coilOf(coil::IntFanOn), 0);
    EXPECT_EQ(ireg(ireg::CompressorSpeed), 0);
    EXPECT_EQ(ireg(ireg::IntFanSpeed), 0);
    EXPECT_EQ(ireg(ireg::ExtFanSpeed), 0);

    // One tick after run is set again, the compressor is back on, since 40.0 is well above the
    // start temperature.
    run("set coil 12 1");
    ticks(1);
    EXPECT_EQ(coilOf(coil::RunState), 1);
    EXPECT_EQ(coilOf(coil::CompressorOn), 1);
}

TEST_F(ModelTest, SelfCheckRunsAboutTenSecondsOnlyWhileRunning) {
    // Coil 11 starts a self-check, shown in the low byte of the SelfCheck input register. It still
    // reads 1 after 9 ticks and clears, with its coil, on the 10th.
    run("set coil 11 1");
    EXPECT_EQ(ireg(ireg::SelfCheck) & 0xFF, 1);
    ticks(9);
    EXPECT_EQ(ireg(ireg::SelfCheck) & 0xFF, 1);
    ticks(1);
    EXPECT_EQ(ireg(ireg::SelfCheck) & 0xFF, 0);
    EXPECT_EQ(coilOf(coil::SelfCheck), 0);

    // Stopping the unit ends a self-check under way.
    run("set coil 11 1");
    ticks(3);
    // Setting the run coil to 0 ends the self-check at once, with no tick between.
    run("set coil 12 0");
    EXPECT_EQ(ireg(ireg::SelfCheck) & 0xFF, 0);

    // A stopped unit does not start one.
    run("set coil 11 1");
    // The run coil is still 0 here, so the request is dropped and the coil reads 0.
    ticks(1);
    EXPECT_EQ(ireg(ireg::SelfCheck) & 0xFF, 0);
    EXPECT_EQ(coilOf(coil::SelfCheck), 0);
}

// A separate controller built with 17 has several holding values written and then coil 20 set;
// those answers are not checked. Without a tick, holding 41 and 0 read their defaults 350 and
// 3000, the address stays 17 and coil 20 reads 0 again.
TEST_F(ModelTest, RestoreCoilBringsBackTheFactorySettingsButKeepsTheAddress) {
    Controller other(17);
    FaultPlan noFaults;
    Console otherConsole(other, noFaults);
    otherConsole.execute("set holding 41 480");
    otherConsole.execute("set holding 0 1234");
    otherConsole.execute("set holding 27 99");
    otherConsole.execute("set coil 20 1");
    EXPECT_EQ(other.image().holding[41], 350);
    EXPECT_EQ(other.image().holding[0], 3000);
    EXPECT_EQ(other.image().holding[holding::Address], 17);
    EXPECT_EQ(other.image().coils[coil::RestoreDefaults], 0);
}

TEST_F(ModelTest, DebugTemperatureOverridesTheSensorUntil1100) {
    unit.setSensorTemp(22.0);
    // Holding 30 stands in for the sensor. -153 is stored as 65536 - 153 = 65383 and reads -153
    // once cast to signed; 1100 hands the reading back to the sensor's 22.0 C, shown as 220 give
    // or take 1.
    forceIndoor(-153);
    EXPECT_EQ(static_cast<std::int16_t>(ireg(ireg::IndoorTemp)), -153);
    forceIndoor(1100);
    EXPECT_NEAR(static_cast<std::int16_t>(ireg(ireg::IndoorTemp)), 220, 1);
}

// Internal fan curve with the factory block: stop 15.0 (restart 17.0), min 25.0 at 800, max 40.0 at
// 2600, step 45.0 at 3000.
TEST_F(ModelTest, InternalFanFollowsItsCurve) {
    struct Case {
        int tenths;
        int rpm;
    };
    // 10.0 is below stop, so 0. 20.0 lies under the min point, so min 800. 32.5 is halfway from
    // 25.0 to 40.0, so 800 + (2600 - 800) / 2 = 1700. 42.0 is past max but below step, so 2600,
    // and 50.0 is past step, so 3000.
    for (const Case c : {Case{100, 0}, Case{200, 800}, Case{325, 1700}, Case{420, 2600}, Case{500, 3000}}) {
        SCOPED_TRACE(c.tenths);
        forceIndoor(c.tenths);
        ticks(12); // the fan ramps 400 RPM a second
        EXPECT_EQ(ireg(ireg::IntFanSpeed), c.rpm);
        EXPECT_EQ(coilOf(coil::IntFanOn), c.rpm > 0 ? 1 : 0);
    }
    // Stopped at 14.0, it stays stopped at 16.0 (below stop + delta) and starts at 17.5.
    forceIndoor(140);
    // Twelve ticks cover the largest swing in this test, 3000 down to 0 RPM, which takes 7.5 s at
    // 400 RPM a second.
    ticks(12);
    forceIndoor(160);
    ticks(12);
    EXPECT_EQ(ireg(ireg::IntFanSpeed), 0);
    forceIndoor(175);
    ticks(12);
    EXPECT_EQ(ireg(ireg::IntFanSpeed), 800);
}

TEST_F(ModelTest, HeaterRunsBelowItsStartTemperature) {
    forceIndoor(30); // 3.0 C, below the default start of 5.0
    ticks(1);
    EXPECT_EQ(coilOf(coil::HeaterOn), 1);
    EXPECT_NEAR(ireg(ireg::HeaterCurrent), 200, 5); // between min 1.00 A and max 3.00 A
    forceIndoor(80);                                // below 5.0 + 5.0: keeps heating
    ticks(1);
    EXPECT_EQ(coilOf(coil::HeaterOn), 1);
    // 11.0 is above 5.0 + 5.0, so the heater stops and its current drops to 0 in the same tick.
    forceIndoor(110);
    ticks(1);
    EXPECT_EQ(coilOf(coil::HeaterOn), 0);
    EXPECT_EQ(ireg(ireg::HeaterCurrent), 0);
}

TEST_F(ModelTest, SupplyValuesAreConsistentAndCountersGrow) {
    forceIndoor(400);
    ticks(5);
    // Five ticks at 40.0 let the compressor start before the counters are read.
    const std::uint32_t energyBefore = pair(ireg::AccumulatedDcPower);
    const std::uint32_t compressorTime = pair(ireg::CompressorRunTime);
    ticks(3600);
    // Voltage is in tenths of a volt and current in hundredths of an amp. DcPower, in tenths of a
    // watt, must then be their product within 1 W.
    const double volts = ireg(ireg::DcVoltage) / 10.0;
    const double amps = ireg(ireg::DcCurrent) / 100.0;
    EXPECT_GT(volts, 48.0);
    EXPECT_LT(volts, 56.0);
    EXPECT_GT(amps, 5.0); // compressor and fans at work
    EXPECT_NEAR(pair(ireg::DcPower) / 10.0, volts * amps, 1.0);
    // An hour at some hundreds of watts adds that many watt-hours (in tenths).
    const double addedWh = (pair(ireg::AccumulatedDcPower) - energyBefore) / 10.0;
    EXPECT_NEAR(addedWh, volts * amps, volts * amps * 0.1);
    // The compressor run-time pair advances by exactly one over the 3600 ticks.
    EXPECT_EQ(pair(ireg::CompressorRunTime), compressorTime + 1);
}

TEST_F(ModelTest, CabinetWarmsUnderItsLoadAndCoolsWhileTheCompressorRuns) {
    run("set holding 41 500"); // compressor held off
    unit.setSensorTemp(30.0);
    // Sixty ticks with nothing cooling must warm the sensor by more than 1.0 C. A start of 18.0
    // then switches the compressor on, and the next sixty ticks must cool it to more than 1.0 C
    // below that.
    ticks(60);
    const double warmed = unit.sensorTemp();
    EXPECT_GT(warmed, 31.0);
    run("set holding 41 180");
    ticks(60);
    EXPECT_LT(unit.sensorTemp(), warmed - 1.0);
}

// Alarm inputs against their thresholds, with readings pinned from the console.
TEST_F(ModelTest, AlarmInputsFollowTheConfiguredThresholds) {
    struct Case {
        const char* pin;
        std::uint16_t input;
    };
    // Each case first releases every pinned input register, so the alarm input reads 0 at the
    // default readings. It then pins one reading past its threshold, and the input follows without
    // a tick.
    for (const Case c :
         {Case{"set ireg 6 590", input::HighVoltage}, Case{"set ireg 6 410", input::LowVoltage},
          Case{"set ireg 5 560", input::OutdoorHigh}, Case{"set ireg 5 -410", input::OutdoorLow},
          Case{"set ireg 14 950", input::HumidityHigh}}) {
        SCOPED_TRACE(c.pin);
        run("release ireg all");
        EXPECT_EQ(inputOf(c.input), 0);
        run(c.pin);
        EXPECT_EQ(inputOf(c.input), 1);
    }
    run("release ireg all");
    // 51.0 raises IndoorHigh. -11.0 raises IndoorLow and clears IndoorHigh.
    forceIndoor(510);
    EXPECT_EQ(inputOf(input::IndoorHigh), 1);
    forceIndoor(-110);
    EXPECT_EQ(inputOf(input::IndoorLow), 1);
    EXPECT_EQ(inputOf(input::IndoorHigh), 0);

    // A changed threshold counts at once.
    run("set ireg 6 560");
    // 560 stays under the default high threshold, so the input is 0. Holding 39 set to 550 puts
    // the same reading over it.
    EXPECT_EQ(inputOf(input::HighVoltage), 0);
    run("set holding 39 550");
    EXPECT_EQ(inputOf(input::HighVoltage), 1);
}

TEST_F(ModelTest, DoorAndSmokeInputsNeedTheirAlarmEnabled) {
    run("door open");
    run("smoke on");
    EXPECT_EQ(inputOf(input::Door), 1);
    EXPECT_EQ(inputOf(input::Smoke), 1);
    // Holding 37 and 46 set to 0 drop both inputs at once. With 37 back at 1 and the door closed,
    // the door input stays 0.
    run("set holding 37 0");
    run("set holding 46 0");
    EXPECT_EQ(inputOf(input::Door), 0);
    EXPECT_EQ(inputOf(input::Smoke), 0);
    run("set holding 37 1");
    run("door close");
    EXPECT_EQ(inputOf(input::Door), 0);
}

TEST_F(ModelTest, ForcedAlarmsAndPinnedRegistersSurviveTheModel) {
    // Value 5 sets bits 0 and 2 of the drive alarm word, and a nonzero word raises the Compressor
    // input. Both the forced alarm and the pinned value outlast three ticks of the model.
    run("alarm highpressure on");
    run("set ireg 33 5"); // drive alarm bits 0 and 2
    ticks(3);
    EXPECT_EQ(inputOf(input::HighPressure), 1);
    EXPECT_EQ(ireg(ireg::DriveAlarmWord), 5);
    EXPECT_EQ(inputOf(input::Compressor), 1);
    // Clearing both drops both inputs at once, without a tick.
    run("alarm highpressure off");
    run("set ireg 33 0");
    EXPECT_EQ(inputOf(input::HighPressure), 0);
    EXPECT_EQ(inputOf(input::Compressor), 0);
}

TEST_F(ModelTest, FirmwareVersionIsTextInInputRegisters15To23) {
    std::string text;
    // Each register holds two characters, high byte first, so 15 to 23 give at most 18. A NUL ends
    // the text, and r = 24 stops the outer loop once break leaves the inner one. The 14 expected
    // characters fill 15 to 21, so register 22 must start with NUL.
    for (std::uint16_t r = 15; r <= 23; ++r) {
        for (const int shift : {8, 0}) {
            const char c = static_cast<char>((ireg(r) >> shift) & 0xFF);
            if (c == '\0') {
                r = 24;
                break;
            }
            text += c;
        }
    }
    EXPECT_EQ(text, "KV20A-SIM 1.00");
}

// The factory settings pass the service tool's own checks, so that a read-all followed by Set works.
TEST_F(ModelTest, FactorySettingsPassTheToolsRangeChecks) {
    const auto& h = unit.image().holding;
    // Values are cast to int16 because some limits are negative. Holding 53 must also be at least
    // 50 above holding 54.
    auto s = [&](int r) { return static_cast<std::int16_t>(h[static_cast<std::size_t>(r)]); };
    struct Range {
        int reg, low, high;
    };
    for (const Range r :
         {Range{27, 1, 255}, Range{39, 500, 800}, Range{40, 0, 470}, Range{41, 180, 500}, Range{42, 0, 50},
          Range{49, 500, 1000}, Range{50, 1, 5000}, Range{51, 2, 120}, Range{52, 20, 500}}) {
        EXPECT_GE(s(r.reg), r.low) << "holding " << r.reg;
        EXPECT_LE(s(r.reg), r.high) << "holding " << r.reg;
    }
    EXPECT_LE(s(53), 1000);
    EXPECT_GE(s(54), -420);
    EXPECT_GE(s(53), s(54) + 50);
}

} // namespace
} // namespace kelvane::sim
