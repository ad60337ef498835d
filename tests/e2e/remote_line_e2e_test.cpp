// The real window on a network line: the simulated controller served over TCP, as a serial device
// server (rtu-tcp://) or a Modbus gateway (modbus-tcp://) would show it, named by a COM alias file.
// The poll cycle, a write and a read-all; a closed port fails the open; a dropped connection is a
// lost link that comes back by itself.
#include "diagnostics/line_tap.h"
#include "link/pty_line.h"
#include "shell/app.h"
#include "shell/main_window.h"
#include "support/child_process.h"
#include "support/fakes.h"
#include "support/flood_server.h"
#include "support/sim_process.h"

#include "shell/widgets/led_switch.h"
#include "shell/widgets/numeric_readout.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace kelvane {
namespace {

struct Line {
    const char* scheme;    // in the alias file
    const char* simulator; // kelvane-sim's option
};

class RemoteLineEndToEnd : public testing::TestWithParam<Line> {
  protected:
    std::unique_ptr<test::SimProcess> startSimulator(const std::string& configHome = {}) {
        test::SimProcess::Options options;
        options.extraArgs = {GetParam().simulator, std::to_string(port_)};
        options.configHome = configHome;
        return std::make_unique<test::SimProcess>(KELVANE_SIM, options);
    }
    void SetUp() override {
        port_ = test::FreeLoopbackPort();
        sim_ = startSimulator();
        ASSERT_TRUE(sim_->ready()) << sim_->error();
        aliasNames(port_);
    }
    // COM1 names the simulator's network line.
    void aliasNames(int port) {
        const std::filesystem::path folder = std::filesystem::path(sim_->configHome()) / "kelvane" / "ports";
        std::filesystem::create_directories(folder);
        std::filesystem::remove(folder / "COM1");
        std::ofstream(folder / "COM1") << GetParam().scheme << "://127.0.0.1:" << port << "\n";
    }
    // Opens COM1 and waits until the open has come to its end: the port open, or its box shown.
    void openWindow() {
        shell::PrepareApplication();
        shell::Seams seams;
        seams.boxes = &boxes_;
        window_ = std::make_unique<shell::TForm1>(seams);
        window_->show();
        window_->widget<QComboBox>("rdCOM")->setCurrentIndex(0); // COM1
        click("Button1");
        ASSERT_TRUE(waitFor([&] { return !window_->serialPort().isOpening(); }, 10000));
    }
    void click(const char* button) {
        QTest::mouseClick(window_->widget<QPushButton>(button), Qt::LeftButton);
    }
    bool waitFor(const std::function<bool()>& condition, int ms) { return QTest::qWaitFor(condition, ms); }
    void expectOpenAndQuiet() {
        EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown.front().text;
        EXPECT_EQ(window_->form().button("Button1").caption(), "Close");
    }

    int port_ = 0;
    std::unique_ptr<test::SimProcess> sim_;
    test::RecordingBoxes boxes_;
    std::unique_ptr<shell::TForm1> window_;
};

TEST_P(RemoteLineEndToEnd, PollCycleWriteAndReadAll) {
    ASSERT_EQ(sim_->command("set ireg 4 253").rfind("ok", 0), 0u);
    openWindow();
    expectOpenAndQuiet();

    // read-all on the Configuration page
    click("Button12");
    ASSERT_TRUE(waitFor(
        [&] {
            return window_->engine().state.WritePending == 0 &&
                   window_->widget<QLineEdit>("Edit17")->text() == "1";
        },
        5000));
    EXPECT_GT(window_->engine().state.LinkAliveCount, 0) << "the link is alive after the read-all";

    // the poll cycle on the RealTimeData page
    window_->data()->setCurrentWidget(window_->widget<QWidget>("TabSheet2"));
    auto* temperature = window_->widget<widgets::NumericReadout>("iAnalogOutput3");
    ASSERT_TRUE(waitFor([&] { return temperature->value() == 25.3; }, 3000)) << temperature->value();
    auto& poll = window_->live().poll;
    ASSERT_TRUE(waitFor([&] { return poll.RunState == 1; }, 3000));

    // a write: Run/Stop, clicked between two poll requests. Clicked while a poll reply is on its
    // way, the command goes out at once and on a transparent line (as on a serial one) the late
    // poll reply stands in front of the command's: "Force Fail!" then is the tool's own answer.
    ASSERT_TRUE(waitFor([&] { return window_->engine().state.RequestDue == 1; }, 3000));
    QTest::mouseClick(window_->widget<widgets::LedSwitch>("iSwitchLed1"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !boxes_.open.empty(); }, 3000));
    EXPECT_EQ(boxes_.open.front().text, "Force Successfully!");
    EXPECT_EQ(boxes_.open.front().caption, "Force Status");
    boxes_.closeOldest();
    EXPECT_NE(sim_->command("status").find("run=off"), std::string::npos) << sim_->command("status");
    EXPECT_TRUE(waitFor([&] { return poll.RunState == 0; }, 3000));
}

