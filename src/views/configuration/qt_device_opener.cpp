/*
 * Adapts link::SerialPort to the OpenedDevice interface and opens it in two ways. open returns at
 * once. startOpen hands a network line that is still connecting to a QTimer, which polls its reach
 * every kConnectCheckMs until it is ready, fails or runs past link::kNetworkConnectTimeoutMs. At
 * most one connection is pending, in connecting_; a new start or a cancel drops it. failure_ holds
 * the reason the last open failed and is cleared at the start of each open.
 */
#include "views/configuration/qt_device_opener.h"

#include "link/network_line.h"
#include "link/serial_port.h"

#include <QElapsedTimer>
#include <QTimer>

namespace kelvane::configuration {
namespace {

// Every call forwards to the owned port; the wrapper only supplies the OpenedDevice interface.
class QtOpenedDevice final : public OpenedDevice {
  public:
    explicit QtOpenedDevice(std::unique_ptr<link::SerialPort> port) : port_(std::move(port)) {}
    bool applySettings(int baudRate, int dataBits) override {
        return port_->ApplySettings(baudRate, dataBits);
    }
    void write(std::span<const std::uint8_t> bytes) override { port_->write(bytes); }
    void purgeInput() override { port_->purgeInput(); }
    std::size_t queryInput() override { return port_->queryInput(); }
    std::size_t read(std::span<std::uint8_t> into) override { return port_->read(into); }
    std::size_t purgeInputInto(std::span<std::uint8_t> into) override { return port_->purgeInputInto(into); }
    void close() override { port_->close(); }
    std::intptr_t arrivalDescriptor() const override { return port_->arrivalDescriptor(); }
    void lookForDevice() override { port_->LookForDevice(); }
    void setLineListener(link::LineListener listener) override {
        port_->setLineListener(std::move(listener));
    }

  private:
    std::unique_ptr<link::SerialPort> port_;
};

// How often a connection under way is looked at.
constexpr int kConnectCheckMs = 10;

} // namespace

// A network line's connection under way.
struct QtDeviceOpener::Connecting {
    std::unique_ptr<link::SerialPort> port;
    Opened done;
    QElapsedTimer since;
};

// The timer runs only while a connection is pending: startOpen starts it, and cancelOpen and check
// stop it. It is owned here, so its callback cannot outlive the opener.
QtDeviceOpener::QtDeviceOpener() : timer_(std::make_unique<QTimer>()) {
    timer_->setInterval(kConnectCheckMs);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { check(); });
}

QtDeviceOpener::~QtDeviceOpener() = default;

std::unique_ptr<OpenedDevice> QtDeviceOpener::open(const std::string& comName) {
    failure_.clear();
    std::unique_ptr<link::SerialPort> port = link::SerialPort::Open(comName);
    if (!port) {
        return nullptr;
    }
    return std::make_unique<QtOpenedDevice>(std::move(port));
}

void QtDeviceOpener::startOpen(const std::string& comName, Opened done) {
    // An earlier connection still pending is abandoned first, so its done is never called.
    cancelOpen();
    failure_.clear();
    std::unique_ptr<link::SerialPort> port = link::SerialPort::Start(comName, &failure_);
    // Only the Connecting case waits. With no port, done gets nullptr and failure_ keeps what
    // Start wrote. A port that failed at once has its failure copied and also gives nullptr. A
    // port already open is passed on at once.
    if (!port || port->reach() != link::SerialHandle::Reach::Connecting) {
        if (port && !port->isOpen()) { // failed at the first look
            failure_ = port->failure();
            port.reset();
        }
        done(port ? std::make_unique<QtOpenedDevice>(std::move(port)) : nullptr);
        return;
    }
    connecting_ = std::make_unique<Connecting>();
    connecting_->port = std::move(port);
    connecting_->done = std::move(done);
    connecting_->since.start();
    timer_->start();
}

void QtDeviceOpener::cancelOpen() {
    timer_->stop();
    connecting_.reset(); // the port closes with it
}

void QtDeviceOpener::check() {
    if (!connecting_) {
        return;
    }
    const link::SerialHandle::Reach reach = connecting_->port->reach();
    // Both conditions are read at the same tick. For example, with a timeout of 3000 ms the first
    // check at or past 3 s gives up, and the message reads "no answer within 3 s" because the
    // division by 1000 is an integer one.
    const bool late = connecting_->since.elapsed() >= link::kNetworkConnectTimeoutMs;
    if (reach == link::SerialHandle::Reach::Connecting && !late) {
        return;
    }
    timer_->stop();
    // connecting_ is emptied before done runs, so a tick or a new startOpen made from inside done
    // finds nothing pending.
    std::unique_ptr<Connecting> finished = std::move(connecting_);
    std::unique_ptr<OpenedDevice> device;
    if (reach == link::SerialHandle::Reach::Ready) {
        device = std::make_unique<QtOpenedDevice>(std::move(finished->port));
    } else {
        failure_ = reach == link::SerialHandle::Reach::Failed
                       ? finished->port->failure()
                       : "no answer within " + std::to_string(link::kNetworkConnectTimeoutMs / 1000) + " s";
        // The failed port is closed here, before done learns of the failure.
        finished->port.reset();
    }
    // The continuation may show a box, and the message loop runs on meanwhile: this open is over.
    Opened done = std::move(finished->done);
    finished.reset();
    done(std::move(device));
}

} // namespace kelvane::configuration
