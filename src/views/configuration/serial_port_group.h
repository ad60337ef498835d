#pragma once
// The "Serial Port " group: Open and Close of the one serial line.
#include "link/engine.h"
#include "link/port.h"
#include "views/common/ui.h"

#include <memory>
#include <string>

namespace kelvane::configuration {

// A device that has been opened but whose line settings are not yet applied.
class OpenedDevice : public link::Port {
  public:
    // Baud rate and data bits as given; always no parity and one stop bit. False when refused.
    virtual bool applySettings(int baudRate, int dataBits) = 0;
};

// Opens devices by their COM name ("COM1" ... ); nullptr when the device cannot be opened.
class DeviceOpener {
  public:
    virtual ~DeviceOpener() = default;
    virtual std::unique_ptr<OpenedDevice> open(const std::string& comName) = 0;
};

class SerialPortGroup {
  public:
    SerialPortGroup(ui::Form& form, ui::MessageBoxes& boxes, link::TransactionEngine& engine,
                    DeviceOpener& opener);
    ~SerialPortGroup();

    void Button1Click();
    // Closes the port if it is open (used by "Stop Systerm").
    void closeIfOpen();
    bool isOpen() const;

  private:
    void open();
    void close();

    ui::Form& form_;
    ui::MessageBoxes& boxes_;
    link::TransactionEngine& engine_;
    DeviceOpener& opener_;
    std::unique_ptr<OpenedDevice> device_;
};

} // namespace kelvane::configuration
