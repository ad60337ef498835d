#include "link/pty_line.h"
#include "link/serial_port.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>

#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <sys/file.h>
#include <sys/wait.h>

namespace kelvane::link {
namespace {

using test::AliasFolder;
using test::Eventually;
using test::PtyLine;

TEST(ResolveDeviceName, ComNamesThroughTheAliasFolder) {
    AliasFolder aliases;
    aliases.link("COM3", "/dev/ttyUSB0");
    aliases.link("COM4", "../usb-adapter"); // relative targets count from the alias folder
    const std::string parent = aliases.folder().parent_path().string();

    struct Case {
        std::string com;
        std::string device;
    };
    const std::vector<Case> cases = {
        {"COM3", "/dev/ttyUSB0"},
        {"COM4", parent + "/usb-adapter"},
        {"COM1", "/dev/ttyS0"},
        {"COM9", "/dev/ttyS8"},
        {"COM12", "/dev/ttyS11"},
        // Names that open nothing: no port chosen, and anything that is not COM<n>.
        {"COM0", ""},
        {"COM", ""},
        {"", ""},
        {"COM01", ""},
        {"COM-1", ""},
        {"COM1x", ""},
        {"com1", ""},
        {"/dev/ttyS0", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResolveDeviceName(c.com), c.device) << c.com;
    }
}

TEST(ResolveDeviceName, AliasFolderFallsBackToHomeConfig) {
    AliasFolder aliases; // restores XDG_CONFIG_HOME afterwards
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", aliases.root().c_str(), 1);

    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(PortAliasFolder(), aliases.root() / ".config" / "kelvane" / "ports");
    ::setenv("XDG_CONFIG_HOME", "relative/dir", 1); // not an absolute path: ignored
    EXPECT_EQ(PortAliasFolder(), aliases.root() / ".config" / "kelvane" / "ports");

    std::filesystem::create_directories(aliases.root() / ".config" / "kelvane" / "ports");
    std::filesystem::create_symlink("/dev/ttyACM0",
                                    aliases.root() / ".config" / "kelvane" / "ports" / "COM2");
    EXPECT_EQ(ResolveDeviceName("COM2"), "/dev/ttyACM0");

    if (oldHome) {
        ::setenv("HOME", savedHome.c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
}

class SerialPortOnPty : public ::testing::Test {
  protected:
    void SetUp() override { aliases.link("COM5", line.devicePath()); }

    std::unique_ptr<SerialPort> open() {
        auto port = SerialPort::Open("COM5");
        EXPECT_NE(port, nullptr);
        return port;
    }

    PtyLine line;
    AliasFolder aliases;
};

TEST_F(SerialPortOnPty, OpensTheAliasTarget) {
    auto port = open();
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->devicePath(), line.devicePath());
    EXPECT_TRUE(port->isOpen());
}

TEST_F(SerialPortOnPty, SettingsReachTheLineWithNoParityAndOneStopBit) {
    // The line was left with two stop bits and another speed by an earlier user. (A pseudo-terminal
    // always carries 8 data bits without parity, so the sizes and parity cannot be varied here.)
    termios before = line.settings();
    before.c_cflag |= CSTOPB;
    cfsetispeed(&before, B1200);
    cfsetospeed(&before, B1200);
    line.setSettings(before);

    auto port = open();
    ASSERT_NE(port, nullptr);

    struct Case {
        int baud;
        int bits;
        speed_t speed;
        tcflag_t size;
    };
    const std::vector<Case> cases = {
        {9600, 8, B9600, CS8}, {19200, 8, B19200, CS8}, {2400, 8, B2400, CS8}, {115200, 8, B115200, CS8}};
    for (const auto& c : cases) {
        ASSERT_TRUE(port->ApplySettings(c.baud, c.bits)) << c.baud;
        const termios t = line.settings();
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.baud;
        EXPECT_EQ(t.c_cflag & CSIZE, c.size) << c.bits;
        EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
    }

    // Closing gives the line back as it was found.
    port->close();
    const termios after = line.settings();
    EXPECT_EQ(cfgetospeed(&after), speed_t{B1200});
    EXPECT_NE(after.c_cflag & CSTOPB, 0u);
}

TEST_F(SerialPortOnPty, RefusesDataBitsOutsideFiveToEightAndBadBaudRates) {
    auto port = open();
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(port->ApplySettings(9600, 8));
    for (auto [baud, bits] :
         std::vector<std::pair<int, int>>{{9600, 4}, {9600, 9}, {9600, 0}, {0, 8}, {-9600, 8}}) {
        EXPECT_FALSE(port->ApplySettings(baud, bits)) << baud << "/" << bits;
    }
    port->close();
    EXPECT_FALSE(port->ApplySettings(9600, 8)); // nothing to apply them to
}

TEST_F(SerialPortOnPty, WritesReadsAndPurges) {
    auto port = open();
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(port->ApplySettings(9600, 8));

    const std::vector<std::uint8_t> request = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    port->write(request);
    EXPECT_EQ(line.receive(request.size()), request);

    // The count is what is really queued, and a read takes no more than asked.
    line.send({0x10, 0x11, 0x12, 0x13, 0x14});
    ASSERT_TRUE(Eventually([&] { return port->queryInput() == 5; }));
    std::uint8_t buf[16] = {};
    EXPECT_EQ(port->read({buf, 3}), 3u);
    EXPECT_EQ(port->queryInput(), 2u);
    EXPECT_EQ(port->read({buf + 3, 13}), 2u);
    EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + 5),
              (std::vector<std::uint8_t>{0x10, 0x11, 0x12, 0x13, 0x14}));

