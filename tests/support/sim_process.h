#pragma once
// The simulated controller (kelvane-sim) as a child process, for tests that need a real device on the
// other end of a real serial line.
//
//   kelvane::test::SimProcess sim(KELVANE_SIM);          // starts it on COM1, address 1
//   ASSERT_TRUE(sim.ready()) << sim.error();
//   sim.command("fault badcrc 2");                          // -> "ok fault badcrc x2"
//   ... open COM1 with our own port code: it resolves through the same alias folder ...
//
// The constructor makes a fresh temporary folder, sets XDG_CONFIG_HOME to it in this process too (so
// that our own port lookup finds the link COMn that the simulator puts into
// $XDG_CONFIG_HOME/kelvane/ports), starts `<program> --port <port> --address <address> --baud <baud>`
// plus any extra arguments, and waits for the simulator's "ready" line. The simulator's standard input
// and output are connected to this object; its standard error (trace lines, diagnostics) goes to ours.
// The destructor stops the simulator with SIGTERM (SIGKILL if it does not end within three seconds),
// restores XDG_CONFIG_HOME and removes the temporary folder. Should the test end without it (killed
// at its time limit), the simulator gets SIGKILL with it: start it from the thread that lives as long
// as the test (the parent-death signal follows that thread).
//
// Not thread-safe; one SimProcess per port name at a time.
#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kelvane::test {

class SimProcess {
  public:
    struct Options {
        std::string port = "COM1";
        int address = 1;
        int baud = 9600;
        // The shortest time from a request to its reply. The tool purges its input right after each
        // request, as a real line allows (the request itself takes its time on the wire there); a
        // reply that came before that purge would be lost. On a loaded machine the window may wait
        // that long between the two, so the tests give 40 ms, within the 50 ms before the first look.
        int turnaroundMs = 40;
        std::vector<std::string> extraArgs; // e.g. {"--trace"}
        // An existing folder to use as XDG_CONFIG_HOME instead of a fresh temporary one; it is left in
        // place afterwards.
        std::string configHome;
        std::chrono::milliseconds startTimeout{30000}; // generous: a loaded machine starts it slowly
    };

    explicit SimProcess(std::string program);
    SimProcess(std::string program, Options options);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // True once the simulator printed "ready"; otherwise error() says why.
    bool ready() const { return ready_; }
    const std::string& error() const { return error_; }

    // The pseudo-terminal that the simulator serves (its "device" line), e.g. /dev/pts/7.
    const std::string& devicePath() const { return device_; }
    // The temporary XDG_CONFIG_HOME and the alias link inside it ($XDG_CONFIG_HOME/kelvane/ports/COM1).
    const std::string& configHome() const { return configHome_; }
    std::string aliasPath() const;

    // Sends one console line ("status", "set holding 41 280", "fault silence 3", ...) and returns the
    // simulator's one-line answer without its line end; an empty string when no answer came in time.
    std::string command(const std::string& line,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));

    // Stops the simulator (SIGTERM, then SIGKILL after three seconds) and returns its wait status, or
    // nothing when it was not running. Safe to call more than once.
    std::optional<int> stop();
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

  private:
    std::optional<std::string> readLine(std::chrono::steady_clock::time_point deadline);

    std::string program_;
    Options options_;
    pid_t pid_ = -1;
    int fd_ = -1; // our end of the socket pair that is the simulator's stdin and stdout
    std::string pending_;
    bool ready_ = false;
    std::string error_;
    std::string device_;
    std::string configHome_;
    std::optional<std::string> savedConfigHome_;
    bool ownsConfigHome_ = false;
};

// A loopback TCP port that nothing listens on at the moment of asking (for kelvane-sim --tcp and
// --modbus-tcp, or a port to be refused).
int FreeLoopbackPort();

} // namespace kelvane::test
