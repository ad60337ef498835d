/*
 * Keeps the register image of the simulated unit and moves it with a one-second model of the
 * cabinet. tick advances the model and the unit's derived state, then publish writes what the line
 * reads into the coils, inputs and input registers, applies the console's pins, derives the alarm
 * inputs from the served values and applies the pins again. Writes from the line land in the image
 * first and take effect through written; pin, release, door and smoke calls change state and
 * publish at once, so the image is current after every call. In this file, holding registers
 * change only in restoreDefaults and through pins.
 */
#include "controller.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

namespace kelvane::sim {

namespace {

// Factory settings of holding registers 0 ... 54; register 27 is the unit address and comes from the
// command line. Every value passes the service tool's own range checks.
constexpr std::array<std::int16_t, kHoldingCount> kDefaults = {
    // 0-10 internal fan: StepRev, MaxRev, MinRev, StepTemp, MaxTemp, MinTemp, StopTemp, DeltTemp, PluseNo,
    // Fan1Enable, Fan2Enable
    3000, 2600, 800, 450, 400, 250, 150, 20, 2, 1, 1,
    // 11-21 external fan, the same layout
    2800, 2400, 600, 550, 450, 300, 200, 20, 2, 1, 0,
    // 22-26 heater: StartTemp, DeltTemp, MaxCurrent, MinCurrent, Enable
    50, 50, 300, 100, 1,
    // 27 address, 28-29 cabinet inside high/low, 30 debug temperature (none), 31-32 unused
    1, 500, -100, holding::kNoDebugTemperature, 0, 0,
    // 33-36 calibration, 37-38 door alarm enable/type
    0, 0, 0, 0, 1, 0,
    // 39-40 voltage high/low, 41-43 compressor start/delta/max RPM, 44 compressor model, 45 unused
    580, 420, 350, 30, 4500, 2, 0,
    // 46-47 smoke alarm enable/type, 48-49 humidity alarm enable/high, 50-51 H2 interval/work,
    // 52 HEX run-min temperature, 53-54 cabinet outside high/low
    1, 0, 1, 900, 24, 10, 150, 550, -400};

// status lists the raised alarms by these names and in this order, so reordering the table changes
// its output.
constexpr std::array<AlarmName, 22> kAlarmNames = {{
    {"intfan", input::IntFan},
    {"extfan", input::ExtFan},
    {"compressor", input::Compressor},
    {"heater", input::Heater},
    {"indoorsensor", input::IndoorSensor},
    {"condensersensor", input::CondenserSensor},
    {"highvoltage", input::HighVoltage},
    {"lowvoltage", input::LowVoltage},
    {"indoorhigh", input::IndoorHigh},
    {"indoorlow", input::IndoorLow},
    {"highpressure", input::HighPressure},
    {"highpressurefre", input::HighPressureFre},
    {"smoke", input::Smoke},
    {"outsidesensor", input::OutsideSensor},
    {"outdoorhigh", input::OutdoorHigh},
    {"outdoorlow", input::OutdoorLow},
    {"humidity", input::HumidityHigh},
    {"humiditysensor", input::HumiditySensor},
    {"lowpressure", input::LowPressure},
    {"lowpressurefre", input::LowPressureFre},
    {"evaporatorsensor", input::EvaporatorSensor},
    {"door", input::Door},
}};

// A self-check set on the coil lasts this many ticks while the unit runs; a stop ends it early.
constexpr int kSelfCheckSeconds = 10;
// Floor of the running compressor speed and of the maximum taken from holding 43; a maximum set
// below 1800 is raised to it, so the load ratio never divides by zero or a negative setting.
constexpr double kMinCompressorRpm = 1800;

// Moves value toward target by at most step and never past it: Approach(0, 3960, 600) gives 600,
// Approach(3800, 3960, 600) gives 3960.
double Approach(double value, double target, double step) {
    if (value < target) {
        return std::min(value + step, target);
    }
    return std::max(value - step, target);
}

// Rounds to the nearest integer and keeps the low 16 bits of its two's complement, so negative
// readings wrap: -10.0 C in tenths is -100, served as 0xFF9C.
std::uint16_t Word(double value) {
    const long rounded = std::lround(value);
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(rounded) & 0xFFFFu);
}

// Reads such a word back as signed, 0xFF9C as -100; kDefaults stores its negative settings, such
// as -100 and -400, the same way.
double Signed(std::uint16_t word) {
    return static_cast<double>(static_cast<std::int16_t>(word));
}

} // namespace

