#include "views/configuration/serial_port_group.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace kelvane::configuration {
namespace {

constexpr const char* kCombos[] = {"rdCOM", "baudrate", "databits", "parity", "stopbits"};

const ui::FontSpec kButton1Font{"隶书", 14, false};

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A combo text read as a decimal number: optional sign, digits with a decimal separator (the full
// stop or the user's own), optional exponent; blanks around it are ignored. Anything else is the
// toolkit's conversion error.
double ReadDecimal(const std::string& text) {
    std::string s = Trimmed(text);
    const std::string localPoint = QLocale::system().decimalPoint().toStdString();
    if (!localPoint.empty() && localPoint != ".") {
        for (auto at = s.find(localPoint); at != std::string::npos; at = s.find(localPoint, at + 1)) {
            s.replace(at, localPoint.size(), ".");
        }
    }
    const auto fail = [&text]() {
        return ui::ConversionError("'" + text + "' is not a valid floating point value");
    };

    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    const std::size_t mantissa = i;
    std::size_t digits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            ++digits;
        } else if (s[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) {
        throw fail();
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
            ++j;
        }
        const std::size_t exponentDigits = j;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            ++j;
        }
        if (j == exponentDigits) {
            throw fail();
        }
        i = j;
    }
    if (i != s.size()) {
        throw fail();
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data() + mantissa, s.data() + s.size(), value);
    if (ec == std::errc::result_out_of_range) {
        value = std::numeric_limits<double>::infinity();
    } else if (ec != std::errc() || end != s.data() + s.size()) {
        throw fail();
    }
    return negative ? -value : value;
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
SerialPortGroup::~SerialPortGroup() = default;

bool SerialPortGroup::isOpen() const {
    return device_ != nullptr;
}

void SerialPortGroup::Button1Click() {
    if (form_.button("Button1").caption() == "Open") {
        open();
    } else {
        close();
    }
}

void SerialPortGroup::open() {
    closeIfOpen(); // never two handles

    const std::string comName = "COM" + std::to_string(form_.combo("rdCOM").itemIndex() + 1);
    if (engine_.state.SlaveAddress == 0) {
        engine_.state.SlaveAddress = 1;
    }

    std::unique_ptr<OpenedDevice> device = opener_.open(comName);
    if (!device) {
        boxes_.show("Open Port Error!!", "Comm Error");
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
    if (!device_) {
        return;
    }
    engine_.setPort(nullptr);
    device_->close();
    device_.reset();
}

} // namespace kelvane::configuration
