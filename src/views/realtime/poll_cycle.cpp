// The poll cycle: seven reads of the unit's state, one per engine transaction. A cycle in which every
// step that reads values got a good answer is handed to the view's observer at its end. The decoding
// and the reading are the device layer's, shared with the site gateway and the command line; the
// page adds the set temperatures' fields.
#include "views/realtime/realtime_impl.h"

#include <array>
#include <charconv>

namespace kelvane::realtime {
namespace {

// The toolkit's general number format: up to 15 significant digits, no trailing zeros.
std::string GeneralFormat(double value) {
    std::array<char, 32> buf{};
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::general, 15);
    return std::string(buf.data(), res.ptr);
}

} // namespace

link::Transaction PollCycle::transaction() {
    return device::PollStepTransaction(view_.engine.state.SlaveAddress, view_.engine.state.PollStep);
}

void PollCycle::onGood() {
    const std::uint8_t step = view_.engine.state.PollStep;
    cycle_.decode(view_.live, step, view_.engine.received());
    if (link::kPollSteps.at(step).decode == link::PollDecode::SetTemperatures) {
        view_.form.edit("Edit3").setText(GeneralFormat(cycle_.setTemp() * 0.1));
        view_.form.edit("Edit32").setText(GeneralFormat(cycle_.deltTemp() * 0.1));
    }
    next();
    view_.engine.port().purgeInput();
    view_.engine.NoteLinkActivity();
    noteOutcome(step, true);
}

void PollCycle::noteOutcome(std::uint8_t step, bool good) {
    const std::optional<device::CycleReading> reading = cycle_.note(view_.live, step, good);
    if (reading && view_.observer != nullptr) {
        view_.observer->cycleCompleted(*reading);
    }
}

void PollCycle::onBadHeader() {
    noteOutcome(view_.engine.state.PollStep, false);
    view_.engine.NoteLinkActivity();
    next();
}

void PollCycle::onBadCrc() {
    const std::uint8_t step = view_.engine.state.PollStep;
    noteOutcome(step, false);
    const device::PollBadCrc then = device::OnPollBadCrc(step);
    if (then.purge) {
        view_.engine.port().purgeInput();
    }
    if (then.nextStep) {
        next();
    }
}

void PollCycle::onTimeout() {
    noteOutcome(view_.engine.state.PollStep, false);
    next();
}

void PollCycle::next() {
    ++view_.engine.state.PollStep;
    view_.engine.state.RequestDue = 1;
}

} // namespace kelvane::realtime
