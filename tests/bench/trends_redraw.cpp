// Benchmark of the trends window (not a test; scripts/bench runs it under its X server): a day of
// points at one per poll cycle, every series shown, and the time one redraw takes from the data to
// the painted window: the reduction to the pixel columns, the chart's series, and the paint.
//
//   build/tests/trends_redraw [--points N] [--runs N] [--width W] [--height H] [--screenshot FILE]
//
// Prints one line per figure: "points 190000", "redraw_ms median M max X", "decimate_ms median M" (all
// series, one pass), "drawn_points N", "series_mb M".
#include "recording/trend_series.h"
#include "shell/app.h"
#include "shell/main_window.h"
#include "shell/windows/recording_session.h"
#include "shell/windows/trends.h"

#include <QApplication>
#include <QChartView>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int points = 190'000, runs = 30, width = 1280, height = 720;
    const char* screenshot = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--screenshot") == 0) {
            screenshot = argv[i + 1];
            continue;
        }
        const int value = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--points") == 0) {
            points = value;
        } else if (std::strcmp(argv[i], "--runs") == 0) {
            runs = value;
        } else if (std::strcmp(argv[i], "--width") == 0) {
            width = value;
        } else if (std::strcmp(argv[i], "--height") == 0) {
            height = value;
        }
    }
    QApplication app(argc, argv);
    kelvane::shell::PrepareApplication();
    kelvane::shell::TForm1 window(kelvane::shell::Seams{nullptr, nullptr, nullptr, [](int) {}});
    for (int n = 1; n <= 5; ++n) {
        window.timer(n)->stop();
    }
    kelvane::shell::RecordingSession& session = *window.recording();

    // A day of a cabinet: slow temperature swings, fans and compressor cycling, some noise.
    kelvane::recording::Timestamp now{1'797'120'000'000LL, 3600};
    session.setClock([&now] {
        now.utcMs += 455;
        return now;
    });
    kelvane::device::CycleReading r;
    for (int i = 0; i < points; ++i) {
        const double phase = i / 7900.0;
        auto& regs = r.poll.InputRegisters;
        regs[0] = static_cast<std::uint32_t>(1500 + 900 * std::sin(phase * 3));
        regs[2] = static_cast<std::uint32_t>(1400 + 800 * std::sin(phase * 2.5));
        regs[4] = static_cast<std::uint32_t>(250 + 40 * std::sin(phase) + (i % 7));
        regs[5] = static_cast<std::uint32_t>(300 + 80 * std::sin(phase / 2));
        regs[6] = static_cast<std::uint32_t>(535 + (i % 5));
        regs[7] = (i / 3000) % 2 ? 3600 : 0;
        regs[10] = (i / 5000) % 3 == 0 ? 150 : 0;
        regs[13] = static_cast<std::uint32_t>(400 + 60 * std::sin(phase * 1.3));
        regs[14] = static_cast<std::uint32_t>(550 + 50 * std::cos(phase));
        regs[30] = static_cast<std::uint32_t>(120 + 30 * std::sin(phase * 1.7));
        regs[31] = static_cast<std::uint32_t>(1200 + 400 * std::sin(phase * 3));
        r.poll.DoorOpen = static_cast<std::uint8_t>((i / 20'000) % 2);
        r.values = kelvane::device::DecodeDisplay(regs);
        session.cycleCompleted(r);
    }

    session.setTrendsFactory(kelvane::shell::MakeTrendsWindow); // this program's copy of the window
    session.showTrends();
    auto* trends = window.findChild<kelvane::shell::TrendsWindow*>();
    trends->resize(width, height);
    trends->show();
    if (!QTest::qWaitForWindowExposed(trends, 10'000)) {
        std::fprintf(stderr, "trends_redraw: the window did not show\n");
        return 1;
    }
    trends->showAll();
    QApplication::processEvents();

    std::vector<double> redraw, decimate, paint;
    std::array<std::vector<kelvane::recording::TrendSeries::Point>, kelvane::recording::kTrendCount> out;
    const auto [from, to] = trends->range();
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        // A redraw as a zoom or the live follow makes it, and its paint.
        trends->setRange(from + run, to);
        const double data = static_cast<double>(t.nsecsElapsed()) / 1e6;
        trends->chartView()->viewport()->repaint();
        redraw.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        paint.push_back(redraw.back() - data);

        t.restart();
        session.series().decimateAll((1U << kelvane::recording::kTrendCount) - 1, from, to,
                                     trends->chartView()->width(), out);
        decimate.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    if (screenshot != nullptr) {
        trends->showAll();
        trends->grab().save(QString::fromLocal8Bit(screenshot));
    }
    std::printf("points %zu\n", session.series().size());
    std::printf("redraw_ms median %.1f max %.1f\n", Median(redraw),
                *std::max_element(redraw.begin(), redraw.end()));
    std::printf("decimate_ms median %.1f\n", Median(decimate));
    std::printf("paint_ms median %.1f\n", Median(paint));
    std::printf("drawn_points %zu\n", trends->pointsShown());
    std::printf(
        "series_mb %.1f MB now; %.1f MB at the capacity of %zu points\n",
        static_cast<double>(kelvane::recording::TrendSeries::bytesAtCapacity(session.series().size())) / 1e6,
        static_cast<double>(kelvane::recording::TrendSeries::bytesAtCapacity()) / 1e6,
        kelvane::recording::kDefaultCapacity);
    return 0;
}
