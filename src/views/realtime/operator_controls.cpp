// The "Control " switches, the debug-temperature "Send" and the blink tick of the run lamp.
#include "views/realtime/realtime_impl.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace kelvane::realtime {
namespace {

constexpr const char* kNotOpen = "ComPort Not Open!!";
constexpr const char* kCommError = "Comm Error";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A plain decimal number: optional sign, digits with one optional separator, optional exponent.
// Returns the text with '.' as separator and without a leading '+', or nothing.
std::optional<std::string> Normalise(const std::string& s, char separator) {
    std::string out;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') {
            out += '-';
        }
        ++i;
    }
    // '.' stands in for the locale's separator when the text does not contain that one.
    const bool dotAccepted = separator != '.' && s.find(separator) == std::string::npos;
    int digits = 0;
    bool pointSeen = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (IsDigit(c)) {
            out += c;
            ++digits;
        } else if (!pointSeen && (c == separator || (dotAccepted && c == '.'))) {
            out += '.';
            pointSeen = true;
        } else {
            break;
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        out += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            out += s[i++];
        }
        int expDigits = 0;
        for (; i < s.size() && IsDigit(s[i]); ++i) {
            out += s[i];
            ++expDigits;
        }
        if (expDigits == 0) {
            return std::nullopt;
        }
    }
    if (i != s.size()) {
        return std::nullopt;
    }
    return out;
}

} // namespace

char LocaleDecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    if (point.size() == 1 && point.at(0).unicode() < 0x80) {
        return static_cast<char>(point.at(0).unicode());
    }
    return '.';
}

std::int16_t ConvertDebugTemperature(const std::string& text, char decimalSeparator) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') {
        ++first;
    }
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') {
        --last;
    }
    const std::string stripped = text.substr(first, last - first);

    const auto normalised = Normalise(stripped, decimalSeparator);
    if (!normalised) {
        throw ui::ConversionError("'" + stripped + "' is not a valid floating point value");
    }
    double parsed = 0;
    const auto res = std::from_chars(normalised->data(), normalised->data() + normalised->size(), parsed);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large for any temperature, or too small to differ from 0.
        const bool tiny = normalised->find("e-") != std::string::npos;
        const bool negative = normalised->front() == '-';
        parsed = tiny ? 0.0 : (negative ? -1.0 : 1.0) * std::numeric_limits<double>::infinity();
    }

    if (!(std::fabs(parsed) <= std::numeric_limits<float>::max())) {
        return kRealtimeTemperature; // beyond single precision, far outside the accepted range
    }
    const float t = static_cast<float>(parsed);
    if (t < -40.0F || t >= 100.0F) {
        return kRealtimeTemperature;
    }
    // float * 10 is exact in double; the truncation sees the float's own value (25.3 -> 252).
    return static_cast<std::int16_t>(std::trunc(static_cast<double>(t) * 10.0));
}

void RealTimeView::iSwitchLed1Click() {
    if (!impl_->portOpen()) {
        impl_->refuse(kNotOpen, kCommError);
        return;
    }
    CoilValue = impl_->live.poll.RunState == 1 ? link::kCoilOff : link::kCoilOn;
    impl_->engine.queueCommand(CmdRunStop);
}

void RealTimeView::iSwitchLed2Click() {
    if (!impl_->portOpen()) {
        impl_->refuse(kNotOpen, kCommError);
        return;
    }
    CoilValue = link::kCoilOn;
    impl_->form.ledSwitch("iSwitchLed1").SetActive(false);
    impl_->engine.queueCommand(CmdReCover);
}

void RealTimeView::iSwitchLed3Click() {
    if (!impl_->portOpen()) {
        impl_->refuse(kNotOpen, kCommError);
        return;
    }
    if (impl_->live.display.SelfCheckRunning == 1) {
        impl_->refuse("SelfCheck Running, Please try later!!!", "Please try later");
        return;
    }
    CoilValue = link::kCoilOn;
    impl_->engine.queueCommand(CmdReCheck);
}

void RealTimeView::Button6Click() {
    if (!impl_->portOpen()) {
        impl_->refuse(kNotOpen, kCommError);
        return;
    }
    DebugTemperature = ConvertDebugTemperature(impl_->form.edit("Edit11").text(), impl_->decimalSeparator);
    impl_->engine.queueCommand(CmdDebugTemperature);
}

void RealTimeView::Timer3Timer() {
    ui::Lamp& runLamp = impl_->form.lamp("iLedRound18");
    ui::LedSwitch& reCheck = impl_->form.ledSwitch("iSwitchLed3");
    const bool running = impl_->live.poll.RunState == 1;
    if (running && impl_->live.display.SelfCheckRunning == 1) {
        reCheck.SetActive(true);
        runLamp.SetActive(!runLamp.Active());
    } else if (running) {
        runLamp.SetActive(true);
        reCheck.SetActive(false);
    } else {
        runLamp.SetActive(false);
        reCheck.SetActive(false);
    }
}

} // namespace kelvane::realtime
