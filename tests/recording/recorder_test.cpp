/*
 * Checks the Recorder. start opens a data file and an alarm file and writes their headers, addRow
 * and addEvent hand over lines, drain lets the writing catch up, and stop ends the recording. The
 * tests cover rollover to new part files at local midnight and at a byte size, one failed write
 * ending the recording, start refusing an unwritable path, part and alarm file naming, and
 * LoadRecording reading back what was written. CountingDisk supplies the sinks through a factory,
 * counts each append per path and fails appends after a chosen count.
 */
#include "recording/recorder.h"
#include "recording/recording_file.h"
#include "recording_data.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

#include <atomic>
#include <map>
#include <mutex>

namespace kelvane::test {
namespace {

using recording::Recorder;

// Files on the disk, each append counted; the appends after the first `failAfter` of all files fail
// as a full disk would.
struct CountingDisk {
    // Wraps a real DiskFile sink so that every append is counted and can be refused before any
    // byte reaches the file.
    struct Sink final : recording::FileSink {
        Sink(CountingDisk& d) : disk(d), inner(recording::DiskFile()) {}
        bool open(const std::string& path, std::string& error) override {
            // Keeps the path so that the counts and the error text name the file.
            name = path;
            return inner->open(path, error);
        }
        bool append(std::string_view bytes, std::string& error) override {
            std::lock_guard lock(disk.mutex);
            // With failAfter at -1 nothing fails. With 5, appends 0 to 4 pass and every later one
            // is refused uncounted, leaving the file as it was.
            if (disk.failAfter >= 0 && disk.appends >= disk.failAfter) {
                error = name + ": No space left on device";
                return false;
            }
            ++disk.appends;
            ++disk.perFile[name];
            return inner->append(bytes, error);
        }
        void close() override { inner->close(); }
        CountingDisk& disk;
        std::unique_ptr<recording::FileSink> inner;
        std::string name;
    };
    recording::SinkFactory factory() {
        // Every sink made here shares this disk's counters, so the disk must outlive the recorder
        // that uses the factory.
        return [this] { return std::make_unique<Sink>(*this); };
    }
    std::mutex mutex;
    int failAfter = -1;
    int appends = 0;
    std::map<std::string, int> perFile;
};

TEST(Recorder, OneSynchronisedWritePerRowAndEventInTwoFiles) {
    TempDir dir;
    CountingDisk disk;
    const std::string path = dir.file("trip.csv");
    Recorder rec(path, {}, disk.factory());
    std::string error;
    ASSERT_TRUE(rec.start(error)) << error;
    for (int i = 0; i < 5; ++i) {
        rec.addRow(At(10, 0, i), Reading(static_cast<std::uint16_t>(200 + i)));
    }
    rec.addEvent({At(10, 0, 5), recording::EventKind::Link, "Link", "lost"});
    rec.stop();
    EXPECT_FALSE(rec.failed());
    // rowsWritten counts only data rows, not the header or events.
    EXPECT_EQ(rec.rowsWritten(), 5U);

    const auto rows = Lines(path);
    // The header and five rows. The last row holds reading 204, shown as 20.4.
    ASSERT_EQ(rows.size(), 6U);
    EXPECT_EQ(rows[0], recording::HeaderLine());
    EXPECT_EQ(Cell(rows[0], rows[5], "Indoor temperature [°C]"), "20.4");
    EXPECT_EQ(
        Lines(dir.file("trip-alarms.csv")),
        (std::vector<std::string>{"Time,Kind,Name,State", "2026-12-13T10:00:05.000+01:00,link,Link,lost"}));
    EXPECT_EQ(disk.perFile[path], 6) << "the header and each row on its own, each synchronised";
    // The alarm file gets its header and one event, each as its own append.
    EXPECT_EQ(disk.perFile[dir.file("trip-alarms.csv")], 2);
}

TEST(Recorder, RollsOverAtLocalMidnightAndAtTheSizeSet) {
    {
        TempDir dir;
        Recorder rec(dir.file("night.csv"), {});
        std::string error;
        ASSERT_TRUE(rec.start(error)) << error;
        // The row before midnight goes to night.csv. The row after midnight opens night-2.csv with
        // a fresh header.
        rec.addRow(At(23, 59, 59, 500), Reading());
        rec.addEvent({At(23, 59, 59, 900), recording::EventKind::Alarm, "DoorOpen", "on"});
        rec.addRow(At(0, 0, 0, 100, 14), Reading());
        // Each event lands in the alarm file of the part that is open for its day: the event on
        // the 13th goes to night-alarms.csv and the one on the 14th to night-2-alarms.csv.
        rec.addEvent({At(0, 0, 1, 0, 14), recording::EventKind::Alarm, "DoorOpen", "off"});
        rec.addRow(At(0, 0, 1, 0, 14), Reading());
        rec.stop();
        EXPECT_EQ(rec.files(), (std::vector<std::string>{dir.file("night.csv"), dir.file("night-2.csv")}));
        EXPECT_EQ(Lines(dir.file("night.csv")).size(), 2U);
        EXPECT_EQ(Lines(dir.file("night-2.csv")).size(), 3U);
        EXPECT_EQ(Lines(dir.file("night-2.csv"))[0], recording::HeaderLine());
        EXPECT_EQ(Lines(dir.file("night-alarms.csv")).size(), 2U);
        EXPECT_EQ(Lines(dir.file("night-2-alarms.csv")).size(), 2U);
    }
    {
        TempDir dir;
        // Each line is counted with a two-byte line end, since Lines strips a trailing '\r'.
        const std::size_t header = recording::HeaderLine().size() + 2;
        const std::size_t row = recording::RowLine(At(9, 0, 0), Reading()).size() + 2;
        // Room for the header and three rows.
        Recorder rec(dir.file("big"), {.rollBytes = header + 3 * row});
        std::string error;
        ASSERT_TRUE(rec.start(error)) << error;
        // Seven rows at three per part give parts of 3, 3 and 1 rows, so 4, 4 and 2 lines with the
        // headers.
        for (int i = 0; i < 7; ++i) {
            rec.addRow(At(9, 0, i), Reading());
        }
        rec.stop();
        EXPECT_EQ(rec.files(),
                  (std::vector<std::string>{dir.file("big"), dir.file("big-2"), dir.file("big-3")}));
        EXPECT_EQ(Lines(dir.file("big")).size(), 4U);
        EXPECT_EQ(Lines(dir.file("big-2")).size(), 4U);
        EXPECT_EQ(Lines(dir.file("big-3")).size(), 2U);
        // A part name without an extension gets "-alarms.csv" appended for its alarm file.
        EXPECT_TRUE(std::filesystem::exists(dir.file("big-3-alarms.csv")));
        // The part rolls before a row that would pass the limit, so no part grows beyond
        // rollBytes.
        EXPECT_LE(std::filesystem::file_size(dir.file("big")), header + 3 * row);
    }
}

// A write that fails ends the recording once, with the reason; the rows before it stay on the disk
// and nothing handed over later is written.
TEST(Recorder, AFailedWriteEndsTheRecordingAndKeepsWhatWasWritten) {
    TempDir dir;
    CountingDisk disk;
    disk.failAfter = 2 + 3; // two headers, then three rows
    const std::string path = dir.file("full.csv");
    Recorder rec(path, {}, disk.factory());
    std::atomic<int> reports{0};
    std::string reported;
    rec.setOnError([&](const std::string& e) {
        reported = e;
        ++reports;
    });
    std::string error;
    ASSERT_TRUE(rec.start(error)) << error;
    for (int i = 0; i < 6; ++i) {
        rec.addRow(At(11, 0, i), Reading(static_cast<std::uint16_t>(100 + i)));
    }
    // drain lets the failure be seen before failed() is read.
    rec.drain();
    EXPECT_TRUE(rec.failed());
    // A row handed over after the failure must not reach the file and must not trigger a second
    // report.
    rec.addRow(At(11, 0, 9), Reading());
    rec.stop();
    EXPECT_EQ(reports.load(), 1);
    EXPECT_EQ(reported, path + ": No space left on device");
    EXPECT_EQ(rec.error(), reported);
    EXPECT_EQ(rec.rowsWritten(), 3U);
    const auto lines = Lines(path);
    ASSERT_EQ(lines.size(), 4U);
    // The third row written holds reading 102, shown as 10.2.
    EXPECT_EQ(Cell(lines[0], lines[3], "Indoor temperature [°C]"), "10.2");
}

#ifndef _WIN32
// A disk that fills up in the middle of a row: a file size limit stands in for it, the kernel takes
// the bytes up to the limit and refuses the rest. The file keeps only whole rows, each with its line
// end, and reads back without a cut row.
TEST(Recorder, ADiskFullInTheMiddleOfARowLeavesOnlyWholeRows) {
    TempDir dir;
    const std::string path = dir.file("small.csv");
    const std::size_t header = recording::HeaderLine().size() + 2;
    const std::size_t row = recording::RowLine(At(9, 0, 0), Reading()).size() + 2;
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &before), 0); // a write past the limit fails with EFBIG instead
    rlimit unlimited{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    rlimit small = unlimited;
    // The limit is the header, three rows and half a row, so the fourth row is cut in its middle.
    small.rlim_cur = static_cast<rlim_t>(header + 3 * row + row / 2);
    Recorder rec(path, {});
    std::string error;
    // The limit is set just before start so that the headers are also written under it.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool started = rec.start(error);
    for (int i = 0; i < 6 && started; ++i) {
        rec.addRow(At(9, 0, i), Reading());
    }
    rec.drain();
    // The limit and the signal handler are restored before stop and before any assertion can
    // return early, so later tests write without the limit.
    setrlimit(RLIMIT_FSIZE, &unlimited);
    sigaction(SIGXFSZ, &before, nullptr);
    rec.stop();
    ASSERT_TRUE(started) << error;

    EXPECT_TRUE(rec.failed());
    EXPECT_EQ(rec.rowsWritten(), 3U);
    // The file must end exactly after the third row: no part of the fourth row is left.
    EXPECT_EQ(std::filesystem::file_size(path), header + 3 * row);
    recording::LoadedRecording back;
    ASSERT_TRUE(recording::LoadRecording(path, back, error)) << error;
    EXPECT_EQ(back.rows, 3U);
    EXPECT_EQ(back.skipped, 0U);
}
#endif

TEST(Recorder, AFullDiskOrAMissingFolderIsRefusedAtTheStart) {
    TempDir dir;
    // Writing to /dev/full fails as a full disk would, so start must fail even though the path can
    // be opened.
    std::filesystem::create_symlink("/dev/full", dir.path / "full.csv");
    for (const std::string& path : {dir.file("full.csv"), dir.file("no/such/folder.csv")}) {
        Recorder rec(path, {});
        std::string error;
        EXPECT_FALSE(rec.start(error)) << path;
        // The error text names the path that was refused.
        EXPECT_NE(error.find(path), std::string::npos) << error;
        rec.stop();
    }
}

TEST(Recorder, PartAndAlarmFileNames) {
    // Part 1 keeps the path as given. A later part inserts "-n" before the extension.
    EXPECT_EQ(recording::PartPath("/a/trip.csv", 1), "/a/trip.csv");
    EXPECT_EQ(recording::PartPath("/a/trip.csv", 3), "/a/trip-3.csv");
    // The dot in the folder name is not taken as an extension.
    EXPECT_EQ(recording::PartPath("/a.b/trip", 2), "/a.b/trip-2");
    EXPECT_EQ(recording::AlarmPath("/a/trip-3.csv"), "/a/trip-3-alarms.csv");
    EXPECT_EQ(recording::AlarmPath("/a.b/trip"), "/a.b/trip-alarms.csv");
}

// What the recorder writes, the trends loader reads back: every row as a point, the events, and a
// last row cut short by a power loss left out.
TEST(RecordingFile, ReadsBackWhatTheRecorderWrote) {
    TempDir dir;
    const std::string path = dir.file("back.csv");
    {
        // There is no stop: leaving this scope ends the recording, and the 50 rows are expected on
        // disk afterwards.
        Recorder rec(path, {});
        std::string error;
        ASSERT_TRUE(rec.start(error)) << error;
        for (int i = 0; i < 50; ++i) {
            rec.addRow(At(12, 0, i), Reading(static_cast<std::uint16_t>(i)));
        }
        rec.addEvent({At(12, 0, 10), recording::EventKind::Link, "Link", "lost"});
        rec.addEvent({At(12, 0, 20), recording::EventKind::Link, "Link", "back"});
    }
    {
        std::ofstream cut(path, std::ios::app | std::ios::binary);
        // This last line has no line end and too few fields, so it is counted as skipped, not as a
        // row.
        cut << "2026-12-13T12:00:50.000+01:00,1450,0,1";
    }
    recording::LoadedRecording rec;
    std::string error;
    ASSERT_TRUE(recording::LoadRecording(path, rec, error)) << error;
    EXPECT_EQ(rec.rows, 50U);
    EXPECT_EQ(rec.skipped, 1U);
    ASSERT_EQ(rec.series.size(), 50U);
    EXPECT_EQ(rec.series.time(49), At(12, 0, 49).utcMs);
    // Column 2 is the indoor temperature: reading 49 gives 4.9.
    EXPECT_FLOAT_EQ(rec.series.value(2, 49), 4.9F);
    EXPECT_FLOAT_EQ(rec.series.value(0, 49), 1450.0F);
    ASSERT_EQ(rec.events.size(), 2U);
    EXPECT_EQ(rec.events[1].state, "back");
    EXPECT_EQ(rec.events[1].time.utcMs, At(12, 0, 20).utcMs);

    // A CSV file with another header is refused as not a recording, and a missing file is refused
    // as well.
    std::ofstream(dir.file("other.csv")) << "a,b,c\n1,2,3\n";
    EXPECT_FALSE(recording::LoadRecording(dir.file("other.csv"), rec, error));
    EXPECT_NE(error.find("not a Kelvane recording"), std::string::npos);
    EXPECT_FALSE(recording::LoadRecording(dir.file("none.csv"), rec, error));
}

} // namespace
} // namespace kelvane::test
