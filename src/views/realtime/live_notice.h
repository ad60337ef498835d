#pragma once
// What the pages with live values say about them while they are not current: with the port closed,
// what to do first; while it connects, that it does; while no poll cycle answers, since when. An
// empty text while the values are current. The window puts the text in a bar across those pages and
// dims their instruments while there is one.
//
//   LiveNotice notice;
//   notice.opened(now);                     // the port opened
//   notice.answered(now);                   // a whole poll cycle answered
//   notice.resumed(now);                    // a page with live values came to the front
//   notice.text({portOpen, opening, linkAlive, unit, settling}) // "No answer from unit 1 since ..."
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
    // Polling began again less than the link's own time without an answer ago (kLinkTimeoutMs):
    // no answer yet is not news.
    bool settling = false;
};

// The page counts the link lost after 30 supervision ticks of 200 ms without a good answer.
inline constexpr int kLinkTimeoutMs = 30 * 200;

inline constexpr const char* kChooseThePort = "Choose the port and click Open";

class LiveNotice {
  public:
    void opened(WallTime now);
    void answered(WallTime now);
    // Polling began again (a page with live values came to the front): what is shown dates from
    // before, and "no answer since" counts from here.
    void resumed(WallTime now);

    // Current: the port open, the link alive and a whole poll cycle answered since the port was
    // opened or the polling resumed. Until then the instruments are dimmed.
    bool current(const LineState& line) const;
    // What the bar says; empty while the values are current, and while the polling settles after
    // a resume (an answer is not yet overdue).
    std::string text(const LineState& line) const;
    // The first steps, for the port closed: what to choose and how to start the simulated unit.
    static std::string firstSteps();

  private:
    std::optional<WallTime> opened_;
    std::optional<WallTime> answered_;
};

} // namespace kelvane::realtime
