// The recording's menus, indicator, alarm log window and trends window in the real window, fed with
// poll cycles by hand; the end of a recording on a write error, on Close and on Quit.
#include "recording/recording_file.h"
#include "shell/app.h"
#include "shell/line_watch.h"
#include "shell/main_window.h"
#include "shell/windows/alarm_log_window.h"
#include "shell/windows/recording_session.h"
#include "shell/windows/trends.h"
#include "shell/windows/trends_module.h"
#include "support/fakes.h"

#include <QAction>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>

namespace kelvane::test {
namespace {

device::CycleReading Reading(std::uint16_t indoor) {
    device::CycleReading r;
    r.poll.InputRegisters[0] = 1450;
    r.poll.InputRegisters[4] = indoor;
    r.poll.InputRegisters[6] = 536;
    r.values = device::DecodeDisplay(r.poll.InputRegisters);
    return r;
}

// A clock that moves a second per reading.
struct SteppingClock {
    recording::Timestamp operator()() {
        now.utcMs += 1000;
        return now;
    }
    recording::Timestamp now{1'797'120'000'000LL, 3600};
};

std::size_t LineCount(const QString& path) {
    std::ifstream in(path.toStdString());
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) {
        ++n;
    }
    return n;
}

class RecordingWindow : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        shell::PrepareApplication();
        window = std::make_unique<shell::TForm1>(
            shell::Seams{&boxes, nullptr, nullptr, [&](int c) { exits.push_back(c); }});
        for (int n = 1; n <= 5; ++n) {
            window->timer(n)->stop();
        }
        session = window->recording();
        ASSERT_NE(session, nullptr);
        clock = std::make_shared<SteppingClock>();
        session->setClock([c = clock] { return (*c)(); });
        // This binary's own copy of the window, so that findChild<TrendsWindow*> finds it.
        session->setTrendsFactory(shell::MakeTrendsWindow);
    }
    QAction* action(const char* name) { return window->findChild<QAction*>(QLatin1String(name)); }
    QLabel* indicator() { return window->findChild<QLabel*>(QStringLiteral("RecordingIndicator")); }

    QTemporaryDir dir;
    RecordingBoxes boxes;
    std::vector<int> exits;
    std::unique_ptr<shell::TForm1> window;
    shell::RecordingSession* session = nullptr;
    std::shared_ptr<SteppingClock> clock;
};

TEST_F(RecordingWindow, MenusInTheFramedWindowOnlyAndTheIndicatorWhileRecording) {
    for (const auto& [menu, name] :
         std::vector<std::pair<const char*, const char*>>{{"File", "Record"},
                                                          {"File", "StopRecording"},
                                                          {"File", "OpenRecording"},
                                                          {"View", "AlarmLog"},
                                                          {"View", "Trends"},
                                                          {"Tools", "RecordingRollOver"}}) {
        QAction* a = action(name);
        ASSERT_NE(a, nullptr) << name;
        EXPECT_TRUE(window->menu(QLatin1String(menu))->actions().contains(a)) << name;
    }
    EXPECT_EQ(window->menu(QStringLiteral("File"))->actions().back()->objectName(), QStringLiteral("Quit"));
    EXPECT_FALSE(action("StopRecording")->isEnabled());

    const QString path = dir.filePath(QStringLiteral("rec.csv"));
    ASSERT_TRUE(session->startRecording(path));
    EXPECT_FALSE(indicator()->isHidden());
    EXPECT_TRUE(indicator()->text().contains(QStringLiteral("rec.csv")));
    session->cycleCompleted(Reading(200));
    action("StopRecording")->trigger();
    EXPECT_TRUE(indicator()->isHidden());
    EXPECT_FALSE(session->recording());
    EXPECT_EQ(LineCount(path), 2U);

    shell::TForm1 classic(shell::Seams{&boxes, nullptr, nullptr, [](int) {}}, shell::WindowOptions{true});
    for (int n = 1; n <= 5; ++n) {
        classic.timer(n)->stop();
    }
    EXPECT_EQ(classic.recording(), nullptr);
    EXPECT_EQ(classic.findChild<QAction*>(QStringLiteral("Record")), nullptr);
    EXPECT_EQ(classic.findChild<QLabel*>(QStringLiteral("RecordingIndicator")), nullptr);
}

