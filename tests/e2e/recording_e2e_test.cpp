// A recording of the real window against the simulated controller: about a minute of poll cycles
// with a link loss and a door alarm in between, a page switch, and the files read back by the trends.
#include "e2e/live_window.h"
#include "recording/recording_data.h"
#include "recording/recording_file.h"
#include "shell/windows/alarm_log_window.h"
#include "shell/windows/recording_session.h"
#include "shell/windows/trends.h"

#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>

namespace kelvane {
namespace {

std::vector<std::string> Lines(const QString& path) {
    return test::Lines(path.toStdString());
}

std::size_t Column(const std::vector<std::string>& header, const std::string& name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
}

class RecordingE2e : public test::LiveWindowTest {
  protected:
    std::uint64_t rows() { return window->recording()->recorder()->rowsWritten(); }
    bool logHas(const std::string& line) {
        for (const recording::Event& e : window->recording()->alarmLog().events()) {
            if (e.name + " " + e.state == line) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(RecordingE2e, RowsOfGoodCyclesOnlyWithTheLinkLossLogged) {
    openWindow();
    ASSERT_FALSE(HasFatalFailure());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cabinet.csv"));
    shell::RecordingSession* session = window->recording();
    ASSERT_TRUE(session->startRecording(path));
    window->data()->setCurrentWidget(window->widget<QWidget>("TabSheet2"));

    constexpr int kMinute = 120'000; // generous: the cycles themselves take about a minute here
    ASSERT_TRUE(waitFor([&] { return rows() >= 40; }, kMinute)) << rows();
    EXPECT_EQ(sim.command("door open"), "ok door open");
    ASSERT_TRUE(waitFor([&] { return logHas("DoorOpen on"); }));

    // The unit falls silent long enough for the supervision to count the link lost.
    EXPECT_EQ(sim.command("fault silence 8"), "ok fault silence x8");
    ASSERT_TRUE(waitFor([&] { return logHas("Link lost"); }));
    ASSERT_TRUE(waitFor([&] { return logHas("Link back"); }));
    const std::uint64_t afterLoss = rows();
    ASSERT_TRUE(waitFor([&] { return rows() >= afterLoss + 40; }, kMinute)) << rows();

    // No rows while another page is shown and the poll does not run; they come again after.
    window->data()->setCurrentIndex(0);
    ASSERT_TRUE(waitTicks(1, 5));
    session->recorder()->drain();
    const std::uint64_t away = rows();
    ASSERT_TRUE(waitTicks(4, 3));
    session->recorder()->drain();
    EXPECT_EQ(rows(), away);
    window->data()->setCurrentWidget(window->widget<QWidget>("TabSheet2"));
    ASSERT_TRUE(waitFor([&] { return rows() >= away + 5; }, kMinute));
    click("Button1"); // Close ends the recording
    EXPECT_FALSE(session->recording());
    EXPECT_TRUE(boxes.shown.empty());

    // The data file: one row per good cycle, none of the zeros that a lost link shows.
    const auto lines = Lines(path);
    ASSERT_GE(lines.size(), 86U);
    const auto header = test::SplitFields(lines[0]);
    const std::size_t voltage = Column(header, "DC voltage [V]");
    const std::size_t door = Column(header, "DoorOpen");
    ASSERT_LT(voltage, header.size());
    std::vector<recording::Timestamp> times;
    bool doorSeen = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto f = test::SplitFields(lines[i]);
        ASSERT_EQ(f.size(), header.size()) << lines[i];
        EXPECT_NE(f[voltage], "0.0") << "row " << i << " holds a lost link's zeros";
        recording::Timestamp t;
        ASSERT_TRUE(recording::ParseTimestamp(f[0], t)) << f[0];
        times.push_back(t);
        doorSeen = doorSeen || f[door] == "1";
    }
    EXPECT_TRUE(doorSeen);
    // The alarm file beside it: the link lost during the silence and back after it, and again around
    // the page switch, when nothing was polled.
    const auto alarms = Lines(dir.filePath(QStringLiteral("cabinet-alarms.csv")));
    ASSERT_GE(alarms.size(), 6U);
    EXPECT_EQ(alarms[0], "Time,Kind,Name,State");
    std::vector<recording::Event> link;
    for (const std::string& line : alarms) {
        recording::Event e;
        if (recording::ParseEventLine(line, e) && e.kind == recording::EventKind::Link) {
            link.push_back(e);
        }
    }
    // The first is the link coming up when the poll began.
    ASSERT_GE(link.size(), 5U);
    EXPECT_EQ(link[0].state, "back");
    link.erase(link.begin());
    ASSERT_EQ(link[0].state, "lost");
    ASSERT_EQ(link[1].state, "back");
    // The gap in the rows around the first loss: no row between the last good cycle and the return.
    std::size_t after = 0;
    while (after < times.size() && times[after].utcMs <= link[0].time.utcMs) {
        ++after;
    }
    ASSERT_GT(after, 0U);
    ASSERT_LT(after, times.size());
    EXPECT_GE(times[after].utcMs, link[1].time.utcMs) << "no row while the link was lost";
    EXPECT_GT(times[after].utcMs - times[after - 1].utcMs, 2000) << "the link counts as lost after 2 s";
    for (std::size_t i = 1; i < times.size(); ++i) {
        ASSERT_LT(times[i - 1].utcMs, times[i].utcMs);
    }

    // Read back by the trends.
    auto loaded = std::make_shared<recording::LoadedRecording>();
    std::string error;
    ASSERT_TRUE(recording::LoadRecording(path.toStdString(), *loaded, error)) << error;
    EXPECT_EQ(loaded->rows, lines.size() - 1);
    EXPECT_EQ(loaded->skipped, 0U);
    EXPECT_EQ(loaded->events.size(), alarms.size() - 1);

    // The windows as a technician sees them, written into the build folder.
    const QString shots = QStringLiteral(KELVANE_BUILD_DIR "/screenshots");
    QDir().mkpath(shots);
    session->setTrendsFactory(shell::MakeTrendsWindow); // our own copy, for findChild<TrendsWindow*>
    session->showTrends(); // then the file, as File → Open Recording… shows it after its dialog
    auto* trends = window->findChild<shell::TrendsWindow*>();
    ASSERT_NE(trends, nullptr);
    trends->showRecording(path, loaded);
    trends->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(trends));
    trends->redraw();
    EXPECT_GT(trends->pointsShown(), 0U);
    EXPECT_TRUE(trends->grab().save(shots + "/trends.png"));
    session->showAlarmLog();
    auto* log = window->findChild<shell::AlarmLogWindow*>();
    ASSERT_NE(log, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(log));
    EXPECT_TRUE(log->grab().save(shots + "/alarm-log.png"));
}

} // namespace
} // namespace kelvane
