/*
 * Reads a recording back: the header line locates each trend column by its header text. Every
 * later line with the header's field count and a valid time becomes one point of out.series. The
 * alarm file beside it, when present, fills out.events. Lines that do not fit are counted in
 * out.skipped instead of failing the load.
 */
#include "recording/recording_file.h"

#include "recording/recorder.h"

#include <charconv>
#include <fstream>
#include <limits>

namespace kelvane::recording {
namespace {

// Fields are split at every comma, with no quoting. There is always at least one field, and "a,,b"
// gives three with an empty middle.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = line.find(',', at);
        fields.push_back(
            line.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
        if (comma == std::string_view::npos) {
            return fields;
        }
        at = comma + 1;
    }
}

// getline removes only "\n", so the "\r" of the recorder's CRLF line ends is stripped here.
void TrimLineEnd(std::string& line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.pop_back();
    }
}

// On failure value is left as it was, so a field that does not parse stays NaN in the point.
bool ParseNumber(std::string_view text, float& value) {
    double v = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size()) {
        return false;
    }
    value = static_cast<float>(v);
    return true;
}

} // namespace

bool LoadRecording(const std::string& path, LoadedRecording& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::string line;
    if (!std::getline(in, line)) {
        error = path + ": empty";
        return false;
    }
    TrimLineEnd(line);
    const auto header = SplitFields(line);
    // Where each trend column stands in the file.
    std::array<std::size_t, kTrendCount> at{};
    std::size_t found = 0;
    for (std::size_t k = 0; k < kTrendCount; ++k) {
        at[k] = std::numeric_limits<std::size_t>::max();
        const std::string name = Header(*TrendColumns()[k]);
        // The search starts at 1 to skip Time. A trend column absent from the file keeps the max
        // sentinel and is NaN in every point.
        for (std::size_t i = 1; i < header.size(); ++i) {
            if (header[i] == name) {
                at[k] = i;
                ++found;
                break;
            }
        }
    }
    if (header.empty() || header[0] != "Time" || found == 0) {
        error = path + ": not a Kelvane recording (its first line names no time and no trend column)";
        return false;
    }

    // out is cleared only after the header is accepted, so a rejected file leaves the caller's
    // previous contents in place.
    out.series.clear();
    out.events.clear();
    out.rows = 0;
    out.skipped = 0;
    while (std::getline(in, line)) {
        TrimLineEnd(line);
        if (line.empty()) {
            continue;
        }
        const auto fields = SplitFields(line);
        Timestamp t;
        // A row with a different field count (a cut-off line, say) or a bad time is skipped whole.
        if (fields.size() != header.size() || !ParseTimestamp(fields[0], t)) {
            ++out.skipped;
            continue;
        }
        TrendPoint p;
        // Empty or unparsable fields, such as a combined temperature with no value, stay NaN, and
        // the row still counts.
        p.fill(std::numeric_limits<float>::quiet_NaN());
        for (std::size_t k = 0; k < kTrendCount; ++k) {
            if (at[k] < fields.size() && !fields[at[k]].empty()) {
                ParseNumber(fields[at[k]], p[k]);
            }
        }
        out.series.append(t.utcMs, p);
        ++out.rows;
    }

    // A missing or empty alarm file is no error; its first line is taken as the header and
    // discarded unchecked.
    std::ifstream alarms(AlarmPath(path), std::ios::binary);
    if (alarms && std::getline(alarms, line)) {
        while (std::getline(alarms, line)) {
            TrimLineEnd(line);
            Event e;
            if (ParseEventLine(line, e)) {
                out.events.push_back(std::move(e));
            } else if (!line.empty()) {
                ++out.skipped;
            }
        }
    }
    return true;
}

} // namespace kelvane::recording
