// The framed window against the simulated controller: a Set before any Read does not put the page's
// placeholders on the unit, while the window without the frame writes them as it always did.
#include "device/parameters.h"
#include "e2e/live_window.h"
#include "support/realistic_settings.h"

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

// Read, then All Set with no edit: the unit ends holding exactly what was read, with realistic
// settings whose decimals binary fractions miss, in both windows. The unit's registers are moved
// after the Read, so that the test sees the All Set put the read values back rather than nothing sent.
TEST_F(SafeWritesEndToEnd, ReadThenAllSetWritesBackExactlyWhatWasRead) {
    for (const bool classic : {false, true}) {
        SCOPED_TRACE(classic ? "--classic" : "framed");
        const auto words = test::RealisticSettings(classic ? 11 : 12);
        for (const auto& [reg, word] : words) {
            ASSERT_EQ(
                sim.command("set holding " + std::to_string(reg) + " " + std::to_string(word)).rfind("ok", 0),
                0u);
        }
        shell::WindowOptions options;
        options.classic = classic;
        window.reset();
        boxes.shown.clear();
        openWindow(options);
        ASSERT_FALSE(HasFatalFailure());
        click("Button12"); // Read of the All group
        ASSERT_TRUE(waitFor([&] { return window->form().edit("Edit12").text() != "" && idle(); }));
        for (const auto& [reg, word] : words) {
            const std::string moved = std::to_string(word == 0 ? 1 : word - 1);
            ASSERT_EQ(sim.command("set holding " + std::to_string(reg) + " " + moved).rfind("ok", 0), 0u);
        }
        // Every group, with the compressor model where its service-code Set is shown.
        const std::string groups = window->widget<QPushButton>("Button23")->isVisible() ? "15" : "14";
        click("Button13"); // Set of the All group
        if (!classic) {
            const std::string question = answerQuestion("Write");
            EXPECT_EQ(question.rfind(groups + " groups: every register holds what was last read", 0), 0u)
                << question;
        }
        EXPECT_EQ(nextBox(60000),
                  std::make_pair(groups + " groups written and verified", std::string("Set All")));
        for (const auto& [reg, word] : words) {
            EXPECT_EQ(sim.command("get holding " + std::to_string(reg)),
                      "ok holding " + std::to_string(reg) + " = " + std::to_string(word))
                << device::RegisterAt(reg).field;
        }
        click("Button1"); // Close before the next window opens the line
    }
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
