#pragma once
// The opener of serial devices with the line diagnostics in between: every device it opens passes
// its traffic through the tap (monitor, counters), and every failed open is diagnosed, so that the
// status bar and the "Open Port Error!!" box can say why.
#include "diagnostics/line_tap.h"
#include "diagnostics/open_failure.h"
#include "diagnostics/unit_search.h"
#include "views/configuration/serial_port_group.h"

#include <functional>
#include <optional>
#include <string>

namespace kelvane::shell {

class LineWatch final : public configuration::DeviceOpener {
  public:
    explicit LineWatch(configuration::DeviceOpener& inner);
    ~LineWatch() override;

    std::unique_ptr<configuration::OpenedDevice> open(const std::string& comName) override;
    void startOpen(const std::string& comName, Opened done) override;
    void cancelOpen() override { inner_.cancelOpen(); }
    std::string lastFailure() const override { return failure_ ? failure_->detail : std::string(); }

    diagnostics::LineTap& tap() { return tap_; }

    // The line in use: set once its settings are applied, cleared when it closes.
    struct Line {
        std::string comName;
        std::string device;
        int baud = 0;
        int dataBits = 8;
        bool network = false; // a network line: the baud rate and data bits are not used
    };
    const std::optional<Line>& line() const { return line_; }
    // Called each time a line comes up: an Open whose settings were applied.
    void setLineUp(std::function<void(const Line&)> up) { lineUp_ = std::move(up); }
    const std::optional<diagnostics::OpenFailure>& failure() const { return failure_; }

    // What happened to the open line beyond its counters (a flood that closed its connection), for
    // the status bar; empty when nothing did. Cleared at every open.
    const std::string& lineNote() const { return lineNote_; }

    // The line's baud rate changed (a unit found at another rate).
    void noteBaud(int baud) {
        if (line_) {
            line_->baud = baud;
        }
    }
    // The open device for a unit search (its traffic bypasses the tap); nullptr while closed.
    diagnostics::SearchLine* searchLine();

  private:
    class Device;
    // The opened device behind the tap, or the failure diagnosed.
    std::unique_ptr<configuration::OpenedDevice> watched(const std::string& comName,
                                                         std::unique_ptr<configuration::OpenedDevice> device);
    friend class Device;
    void noteLineEvent(const link::LineEvent& event);

    configuration::DeviceOpener& inner_;
    diagnostics::LineTap tap_;
    std::optional<Line> line_;
    std::optional<diagnostics::OpenFailure> failure_;
    std::string lineNote_;
    Device* device_ = nullptr;
    std::function<void(const Line&)> lineUp_;
};

} // namespace kelvane::shell
