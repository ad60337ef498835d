// The simulator program and the port names it takes: one simulator per name, someone's own alias left
// alone, only its own link removed, and its console reached from another terminal.
#include "support/sim_process.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

namespace kelvane::sim {
namespace {

namespace fs = std::filesystem;
using test::SimProcess;

// read_symlink throws if the path is not a link, which fails the test.
std::string Target(const std::string& link) {
    return fs::read_symlink(link).string();
}

// Builds options for a simulator sharing first's configuration folder, so it resolves the same
// port name and link. The start timeout is 5000 ms.
SimProcess::Options Beside(const SimProcess& first, std::vector<std::string> extra = {}) {
    SimProcess::Options options;
    options.configHome = first.configHome();
    options.extraArgs = std::move(extra);
    options.startTimeout = std::chrono::milliseconds(5000);
    return options;
}

// status stays -1 when popen fails or the command did not exit normally.
struct ControlRun {
    int status = -1;
    std::string output;
};

// kelvane-sim --control ... as another terminal would run it (XDG_CONFIG_HOME is the simulator's).
ControlRun Control(const std::string& arguments) {
    ControlRun run;
    // The command runs through the shell with stderr folded into the output. Callers put each
    // console line in single quotes so it arrives as one argument, and the output is gathered 512
    // bytes at a time until end of file.
    FILE* pipe = popen((std::string(KELVANE_SIM) + " --control " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 512> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        run.output += buffer.data();
    }
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A plain second start and a --force one are both refused while the first runs, and the link keeps
// pointing to the first's device. Stopping the first removes both the link and its .lock file.
TEST(PortClaim, ASecondSimulatorOnTheSameNameIsRefusedAndTheFirstKeepsItsLink) {
    SimProcess first(KELVANE_SIM);
    ASSERT_TRUE(first.ready()) << first.error();
    const std::string link = first.aliasPath();
    for (const auto& extra : {std::vector<std::string>{}, std::vector<std::string>{"--force"}}) {
        SimProcess second(KELVANE_SIM, Beside(first, extra));
        EXPECT_FALSE(second.ready());
        second.stop();
        EXPECT_EQ(Target(link), first.devicePath());
    }
    EXPECT_EQ(first.command("get holding 41"), "ok holding 41 = 350");

    first.stop();
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_FALSE(fs::exists(link + ".lock"));
}

TEST(PortClaim, TakesOverALinkThatADeadSimulatorLeftBehind) {
    SimProcess probe(KELVANE_SIM); // only for a private configuration folder
    ASSERT_TRUE(probe.ready()) << probe.error();
    probe.stop();
    const std::string link = probe.aliasPath();
    // probe only supplies a configuration folder and alias path. A dangling link and a lock naming
    // a gone pid are then planted, as a killed simulator would leave them.
    fs::create_symlink("/dev/pts/999", link);
    std::ofstream(link + ".lock") << "999999\n";

    SimProcess sim(KELVANE_SIM, Beside(probe));
    ASSERT_TRUE(sim.ready()) << sim.error();
    EXPECT_EQ(Target(link), sim.devicePath());
}

// A technician's COM1 -> adapter alias survives the adapter being unplugged; --force borrows it and
// puts it back when the simulator stops.
TEST(PortClaim, LeavesATechniciansAliasAloneUnlessForcedAndThenPutsItBack) {
    SimProcess probe(KELVANE_SIM);
    ASSERT_TRUE(probe.ready()) << probe.error();
    probe.stop();
    const std::string link = probe.aliasPath();
    // This path does not exist, like an unplugged adapter. Without --force the start is refused,
    // the link is kept and no lock is left; --force takes the link, and stopping puts the adapter
    // link back.
    const std::string adapter = "/dev/ttyUSB-kelvane-test-unplugged";
    fs::create_symlink(adapter, link);
    {
        SimProcess refused(KELVANE_SIM, Beside(probe));
        EXPECT_FALSE(refused.ready());
        refused.stop();
        EXPECT_EQ(Target(link), adapter);
        EXPECT_FALSE(fs::exists(link + ".lock"));
    }
    SimProcess forced(KELVANE_SIM, Beside(probe, {"--force"}));
    ASSERT_TRUE(forced.ready()) << forced.error();
    EXPECT_EQ(Target(link), forced.devicePath());
    forced.stop();
    EXPECT_EQ(Target(link), adapter);
}

TEST(PortClaim, RemovesTheLinkOnlyWhileItStillPointsToItsOwnLine) {
    SimProcess sim(KELVANE_SIM);
    ASSERT_TRUE(sim.ready()) << sim.error();
    const std::string link = sim.aliasPath();
    // The link is swapped while the simulator runs. On stop the simulator exits 0 and leaves the
    // new link alone.
    fs::remove(link);
    fs::create_symlink("/dev/null", link); // re-pointed by the technician meanwhile
    const auto status = sim.stop();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_EQ(Target(link), "/dev/null");
}

TEST(PortClaim, TheConsoleAnswersAnotherTerminalThroughAUserOnlySocket) {
    SimProcess sim(KELVANE_SIM);
    ASSERT_TRUE(sim.ready()) << sim.error();
    // The control socket lives in a .control folder beside the link. lstat checks the socket and
    // the folder themselves for owner-only modes 0600 and 0700.
    const fs::path folder = fs::path(sim.aliasPath()).parent_path() / ".control";
    struct stat st {};
    ASSERT_EQ(lstat((folder / "COM1.sock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The comment gets no answer and the exit status is 0. The fault set through this call shows
    // in the simulator's own status.
    ControlRun run = Control("COM1 'fault silence' '# a comment gets no answer' 'get holding 41'");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "ok fault silence x1\nok holding 41 = 350\n");
    EXPECT_NE(sim.command("status").find("fault=silence x1"), std::string::npos);

    // An unknown command gives exit status 1, yet the set before it has already taken effect.
    run = Control("COM1 'set holding 41 280' 'fly away'");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.output.rfind("ok holding 41 = 280\nerror: unknown command", 0), 0u) << run.output;
    EXPECT_EQ(sim.command("get holding 41"), "ok holding 41 = 280");

    // A name no simulator serves gives exit status 2. So does COM1 once its simulator has stopped
    // and removed its socket.
    run = Control("COM7 status");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("no simulator serves COM7"), std::string::npos) << run.output;

    sim.stop();
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "COM1.sock")));
    EXPECT_EQ(Control("COM1 status").status, 2);
}

} // namespace
} // namespace kelvane::sim
