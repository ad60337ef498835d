/*
 * Keeps one due time that each tick moves on by an interval from the previous due time, never from
 * the handler's end.
 */
#include "link/tick_schedule.h"

namespace kelvane::link {

void TickSchedule::start(Clock::time_point now, int intervalMs) {
    due_ = now + std::chrono::milliseconds(intervalMs);
}

std::chrono::milliseconds TickSchedule::next(Clock::time_point now, int intervalMs) {
    due_ += std::chrono::milliseconds(intervalMs);
    if (due_ < now) {
        due_ = now;
    }
    return std::chrono::ceil<std::chrono::milliseconds>(due_ - now);
}

std::chrono::milliseconds TickSchedule::resume(Clock::time_point now, int intervalMs) {
    const Clock::duration step = std::chrono::milliseconds(intervalMs > 0 ? intervalMs : 1);
    if (due_ < now) {
        // Rounds up to whole steps: due 100 ms, now 350 ms, step 100 ms moves due to 400 ms and
        // waits 50 ms.
        due_ += ((now - due_ + step - Clock::duration(1)) / step) * step;
    }
    return std::chrono::ceil<std::chrono::milliseconds>(due_ - now);
}

} // namespace kelvane::link
