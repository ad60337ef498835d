// Timer2's schedule: intervals run from when the tick before was due, whatever the handlers cost.
#include "link/tick_schedule.h"

#include <gtest/gtest.h>

namespace kelvane::link {
namespace {

using namespace std::chrono_literals;
using Clock = TickSchedule::Clock;

// A poll step as the engine runs it: the send sets 50 ms, every look 10 ms. The handlers take
// 1.5 ms and the timer wakes 0.4 ms late each time; the looks still come 50, 60, 70 ms after the
// send, and the next send 10 ms after the look that found the reply.
TEST(TickSchedule, LooksComeOnTimeMeasuredFromTheSendWhateverTheHandlersTake) {
    const Clock::time_point send = Clock::time_point{} + 1s;
    TickSchedule s;
    s.start(send - 10ms, 10);
    ASSERT_EQ(s.due(), send);

    const int intervals[] = {50, 10, 10, 10, 10};             // set at the send and at each look
    const auto dueAfterSend = {50ms, 60ms, 70ms, 80ms, 90ms}; // look, look, look, look, next send
    auto expected = dueAfterSend.begin();
    for (const int interval : intervals) {
        const Clock::time_point fired = s.due() + 400us;
        const Clock::time_point ended = fired + 1500us;
        const std::chrono::milliseconds wait = s.next(ended, interval);
        EXPECT_EQ(s.due(), send + *expected++);
        EXPECT_GE(ended + wait, s.due()); // never early
        EXPECT_LT(ended + wait, s.due() + 1ms);
    }
}

// A tick held up past the next one's time (a long handler) makes the next come at once, and the
// schedule goes on from then instead of firing a burst to catch up.
TEST(TickSchedule, AnOverdueTickComesAtOnceAndTheCountGoesOnFromThen) {
    const Clock::time_point t0 = Clock::time_point{} + 5s;
    TickSchedule s;
    s.start(t0, 10);
    const Clock::time_point late = s.due() + 35ms;
    EXPECT_EQ(s.next(late, 10), 0ms);
    EXPECT_EQ(s.due(), late);
    EXPECT_EQ(s.next(late + 2ms, 10), 8ms);
    EXPECT_EQ(s.due(), late + 10ms);
}

// Ticks let pass during a rest: the first tick after it comes at the next time the schedule would
// have ticked anyway, counted from the tick that was due when the rest began.
TEST(TickSchedule, AfterARestTheTicksKeepTheirPlaceOnTheSchedule) {
    const Clock::time_point t0 = Clock::time_point{} + 7s;
    const struct {
        Clock::duration restEndsAfter; // from the tick that was due
        int interval;
        Clock::duration wait;
        Clock::duration due; // from the tick that was due
    } cases[] = {
        {0ms, 10, 0ms, 0ms},         // woken at the very time due: at once
        {3ms, 10, 7ms, 10ms},        // between two ticks: the next one
        {10ms, 10, 0ms, 10ms},       // on a tick
        {12345us, 10, 8ms, 20ms},    // 8.655 ms, rounded up so that it is never early
        {2s + 1ms, 10, 9ms, 2010ms}, // a long rest
        {30ms, 200, 170ms, 200ms},   // the interval set at the last tick counts
    };
    for (const auto& c : cases) {
        TickSchedule s;
        s.start(t0 - 10ms, 10);
        ASSERT_EQ(s.due(), t0);
        EXPECT_EQ(s.resume(t0 + c.restEndsAfter, c.interval), c.wait);
        EXPECT_EQ(s.due(), t0 + c.due);
    }
    // Woken before the tick that was due: that tick stays where it was.
    TickSchedule s;
    s.start(t0 - 10ms, 10);
    EXPECT_EQ(s.resume(t0 - 4ms, 10), 4ms);
    EXPECT_EQ(s.due(), t0);
}

} // namespace
} // namespace kelvane::link
