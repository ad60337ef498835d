// kelvane-sim: a simulated cabinet air-conditioner controller on a pseudo-terminal, for learning the
// service tool without hardware and as the device on the other end of the line in end-to-end tests.
#include "console.h"
#include "control.h"
#include "controller.h"
#include "faults.h"
#include "framer.h"
#include "line.h"
#include "modbus_side.h"
#include "pace.h"
#include "tcp_line.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace kelvane::sim;
using Clock = std::chrono::steady_clock;

// The text ends at "Alarm names:" because ParseArgs prints each name from AlarmNames after it.
constexpr const char* kUsage =
    "usage: kelvane-sim --port COMn [--address N] [--baud N] [--pace BAUD | --turnaround MS] [--trace]\n"
    "                  [--script FILE]\n"
    "                  [--force] [--fault-rate P [--seed N]] [--also LIST]\n"
    "       kelvane-sim --tcp PORT | --modbus-tcp PORT [--address N] [--trace] [--script FILE]\n"
    "       kelvane-sim --control COMn [COMMAND...]\n"
    "       kelvane-sim --help | --version\n"
    "\n"
    "Serves a simulated controller on a new pseudo-terminal and makes it the port COMn of the service\n"
    "tool by the link COMn in $XDG_CONFIG_HOME/kelvane/ports (~/.config/kelvane/ports). Prints\n"
    "\"device PATH\" and \"ready\", then serves until SIGINT or SIGTERM, and removes the link.\n"
    "A link COMn to anything but a pseudo-terminal is someone's own alias and stays as it is unless\n"
    "--force is given (then it is put back when the simulator stops); a name that another running\n"
    "simulator serves is refused.\n"
    "\n"
    "  --port COMn     the port name to take (required)\n"
    "  --address N     unit address, 1 to 247 (default 1)\n"
    "  --baud N        line speed (default 9600)\n"
    "  --pace BAUD     give every byte its wire time at BAUD (10 bits a byte) in both directions, as a\n"
    "                  real line does; the reply starts 1 ms after the request's last byte (default:\n"
    "                  bytes move at once and the reply comes at least 20 ms after the request)\n"
    "  --turnaround MS unpaced: the reply comes at least MS ms after the request (1 to 1000, default 20;\n"
    "                  a master that purges its input right after sending loses a reply that comes\n"
    "                  sooner, so a test on a busy machine gives more)\n"
    "  --trace         print every request and reply in hex with a timestamp (on standard error)\n"
    "  --script FILE   run the console commands in FILE before serving\n"
    "  --force         replace COMn even when it points to a real device\n"
    "  --fault-rate P  spoil each reply with probability P (0 to 1) in a fault of a random kind, besides\n"
    "                  the console's faults; prints the counts by kind when it stops (for long runs)\n"
    "  --seed N        the seed of those random faults (default 1)\n"
    "  --also LIST     answer these addresses too (2,3 or 2-50), from the same unit: a bus of identical\n"
    "                  units for load tests\n"
    "  --tcp PORT      serve the RTU frames over TCP on 127.0.0.1:PORT instead (a serial device\n"
    "                  server; the tool reaches it through a COM alias file rtu-tcp://127.0.0.1:PORT)\n"
    "  --modbus-tcp PORT  serve Modbus TCP on 127.0.0.1:PORT instead (a gateway; alias file\n"
    "                  modbus-tcp://127.0.0.1:PORT); of the faults only silence and exception apply\n"
    "  --control COMn  send the COMMANDs (or the lines of standard input) to the console of the\n"
    "                  simulator that serves COMn, and print its answers\n"
    "  --version       print the version\n"
    "\n"
    "Console (standard input, --script and --control, one command per line, one answer line each):\n"
    "  set coil|input|holding|ireg ADDR VALUE   write an item; a set input or ireg stays pinned\n"
    "  get coil|input|holding|ireg ADDR         read an item\n"
    "  keep holding ADDR VALUE                  the register keeps VALUE: writes are acknowledged\n"
    "                                           but not taken (a unit that does not store a setting)\n"
    "  release input|ireg|holding ADDR|all      return pinned items to the model (a kept holding\n"
    "                                           register takes writes again)\n"
    "  alarm NAME on|off                        force an alarm input on / return it to the model\n"
    "  door open|close, smoke on|off            the door and smoke contacts\n"
    "  fault KIND [COUNT]                       the next COUNT replies (default 1) go wrong:\n"
    "      silence (no reply, request not acted on), badcrc, address, function, exception,\n"
    "      noise (stray bytes first), split (pieces 40 ms apart), flood (1500 bytes of garbage),\n"
    "      slow MS (the reply after MS ms), none (clear)\n"
    "  status, help, quit\n"
    "Alarm names:";

