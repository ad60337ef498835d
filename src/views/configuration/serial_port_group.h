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
    // A device that went away while open (unplugged, its other side closed) is looked for once and
    // reopened with the same settings when it is back; otherwise nothing happens.
    virtual void lookForDevice() = 0;
};

// Opens devices by their COM name ("COM1" ... ); nullptr when the device cannot be opened.
class DeviceOpener {
  public:
    virtual ~DeviceOpener() = default;
    virtual std::unique_ptr<OpenedDevice> open(const std::string& comName) = 0;
    // Why the last open failed, in a few lines; empty when not known.
    virtual std::string lastFailure() const { return {}; }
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
    // The device watch, about once a second: while the port counts as open, a device that went away
    // is looked for again. Nothing else changes: the engine ticks on, the link shows lost until
    // replies come again, no box is shown and Button1 keeps "Close".
    void lookForLostDevice();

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