TEST_P(RemoteLineEndToEnd, ClosedPortFailsTheOpen) {
    aliasNames(test::FreeLoopbackPort());
    openWindow();
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown.front().text, "Open Port Error!!");
    EXPECT_EQ(boxes_.shown.front().caption, "Comm Error");
    EXPECT_EQ(window_->form().button("Button1").caption(), "Open");
    EXPECT_TRUE(waitFor([&] { return window_->lineStatusText().contains("connection refused"); }, 5000))
        << window_->lineStatusText().toStdString();
}

TEST_P(RemoteLineEndToEnd, OpenShowsTheNetworkLineWithoutLineSettings) {
    openWindow();
    expectOpenAndQuiet();
    EXPECT_TRUE(waitFor([&] { return window_->lineStatusText().contains("line settings ignored"); }, 5000))
        << window_->lineStatusText().toStdString();
    EXPECT_FALSE(window_->lineStatusText().contains("8N1"));
}

// A listening port whose queue of connections is full: a further connection gets no answer.
class SilentHost {
  public:
    SilentHost() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 0);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        connected_ = ::connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~SilentHost() {
        ::close(filler_);
        ::close(listener_);
    }
    int port() const { return port_; }
    bool ready() const { return connected_; }

  private:
    int listener_ = -1;
    int filler_ = -1;
    int port_ = 0;
    bool connected_ = false;
};

TEST_P(RemoteLineEndToEnd, OpenWaitsForTheConnectionWhileTheTicksRunOn) {
    SilentHost silent;
    ASSERT_TRUE(silent.ready());
    aliasNames(silent.port());
    shell::PrepareApplication();
    shell::Seams seams;
    seams.boxes = &boxes_;
    window_ = std::make_unique<shell::TForm1>(seams);
    window_->show();
    window_->widget<QComboBox>("rdCOM")->setCurrentIndex(0);
    // Timer2 rests while there is nothing to send; the supervision's Timer1 ticks all along.
    QSignalSpy ticks(window_->timer(1), &QTimer::timeout);

    click("Button1"); // returns with the connection under way
    EXPECT_TRUE(window_->serialPort().isOpening());
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_EQ(window_->form().button("Button1").caption(), "Open");
    click("Button1"); // a second click while connecting starts nothing more

    ASSERT_TRUE(waitFor([&] { return !boxes_.shown.empty(); }, 10000));
    EXPECT_GE(ticks.count(), 10) << "the window's timers ticked on during the wait";
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown.front().text, "Open Port Error!!");
    EXPECT_EQ(boxes_.shown.front().caption, "Comm Error");
    EXPECT_EQ(window_->form().button("Button1").caption(), "Open");
    EXPECT_FALSE(window_->serialPort().isOpening());
    EXPECT_TRUE(waitFor([&] { return window_->lineStatusText().contains("no answer within 3 s"); }, 5000))
        << window_->lineStatusText().toStdString();
}

TEST_P(RemoteLineEndToEnd, DroppedConnectionIsALostLinkThatComesBack) {
    openWindow();
    window_->data()->setCurrentWidget(window_->widget<QWidget>("TabSheet2"));
    const link::EngineState& state = window_->engine().state;
    ASSERT_TRUE(waitFor([&] { return state.LinkAliveCount > 0; }, 5000));

    const std::string configHome = sim_->configHome();
    ASSERT_TRUE(sim_->stop().has_value());
    ASSERT_TRUE(waitFor([&] { return state.LinkAliveCount == 0; }, 10000));
    expectOpenAndQuiet();

    auto back = startSimulator(configHome); // the same port again
    ASSERT_TRUE(back->ready()) << back->error();
    ASSERT_TRUE(waitFor([&] { return state.LinkAliveCount > 0; }, 10000));
    expectOpenAndQuiet();
}

// Resident memory of this process, in bytes.
std::uint64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Paint events that reach a widget.
class PaintCounter : public QObject {
  public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// A peer that floods the line in place of the unit: the window holds no more than a serial line
// would, keeps painting and ticking, says in the status bar and the line monitor that the flood
// closed the connection, and polls the unit when a good server is back at the address.
TEST_P(RemoteLineEndToEnd, AFloodIsBoundedAndTheLineComesBackFromIt) {
    const std::string configHome = sim_->configHome();
    ASSERT_TRUE(sim_->stop().has_value());
    auto flood = std::make_unique<test::FloodServer>();
    port_ = flood->port();
    aliasNames(port_);
    openWindow();
    expectOpenAndQuiet();
    window_->data()->setCurrentWidget(window_->widget<QWidget>("TabSheet2"));

    PaintCounter painted;
    window_->installEventFilter(&painted);
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, window_.get(), [&] { window_->update(); });
    repaint.start(100);
    int ticks = 0;
    QObject::connect(window_->timer(3), &QTimer::timeout, window_.get(), [&] { ++ticks; });
    const std::uint64_t before = ResidentBytes();

