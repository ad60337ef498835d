#pragma once
#include "views/configuration/serial_port_group.h"

#include <memory>
#include <string>

class QTimer;

namespace kelvane::configuration {

// Opens the real serial devices and network lines, COM names resolved by the port-name rules. A
// network line's connection is waited for in the message loop, at most 3 s, while the window's
// ticks run on.
class QtDeviceOpener final : public DeviceOpener {
  public:
    QtDeviceOpener();
    ~QtDeviceOpener() override;

    std::unique_ptr<OpenedDevice> open(const std::string& comName) override;
    void startOpen(const std::string& comName, Opened done) override;
    void cancelOpen() override;
    // Why a network line's last open failed ("connection refused"); empty otherwise.
    std::string lastFailure() const override { return failure_; }

  private:
    struct Connecting;
    void check();

    std::unique_ptr<QTimer> timer_;
    std::unique_ptr<Connecting> connecting_;
    std::string failure_;
};

} // namespace kelvane::configuration
