/*
 * Keeps the time the port opened or polling resumed, and the time a whole poll cycle last
 * answered, and turns them with a LineState into the bar text. Opening and resuming both clear the
 * last answer, so current stays false until answered is called again. Opening is checked before
 * the port state, and current or settling both give an empty text.
 */
#include "views/realtime/live_notice.h"

#include <cstdio>

namespace kelvane::realtime {
namespace {

std::string Clock(WallTime t) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return text;
}

} // namespace

void LiveNotice::opened(WallTime now) {
    opened_ = now;
    answered_.reset();
}

void LiveNotice::answered(WallTime now) {
    answered_ = now;
}

std::string LiveNotice::firstSteps() {
    return std::string(kChooseThePort) +
           ". No unit at hand? Start the simulated one with kelvane-sim --port COM1, then choose COM1.";
}

void LiveNotice::resumed(WallTime now) {
    opened_ = now;
    answered_.reset();
}

bool LiveNotice::current(const LineState& line) const {
    return line.portOpen && !line.opening && line.linkAlive && answered_.has_value();
}

std::string LiveNotice::text(const LineState& line) const {
    if (line.opening) {
        return "Connecting …: values are not current";
    }
    if (!line.portOpen) {
        return "Port closed: values are not current.\n" + firstSteps();
    }
    if (current(line) || line.settling) {
        return {};
    }
    // Uses the last answer if there was one, else the open or resume time. If neither was
    // recorded, the "since" part is left out.
    const std::optional<WallTime> since = answered_ ? answered_ : opened_;
    return "No answer from unit " + std::to_string(line.unit) + (since ? " since " + Clock(*since) : "") +
           ": values are not current";
}

} // namespace kelvane::realtime
