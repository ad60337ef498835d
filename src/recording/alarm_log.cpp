/*
 * Turns successive poll images into a bounded event log and writes and reads events as
 * comma-separated lines. The first observe after construction or clear reports the full state:
 * each set alarm as on, plus the run state. Later calls report only the alarms and run state that
 * differ from the last image. Link events record loss, return and paused polling, and add drops
 * the oldest events beyond bound_.
 */
#include "recording/alarm_log.h"

#include <array>

namespace kelvane::recording {
namespace {

constexpr std::array<std::pair<EventKind, const char*>, 3> kKinds{{
    {EventKind::Alarm, "alarm"},
    {EventKind::RunState, "run state"},
    {EventKind::Link, "link"},
}};

constexpr char kRunState[] = "Run state";

} // namespace

const char* KindText(EventKind kind) {
    for (const auto& [k, text] : kKinds) {
        if (k == kind) {
            return text;
        }
    }
    return "";
}

std::vector<Event> StateEvents(const Timestamp& t, const device::PollImage& poll) {
    std::vector<Event> events;
    for (const Column& c : Columns()) {
        // Only set alarms are listed, but the run state is always added, so the list is never
        // empty.
        if (c.kind == Kind::Alarm && poll.*c.flag != 0) {
            events.push_back({t, EventKind::Alarm, c.name, "on"});
        }
    }
    events.push_back({t, EventKind::RunState, kRunState, poll.RunState != 0 ? "run" : "stop"});
    return events;
}

std::vector<Event> AlarmLog::observe(const Timestamp& t, const device::PollImage& poll) {
    std::vector<Event> changes;
    if (!seen_) {
        changes = StateEvents(t, poll);
    } else {
        for (const Column& c : Columns()) {
            if (c.kind == Kind::Alarm && poll.*c.flag != last_.*c.flag) {
                changes.push_back({t, EventKind::Alarm, c.name, poll.*c.flag != 0 ? "on" : "off"});
            }
        }
        if (poll.RunState != last_.RunState) {
            changes.push_back({t, EventKind::RunState, kRunState, poll.RunState != 0 ? "run" : "stop"});
        }
    }
    seen_ = true;
    last_ = poll;
    for (const Event& e : changes) {
        add(e);
    }
    return changes;
}

Event AlarmLog::link(const Timestamp& t, bool alive) {
    // After pollingPaused, a link coming alive reads "polling resumed" instead of "back"; any link
    // event clears the pause.
    Event e{t, EventKind::Link, "Link", alive ? (paused_ ? "polling resumed" : "back") : "lost"};
    paused_ = false;
    add(e);
    return e;
}

Event AlarmLog::pollingPaused(const Timestamp& t, const std::string& page) {
    Event e{t, EventKind::Link, "Link", "polling paused (" + page + ")"};
    paused_ = true;
    add(e);
    return e;
}

void AlarmLog::add(Event e) {
    events_.push_back(std::move(e));
    // Oldest events go first once bound_ is passed; a bound of 0 keeps nothing.
    while (events_.size() > bound_) {
        events_.pop_front();
    }
}

void AlarmLog::clear() {
    events_.clear();
    // Resetting seen_ makes the next observe report the full state again.
    seen_ = false;
    paused_ = false;
}

std::string EventsHeaderLine() {
    return "Time,Kind,Name,State";
}

std::string EventLine(const Event& e) {
    return FormatTimestamp(e.time) + "," + KindText(e.kind) + "," + e.name + "," + e.state;
}

bool ParseEventLine(std::string_view line, Event& e) {
    std::array<std::string_view, 4> fields;
    std::size_t at = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The first three fields end at commas and the fourth takes the rest, so "T,alarm,X,on"
        // splits into T, alarm, X and on; fewer than three commas fails.
        const std::size_t comma = i + 1 < fields.size() ? line.find(',', at) : line.size();
        if (comma == std::string_view::npos) {
            return false;
        }
        fields[i] = line.substr(at, comma - at);
        at = comma + 1;
    }
    // A comma in the fourth field means more than four fields, and the line is refused.
    if (fields[3].find(',') != std::string_view::npos || !ParseTimestamp(fields[0], e.time)) {
        return false;
    }
    for (const auto& [k, text] : kKinds) {
        if (fields[1] == text) {
            e.kind = k;
            e.name = fields[2];
            e.state = fields[3];
            // The kind text must match one of kKinds exactly, and an empty name or state fails
            // even then.
            return !e.name.empty() && !e.state.empty();
        }
    }
    return false;
}

} // namespace kelvane::recording