// A write that fails mid-way ends the recording with a message; the rows written stay in the file.
TEST_F(RecordingWindow, AWriteErrorEndsTheRecordingWithAMessage) {
    struct FailingAfter final : recording::FileSink {
        explicit FailingAfter(std::shared_ptr<int> left)
            : left_(std::move(left)), inner_(recording::DiskFile()) {}
        bool open(const std::string& p, std::string& e) override { return inner_->open(p, e); }
        bool append(std::string_view b, std::string& e) override {
            if ((*left_)-- <= 0) {
                e = "disk full";
                return false;
            }
            return inner_->append(b, e);
        }
        void close() override { inner_->close(); }
        std::shared_ptr<int> left_;
        std::unique_ptr<recording::FileSink> inner_;
    };
    // The two headers, the first cycle's run state event and four rows.
    auto left = std::make_shared<int>(2 + 1 + 4);
    session->setSinks([left] { return std::make_unique<FailingAfter>(left); });
    const QString path = dir.filePath(QStringLiteral("full.csv"));
    ASSERT_TRUE(session->startRecording(path));
    for (int i = 0; i < 10 && session->recording(); ++i) {
        session->cycleCompleted(Reading(static_cast<std::uint16_t>(200 + i)));
        session->recorder()->drain();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session->recording(); }, 20000));
    ASSERT_EQ(boxes.shown.size(), 1U);
    EXPECT_EQ(boxes.shown[0].caption, "Record");
    EXPECT_NE(boxes.shown[0].text.find("Recording stopped: disk full"), std::string::npos)
        << boxes.shown[0].text;
    EXPECT_NE(boxes.shown[0].text.find("4 rows"), std::string::npos) << boxes.shown[0].text;
    EXPECT_TRUE(indicator()->isHidden());
    EXPECT_EQ(LineCount(path), 5U) << "the header and the four rows written";
}

// Polling ran, with alarms on, before the recording began: its first cycle notes them and the run
// state, as a recording that begins before polling does; the log in memory does not list them again.
TEST_F(RecordingWindow, ARecordingBegunWhilePollingRunsNotesTheAlarmsAlreadyOn) {
    device::CycleReading on = Reading(200);
    on.poll.HighPressureAlarm = 1;
    on.poll.DoorOpen = 1;
    on.poll.RunState = 1;
    session->cycleCompleted(on);
    session->cycleCompleted(on);
    const std::size_t logged = session->alarmLog().events().size();

    const QString path = dir.filePath(QStringLiteral("late.csv"));
    ASSERT_TRUE(session->startRecording(path));
    session->cycleCompleted(on);
    device::CycleReading off = on;
    off.poll.HighPressureAlarm = 0;
    session->cycleCompleted(off);
    session->stopRecording();
    EXPECT_EQ(session->alarmLog().events().size(), logged + 1);

    std::vector<std::string> lines;
    {
        std::ifstream in(recording::AlarmPath(path.toStdString()));
        for (std::string line; std::getline(in, line);) {
            line = line.substr(0, line.find_last_not_of('\r') + 1);
            lines.push_back(line.substr(line.find(',') + 1)); // without the time
        }
    }
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Kind,Name,State", "alarm,HighPressureAlarm,on", "alarm,DoorOpen,on",
                                        "run state,Run state,run", "alarm,HighPressureAlarm,off"}));
}

