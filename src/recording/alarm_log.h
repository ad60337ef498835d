#pragma once
// The alarm log: every change of an alarm input, of the run state and of the link, with its time,
// oldest first. Fed by the completed poll cycles and by the supervision tick's link changes; kept
// in memory up to a bound (the oldest entries go first) and written beside a recording.
//
//   recording::AlarmLog log;
//   for (const Event& e : log.observe(now, reading.poll)) { ... }   // the changes this cycle shows
//   const Event lost = log.link(now, false);                          // "Link", "lost"
#include "recording/columns.h"

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace kelvane::recording {

enum class EventKind { Alarm, RunState, Link };

struct Event {
    Timestamp time;
    EventKind kind = EventKind::Alarm;
    std::string name; // the alarm's column name, "Run state" or "Link"
    std::string
        state; // "on" / "off", "run" / "stop", "lost" / "back", "polling paused (…)" / "polling resumed"
};

// The alarms that are on and the run state: what a log notes when it begins (a recording's first
// cycle, whatever the log in memory has seen before).
std::vector<Event> StateEvents(const Timestamp& t, const device::PollImage& poll);

// The kind as the log's file writes it ("alarm", "run state", "link").
const char* KindText(EventKind kind);

class AlarmLog {
  public:
    static constexpr std::size_t kDefaultBound = 100'000;
    explicit AlarmLog(std::size_t bound = kDefaultBound) : bound_(bound) {}

    // The changes of a completed cycle against the one before; the first cycle gives the alarms that
    // are on and the run state. The events are also kept.
    std::vector<Event> observe(const Timestamp& t, const device::PollImage& poll);
    // The link lost or back ("polling resumed" after a pause); kept too.
    Event link(const Timestamp& t, bool alive);
    // The polling paused because `page` does not poll: "polling paused (Configuration page)"; kept.
    Event pollingPaused(const Timestamp& t, const std::string& page);
    // Keeps an event as it is (one read back from a file).
    void add(Event e);
    void clear();

    const std::deque<Event>& events() const { return events_; }

  private:
    std::size_t bound_;
    bool seen_ = false;
    bool paused_ = false;
    device::PollImage last_;
    std::deque<Event> events_;
};

// "Time,Kind,Name,State" and one line per event, without line ends.
std::string EventsHeaderLine();
std::string EventLine(const Event& e);
// The reverse of EventLine; false for a line that is not one.
bool ParseEventLine(std::string_view line, Event& e);

} // namespace kelvane::recording
