// Benchmark of the service report (not a test; scripts/bench runs it): a day-long session at the
// shortest poll cycle (the trend series full), the longest alarm log the report lists, both reads of
// the settings, and the time from the session's data to the PDF on disk, with the file's size.
//
//   build/tests/report_write [--runs N] [--events N] [--notes BYTES] [--keep FILE]
//
// --notes: that many bytes of notes (lines of some 70 characters) in place of one line.
// Prints one line per figure: "points N", "events N", "notes_bytes N", "report_ms median M max X",
// "report_bytes B", "rss_mb M" (the highest resident size of the whole run).
#include "report/report_pdf.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/resource.h>

using namespace kelvane;

int main(int argc, char** argv) {
    int runs = 5, events = 2000;
    std::size_t notesBytes = 0;
    const char* keep = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--keep") == 0) {
            keep = argv[i + 1];
        } else if (std::strcmp(argv[i], "--runs") == 0) {
            runs = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--events") == 0) {
            events = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--notes") == 0) {
            notesBytes = std::size_t(std::atoll(argv[i + 1]));
        }
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const std::int64_t start = 1'797'148'800'000;
    const std::int64_t step = recording::kDaySpanMs / std::int64_t(recording::kDefaultCapacity);
    recording::TrendSeries series;
    for (std::size_t i = 0; i < recording::kDefaultCapacity; ++i) {
        const double t = double(i) / double(recording::kDefaultCapacity);
        recording::TrendPoint p;
        for (std::size_t k = 0; k < p.size(); ++k) {
            p[k] = float(20 + 5 * double(k) + 4 * std::sin(6.283 * (t * 3 + double(k) / 7)) +
                         0.3 * double(i % 5));
        }
        p[0] = p[1] = p[9] = float(1500 + 800 * std::sin(6.283 * t * 5));
        series.append(start + std::int64_t(i) * step, p);
    }
    report::Inputs in;
    in.header = {
        "Depot North",  "Cabinet 3", "Ana Lima", {start + recording::kDaySpanMs, 3600}, "Kelvane", "COM1",
        "/dev/ttyUSB0", "9600 8N1",  1,          std::string("KV20A-SIM 1.00")};
    std::array<std::uint16_t, device::kRegisterCount> words{};
    in.asFound = report::SettingsRead{configfiles::FromRegisters(words), {start, 3600}};
    words[0] = 2800;
    in.asLeft =
        report::SettingsRead{configfiles::FromRegisters(words), {start + recording::kDaySpanMs, 3600}};
    in.live = report::Snapshot{device::CycleReading{}, {start + recording::kDaySpanMs, 3600}};
    in.series = &series;
    for (int i = 0; i < events; ++i) {
        in.events.push_back({{start + std::int64_t(i) * (recording::kDaySpanMs / events), 3600},
                             recording::EventKind::Alarm,
                             "DoorOpen",
                             i % 2 ? "off" : "on"});
    }
    in.line = report::LineStatistics{{1'000'000, 999'000, 700, 200, 100, 0, 0}, 61.0};
    in.notes = "A day of monitoring.";
    for (int line = 1; in.notes.size() < notesBytes; ++line) {
        in.notes += "\nLine " + std::to_string(line) +
                    ": the condenser fins cleaned, the filter changed, the door seal checked.";
    }
    if (notesBytes > 0) {
        in.notes.resize(notesBytes);
    }

    QTemporaryDir dir;
    const std::string path = keep ? std::string(keep) : dir.filePath("day.pdf").toStdString();
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        std::string error;
        if (!report::WriteReport(report::Build(in), in, path, report::Paper::A4, error)) {
            std::fprintf(stderr, "report_write: %s\n", error.c_str());
            return 1;
        }
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("points %zu\n", series.size());
    std::printf("events %d\n", events);
    std::printf("notes_bytes %zu\n", in.notes.size());
    std::printf("report_ms median %.0f max %.0f\n", ms[ms.size() / 2], ms.back());
    std::printf("report_bytes %lld\n",
                static_cast<long long>(QFileInfo(QString::fromStdString(path)).size()));
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    std::printf("rss_mb %.0f\n", double(self.ru_maxrss) / 1024.0);
    return 0;
}
