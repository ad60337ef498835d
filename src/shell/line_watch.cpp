#include "shell/line_watch.h"

#include "link/serial_port.h"

namespace kelvane::shell {

// An opened device whose port operations go through the tap.
class LineWatch::Device final : public configuration::OpenedDevice {
  public:
    Device(LineWatch& watch, std::unique_ptr<configuration::OpenedDevice> inner, std::string comName)
        : watch_(&watch), inner_(std::move(inner)), tapped_(*inner_, watch.tap_),
          comName_(std::move(comName)) {}
    ~Device() override { detach(); }

    bool applySettings(int baudRate, int dataBits) override {
        if (!inner_->applySettings(baudRate, dataBits)) {
            return false;
        }
        dataBits_ = dataBits;
        if (watch_ != nullptr) {
            watch_->tap_.resetCounters();
            watch_->line_ = Line{comName_, link::ResolveDeviceName(comName_), baudRate, dataBits};
            watch_->failure_.reset();
            watch_->device_ = this;
        }
        return true;
    }
    void lookForDevice() override { inner_->lookForDevice(); }
    // OpenedDevice: the engine's side, heard by the tap.
    void write(std::span<const std::uint8_t> bytes) override { tapped_.write(bytes); }
    void purgeInput() override { tapped_.purgeInput(); }
    std::size_t queryInput() override { return tapped_.queryInput(); }
    std::size_t read(std::span<std::uint8_t> into) override { return tapped_.read(into); }
    void close() override {
        inner_->close();
        detach();
    }

    // SearchLine: the unit search's side, straight to the device.
    struct Direct final : diagnostics::SearchLine {
        explicit Direct(Device& d) : d_(d) {}
        bool setBaudRate(int baud) override { return d_.inner_->applySettings(baud, d_.dataBits_); }
        void write(std::span<const std::uint8_t> bytes) override { d_.inner_->write(bytes); }
        void purgeInput() override { d_.inner_->purgeInput(); }
        std::size_t queryInput() override { return d_.inner_->queryInput(); }
        std::size_t read(std::span<std::uint8_t> into) override { return d_.inner_->read(into); }
        void close() override {}
        Device& d_;
    };
    Direct direct{*this};

    void forget() { watch_ = nullptr; }

  private:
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
    if (device_ != nullptr) {
        device_->forget();
    }
}

std::unique_ptr<configuration::OpenedDevice> LineWatch::open(const std::string& comName) {
    std::unique_ptr<configuration::OpenedDevice> device = inner_.open(comName);
    if (!device) {
        failure_ = diagnostics::DiagnoseOpenFailure(comName);
        return nullptr;
    }
    return std::make_unique<Device>(*this, std::move(device), comName);
}

diagnostics::SearchLine* LineWatch::searchLine() {
    return device_ != nullptr ? &device_->direct : nullptr;
}

} // namespace kelvane::shell
