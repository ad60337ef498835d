// The framed window against the simulated controller: a Set before any Read does not put the page's
// placeholders on the unit, while the window without the frame writes them as it always did.
#include "e2e/live_window.h"

#include <QComboBox>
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
    // Named as the page labels them, and why they are asked about.
    EXPECT_NE(question.find("PlusNo., Extfan1, Extfan2"), std::string::npos) << question;
    EXPECT_EQ(question.find("Fan1Enable"), std::string::npos) << question;
    EXPECT_NE(question.find("not read from this unit since you opened the port"), std::string::npos)
        << question;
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

// DoorAlarm's lists holding values that are no item of them (a newer firmware's 2, an erased
// memory's 65535): Read shows each as an extra item, chosen, and the group's Set puts the same
// numbers back, in both windows.
class UnlistedValuesEndToEnd : public SafeWritesEndToEnd {
  protected:
    void readThenSet() {
        ASSERT_EQ(sim.command("set holding 37 2"), "ok holding 37 = 2");
        ASSERT_EQ(sim.command("set holding 38 65535"), "ok holding 38 = 65535");
        click("Button12");
        auto* enable = window->widget<QComboBox>("ComboBox6");
        auto* type = window->widget<QComboBox>("ComboBox7");
        ASSERT_TRUE(
            waitFor([&] { return enable->currentText() == QStringLiteral("2 (not in list)") && idle(); }));
        EXPECT_EQ(type->currentText(), QStringLiteral("65535 (not in list)"));
        EXPECT_EQ(enable->count(), 3);
        click("Button4");
        EXPECT_FALSE(questionOpen());
        EXPECT_EQ(nextBox(), std::make_pair(std::string("Set Successfully"), std::string("Extinput Option")));
        EXPECT_EQ(sim.command("get holding 37"), "ok holding 37 = 2");
        EXPECT_EQ(sim.command("get holding 38"), "ok holding 38 = 65535");
    }
};

TEST_F(UnlistedValuesEndToEnd, FramedWindowWritesThemBackUnchanged) {
    openWindow();
    ASSERT_FALSE(HasFatalFailure());
    readThenSet();
}

TEST_F(UnlistedValuesEndToEnd, ClassicWindowWritesThemBackUnchanged) {
    shell::WindowOptions classic;
    classic.classic = true;
    openWindow(classic);
    ASSERT_FALSE(HasFatalFailure());
    readThenSet();
}

} // namespace
} // namespace kelvane
