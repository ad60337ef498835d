#pragma once
// Reading a recording back for the trends: the rows of one data file into a TrendSeries, and the
// events of its alarm file (`trip-alarms.csv` beside `trip.csv`) when there is one.
//
//   recording::LoadedRecording rec;
//   if (!recording::LoadRecording("/home/ana/trip.csv", rec, error)) { ... }
//   rec.series.size(), rec.events, rec.skipped
#include "recording/alarm_log.h"
#include "recording/trend_series.h"

#include <string>
#include <vector>

namespace kelvane::recording {

struct LoadedRecording {
    TrendSeries series;
    std::vector<Event> events;
    std::size_t rows = 0;    // data rows read
    std::size_t skipped = 0; // lines that were not rows or events (a row cut short by a power loss)
};

// False with the reason when the file cannot be read or is not a recording (its header lacks the
// time or every trend column). Columns the file lacks stay empty; unknown columns are ignored.
bool LoadRecording(const std::string& path, LoadedRecording& out, std::string& error);

} // namespace kelvane::recording