const std::array<AlarmName, 22>& AlarmNames() {
    return kAlarmNames;
}

// Holding 27 takes the given address after the defaults; the run coil starts set so the unit runs
// from the first tick, and publish fills the served registers before any tick.
Controller::Controller(std::uint8_t address, std::uint32_t seed) : address_(address), random_(seed) {
    restoreDefaults();
    image_.coils[coil::RunState] = 1;
    publish();
}

// Overwrites every holding register, pinned or not; the next publish puts pinned values back. The
// address always comes from the constructor, never from kDefaults.
void Controller::restoreDefaults() {
    for (std::size_t i = 0; i < kHoldingCount; ++i) {
        image_.holding[i] = static_cast<std::uint16_t>(kDefaults[i]);
    }
    image_.holding[holding::Address] = address_;
}

// Settings in signed tenths: the default CompressorStart 350 reads 35.0 and InsideLow -100 reads
// -10.0.
double Controller::holdingTenths(std::uint16_t reg) const {
    return Signed(image_.holding[reg]) / 10.0;
}

// Holding 30 overrides the sensor in tenths, 255 giving 25.5 C; while it does, indoor_ still
// evolves, but every decision and the served IndoorTemp use this value.
double Controller::indoorTemp() const {
    const std::uint16_t debug = image_.holding[holding::DebugTemperature];
    return debug == holding::kNoDebugTemperature ? indoor_ : Signed(debug) / 10.0;
}

// A fan block (StepRev, MaxRev, MinRev, StepTemp, MaxTemp, MinTemp, StopTemp, DeltTemp, ...): stopped
// below StopTemp (and until StopTemp + DeltTemp once stopped), MinRev up to MinTemp, rising to MaxRev
// at MaxTemp, MaxRev up to StepTemp and StepRev from there.
int Controller::fanTarget(std::uint16_t base, double t, bool& on) const {
    const auto& h = image_.holding;
    const double stepRev = h[base + 0], maxRev = h[base + 1], minRev = h[base + 2];
    const double stepTemp = holdingTenths(static_cast<std::uint16_t>(base + 3));
    const double maxTemp = holdingTenths(static_cast<std::uint16_t>(base + 4));
    const double minTemp = holdingTenths(static_cast<std::uint16_t>(base + 5));
    const double stopTemp = holdingTenths(static_cast<std::uint16_t>(base + 6));
    const double delt = holdingTenths(static_cast<std::uint16_t>(base + 7));
    // Either the fan-1 or the fan-2 enable of the block keeps the curve running; both zero, or a
    // stopped unit, parks the fan and clears its on flag.
    const bool enabled = h[base + 9] != 0 || h[base + 10] != 0;
    if (!running() || !enabled) {
        on = false;
        return 0;
    }
    // Hysteresis through the caller's on flag: with defaults StopTemp 15.0 and DeltTemp 2.0, a
    // running fan stops below 15.0 and, once stopped, restarts only at 17.0 or above.
    if (t < stopTemp || (!on && t < stopTemp + delt)) {
        on = false;
        return 0;
    }
    on = true;
    double rev = minRev;
    // Tested from the top down, so StepTemp wins when both thresholds are passed: with defaults,
    // 45.0 and above gives 3000 rpm, 40.0 up to 45.0 gives 2600.
    if (t >= stepTemp) {
        rev = stepRev;
    } else if (t >= maxTemp) {
        rev = maxRev;
    } else if (t > minTemp && maxTemp > minTemp) {
        rev = minRev + (maxRev - minRev) * (t - minTemp) / (maxTemp - minTemp);
    }
    return static_cast<int>(rev);
}

