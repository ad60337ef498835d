// The one-second refresh of the RealTimeData page from the display copy.
#include "views/realtime/realtime_impl.h"

#include <array>
#include <optional>

namespace kelvane::realtime {
namespace {

using device::DisplayCopy;
using device::PollImage;
using device::Signed16;

// Pairs a round lamp with a one-byte flag of the poll image. The lamp lights only when the flag
// equals exactly 1.
struct StatusLamp {
    const char* lamp;
    std::uint8_t PollImage::*flag;
};

constexpr std::array<StatusLamp, 3> kStatusLamps{{
    {"iLedRound1", &PollImage::IntFanOn},
    {"iLedRound2", &PollImage::ExtFanOn},
    {"iLedRound3", &PollImage::H2FanOn},
}};

// A measured value, signed, on its numeric readout and the gauge or thermometer beside it.
struct Measured {
    // Read from the display copy and passed through Signed16 before scaling. The single resulting
    // value goes to both the readout and the gauge.
    std::uint32_t DisplayCopy::*field;
    double scale;
    const char* readout;
    const char* gauge;
};

// For example, a raw 253 with scale 0.1 shows 25.3 on both elements. Rows are walked by index, so
// inserting a row before index 3 moves where iOdometer3 is written.
constexpr std::array<Measured, 9> kMeasured{{
    {&DisplayCopy::IndoorTemp, 0.1, "iAnalogOutput3", "iThermometer1"},
    {&DisplayCopy::OutdoorTemp, 0.1, "iAnalogOutput4", "iThermometer2"},
    {&DisplayCopy::DcVoltage, 0.1, "iAnalogOutput5", "iAngularGauge5"},
    // the compressor speed goes to iOdometer3 here
    {&DisplayCopy::CompressorCurrent, 0.1, "iAnalogOutput1", "iAngularGauge7"},
    {&DisplayCopy::HeaterCurrent, 0.01, "iAnalogOutput2", "iAngularGauge6"},
    {&DisplayCopy::CondenserTemp, 0.1, "iAnalogOutput6", "iThermometer3"},
    {&DisplayCopy::Humidity, 0.1, "iAnalogOutput16", "iAngularGauge3"},
    {&DisplayCopy::EvaporatorTemp, 0.1, "iAnalogOutput18", "iThermometer4"},
    {&DisplayCopy::DcCurrent, 0.01, "iAnalogOutput19", "iAngularGauge4"},
}};
// Must stay equal to the index of the row that follows DcVoltage whenever kMeasured is reordered.
constexpr std::size_t kCompressorSpeedAfter = 3; // after the DC voltage

// Counters and totals: unsigned, or the low 16 bits signed and scaled for the two energy values.
struct Counter {
    const char* readout;
    std::uint32_t DisplayCopy::*field;
    // When set, the raw value goes through Signed16 and is multiplied. When empty, the whole
    // 32-bit raw value is shown as is, so a count above 65535 is not cut to 16 bits.
    std::optional<double> signedScale;
};

const std::array<Counter, 10> kCounters{{
    {"iAnalogOutput9", &DisplayCopy::DeviceTotalRunTime, std::nullopt},
    {"iAnalogOutput7", &DisplayCopy::IntFanRunTime, std::nullopt},
    {"iAnalogOutput8", &DisplayCopy::ExtFanRunTime, std::nullopt},
    {"iAnalogOutput10", &DisplayCopy::CompressorRunTime, std::nullopt},
    {"iAnalogOutput11", &DisplayCopy::CompressorOpenTimes, std::nullopt},
    {"iAnalogOutput12", &DisplayCopy::HeaterRunTime, std::nullopt},
    {"iAnalogOutput13", &DisplayCopy::HeaterOpenTimes, std::nullopt},
    {"iAnalogOutput14", &DisplayCopy::AccumulatedDcPower, 0.1},
    {"iAnalogOutput20", &DisplayCopy::DcPower, 0.1},
    {"iAnalogOutput17", &DisplayCopy::CoolCapacityValue, std::nullopt},
}};

} // namespace

// Each tick first takes the display copy, then writes every element from the poll image p and from
// d. Because d refers to live.display, the reads below see whatever TakeDisplayCopy stored on this
// tick.
void RealTimeView::Timer4Timer() {
    ui::Form& form = impl_->form;
    device::LiveValues& live = impl_->live;
    const PollImage& p = live.poll;
    const DisplayCopy& d = live.display;

    const bool alive = impl_->engine.state.LinkAliveCount > 0;
    // Called before any element is written, whether the link is alive or not. The drive alarm word
    // is refreshed only while the link is alive, so otherwise Edit19 keeps its last text.
    live.TakeDisplayCopy(alive);
    if (alive) {
        form.edit("Edit19").setText(std::to_string(d.DriveAlarmWord));
    }

    for (const StatusLamp& s : kStatusLamps) {
        ui::Lamp& lamp = form.lamp(s.lamp);
        lamp.SetActive(p.*s.flag == 1);
        lamp.SetAutoInactiveColor(true);
    }

    // Position 0 means on. Any flag value other than 1 shows position 1.
    form.rotary("iSwitchRotary2").SetPosition(p.CompressorOn == 1 ? 0 : 1);
    form.rotary("iSwitchRotary1").SetPosition(p.HeaterOn == 1 ? 0 : 1);

    form.gauge("iAngularGauge1").SetPosition(d.IntFanSpeed);
    form.odometer("iOdometer1").SetValue(d.IntFanSpeed);
    form.gauge("iAngularGauge2").SetPosition(d.ExtFanSpeed);
    form.odometer("iOdometer2").SetValue(d.ExtFanSpeed);

    // The readout is updated only when CombinedTemperature reports that it filled combined;
    // otherwise the readout keeps its previous value.
    if (double combined = 0; device::CombinedTemperature(p, d, combined)) {
        form.readout("iAnalogOutput21").SetValue(combined);
    }

    for (std::size_t i = 0; i < kMeasured.size(); ++i) {
        // Written just before row 3 is drawn, so the odometer update falls between the DC voltage
        // and the compressor current.
        if (i == kCompressorSpeedAfter) {
            form.odometer("iOdometer3").SetValue(Signed16(d.CompressorSpeed));
        }
        const Measured& m = kMeasured[i];
        const double value = Signed16(d.*m.field) * m.scale;
        form.readout(m.readout).SetValue(value);
        form.gauge(m.gauge).SetPosition(value);
    }

    for (const Counter& c : kCounters) {
        const std::uint32_t raw = d.*c.field;
        // For example, AccumulatedDcPower raw 1234 shows 123.4, and a run time of 70000 shows
        // 70000.
        form.readout(c.readout).SetValue(c.signedScale ? Signed16(raw) * *c.signedScale
                                                       : static_cast<double>(raw));
    }
}

} // namespace kelvane::realtime
