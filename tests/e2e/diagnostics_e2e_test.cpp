// The line diagnostics of the real window against the simulated controller: the counters against
// every fault the simulator injects, the status bar, and Find Units at an address and baud rate the
// window does not use.
#include "diagnostics/line_tap.h"
#include "shell/app.h"
#include "shell/main_window.h"
#include "shell/windows/find_units.h"
#include "shell/windows/line_monitor.h"
#include "support/fakes.h"
#include "support/sim_process.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace kelvane::test {
namespace {

using diagnostics::LineCounters;

class DiagnosticsE2e : public testing::Test {
  protected:
    void openWindow(SimProcess& sim) {
        ASSERT_TRUE(sim.ready()) << sim.error();
        shell::PrepareApplication();
        shell::Seams seams;
        seams.boxes = &boxes;
        window = std::make_unique<shell::TForm1>(seams);
        window->show();
        window->widget<QComboBox>("rdCOM")->setCurrentIndex(0); // COM1
        QTest::mouseClick(window->widget<QPushButton>("Button1"), Qt::LeftButton);
        ASSERT_EQ(window->form().button("Button1").caption(), "Close");
    }
    void showRealTimeData() { window->data()->setCurrentWidget(window->widget<QWidget>("TabSheet2")); }
    const LineCounters& counters() { return window->lineTap().counters(); }
    bool waitFor(const std::function<bool()>& condition, int ms) { return QTest::qWaitFor(condition, ms); }

    RecordingBoxes boxes;
    std::unique_ptr<shell::TForm1> window;
};

struct Fault {
    const char* command;
    std::uint64_t count;
    std::uint64_t LineCounters::*counter; // nullptr: good replies only
};

// Each fault the simulator injects shows in exactly its counter, as often as it was injected; the
// other error counters stay where they were, and every request ends in one counter.
TEST_F(DiagnosticsE2e, CountersMatchTheInjectedFaults) {
    SimProcess sim(KELVANE_SIM);
    openWindow(sim);
    showRealTimeData();
    ASSERT_TRUE(waitFor([&] { return counters().good >= 8; }, 10000));
    EXPECT_TRUE(waitFor([&] { return window->lineStatusText().contains(QStringLiteral("9600 8N1")); }, 2000));
    EXPECT_TRUE(window->lineStatusText().startsWith(
        QStringLiteral("COM1 → %1 · 9600 8N1").arg(QString::fromStdString(sim.devicePath()))))
        << window->lineStatusText().toStdString();

    const Fault faults[] = {
        {"fault badcrc 2", 2, &LineCounters::badCrc},
        {"fault address 2", 2, &LineCounters::badHeader},
        {"fault function 1", 1, &LineCounters::badHeader},
        {"fault noise 1", 1, &LineCounters::badHeader},
        {"fault exception 2", 2, &LineCounters::exceptions},
        {"fault silence 2", 2, &LineCounters::timeouts},
        {"fault split 3", 0, nullptr},
    };
    std::uint64_t LineCounters::*const errors[] = {&LineCounters::badCrc, &LineCounters::badHeader,
                                                   &LineCounters::exceptions, &LineCounters::timeouts};
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.command);
        const LineCounters before = counters();
        ASSERT_EQ(sim.command(f.command).rfind("ok", 0), 0u);
        if (f.counter != nullptr) {
            ASSERT_TRUE(waitFor([&] { return counters().*f.counter - before.*f.counter >= f.count; }, 15000));
        }
        // Good replies again afterwards: the faults are used up.
        const std::uint64_t good = counters().good;
        ASSERT_TRUE(waitFor([&] { return counters().good >= good + 8; }, 15000));
        for (auto field : errors) {
            EXPECT_EQ(counters().*field - before.*field, field == f.counter ? f.count : 0u);
        }
    }
    // A flood ends its exchange (as a bad header or by the attempt limit) and what was purged shows.
    const LineCounters before = counters();
    ASSERT_EQ(sim.command("fault flood 1").rfind("ok", 0), 0u);
    ASSERT_TRUE(waitFor(
        [&] { return counters().badHeader + counters().timeouts == before.badHeader + before.timeouts + 1; },
        15000));
    const std::uint64_t good = counters().good;
    ASSERT_TRUE(waitFor([&] { return counters().good >= good + 8; }, 15000));
    EXPECT_EQ(counters().badCrc, before.badCrc);
    EXPECT_EQ(counters().exceptions, before.exceptions);

    const LineCounters& c = counters();
    const std::uint64_t ended = c.good + c.badCrc + c.badHeader + c.timeouts + c.exceptions;
    EXPECT_TRUE(c.requests == ended || c.requests == ended + 1) << c.requests << " vs " << ended;
    EXPECT_TRUE(window->lineTap().medianRoundTripMs().has_value());
}

