/*
 * Exercises Supervise, the view's per-tick check. It sets the seven-segment clock from an injected
 * wall clock and sizes the window to 872 by 646. It counts LinkAliveCount down while animating the
 * link bar, and zeroes the live displays on every tick once the count has run out. It also
 * refreshes the alarm lamps from the decoded alarm inputs on every second tick. The tests set
 * engine and live state directly and call Supervise once per tick.
 */
#include "realtime_fixture.h"

#include <algorithm>
#include <string>

namespace kelvane::test {
namespace {

using LinkSupervision = RealTimeFixture;

// The bar colours while the link is alive and once it is lost.
constexpr ui::Rgb kGreen{0, 255, 64};
constexpr ui::Rgb kRed{255, 0, 0};

TEST_F(LinkSupervision, ClockAndWindowSize) {
    // A fixed WallTime replaces the system clock so that the displayed time is known.
    view.setWallClock([] { return realtime::WallTime{13, 5, 42}; });
    view.Supervise();
    const FakeClock& clock = form.clock("iSevenSegmentClock1");
    EXPECT_EQ(clock.hours, 13);
    EXPECT_EQ(clock.minutes, 5);
    EXPECT_EQ(clock.seconds, 42);
    EXPECT_EQ(form.width, 872);
    EXPECT_EQ(form.height, 646);
}

TEST_F(LinkSupervision, BarCyclesWhileAliveAndTurnsFullRedWhenLost) {
    FakeLedBar& bar = form.ledBar("iLedBar1");
    bar.position = 99;
    bar.colour = kRed;
    engine.state.LinkAliveCount = 3;

    struct Step {
        double position;
        ui::Rgb colour;
        int countAfter;
    };
    // Each alive tick steps the bar up by one and takes one from the count, wrapping from 100 to
    // 3: 99 goes to 100, 100 to 3 and 3 to 4. A tick that starts with the count at 0 shows the
    // full red bar and leaves the count at 0.
    const std::vector<Step> steps = {
        {100, kGreen, 2}, {3, kGreen, 1}, {4, kGreen, 0}, // the tick that reaches 0 is still alive
        {100, kRed, 0},   {100, kRed, 0},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        view.Supervise();
        EXPECT_EQ(bar.position, steps[i].position) << "tick " << i;
        EXPECT_EQ(bar.colour, steps[i].colour) << "tick " << i;
        EXPECT_EQ(engine.state.LinkAliveCount, steps[i].countAfter) << "tick " << i;
    }

    // Activity returns: the bar stays full until the next tick restarts it green at 3.
    engine.NoteLinkActivity();
    view.Supervise();
    EXPECT_EQ(bar.position, 3);
    EXPECT_EQ(bar.colour, kGreen);
}

// A count of 1 allows one alive tick, which spends it. Every later tick applies the reset,
// including the one after light() has relit everything, so the reset is repeated rather than done
// once.
TEST_F(LinkSupervision, LinkLossResetsTheLiveDisplaysOnEveryTick) {
    const std::vector<std::string> gauges = {"iAngularGauge1", "iAngularGauge2", "iThermometer1",
                                             "iThermometer2",  "iAngularGauge5", "iAngularGauge7"};
    const std::vector<std::string> odometers = {"iOdometer1", "iOdometer2", "iOdometer3"};
    const std::vector<std::string> readouts = {"iAnalogOutput3", "iAnalogOutput4", "iAnalogOutput5",
                                               "iAnalogOutput1"};
    const std::vector<std::string> lamps = {"iLedRound1", "iLedRound3"};
    const std::vector<std::string> switches = {"iSwitchLed1", "iSwitchLed2", "iSwitchLed3"};
    auto light = [&] {
        for (const auto& n : gauges) {
            form.gauge(n).position = 7;
        }
        for (const auto& n : odometers) {
            form.odometer(n).value = 7;
        }
        for (const auto& n : readouts) {
            form.readout(n).value = 7;
        }
        for (const auto& n : lamps) {
            form.lamp(n).active = true;
        }
        for (const auto& n : switches) {
            form.ledSwitch(n).active = true;
        }
        form.lamp("iLedRound2").active = true;
        form.gauge("iAngularGauge6").position = 7;
        live.display.IndoorTemp = 250;
        live.display.OutdoorTemp = 310;
        live.display.CompressorSpeed = 3000;
        live.display.EvaporatorTemp = 150;
    };
    auto expectReset = [&] {
        for (const auto& n : gauges) {
            EXPECT_EQ(form.gauge(n).position, 0) << n;
        }
        for (const auto& n : odometers) {
            EXPECT_EQ(form.odometer(n).value, 0) << n;
        }
        for (const auto& n : readouts) {
            EXPECT_EQ(form.readout(n).value, 0) << n;
        }
        for (const auto& n : lamps) {
            EXPECT_FALSE(form.lamp(n).active) << n;
        }
        for (const auto& n : switches) {
            EXPECT_FALSE(form.ledSwitch(n).active) << n;
        }
        EXPECT_EQ(live.display.IndoorTemp, 0U);
        EXPECT_EQ(live.display.OutdoorTemp, 0U);
        EXPECT_EQ(live.display.CompressorSpeed, 0U);
        // Not in the reset: the external fan lamp, the heater gauge, the evaporator reading.
        EXPECT_TRUE(form.lamp("iLedRound2").active);
        EXPECT_EQ(form.gauge("iAngularGauge6").position, 7);
        EXPECT_EQ(live.display.EvaporatorTemp, 150U);
    };

    engine.state.LinkAliveCount = 1;
    light();
    view.Supervise();
    EXPECT_EQ(form.gauge("iAngularGauge1").position, 7) << "alive: nothing is reset";
    EXPECT_TRUE(form.ledSwitch("iSwitchLed1").active);

    view.Supervise();
    expectReset();
    light(); // e.g. a switch clicked during the loss
    view.Supervise();
    expectReset();
}

TEST_F(LinkSupervision, AlarmLampsFollowTheirInputsEveryOtherTick) {
    struct Row {
        std::uint16_t input;
        std::vector<std::string> lamps;
    };
    // Each row names an alarm input by its bit number and the lamps it must light. Inputs 0 to 31
    // come from a four-byte block starting at input 0, and 32 and up from a two-byte block
    // starting at 32.
    const std::vector<Row> rows = {
        {0, {"iLedRoundA1"}},   {2, {"iLedRoundA2"}},   {4, {"iLedRoundA3", "iLedRound16"}},
        {7, {"iLedRound6"}},    {10, {"iLedRoundA4"}},  {21, {"iLedRoundA5"}},
        {11, {"iLedRoundA6"}},  {32, {"iLedRoundA7"}},  {26, {"iLedRoundA8"}},
        {15, {"iLedRoundA9"}},  {14, {"iLedRoundA10"}}, {23, {"iLedRoundA11"}},
        {22, {"iLedRoundA12"}}, {12, {"iLedRoundA13"}}, {13, {"iLedRoundA14"}},
        {16, {"iLedRoundA16"}}, {17, {"iLedRoundA17"}}, {27, {"iLedRoundA18"}},
        {28, {"iLedRoundA19"}}, {33, {"iLedRoundA20"}}, {20, {"iLedRoundA21"}},
    };
    std::vector<std::string> panel = {"iLedRound6", "iLedRound16"};
    for (int i = 1; i <= 21; ++i) {
        panel.push_back("iLedRoundA" + std::to_string(i));
    }

    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        // Clearing live between rows leaves only this row's input set.
        live = {};
        // Bits are packed low bit first: input 26 is byte 3 with mask 0x04, and input 33 is byte 0
        // of the second block with mask 0x02.
        std::vector<std::uint8_t> data(row.input < 32 ? 4 : 2, 0);
        const unsigned n = row.input % 32U;
        data[n / 8] = static_cast<std::uint8_t>(1U << (n % 8));
        live.DecodeAlarms(row.input < 32 ? 0 : 32, row.input < 32 ? 32 : 16, data);
        // Phase 0 before the call makes this Supervise the refreshing one.
        view.LampPhase = 0;
        view.Supervise(); // flips to 1: refresh
        EXPECT_EQ(view.LampPhase, 1);
        for (const auto& lamp : panel) {
            const bool lit = std::find(row.lamps.begin(), row.lamps.end(), lamp) != row.lamps.end();
            EXPECT_EQ(form.lamp(lamp).active, lit) << lamp;
            EXPECT_TRUE(form.lamp(lamp).autoInactive) << lamp;
        }
    }

    // Every input set: the H2 fan lamp has no input and stays unlit.
    live.DecodeAlarms(0, 32, std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF});
    live.DecodeAlarms(32, 16, std::vector<std::uint8_t>{0xFF, 0xFF});
    view.LampPhase = 0;
    view.Supervise();
    EXPECT_FALSE(form.lamp("iLedRoundA15").active);

    // The refresh runs on every second tick only.
    live.poll.DoorOpen = 0;
    view.Supervise(); // flips to 0
    EXPECT_EQ(view.LampPhase, 0);
    EXPECT_TRUE(form.lamp("iLedRoundA20").active);
    view.Supervise();
    EXPECT_FALSE(form.lamp("iLedRoundA20").active);
}

} // namespace
} // namespace kelvane::test