// Order matters: the on/off decisions use the temperature from before this second's update, the
// load comes from the ramped compressor speed, the supply current needs every load computed above,
// and publish runs last so the image shows the whole new state.
void Controller::tick() {
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    ++seconds_;
    const bool run = running();
    const double t = indoorTemp();
    const auto& h = image_.holding;

    // Compressor: starts above its start temperature, stops below start minus delta.
    const double start = holdingTenths(holding::CompressorStart);
    const double delta = holdingTenths(holding::CompressorDelt);
    const double maxRpm = std::max(Signed(h[holding::CompressorMaxRpm]), kMinCompressorRpm);
    if (!run) {
        compressorOn_ = false;
    } else if (!compressorOn_ && t > start) {
        compressorOn_ = true;
        ++compressorStarts_;
    } else if (compressorOn_ && t < start - delta) {
        compressorOn_ = false;
    }
    double rpmTarget = 0;
    if (compressorOn_) {
        // Demand rises from 0 at start minus delta across delta plus 2 degrees: at 36.0 C, (36 -
        // 32) / 5 = 0.8, so the target is 1800 + 2700 * 0.8 = 3960 rpm with the default maximum.
        // The outer max keeps the divisor at 1 or more.
        const double demand = std::clamp((t - (start - delta)) / std::max(delta + 2.0, 1.0), 0.0, 1.0);
        rpmTarget = kMinCompressorRpm + (maxRpm - kMinCompressorRpm) * demand;
    }
    // The speed ramps by 600 rpm a second, down to 0 after a stop too, so load and current fade
    // over several ticks.
    compressorRpm_ = Approach(compressorRpm_, rpmTarget, 600);
    const double load = compressorRpm_ / maxRpm;

    // Heater: runs below its start temperature until start plus its delta.
    const double heaterStart = holdingTenths(holding::HeaterStart);
    // Only the low byte of HeaterDelt counts, giving 0 to 25.5 degrees.
    const double heaterDelt = (h[holding::HeaterDelt] & 0xFF) / 10.0;
    const bool heaterEnabled = h[holding::HeaterEnable] != 0;
    // With defaults start 5.0 and delta 5.0 the heater switches on below 5.0 and off at 10.0 or
    // above; between them it keeps its state.
    if (!run || !heaterEnabled || t >= heaterStart + heaterDelt) {
        heaterOn_ = false;
    } else if (!heaterOn_ && t < heaterStart) {
        heaterOn_ = true;
        ++heaterStarts_;
    }
    // The mean of HeaterMax and HeaterMin taken as hundredths of an amp: (300 + 100) / 200 = 2.0
    // A, with a jitter of up to 0.02 A.
    heaterCurrent_ = heaterOn_ ? (Signed(h[holding::HeaterMax]) + Signed(h[holding::HeaterMin])) / 200.0 +
                                     0.02 * noise(random_)
                               : 0.0;

    // Fans follow their curves: the internal fan the cabinet, the external fan the condenser.
    intFanRpm_ = Approach(intFanRpm_, fanTarget(holding::IntFan, t, intFanOn_), 400);
    extFanRpm_ = Approach(extFanRpm_, fanTarget(holding::ExtFan, condenser_, extFanOn_), 400);

    // The cabinet: a heat load, exchange with the outside, the compressor and the heater.
    constexpr double kDay = 86400.0;
    // A daily sine between 17 and 31 C plus a little noise; the 30000 s offset sets where in that
    // day tick 0 falls.
    outdoor_ = 24.0 +
               7.0 * std::sin(2 * std::numbers::pi * (static_cast<double>(seconds_) + 30000.0) / kDay) +
               0.02 * noise(random_);
    // Change per second: a fixed heat gain of 0.04, 0.2% of the gap to outside, minus up to 0.13
    // at full compressor load, plus 0.06 with the heater on.
    indoor_ +=
        0.04 + (outdoor_ - indoor_) * 0.002 - 0.13 * load + (heaterOn_ ? 0.06 : 0.0) + 0.01 * noise(random_);
    // Condenser and evaporator follow their targets at up to 0.4 degrees a second; a turning
    // external fan lowers the condenser target by 2 degrees, and fanTarget reads the result on the
    // next tick.
    condenser_ = Approach(
        condenser_, outdoor_ + (compressorOn_ ? 6.0 + 10.0 * load : 0.5) - (extFanRpm_ > 0 ? 2.0 : 0.0), 0.4);
    evaporator_ = Approach(evaporator_, indoor_ - (compressorOn_ ? 4.0 + 10.0 * load : 0.5), 0.4);
    humidity_ =
        std::clamp(humidity_ + 0.02 - (compressorOn_ ? 0.05 : 0.0) + 0.2 * noise(random_), 20.0, 95.0);

    // The DC supply: the loads add up, the voltage sags a little under them.
    const double compressorAmps = compressorRpm_ / 1000.0 * 2.6;
    dcCurrent_ =
        0.35 + compressorAmps + intFanRpm_ / 3000.0 * 1.2 + extFanRpm_ / 3000.0 * 1.5 + heaterCurrent_;
    voltage_ = 53.5 - 0.02 * dcCurrent_ + 0.1 * noise(random_);
    // One second of energy in tenths of a watt-hour: 53.5 V at 2.0 A is 107 W, adding 107 * 10 /
    // 3600, about 0.30.
    energyTenthWh_ += voltage_ * dcCurrent_ * 10.0 / 3600.0;

    // Run-time counters are kept in seconds, start from the preset hours of the fields'
    // initialisers and are served in whole hours.
    deviceSeconds_ += 1;
    intFanSeconds_ += intFanRpm_ > 0 ? 1 : 0;
    extFanSeconds_ += extFanRpm_ > 0 ? 1 : 0;
    compressorSeconds_ += compressorOn_ ? 1 : 0;
    heaterSeconds_ += heaterOn_ ? 1 : 0;

    // Counts down only while running; a stop ends the check at once, and the coil drops when the
    // count reaches 0.
    if (selfCheckLeft_ > 0) {
        selfCheckLeft_ = run ? selfCheckLeft_ - 1 : 0;
        if (selfCheckLeft_ == 0) {
            image_.coils[coil::SelfCheck] = 0;
        }
    }
    publish();
}

