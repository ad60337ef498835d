/*
 * Checks that Timer4Timer copies the polled input registers to the form's readouts, gauges,
 * odometers, lamps and rotary switches, with each value's scaling and signedness. One test works
 * through the combined temperature for every alarm combination. Another sets every register to a
 * value whose scaling it exposes. The last shows which displays a lost link zeroes and which keep
 * their last values. A LinkAliveCount above 0 stands for a live link and 0 for a lost one.
 */
#include "realtime_fixture.h"

#include <cmath>
#include <string>

namespace kelvane::test {
namespace {

using DisplayRefresh = RealTimeFixture;

TEST_F(DisplayRefresh, CombinedTemperatureFromTheSensorsWithoutAlarm) {
    struct Case {
        std::uint8_t indoorAlarm, outsideAlarm, evaporatorAlarm;
        std::uint16_t indoor, outdoor, evaporator;
        double shown; // NaN: the readout keeps its value
    };
    const double keep = std::nan("");
    // iAnalogOutput21 shows the mean of the sensors whose alarm is 0, in tenths divided by 10.
    // With none alarmed, (250 + 310 + 150) / 3 = 236.67 tenths, which is 71/3. With the evaporator
    // alarmed, (250 + 310) / 2 gives 28.0. 0xFFF6 is -10 tenths, so indoor alone gives -1.0, as
    // does -20 / 2 from indoor plus outdoor.
    const std::vector<Case> cases = {
        {0, 0, 0, 250, 310, 150, 71.0 / 3.0},
        {0, 0, 1, 250, 310, 150, 28.0},
        {0, 1, 0, 250, 310, 150, 20.0},
        {0, 1, 1, 250, 310, 150, 25.0},
        {1, 0, 0, 250, 310, 150, 23.0},
        {1, 0, 1, 250, 310, 150, 31.0},
        {1, 1, 0, 250, 310, 150, 15.0},
        {1, 1, 1, 250, 310, 150, keep},
        // The sum wraps at 16 bits: 32000 + 32000 + 1000 = 65000 reads as -536.
        {0, 0, 0, 32000, 32000, 1000, -53.6 / 3.0},
        {0, 1, 1, 0xFFF6, 310, 150, -1.0},
        {0, 0, 1, 0xFFF6, 0xFFF6, 0, -1.0},
    };
    engine.state.LinkAliveCount = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << int(c.indoorAlarm) << int(c.outsideAlarm) << int(c.evaporatorAlarm) << " " << c.indoor
                     << " " << c.outdoor << " " << c.evaporator);
        live.poll.IndoorSensorAlarm = c.indoorAlarm;
        live.poll.OutsideSensorAlarm = c.outsideAlarm;
        live.poll.EvaporatorSensorAlarm = c.evaporatorAlarm;
        live.poll.InputRegisters[4] = c.indoor;
        live.poll.InputRegisters[5] = c.outdoor;
        live.poll.InputRegisters[30] = c.evaporator;
        FakeReadout& readout = form.readout("iAnalogOutput21");
        // Reset before each refresh so that the all-alarmed row can prove the readout was left
        // alone.
        readout.value = 42.5;
        view.Timer4Timer();
        EXPECT_NEAR(readout.value, std::isnan(c.shown) ? 42.5 : c.shown, 1e-9);
    }
}

