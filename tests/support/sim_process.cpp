/*
 * Runs the simulator as a child process whose standard input and output are one end of a Unix
 * socket pair, while this object holds the other end. The constructor points XDG_CONFIG_HOME at a
 * folder, forks and execs the simulator, then reads lines until "ready". command sends one line
 * and reads one back through the same buffered readLine. stop and the destructor end the child and
 * restore the environment and the folder. The variable is changed process-wide and set before the
 * fork, so that the child inherits it.
 */
#include "support/sim_process.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to execve so the child gets this process's environment, including the XDG_CONFIG_HOME set
// just before the fork.
extern char** environ;

namespace kelvane::test {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll treats a negative timeout as waiting forever; a passed deadline makes
// poll return at once.
int MillisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

} // namespace

SimProcess::SimProcess(std::string program) : SimProcess(std::move(program), Options{}) {}

SimProcess::SimProcess(std::string program, Options options)
    : program_(std::move(program)), options_(std::move(options)) {
    if (!options_.configHome.empty()) {
        configHome_ = options_.configHome;
    } else {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
        char folder[] = "/tmp/kelvane-sim-XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            error_ = std::string("cannot make a temporary folder: ") + std::strerror(errno);
            return;
        }
        configHome_ = folder;
        ownsConfigHome_ = true;
    }
    // Kept so the destructor can put the old value back, or unset the variable when there was
    // none.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
        savedConfigHome_ = old;
    }
    setenv("XDG_CONFIG_HOME", configHome_.c_str(), 1);

    int pair[2];
    // Both ends are close-on-exec; dup2 makes copies without that flag, so the child keeps only
    // descriptors 0 and 1 across execve.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        error_ = std::string("socketpair: ") + std::strerror(errno);
        return;
    }
    std::vector<std::string> args = {program_,
                                     "--port",
                                     options_.port,
                                     "--address",
                                     std::to_string(options_.address),
                                     "--baud",
                                     std::to_string(options_.baud),
                                     "--turnaround",
                                     std::to_string(options_.turnaroundMs)};
    args.insert(args.end(), options_.extraArgs.begin(), options_.extraArgs.end());
    // The pointers point into args, which lives until execve in the child.
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    // Everything the child needs is made before the fork: between fork and exec it calls only what
    // is safe in the copy of a process with other threads.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The simulator ends with the test, however the test ends (a time limit's SIGKILL included).
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
            _exit(127);
        }
        if (dup2(pair[1], STDIN_FILENO) < 0 || dup2(pair[1], STDOUT_FILENO) < 0) {
            _exit(127);
        }
        execve(program_.c_str(), argv.data(), environ);
        // Reached only when execve fails; _exit skips the exit handlers copied from the parent.
        _exit(127);
    }
    // errno is read before close can change it.
    const int rc = pid < 0 ? errno : 0;
    // The parent drops the child's end, so a read sees end of file once the child exits, instead
    // of waiting out the deadline.
    close(pair[1]);
    fd_ = pair[0];
    if (rc != 0) {
        error_ = "cannot start " + program_ + ": " + std::strerror(rc);
        return;
    }
    pid_ = pid;
    // A real unit answers whatever the PC is doing; on a loaded test machine the simulated one gets
    // ahead of the other processes where it may (as root), so that it is not starved past the
    // engine's one-second wait. Where it may not, it runs at the usual priority.
    setpriority(PRIO_PROCESS, static_cast<id_t>(pid), -5);

    const auto deadline = Clock::now() + options_.startTimeout;
    // readLine gives nothing on timeout or end of file. Lines other than "device …" and "ready"
    // are gathered into error_, so a failed start shows what the simulator said.
    while (auto line = readLine(deadline)) {
        if (line->rfind("device ", 0) == 0) {
            device_ = line->substr(7);
        } else if (*line == "ready") {
            ready_ = true;
            error_.clear();
            return;
        } else {
            error_ += *line + "\n";
        }
    }
    error_ +=
        "no \"ready\" from " + program_ + " within " + std::to_string(options_.startTimeout.count()) + " ms";
}

SimProcess::~SimProcess() {
    stop();
    // The child is stopped before our end closes.
    if (fd_ >= 0) {
        close(fd_);
    }
    if (savedConfigHome_) {
        setenv("XDG_CONFIG_HOME", savedConfigHome_->c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
    if (ownsConfigHome_) {
        std::error_code ignored;
        // Only a folder made here is removed; the error code keeps a failure from throwing out of
        // the destructor.
        std::filesystem::remove_all(configHome_, ignored);
    }
}

std::string SimProcess::aliasPath() const {
    return configHome_ + "/kelvane/ports/" + options_.port;
}

// Gives "" when the simulator never started. The loop resends after a partial send or EINTR.
// MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. The answer is the next whole
// line that readLine yields.
std::string SimProcess::command(const std::string& line, std::chrono::milliseconds timeout) {
    if (fd_ < 0 || pid_ <= 0) {
        return {};
    }
    const std::string out = line + "\n";
    std::size_t sent = 0;
    while (sent < out.size()) {
        const ssize_t n = send(fd_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return {};
        }
        sent += static_cast<std::size_t>(n);
    }
    return readLine(Clock::now() + timeout).value_or(std::string());
}

// A complete line already in pending_ is returned before reading more: with "ok\r\nre" buffered,
// this returns "ok" and keeps "re". An interrupted poll or read retries against the same deadline.
std::optional<std::string> SimProcess::readLine(Clock::time_point deadline) {
    for (;;) {
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return line;
        }
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, MillisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return std::nullopt;
        }
        char buffer[4096];
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::nullopt; // the simulator has gone
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

// Checks every 10 ms for up to 3 s, then kills and waits. A waitpid error other than EINTR also
// ends the wait, with status still 0. Clearing pid_ makes later calls return nothing.
std::optional<int> SimProcess::stop() {
    if (pid_ <= 0) {
        return std::nullopt;
    }
    kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_ || (done < 0 && errno != EINTR)) {
            break;
        }
        if (Clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    return status;
}

// Binding to port 0 lets the kernel choose a port, which getsockname reads back. The socket is
// closed at once, so the port is free only at that moment.
int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

} // namespace kelvane::test
