/*
 * Checks the alarm log. The first observe reports every flag that is on and the run state, and
 * later observes report only what changed. link and pollingPaused add Link events, a bounded log
 * keeps only the newest events, and EventLine and ParseEventLine turn an event into a text line
 * and back. Texts reduces events to "name state" so that whole sequences, order included, can be
 * compared.
 */
#include "recording/alarm_log.h"
#include "recording_data.h"

#include <gtest/gtest.h>

namespace kelvane::test {
namespace {

using recording::AlarmLog;
using recording::Event;
using recording::EventKind;

// Joins the name and the state of each event so that one vector comparison checks the texts and
// their order together.
std::vector<std::string> Texts(const std::vector<Event>& events) {
    std::vector<std::string> out;
    for (const Event& e : events) {
        out.push_back(e.name + " " + e.state);
    }
    return out;
}

TEST(AlarmLog, TheFirstCycleGivesWhatIsOnThenOnlyChanges) {
    AlarmLog log;
    device::PollImage p;
    p.DoorOpen = 1;
    p.HighVoltageAlarm = 1;
    p.RunState = 0;
    // The expected order is the order the log reports in, not the order in which the flags are set
    // above.
    EXPECT_EQ(Texts(log.observe(At(1, 0, 0), p)),
              (std::vector<std::string>{"HighVoltageAlarm on", "DoorOpen on", "Run state stop"}));
    EXPECT_TRUE(log.observe(At(1, 0, 1), p).empty()) << "nothing changed";

    p.DoorOpen = 0;
    p.SmogDetected = 1;
    p.RunState = 1;
    // A register change alone must add no event: only flags and the run state are watched.
    p.InputRegisters[4] = 999; // values are not events
    const auto changes = log.observe(At(1, 0, 2), p);
    EXPECT_EQ(Texts(changes), (std::vector<std::string>{"DoorOpen off", "SmogDetected on", "Run state run"}));
    EXPECT_EQ(changes[1].kind, EventKind::Alarm);
    EXPECT_EQ(changes[2].kind, EventKind::RunState);
    // Each event carries the time passed to observe, not the time the flag first changed.
    EXPECT_EQ(changes[0].time.utcMs, At(1, 0, 2).utcMs);

    const Event lost = log.link(At(1, 0, 5), false);
    EXPECT_EQ(lost.kind, EventKind::Link);
    EXPECT_EQ(lost.state, "lost");
    EXPECT_EQ(log.link(At(1, 0, 9), true).state, "back");
    // There are 8 events: three from the first cycle, three changes, then lost and back. The empty
    // second observe adds none.
    EXPECT_EQ(log.events().size(), 8U);
    EXPECT_EQ(log.events().back().state, "back") << "oldest first";
}

TEST(AlarmLog, KeepsTheNewestUpToItsBound) {
    AlarmLog log(3);
    for (int i = 0; i < 5; ++i) {
        // Odd i gives back and even i gives lost. Five events into a bound of 3 leave only seconds
        // 2, 3 and 4.
        log.link(At(2, 0, i), i % 2 == 1);
    }
    ASSERT_EQ(log.events().size(), 3U);
    EXPECT_EQ(log.events().front().time.utcMs, At(2, 0, 2).utcMs);
    EXPECT_EQ(log.events().back().time.utcMs, At(2, 0, 4).utcMs);
}

TEST(AlarmLog, APauseOfThePollingIsNotALostLink) {
    AlarmLog log;
    log.link(At(3, 4, 5), false);
    log.link(At(3, 4, 6), true);
    // After a pause, the next successful link reads "polling resumed" rather than "back", and a
    // later failure is "lost" again.
    log.pollingPaused(At(3, 4, 7), "Configuration page");
    log.link(At(3, 4, 8), true);
    log.link(At(3, 4, 9), false);
    const std::vector<Event> all(log.events().begin(), log.events().end());
    EXPECT_EQ(Texts(all),
              (std::vector<std::string>{"Link lost", "Link back", "Link polling paused (Configuration page)",
                                        "Link polling resumed", "Link lost"}));
    // The state keeps its spaces and parentheses as the fourth field. The +01:00 offset comes from
    // At.
    EXPECT_EQ(recording::EventLine(all[2]),
              "2026-12-13T03:04:07.000+01:00,link,Link,polling paused (Configuration page)");
    Event back;
    ASSERT_TRUE(recording::ParseEventLine(recording::EventLine(all[2]), back));
    EXPECT_EQ(back.state, "polling paused (Configuration page)");
}

TEST(AlarmLog, EventLinesReadBack) {
    const std::vector<Event> events = {
        {At(3, 4, 5, 6), EventKind::Alarm, "HighPressureAlarm", "on"},
        {At(3, 4, 6), EventKind::RunState, "Run state", "stop"},
        {At(3, 4, 7), EventKind::Link, "Link", "lost"},
    };
    for (const Event& e : events) {
        const std::string line = recording::EventLine(e);
        Event back;
        ASSERT_TRUE(recording::ParseEventLine(line, back)) << line;
        EXPECT_EQ(back.time.utcMs, e.time.utcMs);
        EXPECT_EQ(back.kind, e.kind);
        EXPECT_EQ(back.name, e.name);
        EXPECT_EQ(back.state, e.state);
    }
    EXPECT_EQ(recording::EventLine(events[2]), "2026-12-13T03:04:07.000+01:00,link,Link,lost");
    Event e;
    // Rejected lines: an empty line, only three fields, the unknown kind "x", a comma inside the
    // state giving five fields, and a time cut short before its seconds.
    for (const char* bad :
         {"", "2026-12-13T03:04:07.000+01:00,link,Link", "2026-12-13T03:04:07.000+01:00,x,Link,lost",
          "2026-12-13T03:04:07.000+01:00,link,Link,lo,st", "2026-12-13T03:04,link,Link,lost"}) {
        EXPECT_FALSE(recording::ParseEventLine(bad, e)) << bad;
    }
}

} // namespace
} // namespace kelvane::test
