#pragma once
// When the engine's next tick is due. Each interval is counted from the time the tick before it was
// due, not from when its handler ran or returned, so the time handlers take and late wake-ups never
// add up: a step's first look at its reply comes its send interval after the send, and then every
// 10 ms, each measured from the send. Only a tick that is already overdue when the one before it
// ends (a handler or the machine held everything up) comes at once, and the count goes on from then.
#include <chrono>

namespace kelvane::link {

class TickSchedule {
  public:
    using Clock = std::chrono::steady_clock;

    // The timer starts at `now`: its first tick is due one interval later.
    void start(Clock::time_point now, int intervalMs);
    // A tick has ended at `now`, `intervalMs` being the interval set for the next one. Returns how
    // long to wait for it, rounded up to whole milliseconds so that it never comes early.
    std::chrono::milliseconds next(Clock::time_point now, int intervalMs);
    // After a rest in which the ticks due were let pass (they would have done nothing): how long to
    // wait for the first tick at or after `now` on the schedule kept, every `intervalMs` from the
    // tick that was due when the rest began.
    std::chrono::milliseconds resume(Clock::time_point now, int intervalMs);
    // When the coming tick is due.
    Clock::time_point due() const { return due_; }

  private:
    Clock::time_point due_{};
};

} // namespace kelvane::link