// Self-pipe: OnSignal writes a byte to the write end, and serve polls the read end as fds[0] to
// stop.
int signalPipe[2] = {-1, -1};

extern "C" void OnSignal(int) {
    // Only write is called here, and it is async-signal-safe. errno is restored so the interrupted
    // code does not see a value from the handler. With the write end non-blocking, a full pipe
    // just drops the byte, since one byte already waiting is enough.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto n = write(signalPipe[1], &byte, 1);
    errno = saved;
}

// Writes straight to the descriptor rather than through std::cout, so each line leaves at once
// even when standard output is a pipe. It retries after EINTR and gives up silently on any other
// failure or a zero-length write.
void Say(const std::string& line) {
    const std::string out = line + "\n";
    std::size_t sent = 0;
    while (sent < out.size()) {
        const ssize_t n = write(STDOUT_FILENO, out.data() + sent, out.size() - sent);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

// One line per frame, such as "14:02:07.315 rx 01 03 00 00 00 02 C4 0B  (note)", stamped with
// local wall-clock time to the millisecond.
void Trace(bool on, const char* direction, std::span<const std::uint8_t> bytes, std::string_view note = {}) {
    if (!on) {
        return;
    }
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm local{};
    localtime_r(&tv.tv_sec, &local);
    std::string line(32, '\0');
    // The time, a space and a two-letter direction fit in 32 bytes; snprintf returns the length
    // written, which trims the string.
    line.resize(static_cast<std::size_t>(std::snprintf(line.data(), line.size(), "%02d:%02d:%02d.%03d %s",
                                                       local.tm_hour, local.tm_min, local.tm_sec,
                                                       static_cast<int>(tv.tv_usec / 1000), direction)));
    // Room for a space, two hex digits and the terminating NUL.
    char hex[4];
    for (const std::uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, " %02X", b);
        line += hex;
    }
    if (!note.empty()) {
        line += "  (" + std::string(note) + ")";
    }
    std::cerr << line << std::endl;
}

struct Options {
    std::string port;
    int address = 1;
    int baud = 9600;
    int pace = 0;          // bytes per wire time at this speed; 0: unpaced
    int turnaroundMs = 20; // unpaced: the shortest time from a request to its reply
    bool trace = false;
    bool force = false;
    std::string script;
    double faultRate = 0;
    int seed = 1;
    std::string control;               // --control: the port whose simulator gets the commands
    std::vector<std::string> commands; // after --control COMn
    int tcpPort = 0;                   // RTU over TCP instead of the pseudo-terminal
    int modbusTcpPort = 0;             // Modbus TCP instead of the pseudo-terminal
    std::vector<int> also;             // more addresses answered from the same unit
};

// Refuses '/' and the names "." and "..", so the name joined to the port-alias folder stays inside
// it.
bool PlainPortName(const std::string& port) {
    return !port.empty() && port.find('/') == std::string::npos && port != "." && port != "..";
}

// The whole text must be a decimal number from low to high. Empty text, trailing characters and
// overflow (errno set by strtol) all fail.
bool ParseInt(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high) {
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

// "2,3" or "2-50": addresses 1 ... 247.
bool ParseAddresses(const std::string& text, std::vector<int>& out) {
    // Items run up to the next comma. After the last item, comma equals the size and at passes it,
    // which ends the loop. Example "2,5-7": "2" has no dash, so both ends parse from "2" and give
    // 2; "5-7" gives 5, 6 and 7. An empty item, from empty text or a trailing comma, fails. A
    // range whose end is below its start also fails, because first is the lowest value allowed for
    // last. Results are appended, so a repeated --also adds to the list.
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        const std::size_t dash = item.find('-');
        int first = 0;
        int last = 0;
        if (!ParseInt(item.substr(0, dash).c_str(), 1, 247, first) ||
            !ParseInt(dash == std::string::npos ? item.c_str() : item.substr(dash + 1).c_str(), first, 247,
                      last)) {
            return false;
        }
        for (int a = first; a <= last; ++a) {
            out.push_back(a);
        }
        at = comma + 1;
    }
    return !out.empty();
}

// 0: go on, 1: --help shown, 2: bad arguments.
int ParseArgs(int argc, char** argv, Options& o) {
    // An option that takes a value but has none left falls through to the unknown-argument error.
    // A later repeat overrides an earlier value, except for --also, which appends.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            for (const auto& alarm : AlarmNames()) {
                std::cout << " " << alarm.name;
            }
            std::cout << "\n";
            return 1;
        } else if (a == "--version") {
            std::cout << "kelvane-sim " << KELVANE_VERSION << "\n";
            return 1;
        } else if (a == "--control" && hasValue) {
            o.control = argv[++i];
            o.commands.assign(argv + i + 1, argv + argc);
            if (!PlainPortName(o.control)) {
                std::cerr << "kelvane-sim: --control takes a plain port name such as COM1; see --help\n";
                return 2;
            }
            return 0;
        } else if (a == "--trace") {
            o.trace = true;
        } else if (a == "--force") {
            o.force = true;
        } else if (a == "--port" && hasValue) {
            o.port = argv[++i];
        } else if (a == "--script" && hasValue) {
            o.script = argv[++i];
        } else if (a == "--fault-rate" && hasValue) {
            char* end = nullptr;
            o.faultRate = std::strtod(argv[++i], &end);
            // The negated range test also refuses NaN, which fails both comparisons.
            if (end == argv[i] || *end != '\0' || !(o.faultRate >= 0 && o.faultRate <= 1)) {
                std::cerr << "kelvane-sim: --fault-rate must be 0 to 1\n";
                return 2;
            }
        } else if (a == "--seed" && hasValue) {
            if (!ParseInt(argv[++i], 0, 2147483647, o.seed)) {
                std::cerr << "kelvane-sim: --seed must be a number from 0\n";
                return 2;
            }
        } else if (a == "--also" && hasValue) {
            if (!ParseAddresses(argv[++i], o.also)) {
                std::cerr << "kelvane-sim: --also takes addresses 1 to 247 such as 2,3 or 2-50\n";
                return 2;
            }
        } else if (a == "--address" && hasValue) {
            if (!ParseInt(argv[++i], 1, 247, o.address)) {
                std::cerr << "kelvane-sim: --address must be 1 to 247\n";
                return 2;
            }
        } else if (a == "--turnaround" && hasValue) {
            if (!ParseInt(argv[++i], 1, 1000, o.turnaroundMs)) {
                std::cerr << "kelvane-sim: --turnaround must be 1 to 1000\n";
                return 2;
            }
        } else if (a == "--pace" && hasValue) {
            if (!ParseInt(argv[++i], 300, 4'000'000, o.pace)) {
                std::cerr << "kelvane-sim: --pace must be 300 to 4000000\n";
                return 2;
            }
        } else if ((a == "--tcp" || a == "--modbus-tcp") && hasValue) {
            // The conditional picks which field ParseInt writes into.
            if (!ParseInt(argv[++i], 1, 65535, a == "--tcp" ? o.tcpPort : o.modbusTcpPort)) {
                std::cerr << "kelvane-sim: " << a << " must be 1 to 65535\n";
                return 2;
            }
        } else if (a == "--baud" && hasValue) {
            if (!ParseInt(argv[++i], 1200, 115200, o.baud)) {
                std::cerr << "kelvane-sim: --baud must be 1200 to 115200\n";
                return 2;
            }
        } else {
            std::cerr << "kelvane-sim: unknown or incomplete argument '" << a << "'; see --help\n";
            return 2;
        }
    }
    if (o.tcpPort != 0 && o.modbusTcpPort != 0) {
        std::cerr << "kelvane-sim: --tcp and --modbus-tcp exclude each other\n";
        return 2;
    }
    // A network mode needs no port name; a --port given beside it must still be a plain name.
    if ((o.tcpPort != 0 || o.modbusTcpPort != 0) && o.port.empty()) {
        return 0;
    }
    if (!PlainPortName(o.port)) {
        std::cerr << "kelvane-sim: --port COMn is required (a plain name such as COM1); see --help\n";
        return 2;
    }
    return 0;
}

