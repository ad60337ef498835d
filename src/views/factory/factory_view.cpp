#include "views/factory/factory_view.h"

#include "views/factory/code_check.h"

#include <array>
#include <optional>

namespace kelvane::factory {
namespace {

using device::DisplayCopy;

// The ten readouts of "Run Data Inf.": signed fields are their low 16 bits as two's complement.
struct ReadoutSource {
    const char* name;
    std::uint32_t DisplayCopy::*field;
    bool isSigned;
    double scale;
};

constexpr std::array<ReadoutSource, 10> kReadouts{{
    {"iAnalogP4A1", &DisplayCopy::DcVoltage, true, 0.1},
    {"iAnalogP4A2", &DisplayCopy::PhaseCurrentU, true, 0.1},
    {"iAnalogP4A3", &DisplayCopy::PhaseCurrentV, true, 0.1},
    {"iAnalogP4A4", &DisplayCopy::PhaseCurrentW, true, 0.1},
    {"iAnalogP4A5", &DisplayCopy::PhaseCurrentRms, true, 0.1},
    {"iAnalogP4A6", &DisplayCopy::AdcChannel0, false, 1.0},
    {"iAnalogP4A7", &DisplayCopy::AdcChannel1, false, 1.0},
    {"iAnalogP4A8", &DisplayCopy::AdcChannel2, false, 1.0},
    {"iAnalogP4A9", &DisplayCopy::CompressorSpeed, false, 1.0},
    {"iAnalogP4A10", &DisplayCopy::MotorModel, false, 1.0},
}};

// The drive-alarm lamps of the "Alarm" group: iLedP4A1 ... iLedP4A13 follow DriveAlarmWord bits
// 0 ... 12, then the HP and NA flags. iLedP4A16 ... iLedP4A21 are never driven.
constexpr std::array<const char*, 13> kDriveAlarmLamps{
    "iLedP4A1", "iLedP4A2", "iLedP4A3",  "iLedP4A4",  "iLedP4A5",  "iLedP4A6",  "iLedP4A7",
    "iLedP4A8", "iLedP4A9", "iLedP4A10", "iLedP4A11", "iLedP4A12", "iLedP4A13",
};

// 0 darkens the lamp, 1 lights it; any other value leaves it as it is.
void setLamp(ui::Lamp& lamp, std::uint8_t value) {
    if (value > 1) {
        return;
    }
    lamp.SetActive(value == 1);
    lamp.SetAutoInactiveColor(true);
}

// An index past the combo box's items leaves none selected.
void selectItem(ui::ComboBox& combo, std::uint8_t index) {
    combo.setItemIndex(index < combo.itemCount() ? index : -1);
}

} // namespace

struct FactoryView::Impl {
    ui::Form& form;
    const device::LiveValues& live;
    const std::uint8_t& lampPhase;
    const AccessCodes& codes;
    const link::EngineState& engine;

    // The text the gate last saw and the verdict shown for it: the codes are slow to check, so a
    // text is checked once, when it appears, and on the worker thread.
    std::optional<std::string> lastText;
    bool vendor = false;
    bool service = false;
    CodeCheck check{codes};
};

FactoryView::FactoryView(ui::Form& form, const device::LiveValues& live, const std::uint8_t& lampPhase,
                         const AccessCodes& codes, const link::EngineState& engine)
    : impl_(std::make_unique<Impl>(form, live, lampPhase, codes, engine)) {}
FactoryView::~FactoryView() = default;

void FactoryView::VendorGate() {
    Impl& d = *impl_;
    std::string text = d.form.edit("Edit21").text();
    // A verdict ready before this tick counts only for the text it was reached on.
    if (auto done = d.check.finished(); done && d.lastText == done->text && text == done->text) {
        d.vendor = done->vendor;
        d.service = done->service;
    }
    if (d.lastText != text) {
        d.vendor = false;
        d.service = false;
        d.check.start(text);
        d.lastText = std::move(text);
    }

    ui::Button& set = d.form.button("Button23");
    set.setVisible(d.service);
    set.setEnabled(d.service);
    d.form.setTabVisible(ui::Page::FactoryData, d.vendor);
}

bool FactoryView::waitForCodeCheck(std::chrono::milliseconds timeout) {
    return impl_->check.waitIdle(timeout);
}

void FactoryView::Timer5Timer() {
    Impl& d = *impl_;
    ui::Form& form = d.form;
    const DisplayCopy& copy = d.live.display;

    if (d.engine.LinkAliveCount == 0) {
        form.edit("EditP4A1").setText("");
        form.edit("EditP4A2").setText("");
        for (const ReadoutSource& r : kReadouts) {
            form.readout(r.name).SetValue(0.0);
        }
    } else {
        form.edit("EditP4A1").setText(std::to_string(copy.MotorStatusJudge));
        form.edit("EditP4A2").setText(std::to_string(copy.MotorStatusReal));
        selectItem(form.combo("ComboBoxP4A1"), copy.HighPressureEnable);
        selectItem(form.combo("ComboBoxP4A2"), copy.HighPressureType);
        for (const ReadoutSource& r : kReadouts) {
            const std::uint32_t raw = copy.*r.field;
            const double value =
                r.isSigned ? device::Signed16(raw) * r.scale : static_cast<double>(raw) * r.scale;
            form.readout(r.name).SetValue(value);
        }
    }

    // The lamps follow the last copy whether the link is alive or not, on the ticks LampPhase allows.
    if (d.lampPhase == 1) {
        for (std::size_t bit = 0; bit < kDriveAlarmLamps.size(); ++bit) {
            setLamp(form.lamp(kDriveAlarmLamps[bit]), copy.DriveAlarmBits[bit]);
        }
        setLamp(form.lamp("iLedP4A14"), copy.HpFlag);
        setLamp(form.lamp("iLedP4A15"), copy.NaFlag);
    }
}

} // namespace kelvane::factory
