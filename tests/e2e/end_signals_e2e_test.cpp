// The window on the simulated controller's line ends on SIGTERM, SIGINT and SIGHUP as Quit ends it:
// the port closed (so another program may take it at once) and the process ending with status 0.
#include "e2e/live_window.h"
#include "link/serial_port.h"
#include "shell/end_signals.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace kelvane {
namespace {

class EndSignalsEndToEnd : public test::LiveWindowTest {};

TEST_F(EndSignalsEndToEnd, EachEndSignalQuitsAsQuitDoes) {
    std::optional<int> exitCode;
    exitProcess = [&](int code) { exitCode = code; }; // the test lives on to look at what Quit left
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        exitCode.reset();
        openWindow();
        ASSERT_EQ(link::SerialPort::OpenDevice(sim.devicePath()), nullptr) << "the window holds the port";
        {
            const shell::EndSignals ends([this] { window->Button2Click(); });
            ASSERT_EQ(::raise(signal), 0);
            EXPECT_TRUE(waitFor([&] { return exitCode.has_value(); }, 5000));
        }
        EXPECT_EQ(exitCode.value_or(-1), 0);
        EXPECT_NE(link::SerialPort::OpenDevice(sim.devicePath()), nullptr)
            << "the port and its lock are free";
        window.reset();
    }
}

} // namespace
} // namespace kelvane
