// The window as a newcomer sees it against the simulated controller: the RealTimeData page live and
// the Configuration page after Read. Both are written as PNG files into the build folder.
#include "shell/app.h"
#include "shell/main_window.h"
#include "shell/widgets/led_bar.h"
#include "shell/widgets/numeric_readout.h"
#include "support/fakes.h"
#include "support/sim_process.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace kelvane {
namespace {

TEST(LiveWindow, ShowsTheSimulatedCabinetAndItsConfiguration) {
    test::SimProcess sim{KELVANE_SIM};
    ASSERT_TRUE(sim.ready()) << sim.error();
    shell::PrepareApplication();
    test::RecordingBoxes boxes;
    shell::Seams seams;
    seams.boxes = &boxes;
    shell::TForm1 window(seams);
    window.show();
    window.widget<QComboBox>("rdCOM")->setCurrentIndex(0);
    QTest::mouseClick(window.widget<QPushButton>("Button1"), Qt::LeftButton);
    ASSERT_EQ(window.form().button("Button1").caption(), "Close");

    const QString dir = QStringLiteral(KELVANE_BUILD_DIR "/screenshots");
    QDir().mkpath(dir);

    // Configuration page: read everything back from the unit.
    QTest::mouseClick(window.widget<QPushButton>("Button12"), Qt::LeftButton);
    QTest::mouseClick(window.widget<QPushButton>("Button5"), Qt::LeftButton); // busy until the read ends
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.form().edit("Edit30").text() != ""; }, 3000));
    boxes.closeAll();
    QTest::mouseClick(window.widget<QPushButton>("Button5"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.form().edit("SWV").text() != ""; }, 3000));
    EXPECT_EQ(window.form().edit("SWV").text(), "KV20A-SIM 1.00");
    EXPECT_TRUE(window.grab().save(dir + "/live-configuration.png"));

    // RealTimeData page: live values and a green link bar.
    window.data()->setCurrentWidget(window.widget<QWidget>("TabSheet2"));
    auto* indoor = window.widget<widgets::NumericReadout>("iAnalogOutput3");
    ASSERT_TRUE(QTest::qWaitFor([&] { return indoor->value() != 0.0; }, 3000));
    QTest::qWait(1200);
    EXPECT_EQ(window.widget<widgets::LedBar>("iLedBar1")->sectionColor1(), QColor(0, 255, 64));
    EXPECT_TRUE(window.grab().save(dir + "/live-realtime.png"));
}

} // namespace
} // namespace kelvane