// 21.37 C becomes lround(213.7) = 214.
void Controller::setTenths(std::uint16_t reg, double value) {
    image_.inputRegisters[reg] = Word(value * 10.0);
}

// 32-bit values go out high word first: 70000 puts 1 in reg and 4464 in reg + 1.
void Controller::setPair(std::uint16_t reg, std::uint32_t value) {
    image_.inputRegisters[reg] = static_cast<std::uint16_t>(value >> 16);
    image_.inputRegisters[reg + 1] = static_cast<std::uint16_t>(value & 0xFFFF);
}

void Controller::setInput(std::uint16_t address, bool on) {
    image_.inputs[address] = on ? 1 : 0;
}

// Uses no noise, only model state and settings, so two calls in a row give the same image. The fan
// coils follow speed, so a fan still ramping down after a stop keeps its coil on.
void Controller::publish() {
    auto& c = image_.coils;
    auto& r = image_.inputRegisters;
    const auto& h = image_.holding;
    const bool run = running();
    // Compressor current grows with speed, 2.6 A per 1000 rpm; the phase registers serve it with
    // small fixed skews.
    const double phase = compressorRpm_ / 1000.0 * 2.6;

    c[coil::IntFanOn] = intFanRpm_ > 0 ? 1 : 0;
    c[coil::ExtFanOn] = extFanRpm_ > 0 ? 1 : 0;
    c[coil::CompressorOn] = compressorOn_ ? 1 : 0;
    c[coil::HeaterOn] = heaterOn_ ? 1 : 0;
    // The H2 fan runs for H2Work minutes at the start of every H2Interval hours counted from tick
    // 0; defaults 24 and 10 give the first 600 s of every 86400. An interval of 0 counts as one
    // hour.
    const long interval = std::max<long>(h[holding::H2Interval], 1) * 3600;
    c[coil::H2FanOn] = run && seconds_ % interval < static_cast<long>(h[holding::H2Work]) * 60 ? 1 : 0;

    // Each fan-2 register mirrors its block's single modelled speed while that fan's enable is
    // set, and reads 0 otherwise.
    r[ireg::IntFanSpeed] = h[holding::IntFan + 9] != 0 ? Word(intFanRpm_) : 0;
    r[ireg::IntFan2Speed] = h[holding::IntFan + 10] != 0 ? Word(intFanRpm_) : 0;
    r[ireg::ExtFanSpeed] = h[holding::ExtFan + 9] != 0 ? Word(extFanRpm_) : 0;
    r[ireg::ExtFan2Speed] = h[holding::ExtFan + 10] != 0 ? Word(extFanRpm_) : 0;
    setTenths(ireg::IndoorTemp, indoorTemp());
    setTenths(ireg::OutdoorTemp, outdoor_);
    setTenths(ireg::DcVoltage, voltage_);
    r[ireg::CompressorSpeed] = Word(compressorRpm_);
    setTenths(ireg::CompressorCurrent, phase);
    r[ireg::HeaterCurrent] = Word(heaterCurrent_ * 100.0);
    r[ireg::SelfCheck] = selfCheckLeft_ > 0 ? 1 : 0;
    // Two characters per register, the first in the high byte; bytes past the end of
    // kFirmwareVersion are 0, so nine registers hold at most 18 characters.
    for (std::size_t i = 0; i < 9; ++i) {
        const auto at = [](std::size_t k) {
            return k < kFirmwareVersion.size() ? static_cast<std::uint8_t>(kFirmwareVersion[k])
                                               : std::uint8_t{0};
        };
        r[ireg::Firmware + i] = static_cast<std::uint16_t>((at(2 * i) << 8) | at(2 * i + 1));
    }
    setTenths(ireg::CondenserTemp, condenser_);
    setTenths(ireg::Humidity, humidity_);
    r[ireg::MotorModel] = h[holding::CompressorModel];
    // Bit 8 tells the compressor is switched on, bit 0 that it still turns, so a compressor
    // spinning down after a stop shows 0x0001.
    r[ireg::MotorStatus] =
        static_cast<std::uint16_t>((compressorOn_ ? 0x100 : 0) | (compressorRpm_ > 0 ? 1 : 0));
    r[ireg::PressureFlags] = 0;
    r[ireg::HighPressureConfig] = 0x0100; // enabled, type 0
    r[ireg::AdcChannel2] = Word(dcCurrent_ * 50.0);
    setTenths(ireg::EvaporatorTemp, evaporator_);
    r[ireg::DcCurrent] = Word(dcCurrent_ * 100.0);
    r[ireg::CoolCapacity] = Word(compressorRpm_ * 0.35);
    setTenths(ireg::PhaseU, phase * 1.02);
    setTenths(ireg::PhaseV, phase * 0.99);
    setTenths(ireg::PhaseW, phase * 0.98);
    setTenths(ireg::PhaseRms, phase);
    r[ireg::AdcChannel0] = Word(2048.0 + indoorTemp() * 20.0);
    r[ireg::AdcChannel1] = Word(voltage_ * 60.0);
    setPair(ireg::DeviceRunTime, static_cast<std::uint32_t>(deviceSeconds_ / 3600));
    setPair(ireg::IntFanRunTime, static_cast<std::uint32_t>(intFanSeconds_ / 3600));
    setPair(ireg::ExtFanRunTime, static_cast<std::uint32_t>(extFanSeconds_ / 3600));
    setPair(ireg::CompressorRunTime, static_cast<std::uint32_t>(compressorSeconds_ / 3600));
    setPair(ireg::CompressorOpenTimes, compressorStarts_);
    setPair(ireg::HeaterRunTime, static_cast<std::uint32_t>(heaterSeconds_ / 3600));
    setPair(ireg::HeaterOpenTimes, heaterStarts_);
    setPair(ireg::AccumulatedDcPower, static_cast<std::uint32_t>(energyTenthWh_));
    setPair(ireg::DcPower, static_cast<std::uint32_t>(std::lround(voltage_ * dcCurrent_ * 10.0)));

    // First pass: the alarm checks below read the served registers, so a pinned voltage or
    // temperature raises its alarm.
    applyPins();

    // Alarm inputs from the values as served (a pinned reading raises its alarm too).
    auto tenths = [&](std::uint16_t reg) { return Signed(r[reg]) / 10.0; };
    setInput(input::HighVoltage, tenths(ireg::DcVoltage) > holdingTenths(holding::VoltageHigh));
    setInput(input::LowVoltage, tenths(ireg::DcVoltage) < holdingTenths(holding::VoltageLow));
    setInput(input::IndoorHigh, tenths(ireg::IndoorTemp) > holdingTenths(holding::InsideHigh));
    setInput(input::IndoorLow, tenths(ireg::IndoorTemp) < holdingTenths(holding::InsideLow));
    setInput(input::OutdoorHigh, tenths(ireg::OutdoorTemp) > holdingTenths(holding::OutsideHigh));
    setInput(input::OutdoorLow, tenths(ireg::OutdoorTemp) < holdingTenths(holding::OutsideLow));
    setInput(input::HumidityHigh, h[holding::HumidityEnable] != 0 &&
                                      tenths(ireg::Humidity) > holdingTenths(holding::HumidityHigh));
    setInput(input::Door, doorOpen_ && h[holding::DoorEnable] != 0);
    setInput(input::Smoke, smoke_ && h[holding::SmokeEnable] != 0);
    // The model never writes DriveAlarmWord, so this alarm follows whatever a pin or release left
    // in register 33.
    setInput(input::Compressor, r[ireg::DriveAlarmWord] != 0);
    // Second pass: a pinned input overrides the alarm just computed for it.
    applyPins();
}