TEST_F(DisplayRefresh, EveryValueReachesItsReadoutAndGauge) {
    auto& r = live.poll.InputRegisters;
    r[0] = 1450;
    r[2] = 65535;
    r[4] = 0xFFF6; // -1.0
    r[5] = 312;
    r[6] = 481;
    r[7] = 0xFFFF; // the compressor counter reads it signed
    r[8] = 35;
    r[10] = 125;
    r[13] = 455;
    r[14] = 655;
    r[30] = 0xFF9C; // -10.0
    r[31] = 50;
    r[32] = 1200;
    // 0x1005 is 4101 in decimal, the text Edit19 must show.
    r[33] = 0x1005;
    // From register 40 on, pairs are a high and a low word: 1 and 2 give 1 * 65536 + 2 = 65538 in
    // iAnalogOutput9.
    r[40] = 1, r[41] = 2;
    r[42] = 0, r[43] = 12;
    r[44] = 0, r[45] = 13;
    r[46] = 0, r[47] = 14;
    r[48] = 0, r[49] = 15;
    r[50] = 0, r[51] = 16;
    r[52] = 0, r[53] = 17;
    // The low word alone, 10000 tenths, is shown as 1000.0.
    r[54] = 1, r[55] = 10000; // only the low 16 bits count
    r[56] = 0, r[57] = 0xFFF6;
    live.poll.IntFanOn = 1;
    live.poll.H2FanOn = 1;
    live.poll.CompressorOn = 1;
    engine.state.LinkAliveCount = 10;
    form.lamp("iLedRound2").active = true;

    view.Timer4Timer();

    struct Shown {
        const char* readout;
        const char* gauge; // nullptr: a readout alone
        double value;
    };
    // Most registers are tenths (481 gives 48.1). r[10] and r[31] are hundredths (125 gives 1.25,
    // 50 gives 0.5), and r[32] is shown as it stands.
    const std::vector<Shown> shown = {
        {"iAnalogOutput3", "iThermometer1", -1.0},
        {"iAnalogOutput4", "iThermometer2", 31.2},
        {"iAnalogOutput5", "iAngularGauge5", 48.1},
        {"iAnalogOutput1", "iAngularGauge7", 3.5},
        {"iAnalogOutput2", "iAngularGauge6", 1.25},
        {"iAnalogOutput6", "iThermometer3", 45.5},
        {"iAnalogOutput16", "iAngularGauge3", 65.5},
        {"iAnalogOutput18", "iThermometer4", -10.0},
        {"iAnalogOutput19", "iAngularGauge4", 0.5},
        {"iAnalogOutput9", nullptr, 65538},
        {"iAnalogOutput7", nullptr, 12},
        {"iAnalogOutput8", nullptr, 13},
        {"iAnalogOutput10", nullptr, 14},
        {"iAnalogOutput11", nullptr, 15},
        {"iAnalogOutput12", nullptr, 16},
        {"iAnalogOutput13", nullptr, 17},
        {"iAnalogOutput14", nullptr, 1000.0},
        {"iAnalogOutput20", nullptr, -1.0},
        {"iAnalogOutput17", nullptr, 1200},
    };
    for (const Shown& s : shown) {
        EXPECT_NEAR(form.readout(s.readout).value, s.value, 1e-9) << s.readout;
        if (s.gauge) {
            EXPECT_NEAR(form.gauge(s.gauge).position, s.value, 1e-9) << s.gauge;
        }
    }
    // Speeds and counters reach their gauges and odometers unscaled.
    EXPECT_EQ(form.gauge("iAngularGauge1").position, 1450);
    EXPECT_EQ(form.odometer("iOdometer1").value, 1450);
    EXPECT_EQ(form.gauge("iAngularGauge2").position, 65535);
    EXPECT_EQ(form.odometer("iOdometer2").value, 65535);
    EXPECT_EQ(form.odometer("iOdometer3").value, -1);
    EXPECT_EQ(form.edit("Edit19").text(), "4101");

    EXPECT_TRUE(form.lamp("iLedRound1").active);
    EXPECT_FALSE(form.lamp("iLedRound2").active);
    EXPECT_TRUE(form.lamp("iLedRound3").active);
    // iLedRound2 ends unlit after the refresh, although it was lit before, and is marked
    // auto-inactive.
    EXPECT_TRUE(form.lamp("iLedRound2").autoInactive);
    // For both rotary switches, position 0 is On and position 1 is Off.
    EXPECT_EQ(form.rotary("iSwitchRotary2").position, 0) << "compressor On";
    EXPECT_EQ(form.rotary("iSwitchRotary1").position, 1) << "heater Off";
}

// A first refresh with the link alive fills the displays. The second, with LinkAliveCount at 0,
// zeroes the live readouts, gauges and the combined temperature, puts iLedRound1 out and turns
// both rotaries to Off.
TEST_F(DisplayRefresh, LinkLostDropsTheLiveValuesAndKeepsTheTotals) {
    auto& r = live.poll.InputRegisters;
    r[0] = 1450;
    r[4] = 250;
    r[5] = 310;
    r[30] = 150;
    r[31] = 50;
    r[33] = 7;
    r[41] = 321;
    live.poll.IntFanOn = 1;
    live.poll.CompressorOn = 1;
    live.poll.HeaterOn = 1;
    engine.state.LinkAliveCount = 10;
    view.Timer4Timer();
    // Guards that the alive refresh really ran, so the zeroes below come from the loss.
    ASSERT_EQ(form.readout("iAnalogOutput3").value, 25.0);

    engine.state.LinkAliveCount = 0;
    // Changed only to show that the kept displays ignore the registers after the loss.
    r[33] = 9;
    r[41] = 999;
    view.Timer4Timer();
    EXPECT_EQ(form.readout("iAnalogOutput3").value, 0.0);
    EXPECT_EQ(form.gauge("iThermometer1").position, 0.0);
    EXPECT_EQ(form.gauge("iAngularGauge1").position, 0.0);
    EXPECT_EQ(form.readout("iAnalogOutput21").value, 0.0);
    EXPECT_FALSE(form.lamp("iLedRound1").active);
    EXPECT_EQ(form.rotary("iSwitchRotary2").position, 1);
    EXPECT_EQ(form.rotary("iSwitchRotary1").position, 1);
    // Kept: the totals, DC current and Edit19, whatever the registers say now.
    EXPECT_EQ(form.readout("iAnalogOutput9").value, 321.0);
    EXPECT_EQ(form.readout("iAnalogOutput19").value, 0.5);
    EXPECT_EQ(form.edit("Edit19").text(), "7");
}

} // namespace
} // namespace kelvane::test
