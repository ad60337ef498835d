/*
 * Turns one completed poll cycle into CSV text and numbers. The kColumns table gives each column's
 * source: a display-copy field, a poll-image flag, a set-temperature register or the combined
 * temperature. It also gives how the value is scaled. HeaderLine and RowLine walk the table to
 * write the file's first line and each row, and Value gives the same figures as doubles.
 * Timestamps are written and read as local ISO 8601 with the offset, using plain day arithmetic on
 * the proleptic Gregorian calendar.
 */
#include "recording/columns.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace kelvane::recording {
namespace {

using device::DisplayCopy;
using device::PollImage;

// HeaderLine and RowLine both walk this table in order, so moving or inserting an entry shifts
// every later field in new files; LoadRecording finds trend columns by header text, not position.
// The array size must equal the entry count, since extra elements would get null name and unit
// pointers that Header reads.
constexpr std::array<Column, 54> kColumns{{
    {"Internal fan speed", "RPM", Kind::Unsigned, &DisplayCopy::IntFanSpeed, nullptr, 0, Axis::Speed},
    {"External fan speed", "RPM", Kind::Unsigned, &DisplayCopy::ExtFanSpeed, nullptr, 0, Axis::Speed},
    {"Internal fan on", "", Kind::Flag, nullptr, &PollImage::IntFanOn},
    {"External fan on", "", Kind::Flag, nullptr, &PollImage::ExtFanOn},
    {"H2 fan on", "", Kind::Flag, nullptr, &PollImage::H2FanOn},
    {"Indoor temperature", "°C", Kind::Scaled, &DisplayCopy::IndoorTemp, nullptr, 1, Axis::Temperature},
    {"Outdoor temperature", "°C", Kind::Scaled, &DisplayCopy::OutdoorTemp, nullptr, 1, Axis::Temperature},
    {"Condenser temperature", "°C", Kind::Scaled, &DisplayCopy::CondenserTemp, nullptr, 1, Axis::Temperature},
    {"Evaporator temperature", "°C", Kind::Scaled, &DisplayCopy::EvaporatorTemp, nullptr, 1,
     Axis::Temperature},
    {"Combined temperature", "°C", Kind::Combined},
    {"Humidity", "%RH", Kind::Scaled, &DisplayCopy::Humidity, nullptr, 1, Axis::Temperature},
    {"DC voltage", "V", Kind::Scaled, &DisplayCopy::DcVoltage, nullptr, 1, Axis::Electric},
    {"DC current", "A", Kind::Scaled, &DisplayCopy::DcCurrent, nullptr, 2, Axis::Electric},
    {"DC power", "W", Kind::Scaled, &DisplayCopy::DcPower, nullptr, 1},
    {"Compressor speed", "RPM", Kind::Signed, &DisplayCopy::CompressorSpeed, nullptr, 0, Axis::Speed},
    {"Compressor current", "A", Kind::Scaled, &DisplayCopy::CompressorCurrent, nullptr, 1},
    {"Compressor on", "", Kind::Flag, nullptr, &PollImage::CompressorOn},
    {"Compressor drive alarms", "", Kind::Unsigned, &DisplayCopy::DriveAlarmWord},
    {"Set temperature", "°C", Kind::SetTemperature, nullptr, nullptr, 0},
    {"Delta temperature", "°C", Kind::SetTemperature, nullptr, nullptr, 1},
    {"Heater current", "A", Kind::Scaled, &DisplayCopy::HeaterCurrent, nullptr, 2, Axis::Electric},
    {"Heater on", "", Kind::Flag, nullptr, &PollImage::HeaterOn},
    {"Device run time", "h", Kind::Unsigned, &DisplayCopy::DeviceTotalRunTime},
    {"Internal fan run time", "h", Kind::Unsigned, &DisplayCopy::IntFanRunTime},
    {"External fan run time", "h", Kind::Unsigned, &DisplayCopy::ExtFanRunTime},
    {"Compressor run time", "h", Kind::Unsigned, &DisplayCopy::CompressorRunTime},
    {"Compressor starts", "", Kind::Unsigned, &DisplayCopy::CompressorOpenTimes},
    {"Heater run time", "h", Kind::Unsigned, &DisplayCopy::HeaterRunTime},
    {"Heater starts", "", Kind::Unsigned, &DisplayCopy::HeaterOpenTimes},
    {"Accumulated DC energy", "Wh", Kind::Scaled, &DisplayCopy::AccumulatedDcPower, nullptr, 1},
    {"Cooling capacity", "W", Kind::Unsigned, &DisplayCopy::CoolCapacityValue},
    {"IntFanAlarm", "", Kind::Alarm, nullptr, &PollImage::IntFanAlarm},
    {"ExtFanAlarm", "", Kind::Alarm, nullptr, &PollImage::ExtFanAlarm},
    {"CompressorAlarm", "", Kind::Alarm, nullptr, &PollImage::CompressorAlarm},
    {"HeaterAlarm", "", Kind::Alarm, nullptr, &PollImage::HeaterAlarm},
    {"IndoorSensorAlarm", "", Kind::Alarm, nullptr, &PollImage::IndoorSensorAlarm},
    {"OutsideSensorAlarm", "", Kind::Alarm, nullptr, &PollImage::OutsideSensorAlarm},
    {"CondenserSensorAlarm", "", Kind::Alarm, nullptr, &PollImage::CondenserSensorAlarm},
    {"EvaporatorSensorAlarm", "", Kind::Alarm, nullptr, &PollImage::EvaporatorSensorAlarm},
    {"HumiditySensorAlarm", "", Kind::Alarm, nullptr, &PollImage::HumiditySensorAlarm},
    {"IndoorLowTempAlarm", "", Kind::Alarm, nullptr, &PollImage::IndoorLowTempAlarm},
    {"IndoorHighTempAlarm", "", Kind::Alarm, nullptr, &PollImage::IndoorHighTempAlarm},
    {"OutdoorLowTempAlarm", "", Kind::Alarm, nullptr, &PollImage::OutdoorLowTempAlarm},
    {"OutdoorHighTempAlarm", "", Kind::Alarm, nullptr, &PollImage::OutdoorHighTempAlarm},
    {"HighVoltageAlarm", "", Kind::Alarm, nullptr, &PollImage::HighVoltageAlarm},
    {"LowVoltageAlarm", "", Kind::Alarm, nullptr, &PollImage::LowVoltageAlarm},
    {"H2FanAlarm", "", Kind::Alarm, nullptr, &PollImage::H2FanAlarm},
    {"HighPressureAlarm", "", Kind::Alarm, nullptr, &PollImage::HighPressureAlarm},
    {"HighPressureFreAlarm", "", Kind::Alarm, nullptr, &PollImage::HighPressureFreAlarm},
    {"LowPressureAlarm", "", Kind::Alarm, nullptr, &PollImage::LowPressureAlarm},
    {"LowPressureFreAlarm", "", Kind::Alarm, nullptr, &PollImage::LowPressureFreAlarm},
    {"DoorOpen", "", Kind::Alarm, nullptr, &PollImage::DoorOpen},
    {"SmogDetected", "", Kind::Alarm, nullptr, &PollImage::SmogDetected},
    {"Run state", "", Kind::Flag, nullptr, &PollImage::RunState},
}};

// Civil date from days since 1970-01-01 (proleptic Gregorian), and back.
void CivilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d) {
    // The computed year runs from March to February (mp 0 is March), so the leap day falls at its
    // end. Worked: z = 0 gives era 4, doe 135080, yoe 369, doy 306, mp 10, so d 1, m 1 and y 369 +
    // 1600 + 1 = 1970.
    z += 719468;
    // Floors rather than truncates, so negative day counts fall into the earlier era.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // mp 10 and 11 are January and February, which belong to the next calendar year; hence the +1
    // on y when m <= 2.
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0));
}

