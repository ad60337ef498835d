#pragma once
// What the poll cycle's answers make of a unit's live values, for every reader of the cycle (the
// RealTimeData page, the site gateway, the command line): the request of each step from the step
// table, what a good answer fills, what a wrong CRC does, and the reading of a cycle whose steps
// that read values were all answered. When each step is sent and how long a reply is waited for
// stays with the reader.
//
//   device::PollAssembler cycle;
//   ... a good answer of step s:  cycle.decode(live, s, engine.received());
//   ... any outcome of step s:    if (auto r = cycle.note(live, s, good)) { use *r; }
#include "device/live_values.h"
#include "link/engine.h"
#include "link/poll_steps.h"

#include <cstdint>
#include <optional>
#include <span>

namespace kelvane::device {

// The read of poll step `step` (0 ... 6) for unit `slave`: request, send interval, reply rule and
// the receive-buffer bytes cleared at the send.
link::Transaction PollStepTransaction(std::uint8_t slave, std::uint8_t step);

// What a reply with a wrong CRC to poll step `step` does.
struct PollBadCrc {
    bool purge;    // purge the port's input
    bool nextStep; // go on to the next step (otherwise wait on: the step ends by its timeout)
};
PollBadCrc OnPollBadCrc(std::uint8_t step);

class PollAssembler {
  public:
    // Decodes the good answer `rx` (the whole reply, address first) of poll step `step` into the
    // live values; step 4's set temperatures are kept here.
    void decode(LiveValues& live, std::uint8_t step, std::span<const std::uint8_t> rx);
    // Notes the outcome of step `step`; step 0 starts a new cycle. At the last step of a cycle in
    // which every step that reads values got a good answer, returns that cycle's reading.
    std::optional<CycleReading> note(const LiveValues& live, std::uint8_t step, bool good);

    std::int16_t setTemp() const { return setTemp_; }
    std::int16_t deltTemp() const { return deltTemp_; }

  private:
    std::uint8_t goodSteps_ = 0;
    PollImage atStep0_; // the coil flags as step 0 decoded them
    std::int16_t setTemp_ = 0;
    std::int16_t deltTemp_ = 0;
};

} // namespace kelvane::device
