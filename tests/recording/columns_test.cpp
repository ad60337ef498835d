/*
 * Checks the text form of recording times and the columns of a recording row. FormatTimestamp
 * writes local ISO time with milliseconds and the UTC offset, ParseTimestamp must read it back
 * exactly, and malformed text is refused. localDay is checked to change at local midnight. Each
 * value in RowLine is looked up by its name in HeaderLine through Cell, so a column moved in the
 * header still finds its cell.
 */
#include "recording/columns.h"
#include "recording_data.h"

#include <gtest/gtest.h>

namespace kelvane::test {
namespace {

using recording::FormatTimestamp;
using recording::ParseTimestamp;
using recording::Timestamp;

TEST(RecordingTime, LocalIsoWithMillisecondsAndOffsetBothWays) {
    struct Case {
        Timestamp t;
        const char* text;
    };
    // {-1, 0} must show as 1969-12-31T23:59:59.999, one millisecond before the epoch, so negative
    // times round down to the earlier second. The -3:30 case shows the same UTC midnight as At(0,
    // 0, 0) with 1 h added, but falls on the previous local day.
    const std::vector<Case> cases = {
        {At(10, 15, 0, 250), "2026-12-13T10:15:00.250+01:00"},
        {At(0, 0, 0, 0), "2026-12-13T00:00:00.000+01:00"},
        {At(23, 59, 59, 999), "2026-12-13T23:59:59.999+01:00"},
        {{0, 0}, "1970-01-01T00:00:00.000+00:00"},
        {{-1, 0}, "1969-12-31T23:59:59.999+00:00"},
        {{1'797'120'000'000LL, -(3 * 3600 + 30 * 60)}, "2026-12-12T20:30:00.000-03:30"},
        {{951'782'400'000LL, 0}, "2000-02-29T00:00:00.000+00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatTimestamp(c.t), c.text);
        Timestamp back;
        ASSERT_TRUE(ParseTimestamp(c.text, back)) << c.text;
        EXPECT_EQ(back.utcMs, c.t.utcMs) << c.text;
        EXPECT_EQ(back.offsetSeconds, c.t.offsetSeconds) << c.text;
    }
    // Rejected: no offset, a space instead of T, month 13, hour 24, a letter among the
    // milliseconds, and empty text.
    for (const char* bad :
         {"2026-12-13T10:15:00.250", "2026-12-13 10:15:00.250+01:00", "2026-13-13T10:15:00.250+01:00",
          "2026-12-13T24:15:00.250+01:00", "2026-12-13T10:15:00.2x0+01:00", ""}) {
        Timestamp t;
        EXPECT_FALSE(ParseTimestamp(bad, t)) << bad;
    }
}

TEST(RecordingTime, TheLocalDayChangesAtLocalMidnight) {
    // The last millisecond of the 13th and the first of the 14th (the day argument of At) are
    // exactly one local day apart.
    EXPECT_EQ(At(23, 59, 59, 999).localDay() + 1, At(0, 0, 0, 0, 14).localDay());
    EXPECT_EQ(At(0, 0, 0, 0).localDay(), At(23, 59, 59, 999).localDay());
    // 23:30 UTC is already the next day one hour east.
    const Timestamp lateUtc{1'797'120'000'000LL + 23 * 3'600'000LL + 30 * 60'000, 3600};
    // 23:30 UTC on the 13th with +3600 is 00:30 local time on the 14th, so localDay follows the
    // offset, not UTC.
    EXPECT_EQ(lateUtc.localDay(), At(0, 0, 0, 0, 14).localDay());
}

// Each kind of column in its engineering unit, exactly as the page shows the value.
TEST(RecordingRow, ValuesInTheirUnits) {
    // 0xFF33 read as signed is -205 tenths, which gives -20.5.
    device::CycleReading r = Reading(0xFF33); // indoor -20.5
    r.poll.InputRegisters[7] = 0xFFFE;        // compressor speed read signed: -2
    r.poll.InputRegisters[10] = 125;          // heater 1.25 A
    r.poll.InputRegisters[31] = 0xFFFB;       // DC current -0.05 A
    r.poll.InputRegisters[56] = 1;            // DC power from its low 16 bits only: 10000 → 1000.0 W
    r.poll.InputRegisters[57] = 10000;
    // The run time combines register 46 as the high word with register 47: 1 × 65536 + 2 = 65538.
    r.poll.InputRegisters[46] = 1; // compressor run time 65538 h
    r.poll.InputRegisters[47] = 2;
    r.poll.InputRegisters[14] = 456; // 45.6 %RH
    r.poll.DoorOpen = 1;
    r.poll.RunState = 0;
    // Set values are in tenths: 253 gives 25.3 and -50 gives -5.0.
    r.SetTemp = 253;
    r.DeltTemp = -50;
    // The display values are decoded again because Reading decoded them before the registers above
    // were changed.
    r.values = device::DecodeDisplay(r.poll.InputRegisters);

    const std::string header = recording::HeaderLine();
    const std::string row = recording::RowLine(At(10, 15, 0, 250), r);
    struct Case {
        const char* column;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"Time", "2026-12-13T10:15:00.250+01:00"},
        {"Internal fan speed [RPM]", "1450"},
        {"Indoor temperature [°C]", "-20.5"},
        {"Outdoor temperature [°C]", "31.0"},
        {"Evaporator temperature [°C]", "15.0"},
        {"Combined temperature [°C]", "8.50"}, // (-205 + 310 + 150) / 3 tenths
        {"Humidity [%RH]", "45.6"},
        {"DC voltage [V]", "53.6"},
        {"DC current [A]", "-0.05"},
        {"DC power [W]", "1000.0"},
        {"Heater current [A]", "1.25"},
        {"Compressor speed [RPM]", "-2"},
        {"Compressor run time [h]", "65538"},
        {"Set temperature [°C]", "25.3"},
        {"Delta temperature [°C]", "-5.0"},
        {"DoorOpen", "1"},
        {"SmogDetected", "0"},
        {"Run state", "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cell(header, row, c.column), c.text) << c.column;
    }
    // An equal count of commas keeps every cell under its own header name.
    EXPECT_EQ(std::count(header.begin(), header.end(), ','), std::count(row.begin(), row.end(), ','));
}

// The combined temperature leaves out sensors in alarm. With all three in alarm the cell is empty.
// With the outdoor sensor back, only its 310 tenths remain, which gives 31.00.
TEST(RecordingRow, NoCombinedTemperatureWhenEverySensorIsInAlarm) {
    device::CycleReading r = Reading();
    r.poll.IndoorSensorAlarm = r.poll.OutsideSensorAlarm = r.poll.EvaporatorSensorAlarm = 1;
    EXPECT_EQ(Cell(recording::HeaderLine(), recording::RowLine(At(1, 0, 0), r), "Combined temperature [°C]"),
              "");
    r.poll.OutsideSensorAlarm = 0;
    EXPECT_EQ(Cell(recording::HeaderLine(), recording::RowLine(At(1, 0, 0), r), "Combined temperature [°C]"),
              "31.00");
}

} // namespace
} // namespace kelvane::test
