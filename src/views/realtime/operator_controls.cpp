// The "Control " switches, the debug-temperature "Send" and the blink tick of the run lamp.
#include "views/realtime/realtime_impl.h"

#include "device/number_text.h"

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

} // namespace

// Uses the system locale's decimal point only when it is a single ASCII character. Any other
// separator falls back to '.'.
char LocaleDecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    if (point.size() == 1 && point.at(0).unicode() < 0x80) {
        return static_cast<char>(point.at(0).unicode());
    }
    return '.';
}

// Returns tenths of a degree. A number outside -40 up to but not including 100 becomes
// kRealtimeTemperature, so only text that cannot be read as a number throws.
std::int16_t ConvertDebugTemperature(const std::string& text, char decimalSeparator) {
    const std::string stripped = device::StripEntry(text);
    const auto normalised = device::NormaliseDecimal(stripped, decimalSeparator, true);
    if (!normalised) {
        throw ui::ConversionError("'" + stripped + "' is not a valid floating point value");
    }
    double parsed = 0;
    const auto res = std::from_chars(normalised->data(), normalised->data() + normalised->size(), parsed);
    // On overflow or underflow from_chars leaves parsed unchanged, so parsed is set explicitly
    // here. A negative exponent is taken as an underflow to 0, and anything else becomes a signed
    // infinity that the check below turns into kRealtimeTemperature.
    if (res.ec == std::errc::result_out_of_range) {
        // Too large for any temperature, or too small to differ from 0.
        const bool tiny = normalised->find("e-") != std::string::npos;
        const bool negative = normalised->front() == '-';
        parsed = tiny ? 0.0 : (negative ? -1.0 : 1.0) * std::numeric_limits<double>::infinity();
    }

    // Written as a negated <= so that a NaN would also take this branch.
    if (!(std::fabs(parsed) <= std::numeric_limits<float>::max())) {
        return kRealtimeTemperature; // beyond single precision, far outside the accepted range
    }
    const float t = static_cast<float>(parsed);
    // For example, -40 gives -400 and 99.95 gives 999, while exactly 100 gives
    // kRealtimeTemperature.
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
    // Toggles the unit: RunState 1 sends kCoilOff, and any other state sends kCoilOn.
    // ControlCommands::transaction reads CoilValue when the command goes out.
    CoilValue = impl_->live.poll.RunState == 1 ? link::kCoilOff : link::kCoilOn;
    impl_->engine.queueCommand(CmdRunStop);
}

void RealTimeView::iSwitchLed2Click() {
    if (!impl_->portOpen()) {
        impl_->refuse(kNotOpen, kCommError);
        return;
    }
    CoilValue = link::kCoilOn;
    // The run switch is shown off before the recover is queued. iSwitchLed2 is lit only after an
    // echoed reply.
    impl_->form.ledSwitch("iSwitchLed1").SetActive(false);
    impl_->engine.queueCommand(CmdReCover);
}

void RealTimeView::iSwitchLed3Click() {
    if (!impl_->portOpen()) {
        impl_->refuse(kNotOpen, kCommError);
        return;
    }
    // Refused while the display copy reports a self-check in progress, so a second recheck is not
    // queued.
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
    // A non-numeric entry throws ConversionError out of the click before anything is queued. An
    // out-of-range number is sent as kRealtimeTemperature, which ControlCommands treats as the
    // switch back to real-time temperature.
    DebugTemperature = ConvertDebugTemperature(impl_->form.edit("Edit11").text(), impl_->decimalSeparator);
    impl_->engine.queueCommand(CmdDebugTemperature);
}

void RealTimeView::Timer3Timer() {
    ui::Lamp& runLamp = impl_->form.lamp("iLedRound18");
    ui::LedSwitch& reCheck = impl_->form.ledSwitch("iSwitchLed3");
    const bool running = impl_->live.poll.RunState == 1;
    // While running with a self-check, the run lamp inverts on every tick, so it blinks at the
    // timer rate, and the recheck switch stays lit. Any other state clears the switch.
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
