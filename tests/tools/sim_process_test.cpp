// A simulator that a test starts ends with the test, however the test ends: a test process killed at
// its time limit (SIGKILL, no destructor runs) leaves no kelvane-sim behind.
#include "support/sim_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kelvane::test {
namespace {

// A process's start time (field 22 of /proc/<pid>/stat) while it runs; nothing once it has ended
// (gone, a zombie not yet reaped by whoever inherited it, or the number taken by another process).
std::string RunningSince(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(in, text);
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return {};
    }
    std::istringstream fields(text.substr(close + 2));
    std::string state, field;
    fields >> state;
    for (int i = 4; i <= 22; ++i) {
        fields >> field;
    }
    return state == "Z" || state == "X" ? std::string() : field;
}

TEST(SimProcess, TheSimulatorEndsWithATestThatIsKilled) {
    char folder[] = "/tmp/kelvane-sim-killed-XXXXXX"; // the killed test cannot remove its own
    ASSERT_NE(::mkdtemp(folder), nullptr);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t test = ::fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        // The killed test: starts a simulator as every test does, says its process id, and waits.
        ::close(report[0]);
        SimProcess::Options options;
        options.configHome = folder;
        SimProcess sim(KELVANE_SIM, options);
        const pid_t pid = sim.ready() ? sim.pid() : -1;
        if (::write(report[1], &pid, sizeof pid) != sizeof pid) {
            ::_exit(1);
        }
        for (;;) {
            ::pause();
        }
    }
    ::close(report[1]);
    pid_t sim = -1;
    pollfd p{report[0], POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 60000), 1) << "the test did not start its simulator";
    ASSERT_EQ(::read(report[0], &sim, sizeof sim), static_cast<ssize_t>(sizeof sim));
    ::close(report[0]);
    ASSERT_GT(sim, 0) << "the simulator did not start";
    const std::string since = RunningSince(sim);
    ASSERT_FALSE(since.empty());

    ::kill(test, SIGKILL);
    ASSERT_EQ(::waitpid(test, nullptr, 0), test);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (RunningSince(sim) == since && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const bool left = RunningSince(sim) == since;
    if (left) {
        ::kill(sim, SIGKILL); // what the test would otherwise leave running
    }
    EXPECT_FALSE(left) << "kelvane-sim " << sim << " outlived the test that started it";
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace kelvane::test