// Reply bytes on their way to the line, each piece due at its time.
struct Outgoing {
    // due is when the piece may start; sent counts bytes already written, so a partial write
    // resumes where it stopped; note is the fault name shown in the trace.
    Clock::time_point due;
    std::vector<std::uint8_t> bytes;
    std::size_t sent = 0;
    std::string note;
};

class Simulator {
  public:
    // Members are built in their declaration order, not the order listed here. side_ and console_
    // take controller_ and faults_, which are declared before them, so reordering those members
    // would hand them unbuilt objects.
    Simulator(const Options& o)
        : options_(o), controller_(static_cast<std::uint8_t>(o.address)), side_(controller_, o.baud),
          console_(controller_, faults_), random_(o.faultRate, static_cast<std::uint32_t>(o.seed)),
          pace_(o.pace) {
        side_.alsoAnswer(o.also);
    }

    int run() {
        std::string error;
        if (options_.tcpPort != 0 || options_.modbusTcpPort != 0) {
            return runOnNetwork();
        }
        if (!OpenPseudoTerminal(options_.baud, pty_, error) || !side_.open(error)) {
            std::cerr << "kelvane-sim: " << error << "\n";
            return 1;
        }
        link_ = PortAliasFolder() / options_.port;
        // On any early return below, PortClaim's destructor still removes the link and drops the
        // lock.
        if (!claim_.take(link_, pty_.path, options_.force, error)) {
            std::cerr << "kelvane-sim: " << error << "\n";
            return 1;
        }
        Say("device " + pty_.path);
        Say("link " + link_.string() + " -> " + pty_.path);
        openControl();
        // A script that says quit ends the run with 0 before "ready"; an unreadable script ends it
        // with 1.
        if (!options_.script.empty() && !runScript()) {
            return console_.quitRequested() ? 0 : 1;
        }
        Say("ready");
        // Returns on a signal, on quit, or on a poll error.
        serve();
        if (random_.active()) {
            Say("random faults: " + random_.summary());
        }
        // The console goes first, then the link and lock, and the pseudo-terminal last, so the
        // link never points at a closed device while it still stands.
        control_.close();
        claim_.release();
        ClosePseudoTerminal(pty_);
        return 0;
    }

