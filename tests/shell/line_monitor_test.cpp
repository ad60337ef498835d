// The line monitor's list over the tap's ring: bounded by the ring, filtered, cleared, saved.
#include "diagnostics/every_frame.h"
#include "diagnostics/line_tap.h"
#include "shell/windows/line_monitor.h"

#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace kelvane;
using Bytes = std::vector<std::uint8_t>;

// One poll exchange: request, good reply.
void Exchange(diagnostics::LineTap& tap) {
    // Each call adds two frames to the tap, the request and then its reply, and marks the exchange
    // good; ten calls give the twenty rows checked below.
    tap.written(Bytes{1, 1, 0, 0, 0, 16, 0x3D, 0xC6});
    tap.received(Bytes{1, 1, 2, 0, 0, 0xB9, 0xFC});
    tap.judged(link::Outcome::Good);
}

TEST(LineMonitor, ListFollowsTheRingAndNeverOutgrowsIt) {
    // The ring holds 50 frames, so after the 1020 exchange frames and the purge written below,
    // only the newest 50 can be listed.
    diagnostics::LineTap tap(diagnostics::TapClock::System(), 50);
    shell::LineMonitor monitor(tap);
    shell::FrameTableModel& model = monitor.model();
    EXPECT_EQ(model.rowCount(), 0);

    for (int i = 0; i < 10; ++i) {
        Exchange(tap);
    }
    model.refresh();
    EXPECT_EQ(model.rowCount(), 20);
    // Refreshing only when i is a multiple of 37 lets 74 frames pass between refreshes, more than
    // the ring holds, so the list must catch up after frames it never saw have already left the
    // ring.
    for (int i = 0; i < 500; ++i) {
        Exchange(tap);
        if (i % 37 == 0) {
            model.refresh();
        }
    }
    tap.purged(Bytes{0xEE, 0xEE});
    model.refresh();
    EXPECT_EQ(model.rowCount(), 50);
    // The purge is the newest frame and fills the last row; the two rows before it are the last
    // exchange's request and reply.
    EXPECT_EQ(model.frameAt(49)->outcome, diagnostics::FrameOutcome::Purged);
    EXPECT_EQ(model.data(model.index(47, shell::FrameTableModel::What), Qt::DisplayRole).toString(),
              QStringLiteral("poll step 0, coils 0-15"));
    EXPECT_EQ(model.data(model.index(48, shell::FrameTableModel::Outcome), Qt::DisplayRole).toString(),
              QStringLiteral("good"));

    // Filters: by outcome and by kind.
    model.setFilter(static_cast<int>(diagnostics::FrameOutcome::Purged), -1);
    EXPECT_EQ(model.rowCount(), 1);
    // The 50 rows are 49 poll frames and the one purge, so the poll filter leaves 49 and the write
    // filter leaves none.
    model.setFilter(-1, static_cast<int>(diagnostics::FrameKind::Poll));
    EXPECT_EQ(model.rowCount(), 49);
    model.setFilter(-1, static_cast<int>(diagnostics::FrameKind::Write));
    EXPECT_EQ(model.rowCount(), 0);
    model.setFilter(-1, -1);

    // Pause holds the list; clear empties it and only new frames come after.
    monitor.setPaused(true);
    EXPECT_TRUE(monitor.findChild<QCheckBox*>(QStringLiteral("Pause"))->isChecked());
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    // A refresh while paused still brings in the new exchange, but the frames from before the
    // clear, still in the ring, do not come back.
    Exchange(tap);
    model.refresh();
    EXPECT_EQ(model.rowCount(), 2);

    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("line.txt"));
    const QString csv = dir.filePath(QStringLiteral("line.csv"));
    ASSERT_TRUE(monitor.save(text, false));
    ASSERT_TRUE(monitor.save(csv, true));
    QFile t(text), c(csv);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = t.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3); // two frames and the end
    EXPECT_TRUE(lines[0].contains("TX  good")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("01 01 02 00 00 B9 FC")) << lines[1].toStdString();
    const QList<QByteArray> records = c.readAll().split('\n');
    // The header, one record per frame, and the empty piece after the final newline.
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(records[0], QByteArray("time,direction,outcome,kind,what,length,bytes"));
    // The what field is quoted because it holds a comma; 7 is the reply's byte count.
    EXPECT_TRUE(records[2].contains(",RX,good,poll,\"reply to poll step 0, coils 0-15\",7,"))
        << records[2].toStdString();

    QString error;
    // A folder that does not exist makes the save fail, and the reason is written into error.
    EXPECT_FALSE(monitor.save(dir.filePath(QStringLiteral("no/such/folder/x.txt")), false, &error));
    EXPECT_FALSE(error.isEmpty());
}

// A frame of every kind and outcome: the list's columns and the saved files, character for character.
TEST(LineMonitor, ShowsAndSavesEveryKindOfFrameAsWritten) {
    std::int64_t now = test::every_frame::kStartMs;
    // Both clocks read now, which is handed to Play, so frame times come from it and not from the
    // system clock, matching the start plus each expected offset.
    diagnostics::LineTap tap({[&now] { return now; }, [&now] { return double(now); }});
    shell::LineMonitor monitor(tap);
    test::every_frame::Play(tap, now);
    shell::FrameTableModel& model = monitor.model();
    model.refresh();

    const std::vector<test::every_frame::Written> expected = test::every_frame::Expected();
    ASSERT_EQ(model.rowCount(), static_cast<int>(expected.size()));
    // The expected files are built row by row alongside the column checks, the CSV starting from
    // its header.
    QByteArray text, csv = "time,direction,outcome,kind,what,length,bytes\n";
    auto column = [&model](int row, int col) {
        return model.data(model.index(row, col), Qt::DisplayRole).toString().toStdString();
    };
    for (int row = 0; row < model.rowCount(); ++row) {
        const test::every_frame::Written& w = expected[static_cast<std::size_t>(row)];
        const std::string time = diagnostics::TimeText(test::every_frame::kStartMs + w.afterMs);
        text += time + w.line + "\n";
        csv += time + w.csv + "\n";
        // The text line is the time, direction and outcome in 30 columns, the text and the bytes.
        const std::size_t bar = w.line.find("  |  ");
        std::string bytes = w.line.substr(bar + 5);
        if (const std::size_t more = bytes.find(" ... ("); more != std::string::npos) {
            // The list shows an ellipsis character where the saved line has three dots; the
            // parenthesis and what follows stay as they are.
            bytes.replace(more, 5, " … ");
        }
        EXPECT_EQ(column(row, shell::FrameTableModel::Time), time);
        // The line here has no time, so direction and outcome fill its first 20 characters and the
        // What column is the text between them and the bar.
        EXPECT_EQ(column(row, shell::FrameTableModel::What), w.line.substr(20, bar - 20)) << row;
        EXPECT_EQ(column(row, shell::FrameTableModel::Bytes), bytes) << row;
        EXPECT_EQ(column(row, shell::FrameTableModel::Direction),
                  w.line.substr(2, 2) == "TX" ? "TX →" : "RX ←");
    }

    QTemporaryDir dir;
    // Both formats are saved from the same monitor and must equal, byte for byte, the text and CSV
    // built above.
    for (const bool asCsv : {false, true}) {
        const QString path = dir.filePath(asCsv ? QStringLiteral("line.csv") : QStringLiteral("line.txt"));
        ASSERT_TRUE(monitor.save(path, asCsv));
        QFile saved(path);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), asCsv ? csv : text);
    }
}

} // namespace
