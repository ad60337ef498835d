// The window as a newcomer sees it against the simulated controller: the RealTimeData page live and
// the Configuration page after Read. Both are written as PNG files into the build folder.
#include "e2e/live_window.h"
#include "shell/widgets/led_bar.h"
#include "shell/widgets/numeric_readout.h"

#include <QDir>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace kelvane {
namespace {

class LiveWindow : public test::LiveWindowTest {};

TEST_F(LiveWindow, ShowsTheSimulatedCabinetAndItsConfiguration) {
    openWindow();
    ASSERT_FALSE(HasFatalFailure());

    const QString dir = QStringLiteral(KELVANE_BUILD_DIR "/screenshots");
    QDir().mkpath(dir);

    // Configuration page: read everything back from the unit.
    click("Button12");
    click("Button5"); // busy until the read ends
    ASSERT_TRUE(waitFor([&] { return window->form().edit("Edit30").text() != ""; }));
    boxes.closeAll();
    click("Button5");
    ASSERT_TRUE(waitFor([&] { return window->form().edit("SWV").text() != ""; }));
    EXPECT_EQ(window->form().edit("SWV").text(), "KV20A-SIM 1.00");
    EXPECT_TRUE(window->grab().save(dir + "/live-configuration.png"));

    // RealTimeData page: live values and a green link bar.
    window->data()->setCurrentWidget(window->widget<QWidget>("TabSheet2"));
    auto* indoor = window->widget<widgets::NumericReadout>("iAnalogOutput3");
    ASSERT_TRUE(waitFor([&] { return indoor->value() != 0.0; }));
    ASSERT_TRUE(waitTicks(4, 1)) << "one more refresh, with a whole poll cycle behind it";
    EXPECT_EQ(window->widget<widgets::LedBar>("iLedBar1")->sectionColor1(), QColor(0, 255, 64));
    EXPECT_TRUE(window->grab().save(dir + "/live-realtime.png"));
}

} // namespace
} // namespace kelvane
