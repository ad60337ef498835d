// kelvane-gateway: every unit of a site polled through the same transaction engine as the window and
// published to an MQTT broker. No window: one event loop, one timer per line, the broker's network
// thread, one line on standard error per event.
//
//   kelvane-gateway --config /etc/kelvane/gateway.conf
//   kelvane-gateway --broker mqtt://localhost:1883 --site hall-a --line COM1 --units 1,2
//
// Exit status: 0 ended by SIGTERM or SIGINT, 2 usage or a bad configuration, 3 the broker session
// cannot be set up.
#include "configfiles/wall_clock.h"
#include "gateway/gateway.h"
#include "gateway/line_poller.h"
#include "gateway/mosquitto_session.h"
#include "gateway/site_config.h"
#include "link/network_line.h"
#include "link/serial_port.h"
#include "link/tick_schedule.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace gw = kelvane::gateway;
namespace link = kelvane::link;

// Process exit codes; `kNoBroker` is also returned when the signal pipe cannot be created.
enum Exit { kDone = 0, kUsage = 2, kNoBroker = 3 };

// Counted in the 1000 ms steps of `supervise`, so a port that fails to open is retried on every
// fifth watch tick.
constexpr int kReopenEveryMs = 5000;

// Self-pipe: the signal handler writes one byte to end 1, and a `QSocketNotifier` on end 0 handles
// the shutdown inside the event loop.
int signalPipe[2] = {-1, -1};

using Clock = std::chrono::steady_clock;

// Snapshot kept between two stats lines; each rate printed is the difference between two snapshots
// divided by the seconds between them.
struct Figures {
    Clock::time_point at;
    double cpu = 0;
    std::vector<std::uint64_t> cycles;
};

// User plus system CPU time, e.g. 1 s 500000 µs user and 0 s 250000 µs system give 1.75 s.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The second field of /proc/self/statm is resident pages; with 4096-byte pages, 1000 pages give
// 4000 KiB. An unreadable file leaves both values 0, so the result is 0.
long RssKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::string Fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Only `write()` is called, and `errno` is saved and restored around it. The pipe is non-blocking,
// so a full pipe drops the byte instead of blocking the handler.
extern "C" void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto n = write(signalPipe[1], &byte, 1);
    errno = saved;
}