  private:
    // Serves on a loopback TCP port instead of a pseudo-terminal.
    int runOnNetwork() {
        std::string error;
        if (options_.modbusTcpPort != 0) {
            // Modbus TCP frames go through this server rather than the framer and answer, so
            // random faults do not reach them.
            modbusTcp_ = std::make_unique<ModbusTcpServer>(controller_, faults_, options_.trace);
            if (!modbusTcp_->open(options_.modbusTcpPort, error)) {
                std::cerr << "kelvane-sim: " << error << "\n";
                return 1;
            }
            Say("listening modbus-tcp://127.0.0.1:" + std::to_string(options_.modbusTcpPort));
        } else {
            // RTU over TCP uses the same side_, framer and answer path as the pseudo-terminal;
            // only the descriptor differs.
            if (!side_.open(error) || (listen_ = ListenOnLoopback(options_.tcpPort, error)) < 0) {
                std::cerr << "kelvane-sim: " << error << "\n";
                return 1;
            }
            Say("listening rtu-tcp://127.0.0.1:" + std::to_string(options_.tcpPort));
        }
        // openControl is not called in these modes, so the console is standard input and the
        // script.
        if (!options_.script.empty() && !runScript()) {
            return console_.quitRequested() ? 0 : 1;
        }
        Say("ready");
        serve();
        if (listen_ >= 0) {
            close(listen_);
        }
        if (client_ >= 0) {
            close(client_);
        }
        return 0;
    }

    // Where requests come from and replies go: the pseudo-terminal, or the TCP client (-1 while
    // there is none).
    int lineFd() const { return options_.tcpPort != 0 ? client_ : pty_.master; }

