// The supervision tick: clock, window size, link bar with the reset of the live displays while the
// link is lost, and the alarm lamps on every second tick.
#include "views/realtime/realtime_impl.h"

#include <array>

namespace kelvane::realtime {
namespace {

using device::DisplayCopy;
using device::PollImage;

constexpr ui::Rgb kLinkAlive{0, 255, 64};
constexpr ui::Rgb kLinkLost{255, 0, 0};

// The displays put to rest on every tick while the link is lost, in this order. A display copy
// field named in a row is set to 0 before its element.
enum class Kind { Gauge, Odometer, Readout, Lamp, Switch };
struct ResetRow {
    Kind kind;
    const char* element;
    std::uint32_t DisplayCopy::*clear = nullptr;
};

constexpr std::array<ResetRow, 18> kLinkLostReset{{
    {Kind::Gauge, "iAngularGauge1"},
    {Kind::Odometer, "iOdometer1"},
    {Kind::Lamp, "iLedRound1"},
    {Kind::Gauge, "iAngularGauge2"},
    {Kind::Odometer, "iOdometer2"},
    {Kind::Lamp, "iLedRound3"},
    {Kind::Readout, "iAnalogOutput3", &DisplayCopy::IndoorTemp},
    {Kind::Gauge, "iThermometer1"},
    {Kind::Readout, "iAnalogOutput4", &DisplayCopy::OutdoorTemp},
    {Kind::Gauge, "iThermometer2"},
    {Kind::Readout, "iAnalogOutput5"},
    {Kind::Gauge, "iAngularGauge5"},
    {Kind::Readout, "iAnalogOutput1"},
    {Kind::Gauge, "iAngularGauge7"},
    {Kind::Odometer, "iOdometer3", &DisplayCopy::CompressorSpeed},
    {Kind::Switch, "iSwitchLed1"},
    {Kind::Switch, "iSwitchLed2"},
    {Kind::Switch, "iSwitchLed3"},
}};

struct AlarmLamp {
    std::uint8_t PollImage::*flag;
    const char* lamp;
    const char* secondLamp = nullptr;
};

// In the order of the refresh. The H2 fan alarm has no input of its own, so its lamp stays unlit.
constexpr std::array<AlarmLamp, 22> kAlarmLamps{{
    {&PollImage::IntFanAlarm, "iLedRoundA1"},
    {&PollImage::ExtFanAlarm, "iLedRoundA2"},
    {&PollImage::CompressorAlarm, "iLedRoundA3", "iLedRound16"},
    {&PollImage::HeaterAlarm, "iLedRound6"},
    {&PollImage::IndoorSensorAlarm, "iLedRoundA4"},
    {&PollImage::OutsideSensorAlarm, "iLedRoundA5"},
    {&PollImage::CondenserSensorAlarm, "iLedRoundA6"},
    {&PollImage::EvaporatorSensorAlarm, "iLedRoundA7"},
    {&PollImage::HumiditySensorAlarm, "iLedRoundA8"},
    {&PollImage::IndoorLowTempAlarm, "iLedRoundA9"},
    {&PollImage::IndoorHighTempAlarm, "iLedRoundA10"},
    {&PollImage::OutdoorLowTempAlarm, "iLedRoundA11"},
    {&PollImage::OutdoorHighTempAlarm, "iLedRoundA12"},
    {&PollImage::HighVoltageAlarm, "iLedRoundA13"},
    {&PollImage::LowVoltageAlarm, "iLedRoundA14"},
    {&PollImage::H2FanAlarm, "iLedRoundA15"},
    {&PollImage::HighPressureAlarm, "iLedRoundA16"},
    {&PollImage::HighPressureFreAlarm, "iLedRoundA17"},
    {&PollImage::LowPressureAlarm, "iLedRoundA18"},
    {&PollImage::LowPressureFreAlarm, "iLedRoundA19"},
    {&PollImage::DoorOpen, "iLedRoundA20"},
    {&PollImage::SmogDetected, "iLedRoundA21"},
}};

void ShowFlag(ui::Lamp& lamp, std::uint8_t flag) {
    lamp.SetActive(flag == 1);
    lamp.SetAutoInactiveColor(true);
}

void Reset(ui::Form& form, DisplayCopy& display) {
    for (const ResetRow& r : kLinkLostReset) {
        if (r.clear) {
            display.*r.clear = 0;
        }
        switch (r.kind) {
        case Kind::Gauge:
            form.gauge(r.element).SetPosition(0);
            break;
        case Kind::Odometer:
            form.odometer(r.element).SetValue(0);
            break;
        case Kind::Readout:
            form.readout(r.element).SetValue(0);
            break;
        case Kind::Lamp:
            form.lamp(r.element).SetActive(false);
            break;
        case Kind::Switch:
            form.ledSwitch(r.element).SetActive(false);
            break;
        }
    }
}

// The pages on which nothing polls, by the name the alarm log gives them; nullptr for the pages that
// poll (RealTimeData, FactoryData).
const char* PausedPage(ui::Page page) {
    switch (page) {
    case ui::Page::Configuration:
        return "Configuration page";
    case ui::Page::Declaration:
        return "Declaration page";
    case ui::Page::RealTimeData:
    case ui::Page::FactoryData:
        break;
    }
    return nullptr;
}

} // namespace

void RealTimeView::Supervise() {
    ui::Form& form = impl_->form;

    const WallTime now = impl_->clock();
    ui::SevenSegmentClock& clock = form.clock("iSevenSegmentClock1");
    clock.SetHours(now.hour);
    clock.SetMinutes(now.minute);
    clock.SetSeconds(now.second);

    form.setWindowSize(872, 646);

    ui::LedBar& bar = form.ledBar("iLedBar1");
    auto& count = impl_->engine.state.LinkAliveCount;
    if (impl_->observer != nullptr && (count > 0) != impl_->linkShownAlive) {
        const char* paused = PausedPage(form.activePage());
        if (count == 0 && paused != nullptr) {
            impl_->observer->pollingPaused(paused);
        } else {
            impl_->observer->linkChanged(count > 0);
        }
    }
    impl_->linkShownAlive = count > 0;
    if (count > 0) {
        --count;
        bar.SetSectionColor1(kLinkAlive);
        const double position = bar.GetPosition();
        bar.SetPosition(position >= 100.0 ? 3.0 : position + 1.0);
    } else {
        bar.SetPosition(100.0);
        bar.SetSectionColor1(kLinkLost);
        Reset(form, impl_->live.display);
    }

    LampPhase = LampPhase ? 0 : 1;
    if (LampPhase == 0) {
        return;
    }
    const PollImage& p = impl_->live.poll;
    for (const AlarmLamp& a : kAlarmLamps) {
        ShowFlag(form.lamp(a.lamp), p.*a.flag);
        if (a.secondLamp) {
            ShowFlag(form.lamp(a.secondLamp), p.*a.flag);
        }
    }
}

} // namespace kelvane::realtime
