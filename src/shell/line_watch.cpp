/*
 * Wraps a DeviceOpener so that each opened device comes back inside a LineWatch::Device. That
 * device routes the engine's port traffic through the shared LineTap and keeps the watch's record
 * of the current line. A failed open leaves a diagnosis in failure_ instead. The watch tracks at
 * most one current device through device_. Each side clears its pointer to the other when it goes
 * away, so neither reaches the other after it is gone.
 */
#include "shell/line_watch.h"

#include "link/network_line.h"
#include "link/serial_port.h"

namespace kelvane::shell {

// An opened device whose port operations go through the tap.
class LineWatch::Device final : public configuration::OpenedDevice {
  public:
    Device(LineWatch& watch, std::unique_ptr<configuration::OpenedDevice> inner, std::string comName)
        : watch_(&watch), inner_(std::move(inner)), tapped_(*inner_, watch.tap_),
          comName_(std::move(comName)) {
        // Line events count only while this is the watch's current device; an older device that is
        // still open does not touch the note.
        inner_->setLineListener([this](const link::LineEvent& event) {
            if (watch_ != nullptr && watch_->device_ == this) {
                watch_->noteLineEvent(event);
            }
        });
    }
    ~Device() override { detach(); }

    // A successful apply makes this the current line: counters reset, failure and note cleared,
    // lineUp_ told. A failed apply changes nothing in the watch.
    bool applySettings(int baudRate, int dataBits) override {
        if (!inner_->applySettings(baudRate, dataBits)) {
            return false;
        }
        dataBits_ = dataBits;
        if (watch_ != nullptr) {
            watch_->tap_.resetCounters();
            const std::string device = link::ResolveDeviceName(comName_);
            watch_->line_ = Line{comName_, device, baudRate, dataBits, link::HasNetworkScheme(device)};
            watch_->failure_.reset();
            watch_->lineNote_.clear();
            watch_->device_ = this;
            if (watch_->lineUp_) {
                watch_->lineUp_(*watch_->line_);
            }
        }
        return true;
    }
    void lookForDevice() override { inner_->lookForDevice(); }
    // OpenedDevice: the engine's side, heard by the tap.
    void write(std::span<const std::uint8_t> bytes) override { tapped_.write(bytes); }
    void purgeInput() override { tapped_.purgeInput(); }
    std::size_t queryInput() override { return tapped_.queryInput(); }
    std::size_t read(std::span<std::uint8_t> into) override { return tapped_.read(into); }
    std::size_t purgeInputInto(std::span<std::uint8_t> into) override { return tapped_.purgeInputInto(into); }
    std::intptr_t arrivalDescriptor() const override { return tapped_.arrivalDescriptor(); }
    void close() override {
        inner_->close();
        detach();
    }

    // SearchLine: the unit search's side, straight to the device.
    struct Direct final : diagnostics::SearchLine {
        explicit Direct(Device& d) : d_(d) {}
        // A search's baud change reuses the data bits of the last successful applySettings, or 8
        // before any.
        bool setBaudRate(int baud) override { return d_.inner_->applySettings(baud, d_.dataBits_); }
        void write(std::span<const std::uint8_t> bytes) override { d_.inner_->write(bytes); }
        void purgeInput() override { d_.inner_->purgeInput(); }
        std::size_t queryInput() override { return d_.inner_->queryInput(); }
        std::size_t read(std::span<std::uint8_t> into) override { return d_.inner_->read(into); }
        std::size_t purgeInputInto(std::span<std::uint8_t> into) override {
            return d_.inner_->purgeInputInto(into);
        }
        // Closing the search line leaves the device open; only the device's own close ends it.
        void close() override {}
        Device& d_;
    };
    Direct direct{*this};

    // Called by ~LineWatch, so a device that outlives the watch never reaches back into it.
    void forget() { watch_ = nullptr; }

  private:
    // Clears the watch's line only if this device is still the current one; a newer device's
    // record is left alone.
    void detach() {
        if (watch_ != nullptr && watch_->device_ == this) {
            watch_->device_ = nullptr;
            watch_->line_.reset();
        }
    }

    LineWatch* watch_;
    std::unique_ptr<configuration::OpenedDevice> inner_;
    diagnostics::TappedPort tapped_;
    std::string comName_;
    int dataBits_ = 8;
};

LineWatch::LineWatch(configuration::DeviceOpener& inner) : inner_(inner) {}

LineWatch::~LineWatch() {
    inner_.cancelOpen(); // an open under way would come back to this watch
    if (device_ != nullptr) {
        device_->forget();
    }
}

std::unique_ptr<configuration::OpenedDevice> LineWatch::open(const std::string& comName) {
    return watched(comName, inner_.open(comName));
}

void LineWatch::startOpen(const std::string& comName, Opened done) {
    inner_.startOpen(comName, [this, comName, done = std::move(done)](auto device) {
        done(watched(comName, std::move(device)));
    });
}

std::unique_ptr<configuration::OpenedDevice>
LineWatch::watched(const std::string& comName, std::unique_ptr<configuration::OpenedDevice> device) {
    if (!device) {
        // The inner opener's lastFailure is read right after the failed open, before another open
        // can replace it.
        failure_ = diagnostics::DiagnoseOpenFailure(comName, inner_.lastFailure());
        return nullptr;
    }
    return std::make_unique<Device>(*this, std::move(device), comName);
}

void LineWatch::noteLineEvent(const link::LineEvent& event) {
    // A loss by flood stores the sample in the tap and sets a note. Back only rewrites a note that
    // is already set, so a reconnect after any other loss leaves lineNote_ empty.
    if (event.kind == link::LineEvent::Kind::Lost && event.flood) {
        tap_.flooded(event.floodSample);
        lineNote_ = "flooded (" + std::to_string(event.floodBytes) +
                    " bytes no request asked for): connection closed, opening it again";
    } else if (event.kind == link::LineEvent::Kind::Back && !lineNote_.empty()) {
        lineNote_ = "connection opened again after a flood";
    }
}

diagnostics::SearchLine* LineWatch::searchLine() {
    return device_ != nullptr ? &device_->direct : nullptr;
}

} // namespace kelvane::shell