TEST_F(RecordingWindow, CloseAndQuitEndTheRecordingWithItsRowsOnDisk) {
    const QString path = dir.filePath(QStringLiteral("quit.csv"));
    ASSERT_TRUE(session->startRecording(path));
    for (int i = 0; i < 20; ++i) {
        session->cycleCompleted(Reading(static_cast<std::uint16_t>(i)));
    }
    action("Quit")->trigger();
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_FALSE(session->recording()) << "stopped before the process would end";
    EXPECT_EQ(LineCount(path), 21U) << "every row handed over is on the disk";

    // An Open that fails is no Close: the recording goes on (Close ends it, see the end-to-end test).
    ASSERT_TRUE(session->startRecording(path));
    window->Button1Click(); // COM0 does not open
    boxes.closeAll();
    EXPECT_TRUE(session->recording());
}

TEST_F(RecordingWindow, AlarmLogNewestFirstFilteredAndExported) {
    device::CycleReading r = Reading(200);
    session->cycleCompleted(r); // run state stop
    r.poll.DoorOpen = 1;
    session->cycleCompleted(r);
    session->linkChanged(false);
    session->linkChanged(true);
    r.poll.DoorOpen = 0;
    r.poll.RunState = 1;
    session->cycleCompleted(r);

    action("AlarmLog")->trigger();
    auto* log = window->findChild<shell::AlarmLogWindow*>();
    ASSERT_NE(log, nullptr);
    const QStringList all = log->shownLines();
    ASSERT_EQ(all.size(), 6);
    EXPECT_TRUE(all[0].endsWith(QStringLiteral(",run state,Run state,run"))) << all[0].toStdString();
    EXPECT_TRUE(all[1].endsWith(QStringLiteral(",alarm,DoorOpen,off"))) << all[1].toStdString();
    EXPECT_TRUE(all[2].endsWith(QStringLiteral(",link,Link,back"))) << all[2].toStdString();
    EXPECT_TRUE(all.back().endsWith(QStringLiteral(",run state,Run state,stop")));

    auto* kind = log->findChild<QComboBox*>(QStringLiteral("AlarmLogKind"));
    kind->setCurrentIndex(kind->findText(QStringLiteral("Link")));
    EXPECT_EQ(log->shownLines().size(), 2);
    EXPECT_TRUE(log->shownLines()[0].endsWith(QStringLiteral("back")));
    kind->setCurrentIndex(0);
    log->findChild<QLineEdit*>(QStringLiteral("AlarmLogText"))->setText(QStringLiteral("door"));
    EXPECT_EQ(log->shownLines().size(), 2);

    const QString out = dir.filePath(QStringLiteral("alarms.csv"));
    QString error;
    ASSERT_TRUE(log->exportTo(out, error)) << error.toStdString();
    EXPECT_EQ(LineCount(out), 3U);

    // A new event shows at the top at once.
    session->linkChanged(false);
    log->findChild<QLineEdit*>(QStringLiteral("AlarmLogText"))->clear();
    EXPECT_TRUE(log->shownLines()[0].endsWith(QStringLiteral(",link,Link,lost")));
}