// Pinned holding registers are rewritten on every publish, so a write from the line is
// acknowledged yet reverts as soon as written publishes.
void Controller::applyPins() {
    for (std::size_t i = 0; i < kInputCount; ++i) {
        if (pinnedInputs_[i]) {
            image_.inputs[i] = *pinnedInputs_[i] != 0 ? 1 : 0;
        }
    }
    for (std::size_t i = 0; i < kInputRegisterCount; ++i) {
        if (pinnedRegisters_[i]) {
            image_.inputRegisters[i] = *pinnedRegisters_[i];
        }
    }
    for (std::size_t i = 0; i < kHoldingCount; ++i) {
        if (pinnedHolding_[i]) {
            image_.holding[i] = *pinnedHolding_[i];
        }
    }
}

void Controller::written(Area area, std::uint16_t start, std::uint16_t count) {
    auto& c = image_.coils;
    // True when the written range start to start + count - 1 includes address; an address below
    // start fails the first test before the subtraction.
    const auto covers = [&](std::uint16_t address) { return address >= start && address - start < count; };
    if (area == Area::Coil) {
        // Stopping the unit cancels a running self-check.
        if (covers(coil::RunState) && !running()) {
            selfCheckLeft_ = 0;
            c[coil::SelfCheck] = 0;
        }
        // The self-check coil stays set only while running; written on a stopped unit, it is
        // cleared again.
        if (covers(coil::SelfCheck) && c[coil::SelfCheck] != 0) {
            if (running()) {
                selfCheckLeft_ = kSelfCheckSeconds;
            } else {
                c[coil::SelfCheck] = 0;
            }
        }
        // A one-shot command: the coil is cleared after acting, so reading it back gives 0.
        if (covers(coil::RestoreDefaults) && c[coil::RestoreDefaults] != 0) {
            restoreDefaults();
            c[coil::RestoreDefaults] = 0;
        }
    }
    publish();
}

