#include "link/serial_port.h"

#include <QSerialPort>

#include <cstdlib>
#include <system_error>

#ifndef _WIN32
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace kelvane::link {
namespace {

// The n of "COM<n>", or 0 when the name has another form.
unsigned ComNumber(const std::string& comName) {
    constexpr std::string_view prefix = "COM";
    if (comName.size() <= prefix.size() || comName.compare(0, prefix.size(), prefix) != 0 ||
        comName.size() > prefix.size() + 6 || comName[prefix.size()] == '0') {
        return 0;
    }
    unsigned n = 0;
    for (std::size_t i = prefix.size(); i < comName.size(); ++i) {
        const char c = comName[i];
        if (c < '0' || c > '9') {
            return 0;
        }
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    return n;
}

#ifndef _WIN32
std::filesystem::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        return pw->pw_dir;
    }
    return {};
}
#endif

// At most this many pulls per call: the engine never needs more than the queued-input bound.
constexpr int kMaxPulls = 8;
constexpr int kWriteWaitMs = 100;
constexpr int kMaxWriteWaits = 50;

} // namespace

std::filesystem::path PortAliasFolder() {
#ifdef _WIN32
    return {};
#else
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const std::filesystem::path home = HomeFolder();
        if (home.empty()) {
            return {};
        }
        base = home / ".config";
    }
    return base / "kelvane" / "ports";
#endif
}

std::string ResolveDeviceName(const std::string& comName) {
    const unsigned n = ComNumber(comName);
    if (n == 0) {
        return {};
    }
#ifdef _WIN32
    return comName;
#else
    const std::filesystem::path folder = PortAliasFolder();
    if (!folder.empty()) {
        const std::filesystem::path alias = folder / comName;
        std::error_code ec;
        if (std::filesystem::is_symlink(alias, ec)) {
            std::filesystem::path target = std::filesystem::read_symlink(alias, ec);
            if (!ec && !target.empty()) {
                if (target.is_relative()) {
                    target = folder / target;
                }
                return target.lexically_normal().string();
            }
        }
    }
    return "/dev/ttyS" + std::to_string(n - 1);
#endif
}

SerialPort::SerialPort(std::unique_ptr<QSerialPort> port, std::string devicePath)
    : port_(std::move(port)), devicePath_(std::move(devicePath)) {}

SerialPort::~SerialPort() {
    close();
}

std::unique_ptr<SerialPort> SerialPort::Open(const std::string& comName) {
    const std::string device = ResolveDeviceName(comName);
    if (device.empty()) {
        return nullptr;
    }
    return OpenDevice(device);
}

std::unique_ptr<SerialPort> SerialPort::OpenDevice(const std::string& devicePath) {
    if (devicePath.empty()) {
        return nullptr;
    }
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(QString::fromStdString(devicePath));
    // Qt takes the device's lock file and asks the driver for exclusive use; the driver's
    // exclusive mode does not hold against a privileged process, so the handle also carries an
    // exclusive advisory lock that every open through this class (in any process) must obtain.
    if (!port->open(QIODevice::ReadWrite)) {
        return nullptr;
    }
#ifndef _WIN32
    if (::flock(static_cast<int>(port->handle()), LOCK_EX | LOCK_NB) != 0) {
        port->close();
        return nullptr;
    }
#endif
    return std::unique_ptr<SerialPort>(new SerialPort(std::move(port), devicePath));
}

bool SerialPort::isOpen() const {
    return port_ && port_->isOpen();
}

bool SerialPort::ApplySettings(int baudRate, int dataBits) {
    if (!isOpen() || dataBits < 5 || dataBits > 8 || baudRate <= 0) {
        return false;
    }
    // Flow control and the special characters are left as the line has them.
    return port_->setBaudRate(baudRate) && port_->setDataBits(static_cast<QSerialPort::DataBits>(dataBits)) &&
           port_->setParity(QSerialPort::NoParity) && port_->setStopBits(QSerialPort::OneStop);
}

std::size_t SerialPort::queuedInDriver() const {
#ifdef _WIN32
    return 0;
#else
    int queued = 0;
    if (::ioctl(static_cast<int>(port_->handle()), FIONREAD, &queued) != 0 || queued < 0) {
        return 0;
    }
    return static_cast<std::size_t>(queued);
#endif
}

// Moves what the driver holds into Qt's receive buffer, which read() and the count draw from.
void SerialPort::pullQueued() {
#ifdef _WIN32
    port_->waitForReadyRead(0);
#else
    for (int i = 0; i < kMaxPulls && queuedInDriver() > 0; ++i) {
        if (!port_->waitForReadyRead(0)) {
            break;
        }
    }
#endif
}

void SerialPort::write(std::span<const std::uint8_t> bytes) {
    if (!isOpen() || bytes.empty()) {
        return;
    }
    port_->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    // Qt queues the bytes; hand them all to the driver before returning.
    for (int i = 0; i < kMaxWriteWaits && port_->bytesToWrite() > 0; ++i) {
        if (!port_->waitForBytesWritten(kWriteWaitMs)) {
            break;
        }
    }
}

void SerialPort::purgeInput() {
    if (!isOpen()) {
        return;
    }
    port_->clear(QSerialPort::Input);
    // Bytes Qt took in before the purge are part of the receive queue as well.
    port_->skip(port_->bytesAvailable());
}

std::size_t SerialPort::queryInput() {
    if (!isOpen()) {
        return 0;
    }
    port_->clearError();
    pullQueued();
    return static_cast<std::size_t>(port_->bytesAvailable()) + queuedInDriver();
}

std::size_t SerialPort::read(std::span<std::uint8_t> into) {
    if (!isOpen() || into.empty()) {
        return 0;
    }
    std::size_t got = 0;
    for (int i = 0; i < kMaxPulls && got < into.size(); ++i) {
        if (port_->bytesAvailable() == 0) {
            pullQueued();
            if (port_->bytesAvailable() == 0) {
                break;
            }
        }
        const qint64 n =
            port_->read(reinterpret_cast<char*>(into.data() + got), static_cast<qint64>(into.size() - got));
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

void SerialPort::close() {
    if (isOpen()) {
        port_->close(); // closing the handle releases its lock
    }
}

} // namespace kelvane::link
