// The framed window against the simulated controller when the values are not current: the bar over
// the live pages and the dimmed instruments while the unit is silent, gone with the first good
// cycle; and a page that does not poll logged as a pause of the polling, in the alarm log and the
// recording's alarm file alike.
#include "e2e/live_window.h"
#include "recording/alarm_log.h"
#include "shell/live_notice_bar.h"
#include "shell/widgets/led_bar.h"
#include "shell/windows/recording_session.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kelvane {
namespace {

class LiveNoticeEndToEnd : public test::LiveWindowTest {
  protected:
    void SetUp() override {
        openWindow();
        ASSERT_FALSE(HasFatalFailure());
        window->data()->setCurrentWidget(window->widget<QWidget>("TabSheet2"));
    }
    QLabel* bar() {
        return window->widget<QWidget>("TabSheet2")->findChild<QLabel*>(QStringLiteral("NotCurrentBar"));
    }
    QWidget* veil() {
        return window->widget<QWidget>("TabSheet2")->findChild<QWidget*>(QStringLiteral("NotCurrentVeil"));
    }
    bool shown(QWidget* w) { return w != nullptr && w->isVisible(); }
    std::size_t series() { return static_cast<std::size_t>(window->recording()->series().size()); }
    void screenshot(const QString& name) {
        const QString dir = QStringLiteral(KELVANE_BUILD_DIR "/screenshots");
        QDir().mkpath(dir);
        window->grab().save(dir + "/" + name);
    }
};

TEST_F(LiveNoticeEndToEnd, SilentUnitShowsTheBarAndDimmedValuesUntilTheFirstGoodCycle) {
    ASSERT_TRUE(waitFor([&] { return series() > 0; }));
    ASSERT_TRUE(waitFor([&] { return !shown(bar()) && !shown(veil()); }));

    ASSERT_EQ(sim.command("fault silence 100000").rfind("ok", 0), 0u);
    ASSERT_TRUE(waitFor([&] { return shown(bar()); }));
    EXPECT_TRUE(shown(veil()));
    const QString text = bar()->text();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^No answer from unit 1 since \\d\\d:\\d\\d:\\d\\d: values are "
                                          "not current$"))
            .match(text)
            .hasMatch())
        << text.toStdString();
    EXPECT_EQ(window->liveNotice()->text(), text);
    // The page on show tells it; the FactoryData page carries the same bar.
    auto* factoryBar =
        window->widget<QWidget>("TabSheet3")->findChild<QLabel*>(QStringLiteral("NotCurrentBar"));
    ASSERT_NE(factoryBar, nullptr);
    EXPECT_EQ(factoryBar->text(), text);
    ASSERT_TRUE(waitTicks(4, 1));
    screenshot(QStringLiteral("not-current-realtime.png"));

    // The bar goes with the first good cycle, in the engine tick that completes it.
    const std::size_t before = series();
    bool goneWithTheCycle = false;
    afterTick(2, [&] {
        if (series() > before) {
            goneWithTheCycle = goneWithTheCycle || (!bar()->isVisible() && !veil()->isVisible());
            afterTick(2, {});
        }
    });
    ASSERT_EQ(sim.command("fault none").rfind("ok", 0), 0u);
    ASSERT_TRUE(waitFor([&] { return series() > before; }));
    EXPECT_TRUE(goneWithTheCycle);
    EXPECT_TRUE(window->liveNotice()->text().isEmpty());

    // Close: the first steps again, over the values of the last cycle.
    click("Button1");
    ASSERT_TRUE(shown(bar()));
    EXPECT_TRUE(shown(veil()));
    EXPECT_TRUE(
        bar()->text().startsWith(QStringLiteral("Port closed: values are not current.\nChoose the port and "
                                                "click Open.")))
        << bar()->text().toStdString();
    screenshot(QStringLiteral("port-closed-realtime.png"));
}