// The coil area and addresses past an area's size are ignored, though the image is still
// republished; inputs store 0 or 1 whatever value is given.
void Controller::pin(Area area, std::uint16_t address, std::uint16_t value) {
    if (area == Area::Input && address < kInputCount) {
        pinnedInputs_[address] = value != 0 ? 1 : 0;
    } else if (area == Area::InputRegister && address < kInputRegisterCount) {
        pinnedRegisters_[address] = value;
    } else if (area == Area::Holding && address < kHoldingCount) {
        pinnedHolding_[address] = value;
    }
    publish();
}

// A released item goes back to the model: what the model computes comes back at once, the rest reads 0.
void Controller::release(Area area, std::uint16_t address) {
    // Releasing an input or register that is not pinned leaves its value as it is.
    if (area == Area::Input && address < kInputCount && pinnedInputs_[address]) {
        pinnedInputs_[address].reset();
        image_.inputs[address] = 0;
    } else if (area == Area::InputRegister && address < kInputRegisterCount && pinnedRegisters_[address]) {
        pinnedRegisters_[address].reset();
        image_.inputRegisters[address] = 0;
    } else if (area == Area::Holding && address < kHoldingCount) {
        pinnedHolding_[address].reset(); // the register keeps the pinned value until written
    }
    publish();
}