// The trends follow the live session; zoom and pan move the time range; hidden series are not drawn;
// the value under the cursor names every shown series and the events near it.
TEST_F(RecordingWindow, TrendsDrawTheSessionZoomPanAndHide) {
    for (int i = 0; i < 600; ++i) {
        session->cycleCompleted(Reading(static_cast<std::uint16_t>(200 + i % 50)));
    }
    session->linkChanged(false);
    action("Trends")->trigger();
    auto* trends = window->findChild<shell::TrendsWindow*>();
    ASSERT_NE(trends, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(trends));
    trends->redraw();
    const auto [from, to] = trends->range();
    EXPECT_EQ(from, session->series().time(0));
    EXPECT_EQ(to, session->series().time(599));
    const std::size_t all = trends->pointsShown();
    EXPECT_GT(all, 0U);
    EXPECT_LE(all, 11U * 2U * static_cast<std::size_t>(trends->chartView()->width()));

    trends->zoom(0.5, from + (to - from) / 2);
    const double span = static_cast<double>(to - from);
    EXPECT_NEAR(static_cast<double>(trends->range().second - trends->range().first), span / 2, 2.0);
    trends->pan(-60'000);
    EXPECT_NEAR(static_cast<double>(trends->range().first - from), span / 4 - 60'000, 2.0);

    // A click on a legend entry hides its series, a second one shows it again.
    QLegendMarker* indoor = trends->chartView()->chart()->legend()->markers()[2];
    emit indoor->clicked();
    EXPECT_FALSE(trends->seriesVisible(2));
    EXPECT_TRUE(indoor->isVisible()) << "a hidden series stays in the legend";
    emit indoor->clicked();
    EXPECT_TRUE(trends->seriesVisible(2));

    trends->showAll();
    for (std::size_t k = 1; k < recording::kTrendCount; ++k) {
        trends->setSeriesVisible(k, false);
    }
    EXPECT_LT(trends->pointsShown(), all / 5);
    const QString text = trends->valuesAt(session->series().time(599));
    EXPECT_TRUE(text.contains(QStringLiteral("Internal fan speed 1450 RPM"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Indoor"))) << "hidden";
    EXPECT_TRUE(text.contains(QStringLiteral("Link lost"))) << text.toStdString();
}

// A live redraw that falls due waits for the next request to go out, so that it runs while the
// engine waits for the reply rather than on one of its ticks; with no request for a whole interval it
// draws anyway.
TEST_F(RecordingWindow, LiveTrendsRedrawJustAfterARequestGoesOut) {
    for (int i = 0; i < 20; ++i) {
        session->cycleCompleted(Reading(200));
    }
    action("Trends")->trigger();
    auto* trends = window->findChild<shell::TrendsWindow*>();
    ASSERT_NE(trends, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(trends));
    ASSERT_EQ(trends->range().second, session->series().time(19));

    session->cycleCompleted(Reading(210));
    ASSERT_TRUE(QTest::qWaitFor([&] { return trends->redrawWaitsForASend(); }, 20000));
    EXPECT_EQ(trends->range().second, session->series().time(19)) << "not drawn before the request";
    const std::uint8_t request[] = {0x01, 0x01, 0x00, 0x00, 0x00, 0x10, 0x3D, 0xC6};
    window->lineWatch().tap().written(request);
    EXPECT_FALSE(trends->redrawWaitsForASend());
    EXPECT_TRUE(QTest::qWaitFor([&] { return trends->range().second == session->series().time(20); }, 20000));

    // A quiet line: drawn at the live timer's next tick.
    session->cycleCompleted(Reading(220));
    ASSERT_TRUE(QTest::qWaitFor([&] { return trends->redrawWaitsForASend(); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return trends->range().second == session->series().time(21); }, 20000));
    EXPECT_FALSE(trends->redrawWaitsForASend());
}

// The program makes the window through the kelvane-trends module, skipping places where it is not; the
// window it makes draws the session's points and events and follows the live data.
TEST_F(RecordingWindow, TheModuleMakesTheTrendsWindowOnTheSessionsData) {
    session->setTrendsFactory(shell::TrendsModule(
        {dir.filePath(QStringLiteral("nowhere/kelvane-trends.so")), QStringLiteral(KELVANE_TRENDS_MODULE)}));
    for (int i = 0; i < 30; ++i) {
        session->cycleCompleted(Reading(static_cast<std::uint16_t>(200 + i)));
        if (i == 15) {
            session->linkChanged(false);
        }
    }
    action("Trends")->trigger();
    ASSERT_TRUE(boxes.shown.empty()) << boxes.shown[0].text;
    auto* trends = window->findChild<QWidget*>(QStringLiteral("TrendsWindow"));
    ASSERT_NE(trends, nullptr);
    EXPECT_EQ(window->findChild<shell::TrendsWindow*>(), nullptr) << "the module's code made it, not ours";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(trends));
    EXPECT_EQ(trends->windowTitle(), QStringLiteral("Trends — live"));

    // Qt Charts is one library for both: its classes are seen through the module's window.
    auto* view = trends->findChild<QChartView*>(QStringLiteral("TrendsChart"));
    ASSERT_NE(view, nullptr);
    std::vector<QLineSeries*> lines;
    QScatterSeries* events = nullptr;
    for (QAbstractSeries* s : view->chart()->series()) {
        if (auto* scatter = qobject_cast<QScatterSeries*>(s)) {
            events = scatter;
        } else if (auto* line = qobject_cast<QLineSeries*>(s)) {
            lines.push_back(line);
        }
    }
    ASSERT_EQ(lines.size(), recording::kTrendCount);
    ASSERT_NE(events, nullptr);
    auto lastIndoor = [&] { return lines[2]->count() > 0 ? lines[2]->at(lines[2]->count() - 1) : QPointF(); };
    EXPECT_EQ(lastIndoor().x(), static_cast<double>(session->series().time(29)));
    EXPECT_NEAR(lastIndoor().y(), 22.9, 1e-4);
    EXPECT_EQ(events->count(), 2) << "the first cycle's run state and the link lost";

    // The live data: drawn after the next request goes out, or at the latest a redraw interval later.
    session->linkChanged(true);
    session->cycleCompleted(Reading(300));
    const std::uint8_t request[] = {0x01, 0x01, 0x00, 0x00, 0x00, 0x10, 0x3D, 0xC6};
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            window->lineWatch().tap().written(request);
            return lastIndoor().x() == static_cast<double>(session->series().time(30));
        },
        20000));
    EXPECT_NEAR(lastIndoor().y(), 30.0, 1e-4);
    EXPECT_EQ(events->count(), 3);

    // Shown again, it is the same window.
    trends->close();
    action("Trends")->trigger();
    EXPECT_EQ(window->findChildren<QWidget*>(QStringLiteral("TrendsWindow")).size(), 1);
}

// A module that cannot be loaded: a box says why, no window, and the session goes on.
TEST_F(RecordingWindow, TrendsThatCannotBeLoadedSayWhy) {
    const QString notALibrary = dir.filePath(QStringLiteral("garbage/kelvane-trends.so"));
    QDir().mkpath(QFileInfo(notALibrary).absolutePath());
    QFile garbage(notALibrary);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a shared object\n");
    garbage.close();
    const QString missing = dir.filePath(QStringLiteral("missing"));
    struct Case {
        QStringList files;
        QString reason; // in the box's text
    };
    for (const Case& c : std::vector<Case>{
             {{missing + QStringLiteral("/kelvane-trends.so")},
              QStringLiteral("kelvane-trends.so not found in %1").arg(QDir::toNativeSeparators(missing))},
             {{notALibrary}, notALibrary},
         }) {
        SCOPED_TRACE(c.reason.toStdString());
        boxes.shown.clear();
        session->setTrendsFactory(shell::TrendsModule(c.files));
        action("Trends")->trigger();
        ASSERT_EQ(boxes.shown.size(), 1U);
        EXPECT_EQ(boxes.shown[0].caption, "Trends");
        const QString text = QString::fromStdString(boxes.shown[0].text);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Trends are not available: "))) << text.toStdString();
        EXPECT_TRUE(text.contains(c.reason)) << text.toStdString();
        EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("TrendsWindow")), nullptr);

        // The session goes on without its trends window; the next try tries again.
        session->cycleCompleted(Reading(200));
        session->linkChanged(false);
        action("Trends")->trigger();
        EXPECT_EQ(boxes.shown.size(), 2U);
    }
    EXPECT_EQ(session->series().size(), 2U);
    ASSERT_TRUE(session->startRecording(dir.filePath(QStringLiteral("still.csv"))));
    session->cycleCompleted(Reading(210));
    session->stopRecording();
    EXPECT_EQ(LineCount(dir.filePath(QStringLiteral("still.csv"))), 2U);

    // Once the module is found, the window comes.
    session->setTrendsFactory(shell::TrendsModule({QStringLiteral(KELVANE_TRENDS_MODULE)}));
    action("Trends")->trigger();
    EXPECT_EQ(boxes.shown.size(), 2U);
    EXPECT_NE(window->findChild<QWidget*>(QStringLiteral("TrendsWindow")), nullptr);
}

} // namespace
} // namespace kelvane::test