// The unit at address 17 on a 19200 baud line, searched from a window at 9600 baud and address 1.
TEST_F(DiagnosticsE2e, FindUnitsFindsTheUnitAtItsAddressAndBaudRate) {
    SimProcess::Options options;
    options.address = 17;
    options.baud = 19200;
    SimProcess sim(KELVANE_SIM, options);
    openWindow(sim);
    showRealTimeData();

    window->showFindUnits();
    auto* finder = window->findChild<shell::FindUnitsWindow*>(QStringLiteral("FindUnitsWindow"));
    ASSERT_NE(finder, nullptr);
    ASSERT_TRUE(finder->start(12, 20, true)) << finder->message().toStdString();
    EXPECT_FALSE(window->timer(2)->isActive()) << "polling pauses";
    ASSERT_TRUE(waitFor([&] { return !finder->running(); }, 60000));
    EXPECT_TRUE(window->timer(2)->isActive()) << "polling resumes";
    ASSERT_EQ(finder->found().size(), 1u) << finder->message().toStdString();
    EXPECT_EQ(finder->found()[0].address, 17);
    EXPECT_EQ(finder->found()[0].baud, 19200);
    EXPECT_FALSE(finder->found()[0].firmware.empty());

    // Before the choice the line went back to 9600 and nothing answers; after it, the unit does.
    const std::uint64_t good = counters().good;
    finder->choose(0);
    EXPECT_EQ(window->widget<QLineEdit>("Edit17")->text(), QStringLiteral("17"));
    EXPECT_EQ(window->engine().state.SlaveAddress, 17);
    EXPECT_EQ(window->widget<QComboBox>("baudrate")->currentText(), QStringLiteral("19200"));
    EXPECT_TRUE(waitFor([&] { return counters().good >= good + 5; }, 10000));
    EXPECT_TRUE(
        waitFor([&] { return window->lineStatusText().contains(QStringLiteral("19200 8N1")); }, 2000));
}

// A search started while the Configuration page rests (its engine timer waits for arrivals or a
// page change) hands the line back to an engine that polls as soon as RealTimeData is shown.
TEST_F(DiagnosticsE2e, PollingResumesAfterASearchStartedOnTheConfigurationPage) {
    SimProcess sim(KELVANE_SIM);
    openWindow(sim);
    QTest::qWait(300); // the Configuration page has nothing to do: its engine timer comes to rest

    window->showFindUnits();
    auto* finder = window->findChild<shell::FindUnitsWindow*>(QStringLiteral("FindUnitsWindow"));
    ASSERT_NE(finder, nullptr);
    ASSERT_TRUE(finder->start(1, 2, false)) << finder->message().toStdString();
    ASSERT_TRUE(waitFor([&] { return !finder->running(); }, 10000));
    ASSERT_EQ(finder->found().size(), 1u);
    finder->choose(0);

    const std::uint64_t requests = counters().requests;
    showRealTimeData();
    EXPECT_TRUE(waitFor([&] { return counters().good >= 3 && counters().requests >= requests + 3; }, 3000))
        << "requests " << counters().requests - requests;
}

// A measurement, not a test: Find Units over 1-247 at 9600 with nothing answering (the unit listens at
// 19200). Run with --gtest_also_run_disabled_tests --gtest_filter='*FindUnitsScanTime*'.
TEST_F(DiagnosticsE2e, DISABLED_FindUnitsScanTime) {
    SimProcess::Options options;
    options.baud = 19200;
    SimProcess sim(KELVANE_SIM, options);
    openWindow(sim);
    window->showFindUnits();
    auto* finder = window->findChild<shell::FindUnitsWindow*>(QStringLiteral("FindUnitsWindow"));
    ASSERT_NE(finder, nullptr);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(finder->start(1, 247, false));
    ASSERT_TRUE(waitFor([&] { return !finder->running(); }, 120000));
    const double seconds = double(clock.elapsed()) / 1000.0;
    std::printf("247 addresses at 9600: %.1f s, %.1f ms an address\n", seconds, seconds * 1000.0 / 247);
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A measurement, not a test: the poll period and the process's CPU with the monitor closed and open.
// Run with --gtest_also_run_disabled_tests --gtest_filter='*MonitorCost*'.
TEST_F(DiagnosticsE2e, DISABLED_MonitorCost) {
    SimProcess sim(KELVANE_SIM);
    openWindow(sim);
    showRealTimeData();
    ASSERT_TRUE(waitFor([&] { return counters().good >= 8; }, 10000));
    auto measure = [&](const char* what) {
        const std::uint64_t requests = counters().requests;
        const double cpu = CpuSeconds();
        QElapsedTimer t;
        t.start();
        QTest::qWait(15000);
        const double seconds = double(t.elapsed()) / 1000.0;
        const double cycles = double(counters().requests - requests) / 7.0;
        std::printf("%s: poll cycle %.1f ms, %.1f requests/s, CPU %.1f %%\n", what, seconds * 1000.0 / cycles,
                    double(counters().requests - requests) / seconds, 100.0 * (CpuSeconds() - cpu) / seconds);
    };
    for (int round = 0; round < 2; ++round) {
        measure("monitor closed");
        window->showLineMonitor();
        measure("monitor open");
        window->findChild<QWidget*>(QStringLiteral("LineMonitor"))->close();
    }
}

} // namespace
} // namespace kelvane::test
