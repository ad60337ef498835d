#pragma once
// The "Serial Port " group: Open and Close of the one serial line.
#include "link/engine.h"
#include "link/port.h"
#include "link/serial_handle.h"
#include "views/common/ui.h"

#include <functional>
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
    // Told when the device is lost and when it is found again; a device that cannot tell never calls.
    virtual void setLineListener(link::LineListener) {}
};

// Opens devices by their COM name ("COM1" ... ).
class DeviceOpener {
  public:
    using Opened = std::function<void(std::unique_ptr<OpenedDevice>)>;

    virtual ~DeviceOpener() = default;
    // The device, or nullptr when it cannot be opened; waits as long as the open takes.
    virtual std::unique_ptr<OpenedDevice> open(const std::string& comName) = 0;
    // The same without waiting: `done` gets the device, or nullptr, exactly once: at once for a
    // device that opens at once (a serial device), later from the message loop for one that takes
    // time (a network line connecting), while the window's ticks keep running. A new start abandons
    // the open under way.
    virtual void startOpen(const std::string& comName, Opened done) { done(open(comName)); }
    // Abandons the open under way, if any: its `done` is never called and what it opened is closed.
    virtual void cancelOpen() {}
    // Why the last open failed, in a few lines; empty when not known.
    virtual std::string lastFailure() const { return {}; }
};

class SerialPortGroup {
  public:
    SerialPortGroup(ui::Form& form, ui::MessageBoxes& boxes, link::TransactionEngine& engine,
                    DeviceOpener& opener);
    ~SerialPortGroup();

    // Open may wait for its device (a network line connects): the click starts it and the rest of
    // the open (the settings, the box on failure, the caption) follows when the device is there or
    // has failed. Meanwhile Button1 keeps "Open" and a further click on it does nothing.
    void Button1Click();
    // Closes the port if it is open, and abandons an open under way (used by "Stop Systerm").
    void closeIfOpen();
    bool isOpen() const;
    bool isOpening() const { return opening_; }
    // Whether the "Open Port Error!!" box says why under its text (else only behind its details).
    void setCauseInText(bool on) { causeInText_ = on; }
    // The device watch, about once a second: while the port counts as open, a device that went away
    // is looked for again. Nothing else changes: the engine ticks on, the link shows lost until
    // replies come again, no box is shown and Button1 keeps "Close".
    void lookForLostDevice();

  private:
    void open();
    void opened(std::unique_ptr<OpenedDevice> device);
    void close();

    ui::Form& form_;
    ui::MessageBoxes& boxes_;
    link::TransactionEngine& engine_;
    DeviceOpener& opener_;
    std::unique_ptr<OpenedDevice> device_;
    bool opening_ = false;
    bool causeInText_ = false;
};

} // namespace kelvane::configuration