    // A listening socket with a client waiting, or a Modbus TCP client with a request.
    void serveNetwork(const pollfd& listening, const pollfd& modbusClient) {
        if (listening.fd >= 0 && (listening.revents & POLLIN) != 0) {
            if (modbusTcp_) {
                modbusTcp_->accept();
            } else if (const int fd = AcceptClient(listen_); fd >= 0) {
                // Replies still queued were meant for the previous client and are dropped with it.
                if (client_ >= 0) {
                    close(client_); // a new client takes the line over
                }
                client_ = fd;
                out_.clear();
            }
        }
        if (modbusTcp_ && modbusClient.fd >= 0 &&
            (modbusClient.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            modbusTcp_->serve();
            side_.followAddress();
        }
    }

    // Each line goes through command exactly as one typed on standard input. False when the file
    // cannot be read or a line asks to quit.
    bool runScript() {
        std::ifstream in(options_.script);
        if (!in) {
            std::cerr << "kelvane-sim: cannot read " << options_.script << "\n";
            return false;
        }
        std::string line;
        while (std::getline(in, line)) {
            command(line);
            if (console_.quitRequested()) {
                return false;
            }
        }
        return true;
    }

    // The console from other terminals; the simulator serves on without it when it cannot be had.
    void openControl() {
        std::string error;
        const auto path = ControlSocketPath(link_);
        if (control_.open(path, error)) {
            Say("control " + path.string());
        } else {
            std::cerr << "kelvane-sim: no console for other terminals: " << error << "\n";
        }
    }

    // Standard input, the script and the control socket all end up here, so followAddress runs
    // after every console command whichever way it came.
    std::string execute(std::string_view line) {
        std::string answer = console_.execute(line);
        side_.followAddress();
        return answer;
    }

    void command(std::string_view line) {
        const std::string answer = execute(line);
        if (!answer.empty()) {
            Say(answer);
        }
    }

    void serve() {
        bool stdinOpen = true;
        std::string consoleLine;
        auto nextTick = Clock::now() + std::chrono::seconds(1);
        while (!console_.quitRequested()) {
            const auto now = Clock::now();
            auto wake = nextTick;
            if (const auto d = framer_.deadline()) {
                wake = std::min(wake, *d);
            }
            if (const auto d = pace_.nextArrival()) {
                wake = std::min(wake, *d);
            }
            // The next write's time; when it has come already, the line is full and waits to drain.
            const auto nextWrite = out_.empty() ? now
                                   : pace_.on() ? pace_.nextSent(out_.front().due)
                                                : out_.front().due;
            const bool blocked = !out_.empty() && nextWrite <= now;
            if (!out_.empty() && !blocked) {
                wake = std::min(wake, nextWrite);
            }
            // Wake times in the past give a zero timeout, and the one-second cap keeps the tick on
            // time.
            const auto wait =
                std::clamp<Clock::duration>(wake - now, Clock::duration::zero(), std::chrono::seconds(1));
            const auto waitNs = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            const timespec timeout{static_cast<time_t>(waitNs / 1'000'000'000),
                                   static_cast<long>(waitNs % 1'000'000'000)};

            // The first five slots are fixed: 0 signal, 1 line, 2 stdin, 3 listening socket, 4
            // Modbus TCP client. ppoll ignores a negative descriptor, so an unused slot keeps its
            // place. control_ adds its own after them and is later told they start at 5.
            std::vector<pollfd> fds = {{signalPipe[0], POLLIN, 0},
                                       {lineFd(), static_cast<short>(POLLIN | (blocked ? POLLOUT : 0)), 0},
                                       {stdinOpen ? STDIN_FILENO : -1, POLLIN, 0},
                                       {modbusTcp_ ? modbusTcp_->listenFd() : listen_, POLLIN, 0},
                                       {modbusTcp_ ? modbusTcp_->clientFd() : -1, POLLIN, 0}};
            control_.addPollFds(fds);
            const int n = ppoll(fds.data(), fds.size(), &timeout, nullptr);
            if (n < 0 && errno != EINTR) {
                std::cerr << "kelvane-sim: poll: " << std::strerror(errno) << "\n";
                return;
            }
            if (n > 0 && (fds[0].revents & POLLIN) != 0) {
                return; // SIGINT or SIGTERM
            }
            // Paced, bytes go to WirePace first and reach the framer only when their wire time has
            // come; unpaced, they reach it at once with the time they were read.
            if (n > 0 && (fds[1].revents & POLLIN) != 0) {
                std::uint8_t buffer[2048];
                const ssize_t got = read(lineFd(), buffer, sizeof buffer);
                if (got > 0 && pace_.on()) {
                    pace_.receive(std::span(buffer, static_cast<std::size_t>(got)), Clock::now());
                } else if (got > 0) {
                    framer_.add(std::span(buffer, static_cast<std::size_t>(got)), Clock::now());
                } else if (options_.tcpPort != 0 && got == 0) {
                    close(client_); // the client has gone
                    client_ = -1;
                }
            } else if (n > 0 && options_.tcpPort != 0 && client_ >= 0 &&
                       (fds[1].revents & (POLLHUP | POLLERR)) != 0) {
                close(client_);
                client_ = -1;
            }
            // serveNetwork checks each entry's revents itself, so it is called whenever anything
            // was ready.
            if (n > 0) {
                serveNetwork(fds[3], fds[4]);
            }
            if (n > 0 && fds[2].fd >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                char buffer[1024];
                const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
                if (got <= 0) {
                    // End of file or an error on standard input: its slot gets -1 from the next
                    // pass on.
                    stdinOpen = false; // keep serving without a console (e.g. started in the background)
                } else {
                    consoleLine.append(buffer, static_cast<std::size_t>(got));
                    // Only complete lines are run; a partial line waits for the rest.
                    for (auto end = consoleLine.find('\n'); end != std::string::npos;
                         end = consoleLine.find('\n')) {
                        command(std::string_view(consoleLine).substr(0, end));
                        consoleLine.erase(0, end + 1);
                    }
                    // A line that grows past 4096 characters without a newline is dropped.
                    if (consoleLine.size() > 4096) {
                        consoleLine.clear();
                        Say("error: line too long");
                    }
                }
            }
            if (n > 0) {
                control_.serve(fds, 5, [this](std::string_view line) { return execute(line); });
            }
            if (pace_.on()) {
                Clock::time_point at;
                // at is when the bytes would have finished arriving on a real line; requestEnd_
                // keeps it so answer can time the paced reply from the request's last byte.
                if (const auto bytes = pace_.arrived(Clock::now(), at); !bytes.empty()) {
                    framer_.add(bytes, at);
                    requestEnd_ = at;
                }
            }
            // One pass may hold several complete requests; each is answered in order.
            while (auto frame = framer_.next(Clock::now())) {
                answer(*frame);
            }
            flush();
            // One tick per second. When the loop falls more than a second behind, missed ticks are
            // skipped instead of fired back to back.
            if (Clock::now() >= nextTick) {
                controller_.tick();
                nextTick += std::chrono::seconds(1);
                if (Clock::now() > nextTick) {
                    nextTick = Clock::now() + std::chrono::seconds(1);
                }
            }
        }
    }

    void answer(const std::vector<std::uint8_t>& request) {
        // At another baud rate a real unit hears only garbage and stays silent.
        if (const int lineBaud = LineBaud(pty_); lineBaud != 0 && lineBaud != options_.baud) {
            Trace(options_.trace, "rx", request,
                  "ignored: the line runs at " + std::to_string(lineBaud) + " baud, this unit at " +
                      std::to_string(options_.baud));
            return;
        }
        if (!side_.receive(request)) {
            Trace(options_.trace, "rx", request, "ignored: not a valid request for this unit");
            return;
        }
        Trace(options_.trace, "rx", request);
        // The console's fault is counted down for every request. The random draw is made for every
        // request as well, but it is used only when the console gave none.
        Fault fault = faults_.take();
        if (random_.active()) {
            const Fault chance = random_.next();
            if (fault.kind == FaultKind::None) {
                fault = chance;
            }
        }
        std::vector<std::uint8_t> reply;
        switch (fault.kind) {
        // Nothing is queued; the master sees only its own request.
        case FaultKind::Silence:
            Trace(options_.trace, "--", {}, "silence: no reply");
            return;
        case FaultKind::Exception:
            reply = side_.replyException();
            break;
        default:
            reply = side_.reply();
            break;
        }
        // The reply starts when a real line would allow it: the request's own time on the wire plus the
        // frame gap, and never sooner than a controller turns round (a master that purges its input
        // right after sending must not lose the reply). Pieces follow each other in order.
        const double charMs = 10'000.0 / options_.baud;
        const auto turnaround = std::chrono::milliseconds(
            std::max(static_cast<long>(options_.turnaroundMs),
                     std::lround((static_cast<double>(request.size()) + 3.5) * charMs)));
        // Each reply starts no earlier than the last queued piece, so replies never overlap or
        // change order.
        auto due = pace_.on() ? requestEnd_ + WirePace::kTurnaround : Clock::now() + turnaround;
        if (!out_.empty()) {
            due = std::max(due, out_.back().due);
        }
        // Delays add up piece by piece: a split reply's later pieces each come kSplitGapMs after
        // the one before.
        for (auto& piece : Shape(fault, reply)) {
            due += std::chrono::milliseconds(piece.delayMs);
            out_.push_back(
                {due, std::move(piece.bytes), 0,
                 fault.kind == FaultKind::None ? std::string() : std::string(FaultName(fault.kind))});
        }
    }

    // Writes what is due; a line that nobody reads for two seconds loses what waits for it.
    void flush() {
        // Only the head piece is written; a partly written piece stays at the front with sent
        // advanced.
        const auto now = Clock::now();
        while (!out_.empty() && out_.front().due <= now) {
            auto& o = out_.front();
            if (lineFd() < 0) {
                out_.clear(); // no client to answer
                return;
            }
            // Cleared so that, when send returns 0, a paced wait (errno still 0) can be told apart
            // from a failed write.
            errno = 0;
            const std::size_t n = pace_.send(lineFd(), std::span(o.bytes).subspan(o.sent), o.due, now);
            o.sent += n;
            if (o.sent == o.bytes.size()) {
                Trace(options_.trace, "tx", o.bytes, o.note);
                out_.pop_front();
                continue;
            }
            // When the line stopped taking bytes: the due time unpaced, or paced the time of the
            // byte that should have gone out.
            const auto stuckSince = pace_.on() ? pace_.nextSent(o.due) - pace_.byteTime() : o.due;
            // A write error other than EAGAIN or EINTR, such as a closed TCP client, drops
            // everything queued.
            if (n == 0 && errno != 0 && errno != EAGAIN && errno != EINTR) {
                out_.clear();
            } else if (n == 0 && errno == 0) {
                return; // paced: the next byte's time has not come
            } else if (now - stuckSince > std::chrono::seconds(2)) {
                Trace(options_.trace, "--", {}, "reply dropped: nobody reads the line");
                out_.clear();
            }
            return;
        }
    }

    Options options_;
    Controller controller_;
    FaultPlan faults_;
    ModbusSide side_;
    Console console_;
    RequestFramer framer_;
    PseudoTerminal pty_;
    std::filesystem::path link_;
    PortClaim claim_;
    ControlServer control_;
    std::deque<Outgoing> out_;
    RandomFaults random_;
    WirePace pace_;
    Clock::time_point requestEnd_{}; // paced: when the last byte of the latest request arrived
    int listen_ = -1;                // RTU over TCP: the listening socket
    int client_ = -1;                // RTU over TCP: the connected client
    std::unique_ptr<ModbusTcpServer> modbusTcp_;
};

} // namespace

int main(int argc, char** argv) {
    Options options;
    // 1 means help or version was printed, which is a success; 2 is returned as the exit status.
    if (const int rc = ParseArgs(argc, argv, options); rc != 0) {
        return rc == 1 ? 0 : rc;
    }
    if (!options.control.empty()) {
        // A write to a control socket whose simulator went away then fails with an error instead
        // of ending the process.
        signal(SIGPIPE, SIG_IGN);
        return RunControlClient(PortAliasFolder() / options.control, options.commands);
    }
    // The write end is non-blocking so OnSignal never blocks; close-on-exec keeps both ends out of
    // child processes.
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("kelvane-sim: pipe");
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A hangup, as when the controlling terminal closes, ends the run the same way as SIGINT and
    // SIGTERM.
    sigaction(SIGHUP, &sa, nullptr);
    // Writes to a vanished TCP client or a closed standard output then fail with EPIPE instead of
    // killing the process.
    signal(SIGPIPE, SIG_IGN);
    Simulator simulator(options);
    return simulator.run();
}
