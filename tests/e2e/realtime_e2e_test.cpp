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
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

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

TEST_F(RealTimeEndToEnd, TheUnitsValuesReachThePageWithinTwoSeconds) {
    // Values pinned in the unit, so that the page can be compared with them.
    for (const char* line :
         {"set ireg 0 1450", "set ireg 4 253", "set ireg 6 481", "set ireg 10 125", "set ireg 40 1",
          "set ireg 41 2", "set holding 41 253", "set holding 42 65486"}) {
        ASSERT_EQ(sim.command(line).rfind("ok", 0), 0U) << line;
    }
    // The unit's internal fan starts with its first second of running.
    ASSERT_TRUE(waitFor([&] { return sim.command("get coil 0") == "ok coil 0 = 1"; }, 3000));
    ASSERT_TRUE(statusSays("run=on"));

    QElapsedTimer clock;
    clock.start();
    showRealTimeData();
    const bool shown = waitFor([&] { return readout("iAnalogOutput9") == 65538.0; }, 2000);
    ASSERT_TRUE(shown) << "after " << clock.elapsed() << " ms";

    EXPECT_NEAR(readout("iAnalogOutput3"), 25.3, 1e-9);
    EXPECT_NEAR(element<widgets::Thermometer>("iThermometer1").position(), 25.3, 1e-9);
    EXPECT_EQ(element<widgets::AngularGauge>("iAngularGauge1").position(), 1450.0);
    EXPECT_EQ(element<widgets::Odometer>("iOdometer1").value(), 1450.0);
    EXPECT_NEAR(readout("iAnalogOutput5"), 48.1, 1e-9);
    EXPECT_NEAR(readout("iAnalogOutput2"), 1.25, 1e-9);
    EXPECT_EQ(window->widget<QLineEdit>("Edit3")->text(), "25.3");
    EXPECT_EQ(window->widget<QLineEdit>("Edit32")->text(), "-5");
    EXPECT_TRUE(lamp("iLedRound1"));
    EXPECT_TRUE(waitFor([&] { return lamp("iLedRound18"); }, 400)) << "run lamp";
    EXPECT_EQ(bar().sectionColor1(), kGreen);
    EXPECT_LT(bar().GetPosition(), 100.0);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(RealTimeEndToEnd, RunStopStopsAndStartsTheUnit) {
    showRealTimeData();
    auto& state = window->live().poll;
    ASSERT_TRUE(waitFor([&] { return state.RunState == 1; }, 2000));

    clickSwitch("iSwitchLed1");
    EXPECT_EQ(nextBox(2000), std::make_pair(std::string("Force Successfully!"), std::string("Force Status")));
    EXPECT_FALSE(ledSwitch("iSwitchLed1"));
    EXPECT_TRUE(statusSays("run=off")) << sim.command("status");
    ASSERT_TRUE(waitFor([&] { return state.RunState == 0; }, 2000));
    EXPECT_TRUE(waitFor([&] { return !lamp("iLedRound18"); }, 400));

    clickSwitch("iSwitchLed1");
    EXPECT_EQ(nextBox(2000), std::make_pair(std::string("Force Successfully!"), std::string("Force Status")));
    EXPECT_TRUE(ledSwitch("iSwitchLed1"));
    EXPECT_TRUE(statusSays("run=on")) << sim.command("status");
}

TEST_F(RealTimeEndToEnd, ReCheckMakesTheRunLampBlink) {
    showRealTimeData();
    ASSERT_TRUE(waitFor([&] { return window->live().poll.RunState == 1; }, 2000));
    clickSwitch("iSwitchLed3");
    EXPECT_EQ(nextBox(2000), std::make_pair(std::string("Force Successfully!"), std::string("Force Status")));
    ASSERT_TRUE(waitFor([&] { return window->live().display.SelfCheckRunning == 1; }, 2500));

    // Lit and dark in turn, 200 ms each, with the ReCheck indicator lit throughout.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(waitFor([&] { return lamp("iLedRound18"); }, 500)) << i;
        EXPECT_TRUE(waitFor([&] { return !lamp("iLedRound18"); }, 500)) << i;
        EXPECT_TRUE(ledSwitch("iSwitchLed3"));
    }

    // A second ReCheck during the self-check is refused.
    clickSwitch("iSwitchLed3");
    EXPECT_EQ(nextBox(500), std::make_pair(std::string("SelfCheck Running, Please try later!!!"),
                                           std::string("Please try later")));
}

TEST_F(RealTimeEndToEnd, ASilentUnitFailsTheCommandAndLosesTheLink) {
    showRealTimeData();
    ASSERT_TRUE(waitFor([&] { return readout("iAnalogOutput3") != 0.0 && lamp("iLedRound1"); }, 2500));
    ASSERT_EQ(bar().sectionColor1(), kGreen);

    ASSERT_EQ(sim.command("fault silence 1000000").rfind("ok", 0), 0U);
    QElapsedTimer sinceSilence;
    sinceSilence.start();
    clickSwitch("iSwitchLed1");
    EXPECT_EQ(nextBox(2500), std::make_pair(std::string("Force Fail!"), std::string("Force Status")));
    EXPECT_TRUE(statusSays("run=on")) << "the unit never heard the command";

    ASSERT_TRUE(waitFor([&] { return bar().sectionColor1() == kRed; }, 3000));
    const qint64 lostAfter = sinceSilence.elapsed();
    EXPECT_GE(lostAfter, 1400) << "the link stays alive for two seconds after the last answer";
    EXPECT_LE(lostAfter, 2700);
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
    EXPECT_TRUE(
        waitFor([&] { return readout("iAnalogOutput6") == 0.0 && readout("iAnalogOutput16") == 0.0; }, 1200))
        << "condenser temperature and humidity";
    // The blink tick puts the run lamp out within its 200 ms once the refresh has cleared RunState.
    EXPECT_TRUE(waitFor([&] { return !lamp("iLedRound18"); }, 500)) << "RunState is cleared with the link";
    EXPECT_TRUE(boxes.open.empty());

    // The unit answers again: the bar turns green and the values come back.
    ASSERT_EQ(sim.command("fault none").rfind("ok", 0), 0U);
    EXPECT_TRUE(
        waitFor([&] { return bar().sectionColor1() == kGreen && readout("iAnalogOutput3") != 0.0; }, 3000));
}

TEST_F(RealTimeEndToEnd, AnAlarmRaisedInTheUnitLightsItsLamp) {
    showRealTimeData();
    ASSERT_TRUE(waitFor([&] { return bar().sectionColor1() == kGreen; }, 2000));
    ASSERT_FALSE(lamp("iLedRoundA20"));
    ASSERT_EQ(sim.command("alarm door on").rfind("ok", 0), 0U);
    QElapsedTimer since;
    since.start();
    // One poll cycle (about 0.6 s at 9600 baud) plus one lamp phase (0.4 s); a little slack for a
    // loaded machine.
    ASSERT_TRUE(waitFor([&] { return lamp("iLedRoundA20"); }, 1500));
    EXPECT_LE(since.elapsed(), 1200);

    ASSERT_EQ(sim.command("alarm door off").rfind("ok", 0), 0U);
    EXPECT_TRUE(waitFor([&] { return !lamp("iLedRoundA20"); }, 1500)) << sim.command("status");
}

} // namespace
} // namespace kelvane