    ASSERT_TRUE(waitFor([&] { return window_->lineStatusText().contains(QStringLiteral("flood")); }, 20000))
        << window_->lineStatusText().toStdString();
    ASSERT_TRUE(waitFor([&] { return flood->connections() >= 2; }, 10000))
        << "the connection is opened again";
    EXPECT_GT(flood->sent(), std::uint64_t{1} << 20) << "the peer did flood";
    EXPECT_LT(ResidentBytes(), before + (std::uint64_t{40} << 20)) << "held within a serial line's bound";
    EXPECT_GE(ticks, 5) << "the window's timers ran on";
    EXPECT_GE(painted.paints, 5) << "the window painted on";
    const diagnostics::FrameRing& ring = window_->lineTap().ring();
    bool noted = false;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        noted = noted || ring.at(i).outcome == diagnostics::FrameOutcome::Flood;
    }
    EXPECT_TRUE(noted) << "the line monitor shows the flood";

    // A good server at the same address: the line comes back and polls.
    flood.reset();
    auto back = startSimulator(configHome);
    ASSERT_TRUE(back->ready()) << back->error();
    const link::EngineState& state = window_->engine().state;
    EXPECT_TRUE(waitFor([&] { return state.LinkAliveCount > 0; }, 15000));
    EXPECT_TRUE(waitFor(
        [&] { return window_->lineStatusText().contains(QStringLiteral("opened again after a flood")); },
        3000))
        << window_->lineStatusText().toStdString();
    expectOpenAndQuiet();
}

// A Modbus TCP server that is not ours, started as a child process: what we send is standard Modbus
// TCP if it answers the poll cycle, the read-all and Run/Stop as the simulated gateway does.
class IndependentServer {
  public:
    explicit IndependentServer(int port) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        test::EndsWithTest(process_);
        process_.start(QStringLiteral(KELVANE_PYTHON),
                       {QStringLiteral(KELVANE_SOURCE_DIR "/tests/e2e/independent_modbus_server.py"),
                        QString::number(port)});
    }
    ~IndependentServer() {
        process_.terminate();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    bool ready() {
        return QTest::qWaitFor(
            [&] { return process_.canReadLine() && process_.readLine().trimmed() == "ready"; }, 30000);
    }

  private:
    QProcess process_;
};

TEST(IndependentModbusTcpServer, PollCycleReadAllAndAWrite) {
    const int port = test::FreeLoopbackPort();
    IndependentServer server(port);
    ASSERT_TRUE(server.ready())
        << "the server did not start; python3-pymodbus missing? run scripts/deps --all";
    test::AliasFolder aliases;
    std::ofstream(aliases.folder() / "COM1") << "modbus-tcp://127.0.0.1:" << port << "\n";

    shell::PrepareApplication();
    test::RecordingBoxes boxes;
    shell::Seams seams;
    seams.boxes = &boxes;
    shell::TForm1 window(seams);
    window.show();
    window.widget<QComboBox>("rdCOM")->setCurrentIndex(0);
    QTest::mouseClick(window.widget<QPushButton>("Button1"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.serialPort().isOpening(); }, 10000));
    ASSERT_EQ(window.form().button("Button1").caption(), "Close")
        << (boxes.shown.empty() ? "" : boxes.shown.front().text);

    // read-all on the Configuration page: 55 holding registers
    QTest::mouseClick(window.widget<QPushButton>("Button12"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return window.engine().state.WritePending == 0 &&
                   window.widget<QLineEdit>("Edit17")->text() == "1";
        },
        5000));
    EXPECT_GT(window.engine().state.LinkAliveCount, 0);

    // the poll cycle: coils, inputs, holding and input registers
    window.data()->setCurrentWidget(window.widget<QWidget>("TabSheet2"));
    auto* temperature = window.widget<widgets::NumericReadout>("iAnalogOutput3");
    ASSERT_TRUE(QTest::qWaitFor([&] { return temperature->value() == 25.3; }, 5000)) << temperature->value();
    auto& poll = window.live().poll;
    ASSERT_TRUE(QTest::qWaitFor([&] { return poll.RunState == 1; }, 3000));

    // a write: Run/Stop stops the unit, and the next poll reads it stopped from the server
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.engine().state.RequestDue == 1; }, 3000));
    QTest::mouseClick(window.widget<widgets::LedSwitch>("iSwitchLed1"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.open.empty(); }, 3000));
    EXPECT_EQ(boxes.open.front().text, "Force Successfully!");
    boxes.closeOldest();
    EXPECT_TRUE(QTest::qWaitFor([&] { return poll.RunState == 0; }, 3000));
    EXPECT_EQ(boxes.shown.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Lines, RemoteLineEndToEnd,
                         testing::Values(Line{"rtu-tcp", "--tcp"}, Line{"modbus-tcp", "--modbus-tcp"}),
                         [](const testing::TestParamInfo<Line>& line) {
                             return std::string(line.param.scheme[0] == 'r' ? "RtuOverTcp" : "ModbusTcp");
                         });

} // namespace
} // namespace kelvane