std::int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
    // January and February count as the last months of the previous year, mirroring CivilFromDays.
    // Worked: 1970-01-01 becomes y 1969, era 4, yoe 369, doy 306, doe 135080, result 0.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Rounds toward negative infinity, unlike C++ division: FloorDiv(-1, 86'400'000) is -1, not 0. b
// must not be 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// A fixed-point number: `raw` times 10^-decimals, written exactly ("-20.5", "1.25", "0.0").
std::string Fixed(std::int64_t raw, int decimals) {
    if (decimals == 0) {
        return std::to_string(raw);
    }
    std::int64_t unit = 1;
    for (int i = 0; i < decimals; ++i) {
        unit *= 10;
    }
    // The sign comes from raw, not the integer part, so small negatives keep it: raw -5 with one
    // decimal gives "-0.5".
    const std::int64_t magnitude = raw < 0 ? -raw : raw;
    std::string frac = std::to_string(magnitude % unit);
    // The remainder is below unit, so it is padded to exactly `decimals` digits. Worked: raw 5
    // with decimals 2 gives frac "5", padded to "05", result "0.05"; raw -205 with decimals 1
    // gives "-20.5".
    frac.insert(0, static_cast<std::size_t>(decimals) - frac.size(), '0');
    return (raw < 0 ? "-" : "") + std::to_string(magnitude / unit) + "." + frac;
}

// The whole field must be one integer: "12" passes, while "1a" or an empty field fails, because
// every character must be consumed.
bool ParseInt(std::string_view text, int& value) {
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

} // namespace

// Floor division keeps the boundary at local midnight before 1970 too; truncation would merge the
// last day before the epoch with the first after it.
std::int64_t Timestamp::localDay() const {
    return FloorDiv(localMs(), 86'400'000);
}

std::string FormatTimestamp(const Timestamp& t) {
    const std::int64_t local = t.localMs();
    // Thanks to the floor, msOfDay is always in [0, 86'400'000), so none of the printed time
    // fields can be negative.
    const std::int64_t day = FloorDiv(local, 86'400'000);
    const std::int64_t msOfDay = local - day * 86'400'000;
    int y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(day, y, m, d);
    // The sign and magnitude are printed separately: -5400 seconds becomes 90 minutes, written
    // "-01:30". Any seconds beyond whole minutes are dropped.
    const int offsetMinutes = (t.offsetSeconds < 0 ? -t.offsetSeconds : t.offsetSeconds) / 60;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03d%c%02d:%02d", y, m, d,
                  static_cast<int>(msOfDay / 3'600'000), static_cast<int>(msOfDay / 60'000 % 60),
                  static_cast<int>(msOfDay / 1000 % 60), static_cast<int>(msOfDay % 1000),
                  t.offsetSeconds < 0 ? '-' : '+', offsetMinutes / 60, offsetMinutes % 60);
    return buf;
}

