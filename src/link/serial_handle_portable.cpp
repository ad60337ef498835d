// The serial handle through the toolkit's serial port: on Windows, and elsewhere when the build asks
// for it (KELVANE_PORTABLE_SERIAL).
#if defined(_WIN32) || defined(KELVANE_PORTABLE_SERIAL)

#include "link/serial_handle.h"

#include <QSerialPort>

#include <algorithm>

#ifndef _WIN32
#include <cerrno>
#include <sys/file.h>
#include <sys/ioctl.h>
#endif

namespace kelvane::link {
namespace {

// At most this many pulls per call: the engine never needs more than the queued-input bound.
constexpr int kMaxPulls = 8;
constexpr int kWriteWaitMs = 100;
constexpr int kMaxWriteWaits = 50;

class PortableHandle final : public SerialHandle {
  public:
    explicit PortableHandle(std::unique_ptr<QSerialPort> port) : port_(std::move(port)) {}
    ~PortableHandle() override {
        port_->clear(QSerialPort::Output);
        port_->close(); // closing the handle releases its locks
    }
    PortableHandle(const PortableHandle&) = delete;
    PortableHandle& operator=(const PortableHandle&) = delete;

    bool applySettings(int baudRate, int dataBits) override {
        if (dataBits < 5 || dataBits > 8 || baudRate <= 0) {
            return false;
        }
        // Flow control and the special characters are left as the line has them.
        return port_->setBaudRate(baudRate) &&
               port_->setDataBits(static_cast<QSerialPort::DataBits>(dataBits)) &&
               port_->setParity(QSerialPort::NoParity) && port_->setStopBits(QSerialPort::OneStop);
    }

    HandleResult write(std::span<const std::uint8_t> bytes) override {
        port_->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        // The port queues the bytes; hand them all to the driver before returning.
        for (int i = 0; i < kMaxWriteWaits && port_->bytesToWrite() > 0 && !gone(); ++i) {
            if (!port_->waitForBytesWritten(kWriteWaitMs)) {
                break;
            }
        }
        // Nothing stays queued to be tried again later, least of all on a device that has gone.
        const auto left = static_cast<std::size_t>(port_->bytesToWrite());
        if (left > 0) {
            port_->clear(QSerialPort::Output);
        }
        return {bytes.size() - std::min(left, bytes.size()), gone()};
    }

    HandleResult purgeInput() override {
        port_->clear(QSerialPort::Input);
        // Bytes the port took in before the purge are part of the receive queue as well.
        port_->skip(port_->bytesAvailable());
        return {0, gone()};
    }

    HandleResult queued() override {
        if (gone()) {
            return {0, true};
        }
        port_->clearError();
        pullQueued();
        return {static_cast<std::size_t>(port_->bytesAvailable()) + queuedInDriver(), gone()};
    }

    HandleResult read(std::span<std::uint8_t> into) override {
        std::size_t got = 0;
        for (int i = 0; i < kMaxPulls && got < into.size() && !gone(); ++i) {
            if (port_->bytesAvailable() == 0) {
                pullQueued();
                if (port_->bytesAvailable() == 0) {
                    break;
                }
            }
            const qint64 n = port_->read(reinterpret_cast<char*>(into.data() + got),
                                         static_cast<qint64>(into.size() - got));
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        return {got, gone()};
    }

  private:
    bool gone() const {
        const QSerialPort::SerialPortError e = port_->error();
        return e == QSerialPort::ResourceError || e == QSerialPort::DeviceNotFoundError || hungUp_;
    }

    std::size_t queuedInDriver() {
#ifdef _WIN32
        return 0;
#else
        int queued = 0;
        if (::ioctl(static_cast<int>(port_->handle()), FIONREAD, &queued) != 0) {
            // A hung-up line answers every request so; the port itself may not call that an error.
            hungUp_ = hungUp_ || errno == EIO || errno == ENXIO || errno == ENODEV;
            return 0;
        }
        return queued > 0 ? static_cast<std::size_t>(queued) : 0;
#endif
    }

    // Moves what the driver holds into the port's receive buffer, which read() and the count draw
    // from.
    void pullQueued() {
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

    std::unique_ptr<QSerialPort> port_;
    bool hungUp_ = false;
};

} // namespace

std::unique_ptr<SerialHandle> OpenSerialHandle(const std::string& devicePath) {
    if (devicePath.empty()) {
        return nullptr;
    }
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(QString::fromStdString(devicePath));
    // The port takes the device's lock file and asks the driver for exclusive use; the driver's
    // exclusive mode does not hold against a privileged process, so on POSIX systems the handle also
    // carries an exclusive advisory lock that every open through this class (in any process) must
    // obtain.
    if (!port->open(QIODevice::ReadWrite)) {
        return nullptr;
    }
#ifndef _WIN32
    if (::flock(static_cast<int>(port->handle()), LOCK_EX | LOCK_NB) != 0) {
        port->close();
        return nullptr;
    }
#endif
    return std::make_unique<PortableHandle>(std::move(port));
}

} // namespace kelvane::link

#endif
