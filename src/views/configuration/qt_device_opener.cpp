#include "views/configuration/qt_device_opener.h"

#include "link/serial_port.h"

namespace kelvane::configuration {
namespace {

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
    void close() override { port_->close(); }
    void lookForDevice() override { port_->LookForDevice(); }

  private:
    std::unique_ptr<link::SerialPort> port_;
};

} // namespace

std::unique_ptr<OpenedDevice> QtDeviceOpener::open(const std::string& comName) {
    std::unique_ptr<link::SerialPort> port = link::SerialPort::Open(comName);
    if (!port) {
        return nullptr;
    }
    return std::make_unique<QtOpenedDevice>(std::move(port));
}

} // namespace kelvane::configuration
