// The framed window against the simulated controller: a Set before any Read does not put the page's
// placeholders on the unit, while the window without the frame writes them as it always did.
#include "e2e/live_window.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

class SafeWritesEndToEnd : public test::LiveWindowTest {
  protected:
    bool idle() { return window->engine().state.WritePending == 0; }
    std::string externalStepRev() { return sim.command("get holding 11"); }
};

TEST_F(SafeWritesEndToEnd, SetWithoutReadAsksAndCancelLeavesTheUnitAlone) {
    openWindow();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(externalStepRev(), "ok holding 11 = 2800");

    click("Button10"); // External Fan's Set, nothing read yet
    const std::string question = answerQuestion("Cancel");
    EXPECT_NE(question.find("External Fan"), std::string::npos) << question;
    EXPECT_NE(question.find("StepRev"), std::string::npos) << question;
    ASSERT_TRUE(waitTicks(1, 5)); // a second of supervision ticks: time for a write to have gone out
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(externalStepRev(), "ok holding 11 = 2800");

    // Read First reads the unit into the page and writes nothing.
    click("Button10");
    answerQuestion("Read First");
    ASSERT_TRUE(waitFor([&] { return window->form().edit("Edit34").text() == "2800" && idle(); }));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(externalStepRev(), "ok holding 11 = 2800");

    // Now the group holds the unit's values: Set asks nothing and writes them.
    type("Edit34", "2700");
    click("Button10");
    EXPECT_FALSE(questionOpen());
    EXPECT_EQ(nextBox(), std::make_pair(std::string("Set Successfully"), std::string("Set Extfan1!")));
    EXPECT_EQ(externalStepRev(), "ok holding 11 = 2700");
    EXPECT_EQ(sim.command("get holding 12"), "ok holding 12 = 2400");
}

TEST_F(SafeWritesEndToEnd, ClassicWindowWritesWhatThePageHolds) {
    shell::WindowOptions classic;
    classic.classic = true;
    openWindow(classic);
    ASSERT_FALSE(HasFatalFailure());
    click("Button10");
    EXPECT_EQ(nextBox(), std::make_pair(std::string("Set Successfully"), std::string("Set Extfan1!")));
    EXPECT_EQ(externalStepRev(), "ok holding 11 = 0");
}

} // namespace
} // namespace kelvane