// Each release republishes, so this runs publish once per address across the three areas.
void Controller::releaseAll() {
    for (std::uint16_t i = 0; i < kInputCount; ++i) {
        release(Area::Input, i);
    }
    for (std::uint16_t i = 0; i < kInputRegisterCount; ++i) {
        release(Area::InputRegister, i);
    }
    for (std::uint16_t i = 0; i < kHoldingCount; ++i) {
        release(Area::Holding, i);
    }
}

// Door and smoke raise their alarms only while holdings 37 and 46 enable them.
void Controller::setDoorOpen(bool open) {
    doorOpen_ = open;
    publish();
}

void Controller::setSmoke(bool on) {
    smoke_ = on;
    publish();
}

// Reads the served registers rather than the model, so pinned values and the rounding to tenths
// show as the line sees them; current is served in hundredths of an amp.
std::string Controller::status() const {
    const auto& r = image_.inputRegisters;
    auto tenths = [&](std::uint16_t reg) { return Signed(r[reg]) / 10.0; };
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(1);
    s << "run=" << (running() ? "on" : "off") << " indoor=" << tenths(ireg::IndoorTemp)
      << "C outdoor=" << tenths(ireg::OutdoorTemp) << "C condenser=" << tenths(ireg::CondenserTemp)
      << "C evaporator=" << tenths(ireg::EvaporatorTemp) << "C humidity=" << tenths(ireg::Humidity)
      << "% compressor=" << (compressorOn_ ? "on" : "off") << "/" << r[ireg::CompressorSpeed]
      << "rpm intfan=" << r[ireg::IntFanSpeed] << "rpm extfan=" << r[ireg::ExtFanSpeed]
      << "rpm heater=" << (heaterOn_ ? "on" : "off") << " voltage=" << tenths(ireg::DcVoltage)
      << "V current=" << Signed(r[ireg::DcCurrent]) / 100.0 << "A selfcheck=" << (r[ireg::SelfCheck] & 0xFF)
      << " door=" << (doorOpen_ ? "open" : "closed") << " smoke=" << (smoke_ ? "on" : "off") << " alarms=";
    // Raised alarms are listed comma-separated in kAlarmNames order, or "none" when no named input
    // is set.
    bool any = false;
    for (const auto& alarm : kAlarmNames) {
        if (image_.inputs[alarm.input] != 0) {
            s << (any ? "," : "") << alarm.name;
            any = true;
        }
    }
    if (!any) {
        s << "none";
    }
    return s.str();
}

} // namespace kelvane::sim
