// The serial handle on POSIX systems: the device's own descriptor, used without any notifier, so
// bytes that arrive wait in the driver until the engine's tick counts and reads them.
#if !defined(_WIN32) && !defined(KELVANE_PORTABLE_SERIAL)

#include "link/serial_handle.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <limits>

namespace kelvane::link {
namespace {

// A write waits at most this long, in steps, for room in the driver's transmit queue.
constexpr int kWriteWaitMs = 100;
constexpr int kMaxWriteWaits = 50;

// Errors that say the device itself is gone: unplugged, hung up, its other side closed.
bool DeviceGone(int error) {
    return error == EIO || error == ENXIO || error == ENODEV;
}

speed_t SpeedCode(int baudRate) {
    switch (baudRate) {
    case 50:
        return B50;
    case 75:
        return B75;
    case 110:
        return B110;
    case 134:
        return B134;
    case 150:
        return B150;
    case 200:
        return B200;
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 1800:
        return B1800;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
#ifdef B460800
    case 460800:
        return B460800;
#endif
#ifdef B921600
    case 921600:
        return B921600;
#endif
    default:
        return B0;
    }
}

tcflag_t SizeFlag(int dataBits) {
    switch (dataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

// A speed without its own code (14400, 250000, ...), as the driver takes it.
bool SetOtherSpeed(int fd, int baudRate) {
#if defined(__linux__)
    // The kernel's termios2 and its ioctls; its header cannot be included beside <termios.h>.
    struct Termios2 {
        tcflag_t c_iflag;
        tcflag_t c_oflag;
        tcflag_t c_cflag;
        tcflag_t c_lflag;
        cc_t c_line;
        cc_t c_cc[19];
        speed_t c_ispeed;
        speed_t c_ospeed;
    };
    constexpr unsigned long kGet = _IOR('T', 0x2A, Termios2);
    constexpr unsigned long kSet = _IOW('T', 0x2B, Termios2);
    constexpr tcflag_t kOtherSpeed = 0010000; // BOTHER
    Termios2 t{};
    if (::ioctl(fd, kGet, &t) != 0) {
        return false;
    }
    t.c_cflag = (t.c_cflag & ~tcflag_t{CBAUD}) | kOtherSpeed;
    t.c_ispeed = static_cast<speed_t>(baudRate);
    t.c_ospeed = static_cast<speed_t>(baudRate);
    return ::ioctl(fd, kSet, &t) == 0;
#else
    termios t{};
    return ::tcgetattr(fd, &t) == 0 && ::cfsetspeed(&t, static_cast<speed_t>(baudRate)) == 0 &&
           ::tcsetattr(fd, TCSANOW, &t) == 0;
#endif
}

// The UUCP-style lock file that serial programs take for a device ("LCK..ttyUSB0"), in the first lock
// folder this user may write to; the same file the toolkit's serial port takes.
QString LockFilePath(const std::string& devicePath) {
    QString name = QString::fromStdString(devicePath);
    if (name.startsWith(QLatin1String("/dev/"))) {
        name.remove(0, 5);
    }
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString folders[] = {QStringLiteral("/var/lock"),
                               QStringLiteral("/etc/locks"),
                               QStringLiteral("/var/spool/locks"),
                               QStringLiteral("/var/spool/uucp"),
                               QStringLiteral("/tmp"),
                               QStringLiteral("/var/tmp"),
                               QStringLiteral("/var/lock/lockdev"),
                               QStringLiteral("/run/lock"),
                               QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
    for (const QString& folder : folders) {
        const QFileInfo info(folder);
        if (info.isDir() && info.isWritable()) {
            return folder + QLatin1String("/LCK..") + name;
        }
    }
    return {};
}

// Whether a lock file names a process that has gone: its first line is the holder's process id, in
// decimal (with or without leading blanks, as serial programs and this tool write it). A file that
// names no process id, or one that still runs (or that this user may not see), is not stale.
bool LockIsStale(const QString& lockPath) {
    QFile file(lockPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray first = file.readLine(64).trimmed();
    bool ok = false;
    const long long pid = first.toLongLong(&ok);
    if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) {
        return false;
    }
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

class PosixHandle final : public SerialHandle {
  public:
    PosixHandle(int fd, const termios& found, std::unique_ptr<QLockFile> lock)
        : fd_(fd), found_(found), lock_(std::move(lock)) {}
    ~PosixHandle() override {
        // The line gets back the settings it had, and others may open it again (the driver keeps
        // the exclusive mode for as long as the device lives, a pseudo-terminal's included). On a
        // device that has gone both fail at once.
        ::tcsetattr(fd_, TCSANOW, &found_);
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_); // releases the advisory lock; the lock file goes with lock_
    }
    PosixHandle(const PosixHandle&) = delete;
    PosixHandle& operator=(const PosixHandle&) = delete;

    // Raw mode with VMIN 0: the descriptor reads readable from the first byte in the queue.
    std::intptr_t arrivalDescriptor() const override { return fd_; }

    bool applySettings(int baudRate, int dataBits) override {
        termios t{};
        if (baudRate <= 0 || dataBits < 5 || dataBits > 8 || ::tcgetattr(fd_, &t) != 0) {
            return false;
        }
        const speed_t speed = SpeedCode(baudRate);
        if (speed != B0) {
            ::cfsetispeed(&t, speed);
            ::cfsetospeed(&t, speed);
        }
        t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
#ifdef CMSPAR
        t.c_cflag &= ~CMSPAR;
#endif
        t.c_cflag |= SizeFlag(dataBits);
        t.c_iflag &= ~(PARMRK | INPCK);
        t.c_iflag |= IGNPAR;
        if (::tcsetattr(fd_, TCSANOW, &t) != 0) {
            return false;
        }
        return speed != B0 || SetOtherSpeed(fd_, baudRate);
    }

    HandleResult write(std::span<const std::uint8_t> bytes) override {
        std::size_t done = 0;
        int waits = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waits++ < kMaxWriteWaits) {
                pollfd p{fd_, POLLOUT, 0};
                if (::poll(&p, 1, kWriteWaitMs) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
                    return {done, true};
                }
                continue;
            }
            return {done, n < 0 && DeviceGone(errno)};
        }
        return {done, false};
    }

    HandleResult purgeInput() override {
        if (::tcflush(fd_, TCIFLUSH) != 0) {
            return {0, DeviceGone(errno)};
        }
        return {};
    }

    HandleResult queued() override {
        int count = 0;
        if (::ioctl(fd_, FIONREAD, &count) != 0) {
            return {0, DeviceGone(errno)};
        }
        return {count > 0 ? static_cast<std::size_t>(count) : 0, false};
    }

    HandleResult read(std::span<std::uint8_t> into) override {
        for (;;) {
            const ssize_t n = ::read(fd_, into.data(), into.size());
            if (n >= 0) {
                return {static_cast<std::size_t>(n), false};
            }
            if (errno != EINTR) {
                return {0, DeviceGone(errno)};
            }
        }
    }

  private:
    int fd_;
    termios found_;
    std::unique_ptr<QLockFile> lock_;
};

} // namespace

std::string SerialLockPath(const std::string& devicePath) {
    return LockFilePath(devicePath).toStdString();
}

std::unique_ptr<SerialHandle> OpenSerialHandle(const std::string& devicePath) {
    if (devicePath.empty()) {
        return nullptr;
    }
    // The lock file keeps out serial programs that honour it; the driver's exclusive mode keeps out
    // every other open but a privileged one; the advisory lock, which every open through this class
    // (in any process) must obtain, holds against privileged processes too.
    std::unique_ptr<QLockFile> lock;
    if (const QString lockPath = LockFilePath(devicePath); !lockPath.isEmpty()) {
        // A lock whose process has gone (a program that was killed) is taken over, as serial
        // programs do; any other lock holds, whoever wrote it (the toolkit's own test for staleness
        // would also take a live program's lock whose name it does not recognise).
        if (QFileInfo::exists(lockPath)) {
            if (!LockIsStale(lockPath)) {
                return nullptr;
            }
            QFile::remove(lockPath);
        }
        lock = std::make_unique<QLockFile>(lockPath);
        if (!lock->tryLock(0)) {
            return nullptr;
        }
    }
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    termios found{};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::tcgetattr(fd, &found) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return nullptr;
    }
    termios t = found;
    // Raw bytes, reads that never wait, the receiver on, modem lines ignored; 9600 8N1 without flow
    // control until the settings are applied.
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CRTSCTS | CSIZE | PARENB | CSTOPB);
    t.c_cflag |= CS8;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<PosixHandle>(fd, found, std::move(lock));
}

} // namespace kelvane::link

#endif