    // A purge discards bytes already taken in as well as those still with the driver.
    line.send({0x20, 0x21, 0x22, 0x23});
    ASSERT_TRUE(Eventually([&] { return port->queryInput() == 4; }));
    line.send({0x30, 0x31, 0x32});
    ASSERT_TRUE(Eventually([&] { return port->queryInput() == 7; })) << "all seven bytes are queued";
    port->purgeInput();
    EXPECT_EQ(port->queryInput(), 0u);
    EXPECT_EQ(port->read({buf, 16}), 0u);

    line.send({0x40, 0x41});
    ASSERT_TRUE(Eventually([&] { return port->queryInput() == 2; }));
    EXPECT_EQ(port->read({buf, 16}), 2u);
    EXPECT_EQ(buf[0], 0x40);
    EXPECT_EQ(buf[1], 0x41);
}

// Counts the toolkit's descriptor-notifier activations: each is a wake of the window's thread.
class NotifierActivations : public QObject {
  public:
    NotifierActivations() { QCoreApplication::instance()->installEventFilter(this); }
    ~NotifierActivations() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::SockAct ? 1 : 0;
        return false;
    }
    int count = 0;
};

TEST_F(SerialPortOnPty, ArrivingBytesWaitInTheDriverUntilTheTickAsks) {
#ifdef KELVANE_PORTABLE_SERIAL
    GTEST_SKIP() << "the toolkit's serial port takes bytes in on its read notifier";
#endif
    auto port = open();
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(port->ApplySettings(9600, 8));
    NotifierActivations activations;
    for (int chunk = 0; chunk < 5; ++chunk) {
        line.send({0x01, 0x03});
        ASSERT_TRUE(Eventually([&] { return line.queuedAtDevice() == 2u * (chunk + 1); }));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(activations.count, 0);
    EXPECT_EQ(line.queuedAtDevice(), 10u) << "nothing was taken out behind the engine's back";
    EXPECT_EQ(port->queryInput(), 10u);
}

TEST_F(SerialPortOnPty, ClosedPortDoesNothing) {
    auto port = open();
    ASSERT_NE(port, nullptr);
    port->close();
    EXPECT_FALSE(port->isOpen());
    port->write(std::vector<std::uint8_t>{1, 2, 3});
    EXPECT_TRUE(line.receive(3, std::chrono::milliseconds(50)).empty());
    line.send({1, 2, 3});
    std::uint8_t buf[4];
    EXPECT_EQ(port->queryInput(), 0u);
    EXPECT_EQ(port->read(buf), 0u);
    port->purgeInput();
    port->close(); // twice is harmless
}

// A process that tries to take the device for itself the way a well-behaved program does.
bool AnotherProcessCanTake(const std::string& device) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        const bool took = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::_exit(took ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(SerialPortOnPty, OpenIsExclusive) {
    auto first = open();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SerialPort::Open("COM5"), nullptr);
    EXPECT_EQ(SerialPort::OpenDevice(line.devicePath()), nullptr); // by its device name too
    EXPECT_FALSE(AnotherProcessCanTake(line.devicePath()));
    EXPECT_TRUE(line.exclusive());

    first->close();
    EXPECT_TRUE(AnotherProcessCanTake(line.devicePath()));
    EXPECT_FALSE(line.exclusive()) << "an unprivileged program could not open the line after us";
    auto again = SerialPort::Open("COM5");
    EXPECT_NE(again, nullptr);
}

TEST_F(SerialPortOnPty, DeviceHeldByAnotherHandleIsRefused) {
    const int holder = ::open(line.devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(SerialPort::Open("COM5"), nullptr);
    ::close(holder);
    EXPECT_NE(SerialPort::Open("COM5"), nullptr);
}

#if !defined(KELVANE_PORTABLE_SERIAL)
// A lock file left by a program that was killed is taken over; one whose holder still runs, or that
// names no process, keeps the port closed.
TEST_F(SerialPortOnPty, StaleLockIsTakenOverAndALiveOneHolds) {
    const std::string lockPath = SerialLockPath(line.devicePath());
    ASSERT_FALSE(lockPath.empty());
    const pid_t gone = ::fork();
    if (gone == 0) {
        ::_exit(0);
    }
    ::waitpid(gone, nullptr, 0);
    const pid_t alive = ::fork();
    if (alive == 0) {
        ::pause();
        ::_exit(0);
    }
    struct Case {
        std::string text;
        bool opens;
    };
    const std::string host = QSysInfo::machineHostName().toStdString();
    const Case cases[] = {
        {std::string(10 - std::to_string(gone).size(), ' ') + std::to_string(gone) + "\n", true}, // UUCP
        {std::to_string(gone) + "\nkelvane\n" + host + "\n", true}, // this tool's own, killed
        {std::to_string(alive) + "\nkelvane\n" + host + "\n", false},
        {std::string(10 - std::to_string(alive).size(), ' ') + std::to_string(alive) + "\n", false},
        {"not a process id\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(lockPath) << c.text;
        auto port = SerialPort::Open("COM5");
        EXPECT_EQ(port != nullptr, c.opens);
        port.reset();
        if (!c.opens) {
            EXPECT_TRUE(std::filesystem::exists(lockPath)) << "another's lock stays";
        } else {
            EXPECT_FALSE(std::filesystem::exists(lockPath)) << "the lock taken over goes at the close";
        }
        std::filesystem::remove(lockPath);
    }
    ::kill(alive, SIGKILL);
    ::waitpid(alive, nullptr, 0);
}

// A lock naming a live process of another user (pid 1, init) holds, although this user may not
// signal it: the liveness probe fails with "not permitted", not "no such process". Root may signal
// every process, so a root test runs the open as the user nobody in a child, with the lock file and
// the device given to nobody (with the lock file its own, a wrongly stale lock could be removed).
TEST_F(SerialPortOnPty, ALockOfAnotherUsersLiveProcessHoldsForAUserWhoMayNotSignalIt) {
    constexpr uid_t kNobody = 65534;
    const bool root = ::geteuid() == 0;
    const std::string lockPath = SerialLockPath(line.devicePath());
    ASSERT_FALSE(lockPath.empty());
    const std::string text = "         1\n";
    std::ofstream(lockPath) << text;
    if (root) {
        ASSERT_EQ(::chown(lockPath.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(line.devicePath().c_str(), kNobody, kNobody), 0);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(2);
        }
        if (::kill(1, 0) == 0 || errno != EPERM) {
            ::_exit(3); // this user may signal init: the case cannot be made here
        }
        const bool opened = SerialPort::OpenDevice(line.devicePath()) != nullptr;
        ::_exit(opened ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_NE(WEXITSTATUS(status), 2) << "the child could not become nobody";
    if (WEXITSTATUS(status) == 3) {
        std::filesystem::remove(lockPath);
        GTEST_SKIP() << "this user may signal pid 1";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the port opened under another user's live lock";
    std::ifstream kept(lockPath);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), text) << "the lock stays as it was";
    std::filesystem::remove(lockPath);
}
#endif

TEST_F(SerialPortOnPty, NamesThatOpenNothing) {
    aliases.link("COM6", aliases.root() / "no-such-device");
    aliases.link("COM7", aliases.root()); // a directory, not a serial device
    for (const char* name : {"COM0", "COM", "COM6", "COM7"}) {
        EXPECT_EQ(SerialPort::Open(name), nullptr) << name;
    }
}

} // namespace
} // namespace kelvane::link
