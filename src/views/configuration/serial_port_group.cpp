#include "views/configuration/serial_port_group.h"

#include "device/number_text.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace kelvane::configuration {
namespace {

constexpr const char* kCombos[] = {"rdCOM", "baudrate", "databits", "parity", "stopbits"};

const ui::FontSpec kButton1Font{"隶书", 14, false};

// A combo text read as a decimal number: optional sign, digits with a decimal separator (the full
// stop or the user's own), optional exponent; blanks around it are ignored. Anything else is the
// toolkit's conversion error.
double ReadDecimal(const std::string& text) {
    const QString point = QLocale::system().decimalPoint();
    const char separator =
        point.size() == 1 && point.at(0).unicode() < 0x80 ? static_cast<char>(point.at(0).unicode()) : '.';
    const auto normalised = device::NormaliseDecimal(device::StripEntry(text), separator, true);
    if (!normalised) {
        throw ui::ConversionError("'" + text + "' is not a valid floating point value");
    }
    double value = 0;
    const auto [end, ec] =
        std::from_chars(normalised->data(), normalised->data() + normalised->size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too large for any line setting (or too small to differ from 0).
        const bool tiny = normalised->find("e-") != std::string::npos;
        value =
            tiny ? 0.0 : (normalised->front() == '-' ? -1.0 : 1.0) * std::numeric_limits<double>::infinity();
    }
    return value;
}

// Truncated toward zero; nullopt when no line setting could take the value.
std::optional<int> Truncated(double value) {
    const double t = std::trunc(value);
    if (!std::isfinite(t) || t < std::numeric_limits<int>::min() || t > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(t);
}

} // namespace

SerialPortGroup::SerialPortGroup(ui::Form& form, ui::MessageBoxes& boxes, link::TransactionEngine& engine,
                                 DeviceOpener& opener)
    : form_(form), boxes_(boxes), engine_(engine), opener_(opener) {}

// The device closes with its handle; the engine is left alone, as it may already be gone.
SerialPortGroup::~SerialPortGroup() {
    if (opening_) {
        opener_.cancelOpen();
    }
}

bool SerialPortGroup::isOpen() const {
    return device_ != nullptr;
}

void SerialPortGroup::lookForLostDevice() {
    if (device_) {
        device_->lookForDevice();
    }
}

void SerialPortGroup::Button1Click() {
    if (form_.button("Button1").caption() == "Open") {
        open();
    } else {
        close();
    }
}

void SerialPortGroup::open() {
    if (opening_) {
        return; // the device of the first click is still on its way
    }
    closeIfOpen(); // never two handles

    const std::string comName = "COM" + std::to_string(form_.combo("rdCOM").itemIndex() + 1);
    if (engine_.state.SlaveAddress == 0) {
        engine_.state.SlaveAddress = 1;
    }

    opening_ = true;
    opener_.startOpen(comName, [this](std::unique_ptr<OpenedDevice> device) {
        opening_ = false;
        // Later than the click for a device that takes time: a conversion error is reported as the
        // click's would be.
        ui::Guarded(boxes_, [&] { opened(std::move(device)); });
    });
}

// The rest of the open, once the device is there or has failed.
void SerialPortGroup::opened(std::unique_ptr<OpenedDevice> device) {
    if (!device) {
        const std::string why = opener_.lastFailure();
        if (causeInText_ && !why.empty()) {
            boxes_.showExplained("Open Port Error!!", "Comm Error", why);
        } else {
            boxes_.showWithDetail("Open Port Error!!", "Comm Error", why);
        }
        return;
    }

    double baud = 0;
    double bits = 0;
    try {
        baud = ReadDecimal(form_.combo("baudrate").text());
        bits = ReadDecimal(form_.combo("databits").text());
    } catch (const ui::ConversionError&) {
        device->close(); // a handle kept here would lock the port until the program ends
        throw;
    }

    const std::optional<int> baudRate = Truncated(baud);
    const std::optional<int> dataBits = Truncated(bits);
    if (!baudRate || !dataBits || !device->applySettings(*baudRate, *dataBits)) {
        device->close();
        device.reset();
        form_.setTimerEnabled(ui::TimerId::Timer1, false);
        form_.setTimerEnabled(ui::TimerId::Timer2, false);
        boxes_.show("通信端口设置错误!!!", "Set Error");
        return;
    }

    device_ = std::move(device);
    engine_.setPort(device_.get());
    form_.setTimerEnabled(ui::TimerId::Timer1, true);
    form_.setTimerEnabled(ui::TimerId::Timer2, true);
    for (const char* name : kCombos) {
        form_.combo(name).setEnabled(false);
    }
    ui::Button& button = form_.button("Button1");
    button.setCaption("Close");
    button.setFont(kButton1Font);
}

void SerialPortGroup::close() {
    closeIfOpen();
    ui::Button& button = form_.button("Button1");
    button.setCaption("Open");
    button.setFont(kButton1Font);
    form_.setTimerEnabled(ui::TimerId::Timer1, false);
    form_.setTimerEnabled(ui::TimerId::Timer2, false);
    for (const char* name : kCombos) {
        form_.combo(name).setEnabled(true);
    }
}

void SerialPortGroup::closeIfOpen() {
    if (opening_) {
        opening_ = false;
        opener_.cancelOpen();
    }
    if (!device_) {
        return;
    }
    engine_.setPort(nullptr);
    device_->close();
    device_.reset();
}

} // namespace kelvane::configuration