// Back on RealTimeData after the link ran out on the Configuration page, with a unit that answers:
// no red bar at any moment, the values dimmed only until the first cycle. On the Configuration page
// the link bar shows that nothing is polled rather than a lost link.
TEST_F(LiveNoticeEndToEnd, ASwitchBackToALivePageShowsNoFalseAlarm) {
    ASSERT_TRUE(waitFor([&] { return series() > 0 && !shown(veil()); }));
    auto* linkBar = window->widget<widgets::LedBar>("iLedBar1");
    ASSERT_NE(linkBar, nullptr);
    EXPECT_FALSE(linkBar->idle());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        window->data()->setCurrentWidget(window->widget<QWidget>("Configuration"));
        EXPECT_TRUE(linkBar->idle());
        EXPECT_TRUE(linkBar->toolTip().startsWith(QStringLiteral("Not polling")))
            << linkBar->toolTip().toStdString();
        ASSERT_TRUE(waitFor([&] { return window->engine().state.LinkAliveCount == 0; }, 15000));
        const std::size_t before = series();
        window->data()->setCurrentWidget(window->widget<QWidget>("TabSheet2"));
        EXPECT_FALSE(linkBar->idle());
        bool barSeen = false;
        QString seen;
        afterTick(2, [&] {
            if (shown(bar())) {
                barSeen = true;
                seen = bar()->text();
            }
        });
        ASSERT_TRUE(waitFor([&] { return series() > before; }));
        ASSERT_TRUE(waitTicks(2, 50)); // half a second more of engine ticks after the first cycle
        afterTick(2, {});
        EXPECT_FALSE(barSeen) << seen.toStdString();
        EXPECT_TRUE(waitFor([&] { return !shown(veil()); }));
    }
}

// The line always opens 8N1: the framed window never offers another parity or stop bits, before or
// after a Close, and says why; the classic window keeps its lists as they were.
TEST_F(LiveNoticeEndToEnd, ParityAndStopBitsAreShownAsFixed) {
    for (const char* name : {"parity", "stopbits"}) {
        auto* combo = window->widget<QComboBox>(name);
        ASSERT_NE(combo, nullptr) << name;
        click("Button1"); // Close
        ASSERT_EQ(window->form().button("Button1").caption(), "Open");
        EXPECT_FALSE(combo->isEnabled()) << name;
        EXPECT_TRUE(combo->toolTip().contains(QStringLiteral("no parity, one stop bit"))) << name;
        EXPECT_TRUE(window->widget<QComboBox>("baudrate")->isEnabled());
        click("Button1"); // Open again
        ASSERT_EQ(window->form().button("Button1").caption(), "Close");
    }
    shell::WindowOptions classic;
    classic.classic = true;
    click("Button1");
    window.reset();
    openWindow(classic);
    click("Button1");
    EXPECT_TRUE(window->widget<QComboBox>("parity")->isEnabled());
}

TEST_F(LiveNoticeEndToEnd, ConfigurationPageIsAPauseOfThePollingNotALostLink) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cabinet.csv"));
    ASSERT_TRUE(window->recording()->startRecording(path));
    ASSERT_TRUE(waitFor([&] { return series() > 0; }));

    window->data()->setCurrentWidget(window->widget<QWidget>("Configuration"));
    ASSERT_EQ(window->form().activePage(), ui::Page::Configuration);
    const auto& log = window->recording()->alarmLog();
    ASSERT_TRUE(waitFor([&] { return log.events().back().kind == recording::EventKind::Link; }));
    EXPECT_EQ(log.events().back().state, "polling paused (Configuration page)");

    window->data()->setCurrentWidget(window->widget<QWidget>("TabSheet2"));
    ASSERT_TRUE(waitFor([&] { return log.events().back().state == "polling resumed"; }));
    for (const recording::Event& e : log.events()) {
        EXPECT_NE(e.state, "lost");
    }

    window->recording()->stopRecording();
    QFile alarms(dir.filePath(QStringLiteral("cabinet-alarms.csv")));
    ASSERT_TRUE(alarms.open(QIODevice::ReadOnly));
    const QString file = QString::fromUtf8(alarms.readAll());
    EXPECT_TRUE(file.contains(QStringLiteral(",link,Link,polling paused (Configuration page)")))
        << file.toStdString();
    EXPECT_TRUE(file.contains(QStringLiteral(",link,Link,polling resumed"))) << file.toStdString();
    EXPECT_FALSE(file.contains(QStringLiteral("Link,lost"))) << file.toStdString();
}

} // namespace
} // namespace kelvane
