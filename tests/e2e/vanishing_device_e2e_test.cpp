// The real window polling the simulated controller when the controller goes away (the simulator
// stops, its pseudo-terminal hangs up) and comes back on a new pseudo-terminal under the same COM
// alias: the link shows lost, no box appears, Button1 keeps "Close", and polling resumes by itself.
#include "e2e/live_window.h"

#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace kelvane {
namespace {

class VanishingDeviceEndToEnd : public test::LiveWindowTest {
  protected:
    void SetUp() override {
        openWindow();
        window->data()->setCurrentWidget(window->widget<QWidget>("TabSheet2"));
    }
    void expectOpenAndQuiet() {
        EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
        EXPECT_EQ(window->form().button("Button1").caption(), "Close");
    }
};

TEST_F(VanishingDeviceEndToEnd, StoppedSimulatorShowsAsALostLinkAndIsPolledAgainWhenBack) {
    const link::EngineState& state = window->engine().state;
    ASSERT_TRUE(waitFor([&] { return state.LinkAliveCount > 0; }));
    ASSERT_TRUE(window->deviceWatch()->isActive());

    ASSERT_TRUE(sim.stop().has_value());
    ASSERT_TRUE(waitFor([&] { return state.LinkAliveCount == 0; }));
    expectOpenAndQuiet();

    test::SimProcess::Options options;
    options.configHome = sim.configHome(); // the same alias folder: COM1 comes back
    test::SimProcess back(KELVANE_SIM, options);
    ASSERT_TRUE(back.ready()) << back.error();
    ASSERT_NE(back.devicePath(), "");
    ASSERT_TRUE(waitFor([&] { return state.LinkAliveCount > 0; }));
    expectOpenAndQuiet();
}

} // namespace
} // namespace kelvane
