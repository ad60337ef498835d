#pragma once
// What the pages with live values say about them while they are not current: with the port closed,
// what to do first; while it connects, that it does; while no poll cycle answers, since when. An
// empty text while the values are current. The window puts the text in a bar across those pages and
// dims their instruments while there is one.
//
//   LiveNotice notice;
//   notice.opened(now);                     // the port opened
//   notice.answered(now);                   // a whole poll cycle answered
//   notice.text({portOpen, opening, linkAlive, unit}) // "No answer from unit 1 since 15:43:21: ..."
#include "views/realtime/realtime_view.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kelvane::realtime {

struct LineState {
    bool portOpen = false;
    bool opening = false;   // an open under way (a network line connecting)
    bool linkAlive = false; // LinkAliveCount above 0
    std::uint8_t unit = 1;  // the address polled
};

inline constexpr const char* kChooseThePort = "Choose the port and click Open";

class LiveNotice {
  public:
    void opened(WallTime now);
    void answered(WallTime now);

    // Empty while the values are current: the port open, the link alive and a whole poll cycle
    // answered since the port was opened.
    std::string text(const LineState& line) const;
    bool current(const LineState& line) const { return text(line).empty(); }
    // The first steps, for the port closed: what to choose and how to start the simulated unit.
    static std::string firstSteps();

  private:
    std::optional<WallTime> opened_;
    std::optional<WallTime> answered_;
};

} // namespace kelvane::realtime