// Every field sits at a fixed position, so the text must be exactly 29 characters; "Z" or a time
// without milliseconds is rejected.
bool ParseTimestamp(std::string_view s, Timestamp& t) {
    // YYYY-MM-DDTHH:MM:SS.mmm+HH:MM
    if (s.size() != 29 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' ||
        s[19] != '.' || (s[23] != '+' && s[23] != '-') || s[26] != ':') {
        return false;
    }
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0, oh = 0, om = 0;
    if (!ParseInt(s.substr(0, 4), y) || !ParseInt(s.substr(5, 2), mo) || !ParseInt(s.substr(8, 2), d) ||
        !ParseInt(s.substr(11, 2), h) || !ParseInt(s.substr(14, 2), mi) || !ParseInt(s.substr(17, 2), sec) ||
        !ParseInt(s.substr(20, 3), ms) || !ParseInt(s.substr(24, 2), oh) || !ParseInt(s.substr(27, 2), om)) {
        return false;
    }
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60 || oh > 23 || om > 59) {
        return false;
    }
    const int offset = (oh * 3600 + om * 60) * (s[23] == '-' ? -1 : 1);
    const std::int64_t local =
        DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86'400'000 +
        ((h * 60 + mi) * 60 + sec) * std::int64_t{1000} + ms;
    t.offsetSeconds = offset;
    // UTC is the local wall time minus the offset: "10:15:00.250+01:00" gives a utcMs 3,600,000 ms
    // earlier than the same wall time read as UTC.
    t.utcMs = local - std::int64_t{offset} * 1000;
    return true;
}

std::span<const Column> Columns() {
    return kColumns;
}

std::string Header(const Column& c) {
    std::string h = c.name;
    // A column with an empty unit keeps its bare name ("DoorOpen"), while others get one, e.g.
    // "Humidity [%RH]".
    if (*c.unit != '\0') {
        h += std::string(" [") + c.unit + "]";
    }
    return h;
}

bool Value(const Column& c, const device::CycleReading& r, double& value) {
    std::int64_t raw = 0;
    int decimals = 0;
    switch (c.kind) {
    case Kind::Scaled:
        raw = device::Signed16(r.values.*c.field);
        decimals = c.decimals;
        break;
    case Kind::Unsigned:
        raw = r.values.*c.field;
        break;
    case Kind::Signed:
        raw = device::Signed16(r.values.*c.field);
        break;
    case Kind::Flag:
    case Kind::Alarm:
        raw = r.poll.*c.flag;
        break;
    case Kind::SetTemperature:
        // Here decimals selects the register, not the scale: 0 reads SetTemp and anything else
        // DeltTemp, and both are tenths of a degree.
        raw = c.decimals == 0 ? r.SetTemp : r.DeltTemp;
        decimals = 1;
        break;
    case Kind::Combined:
        // Only this kind can report no value; its result is passed straight on.
        return device::CombinedTemperature(r.poll, r.values, value);
    }
    // With decimals 0 this leaves an integer unchanged; a uint32 field fits exactly in a double.
    value = static_cast<double>(raw) / std::pow(10.0, decimals);
    return true;
}

std::string HeaderLine() {
    std::string line = "Time";
    for (const Column& c : Columns()) {
        line += ',';
        line += Header(c);
    }
    return line;
}

std::string RowLine(const Timestamp& t, const device::CycleReading& r) {
    std::string line = FormatTimestamp(t);
    for (const Column& c : Columns()) {
        line += ',';
        switch (c.kind) {
        // Scaled and set-temperature fields go from the integer through Fixed, so the file holds
        // the exact decimal with no floating-point rounding.
        case Kind::Scaled:
            line += Fixed(device::Signed16(r.values.*c.field), c.decimals);
            break;
        case Kind::SetTemperature:
            line += Fixed(c.decimals == 0 ? r.SetTemp : r.DeltTemp, 1);
            break;
        case Kind::Combined:
            if (double v = 0; device::CombinedTemperature(r.poll, r.values, v)) {
                // The combined temperature is a double, so it is rounded to hundredths: 21.456
                // gives 2146, written "21.46". With no value the field stays empty between its
                // commas.
                line += Fixed(std::llround(v * 100.0), 2);
            }
            break;
        // Unsigned, Signed, Flag and Alarm reach Value with no decimals, so v is whole and casting
        // it back loses nothing. Value's result goes unchecked because only Combined returns
        // false.
        default: {
            double v = 0;
            Value(c, r, v);
            line += std::to_string(static_cast<std::int64_t>(v));
            break;
        }
        }
    }
    return line;
}

} // namespace kelvane::recording
