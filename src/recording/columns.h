#pragma once
// What a recording holds: one row per completed poll cycle, the time first, then every live value of
// the RealTimeData page in its engineering unit (the unit in the header), the alarm inputs by name
// and the run state. The columns are a table; the file, the alarm log and the trends all read it.
//
//   const std::string header = recording::HeaderLine();
//   const std::string row = recording::RowLine(now, reading); // "2026-12-13T10:15:00.250+01:00,1450,..."
#include "device/live_values.h"

#include <cstdint>
#include <span>
#include <string>

namespace kelvane::recording {

// A moment as the recording writes it: milliseconds since 1970 (UTC) and the local offset then.
struct Timestamp {
    std::int64_t utcMs = 0;
    int offsetSeconds = 0;

    std::int64_t localMs() const { return utcMs + std::int64_t{offsetSeconds} * 1000; }
    // Days since 1970-01-01 in local time: a new day starts at local midnight.
    std::int64_t localDay() const;
};

// Local ISO 8601 with milliseconds and the offset: "2026-12-13T10:15:00.250+01:00".
std::string FormatTimestamp(const Timestamp& t);
// The reverse; false for anything else (a missing offset, a bad field).
bool ParseTimestamp(std::string_view text, Timestamp& t);

enum class Kind {
    Scaled,         // display field, low 16 bits read signed, times 10^-decimals
    Unsigned,       // display field as it is
    Signed,         // display field, low 16 bits read signed, unscaled
    Flag,           // poll image flag, 0 or 1
    Alarm,          // poll image alarm flag, 0 or 1
    SetTemperature, // holding register 41 or 42, read signed, 0.1 C
    Combined,       // the combined temperature; empty when all three sensors are in alarm
};

// Trends draw some columns on one of three value axes.
enum class Axis { None, Temperature, Speed, Electric };

struct Column {
    const char* name;
    const char* unit; // "" for flags and counts
    Kind kind;
    std::uint32_t device::DisplayCopy::*field = nullptr;
    std::uint8_t device::PollImage::*flag = nullptr;
    int decimals = 0;
    Axis axis = Axis::None;
};

// The columns after the time, in file order.
std::span<const Column> Columns();
// The header of a column: its name, with the unit in brackets when it has one.
std::string Header(const Column& c);
// The value of a column in its unit; false when it has none (the combined temperature).
bool Value(const Column& c, const device::CycleReading& r, double& value);

// "Time,Internal fan speed [RPM],..." without the line end.
std::string HeaderLine();
// One row, without the line end.
std::string RowLine(const Timestamp& t, const device::CycleReading& r);

} // namespace kelvane::recording
