// What the pages with live values say while their values are not current, and that they say
// nothing once a whole poll cycle has answered on the open line.
#include "views/realtime/live_notice.h"

#include <gtest/gtest.h>

namespace kelvane::realtime {
namespace {

TEST(LiveNotice, SaysWhyTheValuesAreNotCurrentUntilACycleAnswers) {
    LiveNotice notice;
    const LineState closed{false, false, false, 1};
    const LineState connecting{false, true, false, 1};
    const LineState silent{true, false, false, 7};
    const LineState alive{true, false, true, 7};

    EXPECT_EQ(notice.text(closed),
              "Port closed: values are not current.\nChoose the port and click Open. No unit at "
              "hand? Start the simulated one with kelvane-sim --port COM1, then choose COM1.");
    EXPECT_EQ(notice.text(connecting), "Connecting …: values are not current");

    notice.opened({15, 43, 2});
    EXPECT_EQ(notice.text(silent), "No answer from unit 7 since 15:43:02: values are not current");
    // Replies to a configuration read keep the link alive, but no cycle has brought values yet.
    EXPECT_EQ(notice.text(alive), "No answer from unit 7 since 15:43:02: values are not current");

    notice.answered({15, 43, 21});
    EXPECT_EQ(notice.text(alive), "");
    EXPECT_TRUE(notice.current(alive));
    EXPECT_EQ(notice.text(silent), "No answer from unit 7 since 15:43:21: values are not current");
    EXPECT_EQ(notice.text(closed).rfind("Port closed", 0), 0u);

    notice.opened({16, 0, 0}); // a new opening: the last answer was on the line before
    EXPECT_EQ(notice.text(alive), "No answer from unit 7 since 16:00:00: values are not current");
}

// Back on a page with live values after a while on one that polls nothing: the link has run out
// meanwhile, but an answer is not overdue until the link's own time has passed since the polling
// began again; then the bar counts from the resume, not from when the page was left.
TEST(LiveNotice, AResumeIsNoLostLinkUntilAnAnswerIsOverdue) {
    LiveNotice notice;
    LineState line{true, false, true, 1};
    notice.opened({9, 0, 0});
    notice.answered({9, 0, 2});
    ASSERT_TRUE(notice.current(line));

    line.linkAlive = false; // the Configuration page: nothing polled, the count ran out
    notice.resumed({9, 5, 0});
    line.settling = true;
    EXPECT_EQ(notice.text(line), "");
    EXPECT_FALSE(notice.current(line)) << "what is shown dates from before the resume";
    line.linkAlive = true; // a reply came, the cycle is not whole yet
    EXPECT_EQ(notice.text(line), "");
    EXPECT_FALSE(notice.current(line));
    notice.answered({9, 5, 1});
    EXPECT_TRUE(notice.current(line));

    notice.resumed({9, 7, 0});
    line = {true, false, false, 1, true};
    EXPECT_EQ(notice.text(line), "");
    line.settling = false; // the link's time has passed without an answer
    EXPECT_EQ(notice.text(line), "No answer from unit 1 since 09:07:00: values are not current");
}

} // namespace
} // namespace kelvane::realtime
