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

} // namespace
} // namespace kelvane::link