// "1 line", "2 lines".
std::string Count(std::size_t n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// `std::endl` flushes each line as it is logged.
void Log(const std::string& line) {
    std::cerr << line << std::endl;
}

// One line: its port, its poller and the timer that ticks the poller's engine on the engine's schedule.
class LineRunner {
  public:
    // `timer_` is single-shot and re-armed after every tick with the wait the schedule computes;
    // `watch_` repeats every second to run `supervise`.
    LineRunner(const gw::LineConfig& config, gw::PollerEvents& events) : poller_(config, events) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        watch_.setInterval(1000);
        QObject::connect(&watch_, &QTimer::timeout, [this] { supervise(); });
    }

    gw::LinePoller& poller() { return poller_; }

    // The first tick runs at once, even if `open()` failed and the poller has no port.
    void start() {
        open();
        schedule_.start(link::TickSchedule::Clock::now(), 0);
        timer_.start(0);
        watch_.start();
    }

    // The poller drops its pointer before the port is closed and destroyed, so it never holds a
    // dangling port.
    void stop() {
        timer_.stop();
        watch_.stop();
        poller_.setPort(nullptr);
        if (port_) {
            port_->close();
            port_.reset();
        }
    }

  private:
    void tick() {
        // The poller returns the interval it wants; `TickSchedule` turns that into a wait measured
        // from now.
        const int interval = poller_.tick(link::TickSchedule::Clock::now());
        const auto wait = schedule_.next(link::TickSchedule::Clock::now(), interval);
        timer_.start(static_cast<int>(wait.count()));
    }

    void open() {
        const gw::LineConfig& c = poller_.config();
        std::string failure;
        // Network lines are opened through `SerialPort::Open`, with a callback returning the
        // address text; other names go through `SerialPort::Start`, which fills `failure` on
        // error.
        if (link::HasNetworkScheme(c.port)) {
            const std::string text = c.port;
            port_ = link::SerialPort::Open([text] { return text; }, link::LineOpener(0));
        } else {
            port_ = link::SerialPort::Start(c.port, &failure);
        }
        if (!port_) {
            // `reported_` limits the log to one line for each run of failed opens; it is reset
            // once the port opens.
            if (!reported_) {
                const std::string device = link::ResolveDeviceName(c.port);
                Log("line " + c.name + ": " + c.port + " does not open" +
                    (device.empty() ? "" : " (" + device + (failure.empty() ? "" : ": " + failure) + ")") +
                    "; trying again every " + std::to_string(kReopenEveryMs / 1000) + " s");
                reported_ = true;
            }
            poller_.setPort(nullptr);
            return;
        }
        // Eight data bits; the baud rate comes from the line's configuration.
        port_->ApplySettings(c.baud, 8);
        Log("line " + c.name + ": " + c.port + " open (" + port_->devicePath() + ", " +
            std::to_string(c.baud) + " baud, " + std::to_string(c.units.size()) + " units)");
        reported_ = false;
        // `port_` keeps ownership; the poller gets a raw pointer, valid until `stop()` or the next
        // `open()`.
        poller_.setPort(port_.get());
    }

    // Once a second, as the window does: a lost device is looked for again; a port that never
    // opened is tried again every few seconds.
    void supervise() {
        const std::string& name = poller_.config().name;
        if (!port_) {
            // `sinceOpen_` adds 1000 for each one-second watch tick, so `open()` is retried once
            // it reaches `kReopenEveryMs`.
            sinceOpen_ += 1000;
            if (sinceOpen_ >= kReopenEveryMs) {
                sinceOpen_ = 0;
                open();
            }
            return;
        }
        // `lost_` logs the loss once, then `LookForDevice` is tried on every watch tick until it
        // succeeds.
        if (port_->isLost()) {
            if (!lost_) {
                Log("line " + name + ": " + port_->devicePath() + " lost; looking for it once a second");
                lost_ = true;
            }
            if (port_->LookForDevice()) {
                Log("line " + name + ": " + port_->devicePath() + " back");
                lost_ = false;
            }
        }
    }

    gw::LinePoller poller_;
    std::unique_ptr<link::SerialPort> port_;
    link::TickSchedule schedule_;
    QTimer timer_;
    QTimer watch_;
    bool reported_ = false;
    bool lost_ = false;
    int sinceOpen_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("kelvane-gateway");
    QCoreApplication::setApplicationVersion(KELVANE_VERSION);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Polls every configured unit of a site and publishes what it reads to an MQTT broker.\n\n"
        "Topics (root kelvane): <root>/<site>/gateway (online; offline as the last will),\n"
        "<root>/<site>/<line>/<address>/state (retained JSON), .../availability (online/offline),\n"
        ".../alarm (one message per change), .../command and .../result (when enabled).\n"
        "Options add to the file or override it. Logs one line per event on standard error.\n"
        "Exit status: 0 ended by SIGTERM or SIGINT, 2 usage or a bad configuration, 3 no broker session.");
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption config("config", "The configuration file (see --example).", "FILE");
    const QCommandLineOption example("example", "Print a commented configuration file and end.");
    const QCommandLineOption check("check", "Check the configuration and end (status 0 when it is good).");
    const QCommandLineOption broker("broker", "The broker: mqtt://HOST:PORT or mqtts://HOST:PORT.", "URL");
    const QCommandLineOption site("site", "The site's name in the topics.", "NAME");
    const QCommandLineOption root("root", "The first level of every topic (default kelvane).", "ROOT");
    const QCommandLineOption line("line",
                                  "A line to poll: COMn, rtu-tcp://HOST:PORT or modbus-tcp://HOST:PORT "
                                  "(repeatable; each with its --units).",
                                  "PORT");
    const QCommandLineOption units("units", "The units of the --line before it: 1,2,5-7.", "LIST");
    const QCommandLineOption baud("baud", "The baud rate of the quick-start lines (default 9600).", "B",
                                  "9600");
    const QCommandLineOption period(
        "poll-period", "ms between two cycles of a quick-start line's unit (default 1000).", "MS", "1000");
    const QCommandLineOption timeout("timeout",
                                     "ms without an answer before a quick-start line's unit is offline "
                                     "(default 3000).",
                                     "MS", "3000");
    const QCommandLineOption commands("commands", "Quick-start lines' units take commands from the broker.");
    const QCommandLineOption discovery("discovery", "Publish Home Assistant MQTT discovery.");
    const QCommandLineOption stats("stats",
                                   "Every S seconds a line of figures: cycles per second of each line, CPU, "
                                   "memory, publish latency (default 3600; 0: never).",
                                   "S", "3600");
    parser.addOptions({config, example, check, broker, site, root, line, units, baud, period, timeout,
                       commands, discovery, stats});
    parser.process(app);

    // Handled before any configuration is read, so `--example` works without a file.
    if (parser.isSet(example)) {
        std::cout << gw::ExampleText();
        return kDone;
    }
    // Starts from defaults, is replaced by the file if one is given, and command-line options then
    // override single fields.
    gw::SiteConfig site_;
    if (parser.isSet(config)) {
        const std::string path = parser.value(config).toStdString();
        gw::LoadedSite loaded = gw::LoadSite(path);
        if (!loaded.config) {
            for (const auto& p : loaded.problems) {
                std::cerr << path << ": " << kelvane::configfiles::Describe(p) << "\n";
            }
            return kUsage;
        }
        site_ = std::move(*loaded.config);
    }
    // `ParseBrokerUrl` writes straight into `site_.broker`.
    if (parser.isSet(broker) && !gw::ParseBrokerUrl(parser.value(broker).toStdString(), site_.broker)) {
        std::cerr << "kelvane-gateway: --broker takes mqtt://HOST:PORT or mqtts://HOST:PORT\n";
        return kUsage;
    }
    if (parser.isSet(site)) {
        if (!gw::IsTopicLevel(parser.value(site).toStdString())) {
            std::cerr << "kelvane-gateway: --site must be one topic level (no '/', '+', '#')\n";
            return kUsage;
        }
        site_.site = parser.value(site).toStdString();
    }
    if (parser.isSet(root)) {
        site_.root = parser.value(root).toStdString();
    }
    if (parser.isSet(discovery)) {
        site_.discovery = true;
    }
    const QStringList lines = parser.values(line);
    const QStringList unitLists = parser.values(units);
    // `--line` and `--units` are paired by position: the second `--line` takes the second
    // `--units`.
    if (lines.size() != unitLists.size()) {
        std::cerr << "kelvane-gateway: every --line needs its --units\n";
        return kUsage;
    }
    bool okStats = false;
    // 0 is accepted and leaves the figures timer unstarted.
    const int statsSeconds = parser.value(stats).toInt(&okStats);
    if (!okStats || statsSeconds < 0) {
        std::cerr << "kelvane-gateway: --stats takes 0 or more seconds\n";
        return kUsage;
    }
    bool okBaud = false;
    bool okPeriod = false;
    bool okTimeout = false;
    const int rate = parser.value(baud).toInt(&okBaud);
    const int pollMs = parser.value(period).toInt(&okPeriod);
    const int timeoutMs = parser.value(timeout).toInt(&okTimeout);
    // The quick-start defaults are checked even when no `--line` is given.
    if (!okBaud || rate < 1200 || rate > 115200 || !okPeriod || pollMs < 0 || !okTimeout ||
        timeoutMs < 1000) {
        std::cerr
            << "kelvane-gateway: --baud takes 1200 ... 115200, --poll-period 0 or more ms, --timeout at "
               "least 1000 ms\n";
        return kUsage;
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::string port = lines[i].toStdString();
        std::vector<int> addresses;
        std::string reason;
        if (!gw::ParseAddressList(unitLists[i].toStdString(), addresses, reason)) {
            std::cerr << "kelvane-gateway: --units " << unitLists[i].toStdString() << ": " << reason << "\n";
            return kUsage;
        }
        gw::LineConfig l;
        l.port = port;
        l.baud = rate;
        l.name = port;
        if (link::HasNetworkScheme(port)) {
            const auto net = link::ParseNetworkLine(port);
            if (!net) {
                std::cerr << "kelvane-gateway: --line " << port
                          << " is not rtu-tcp://HOST:PORT or modbus-tcp://HOST:PORT\n";
                return kUsage;
            }
            l.name = net->host + "_" + std::to_string(net->port);
            std::replace(l.name.begin(), l.name.end(), ':', '_');
        }
        for (int a : addresses) {
            gw::UnitConfig u;
            u.address = a;
            u.pollPeriodMs = pollMs;
            u.timeoutMs = timeoutMs;
            // `--commands` applies to every unit of every quick-start line alike.
            u.commands = parser.isSet(commands);
            l.units.push_back(u);
        }
        // A quick-start line replaces a line of the file on the same port.
        std::erase_if(site_.lines, [&](const gw::LineConfig& x) { return x.port == port; });
        site_.lines.push_back(std::move(l));
    }
    // A file with no lines and no `--line` options is a usage error, not an idle run.
    if (site_.lines.empty()) {
        std::cerr
            << "kelvane-gateway: no lines to poll: give --config FILE or --line PORT --units LIST (--help)\n";
        return kUsage;
    }
    // `--check` ends after the configuration and its checks are complete, before any pipe, port or
    // broker session is set up.
    if (parser.isSet(check)) {
        std::size_t count = 0;
        for (const auto& l : site_.lines) {
            count += l.units.size();
        }
        std::cout << "good: " << Count(site_.lines.size(), "line") << ", " << Count(count, "unit")
                  << ", broker " << site_.broker.host << ":" << site_.broker.port << "\n";
        return kDone;
    }

    // `O_NONBLOCK` keeps the handler's `write()` from blocking, and `O_CLOEXEC` keeps the pipe out
    // of child processes.
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("kelvane-gateway: pipe");
        return kNoBroker;
    }
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // With SIGPIPE ignored, a write to a closed socket fails with `EPIPE` instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);

    // Gateway-level topic with an empty line and address 0; it is also used as the broker
    // session's last-will topic.
    const std::string willTopic = gw::Topic({site_.root, site_.site, "", 0}, gw::Kind::Gateway);
    // The broker library's thread hands work to this callback, which queues it on the Qt event
    // loop, so listener calls run on the main thread.
    gw::MosquittoSession session(site_.broker, site_.clientId(), willTopic, [&app](std::function<void()> f) {
        QMetaObject::invokeMethod(&app, std::move(f), Qt::QueuedConnection);
    });
    gw::Gateway gateway(site_, session, kelvane::configfiles::WallNow, Log);
    session.setListener(
        {[&] { gateway.connected(); }, [&](const std::string& why) { gateway.disconnected(why); },
         [&](const std::string& why) { gateway.connectFailed(why); },
         [&](const std::string& topic, const std::string& payload) { gateway.message(topic, payload); }});

    // Held through `unique_ptr` because each runner's timers capture `this`; moving a `LineRunner`
    // would leave those lambdas pointing at the old address.
    std::vector<std::unique_ptr<LineRunner>> runners;
    for (const gw::LineConfig& l : site_.lines) {
        runners.push_back(std::make_unique<LineRunner>(l, gateway));
        gateway.addLine(runners.back()->poller());
    }
    std::string error;
    std::string warning;
    // The broker session starts before any runner, so a broker failure exits with 3 before any
    // port is opened.
    if (!session.start(error, warning)) {
        std::cerr << "kelvane-gateway: " << error << "\n";
        return kNoBroker;
    }
    if (!warning.empty()) {
        Log("warning: " + warning);
    }
    Log("kelvane-gateway " KELVANE_VERSION ": site " + site_.site + ", broker " + site_.broker.host + ":" +
        std::to_string(site_.broker.port) + ", " + Count(site_.lines.size(), "line"));
    for (auto& r : runners) {
        r->start();
    }

    QTimer figures;
    // Baseline snapshot so that the first stats line covers the time since start-up.
    Figures last{Clock::now(), CpuSeconds(), {}};
    for (auto& r : runners) {
        last.cycles.push_back(r->poller().cyclesRead());
    }
    QObject::connect(&figures, &QTimer::timeout, [&] {
        Figures now{Clock::now(), CpuSeconds(), {}};
        const double seconds = std::chrono::duration<double>(now.at - last.at).count();
        std::string text = "figures:";
        std::size_t i = 0;
        for (auto& r : runners) {
            now.cycles.push_back(r->poller().cyclesRead());
            text += " " + r->poller().config().name + " " +
                    Fixed(static_cast<double>(now.cycles[i] - last.cycles[i]) / seconds, 2) + " cycles/s,";
            ++i;
        }
        std::vector<double> latencies = session.takeLatencies();
        std::sort(latencies.begin(), latencies.end());
        // Nearest-rank percentile with the index truncated: with 10 latencies, p50 reads index 4
        // (0.5 × 9 = 4.5) and p99 reads index 8 (0.99 × 9 = 8.91).
        const auto at = [&](double q) {
            return latencies.empty()
                       ? std::string("-")
                       : Fixed(latencies[static_cast<std::size_t>(q * double(latencies.size() - 1))], 1);
        };
        // CPU time over wall time, e.g. 36 s of CPU in 3600 s prints as 1.00 %.
        text += " cpu " + Fixed(100.0 * (now.cpu - last.cpu) / seconds, 2) + " %, rss " +
                std::to_string(RssKiB()) + " KiB, publish latency p50 " + at(0.5) + " ms p99 " + at(0.99) +
                " ms (" + std::to_string(latencies.size()) + " messages)";
        Log(text);
        // Each stats line measures only the interval since the previous one.
        last = std::move(now);
    });
    if (statsSeconds > 0) {
        figures.start(statsSeconds * 1000);
    }

    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    // Stops the runners and releases their ports first, then tells the gateway and the broker
    // session to end, and only then leaves the event loop. `exec()` then returns and `main` exits
    // with 0.
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&] {
        Log("ending: publishing offline, releasing the ports");
        for (auto& r : runners) {
            r->stop();
        }
        gateway.stopping();
        session.finish();
        app.quit();
    });
    app.exec();
    return kDone;
}
