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

} // namespace kelvane::link
