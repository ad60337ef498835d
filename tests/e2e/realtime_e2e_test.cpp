// The RealTimeData page of the real window against the simulated controller: live values on the
// gauges, readouts and lamps, the link bar, the Run/Stop and ReCheck switches, a silent unit and an
// alarm raised in the unit.
#include "e2e/live_window.h"
#include "shell/widgets/angular_gauge.h"
#include "shell/widgets/led_bar.h"
#include "shell/widgets/led_switch.h"
#include "shell/widgets/numeric_readout.h"
#include "shell/widgets/odometer.h"
#include "shell/widgets/round_lamp.h"
#include "shell/widgets/thermometer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvane {
namespace {

const QColor kGreen(0, 255, 64);
const QColor kRed(255, 0, 0);

class RealTimeEndToEnd : public test::LiveWindowTest {
  protected:
    void SetUp() override { openWindow(); }

    void showRealTimeData() {
        window->data()->setCurrentWidget(window->widget<QWidget>("TabSheet2"));
        ASSERT_EQ(window->form().activePage(), ui::Page::RealTimeData);
    }

    template <class W> W& element(const char* name) {
        W* w = window->widget<W>(name);
        EXPECT_NE(w, nullptr) << name;
        return *w;
    }
    double readout(const char* name) { return element<widgets::NumericReadout>(name).value(); }
    bool lamp(const char* name) { return element<widgets::RoundLamp>(name).Active(); }
    bool ledSwitch(const char* name) { return element<widgets::LedSwitch>(name).Active(); }
    widgets::LedBar& bar() { return element<widgets::LedBar>("iLedBar1"); }
    void clickSwitch(const char* ledSwitchName) {
        QTest::mouseClick(&element<widgets::LedSwitch>(ledSwitchName), Qt::LeftButton);
    }
};

TEST_F(RealTimeEndToEnd, TheUnitsValuesReachThePageAtTheNextRefresh) {
    // Values pinned in the unit, so that the page can be compared with them.
    for (const char* line :
         {"set ireg 0 1450", "set ireg 4 253", "set ireg 6 481", "set ireg 10 125", "set ireg 40 1",
          "set ireg 41 2", "set holding 41 253", "set holding 42 65486"}) {
        ASSERT_EQ(sim.command(line).rfind("ok", 0), 0U) << line;
    }
    // The unit's internal fan starts with its first second of running.
    ASSERT_TRUE(waitFor([&] { return sim.command("get coil 0") == "ok coil 0 = 1"; }));
    ASSERT_TRUE(statusSays("run=on"));

    // At every refresh tick after the poll cycle has read the run time, the page shows it.
    const auto& registers = window->live().poll.InputRegisters;
    int refreshesWithTheValue = 0;
    afterTick(4, [&] {
        if (registers[40] == 1 && registers[41] == 2) {
            ++refreshesWithTheValue;
            EXPECT_EQ(readout("iAnalogOutput9"), 65538.0) << "refresh " << refreshesWithTheValue;
        }
    });
    showRealTimeData();
    ASSERT_TRUE(waitFor([&] { return refreshesWithTheValue > 0; }));
    afterTick(4, {});

    EXPECT_NEAR(readout("iAnalogOutput3"), 25.3, 1e-9);
    EXPECT_NEAR(element<widgets::Thermometer>("iThermometer1").position(), 25.3, 1e-9);
    EXPECT_EQ(element<widgets::AngularGauge>("iAngularGauge1").position(), 1450.0);
    EXPECT_EQ(element<widgets::Odometer>("iOdometer1").value(), 1450.0);
    EXPECT_NEAR(readout("iAnalogOutput5"), 48.1, 1e-9);
    EXPECT_NEAR(readout("iAnalogOutput2"), 1.25, 1e-9);
    EXPECT_EQ(window->widget<QLineEdit>("Edit3")->text(), "25.3");
    EXPECT_EQ(window->widget<QLineEdit>("Edit32")->text(), "-5");
    EXPECT_TRUE(lamp("iLedRound1"));
    EXPECT_TRUE(waitFor([&] { return lamp("iLedRound18"); })) << "run lamp";
    EXPECT_EQ(bar().sectionColor1(), kGreen);
    EXPECT_LT(bar().GetPosition(), 100.0);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(RealTimeEndToEnd, RunStopStopsAndStartsTheUnit) {
    showRealTimeData();
    auto& state = window->live().poll;
    ASSERT_TRUE(waitFor([&] { return state.RunState == 1; }));

    clickSwitch("iSwitchLed1");
    EXPECT_EQ(nextBox(), std::make_pair(std::string("Force Successfully!"), std::string("Force Status")));
    EXPECT_FALSE(ledSwitch("iSwitchLed1"));
    EXPECT_TRUE(statusSays("run=off")) << sim.command("status");
    ASSERT_TRUE(waitFor([&] { return state.RunState == 0; }));
    EXPECT_TRUE(waitFor([&] { return !lamp("iLedRound18"); }));

    clickSwitch("iSwitchLed1");
    EXPECT_EQ(nextBox(), std::make_pair(std::string("Force Successfully!"), std::string("Force Status")));
    EXPECT_TRUE(ledSwitch("iSwitchLed1"));
    EXPECT_TRUE(statusSays("run=on")) << sim.command("status");
}

TEST_F(RealTimeEndToEnd, ReCheckMakesTheRunLampBlink) {
    showRealTimeData();
    ASSERT_TRUE(waitFor([&] { return window->live().poll.RunState == 1; }));
    clickSwitch("iSwitchLed3");
    EXPECT_EQ(nextBox(), std::make_pair(std::string("Force Successfully!"), std::string("Force Status")));
    ASSERT_TRUE(waitFor([&] { return window->live().display.SelfCheckRunning == 1; }));

    // Lit and dark in turn at each tick of the blink timer, with the ReCheck indicator lit throughout.
    std::vector<bool> runLamp;
    afterTick(3, [&] {
        if (window->live().display.SelfCheckRunning == 1) {
            runLamp.push_back(lamp("iLedRound18"));
            EXPECT_TRUE(ledSwitch("iSwitchLed3")) << "blink tick " << runLamp.size();
        }
    });
    ASSERT_TRUE(waitFor([&] { return runLamp.size() >= 6; }));
    afterTick(3, {});
    for (std::size_t i = 1; i < runLamp.size(); ++i) {
        EXPECT_NE(runLamp[i], runLamp[i - 1]) << "blink tick " << i;
    }

    // A second ReCheck during the self-check is refused.
    ASSERT_EQ(window->live().display.SelfCheckRunning, 1) << "the unit's self-check lasts longer than this";
    clickSwitch("iSwitchLed3");
    EXPECT_EQ(nextBox(), std::make_pair(std::string("SelfCheck Running, Please try later!!!"),
                                        std::string("Please try later")));
}

TEST_F(RealTimeEndToEnd, ASilentUnitFailsTheCommandAndLosesTheLink) {
    showRealTimeData();
    ASSERT_TRUE(waitFor([&] { return readout("iAnalogOutput3") != 0.0 && lamp("iLedRound1"); }));
    ASSERT_EQ(bar().sectionColor1(), kGreen);

    // One record of the link's watchdog: a reload to 10 seen right after an engine tick, and what
    // each supervision tick leaves (the count and the bar's colour).
    struct Supervised {
        bool reload;
        int count;
        bool red;
    };
    std::vector<Supervised> record;
    afterTick(2, [&] {
        if (window->engine().state.LinkAliveCount == 10) {
            record.push_back({true, 10, false});
        }
    });
    afterTick(1, [&] {
        record.push_back({false, window->engine().state.LinkAliveCount, bar().sectionColor1() == kRed});
    });
    ASSERT_TRUE(waitFor([&] { return !record.empty() && record.back().reload; })) << "an answer is seen";

    ASSERT_EQ(sim.command("fault silence 1000000").rfind("ok", 0), 0U);
    clickSwitch("iSwitchLed1");
    EXPECT_EQ(nextBox(), std::make_pair(std::string("Force Fail!"), std::string("Force Status")));
    EXPECT_TRUE(statusSays("run=on")) << "the unit never heard the command";

    ASSERT_TRUE(waitFor([&] { return bar().sectionColor1() == kRed; }));
    afterTick(1, {});
    afterTick(2, {});
    // After the last answer's reload to 10, ten green ticks count it down to 0 (two seconds), and
    // the next tick shows the link lost.
    std::size_t last = record.size();
    while (last > 0 && !record[last - 1].reload) {
        --last;
    }
    ASSERT_GT(last, 0U);
    const std::vector<Supervised> afterReload(record.begin() + static_cast<long>(last), record.end());
    ASSERT_EQ(afterReload.size(), 11U);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(afterReload[i].count, 9 - static_cast<int>(i)) << "green tick " << i;
        EXPECT_FALSE(afterReload[i].red) << "green tick " << i;
    }
    EXPECT_TRUE(afterReload[10].red);
    EXPECT_EQ(bar().GetPosition(), 100.0);

    // The reset table is applied at once; the next refresh zeroes the rest of the live values.
    EXPECT_EQ(element<widgets::AngularGauge>("iAngularGauge1").position(), 0.0);
    EXPECT_EQ(element<widgets::Odometer>("iOdometer1").value(), 0.0);
    EXPECT_EQ(readout("iAnalogOutput3"), 0.0);
    EXPECT_EQ(element<widgets::Thermometer>("iThermometer1").position(), 0.0);
    EXPECT_FALSE(lamp("iLedRound1"));
    EXPECT_FALSE(ledSwitch("iSwitchLed1"));
    EXPECT_FALSE(ledSwitch("iSwitchLed2"));
    EXPECT_FALSE(ledSwitch("iSwitchLed3"));
    EXPECT_TRUE(waitFor([&] {
        return readout("iAnalogOutput6") == 0.0 && readout("iAnalogOutput16") == 0.0;
    })) << "condenser temperature and humidity";
    // The blink tick puts the run lamp out once the refresh has cleared RunState.
    EXPECT_TRUE(waitFor([&] { return !lamp("iLedRound18"); })) << "RunState is cleared with the link";
    EXPECT_TRUE(boxes.open.empty());

    // The unit answers again: the bar turns green and the values come back.
    ASSERT_EQ(sim.command("fault none").rfind("ok", 0), 0U);
    EXPECT_TRUE(waitFor([&] { return bar().sectionColor1() == kGreen && readout("iAnalogOutput3") != 0.0; }));
}

TEST_F(RealTimeEndToEnd, AnAlarmRaisedInTheUnitLightsItsLamp) {
    showRealTimeData();
    ASSERT_TRUE(waitFor([&] { return bar().sectionColor1() == kGreen; }));
    ASSERT_FALSE(lamp("iLedRoundA20"));

    // Supervision ticks from the poll cycle's reading of the door to the lamp: every other tick
    // refreshes the lamps, so the lamp follows within two.
    int ticksSinceRead = -1;
    afterTick(2, [&] {
        if (ticksSinceRead < 0 && window->live().poll.DoorOpen == 1) {
            ticksSinceRead = 0;
        }
    });
    afterTick(1, [&] {
        if (ticksSinceRead >= 0 && !lamp("iLedRoundA20")) {
            ++ticksSinceRead;
        }
    });
    ASSERT_EQ(sim.command("alarm door on").rfind("ok", 0), 0U);
    ASSERT_TRUE(waitFor([&] { return lamp("iLedRoundA20"); }));
    afterTick(1, {});
    afterTick(2, {});
    EXPECT_GE(ticksSinceRead, 0);
    EXPECT_LE(ticksSinceRead, 1) << "the lamp is lit at the first or the second tick after the read";

    ASSERT_EQ(sim.command("alarm door off").rfind("ok", 0), 0U);
    EXPECT_TRUE(waitFor([&] { return !lamp("iLedRoundA20"); })) << sim.command("status");
}

} // namespace
} // namespace kelvane
