// The operator's clicks on an LED switch: mouse press and release inside, or Space with focus.
#include "shell/widgets/led_switch.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using kelvane::widgets::LedSwitch;

namespace {

// The switch is shown, focused and its events processed before each test, so key clicks reach it.
// `clicks` is declared after `sw` and so is constructed after it; reordering the two would attach
// the spy to an unbuilt object.
class LedSwitchClick : public ::testing::Test {
  protected:
    void SetUp() override {
        sw.setCaption(QStringLiteral("Run/Stop"));
        sw.setIndicatorRight(true);
        sw.resize(120, 25);
        sw.show();
        sw.setFocus();
        QApplication::processEvents();
    }
    LedSwitch sw;
    QSignalSpy clicks{&sw, &LedSwitch::clicked};
};

// Both points lie inside the 120 by 25 area. The connected handler reads the state when the signal
// fires and finds it already toggled.
TEST_F(LedSwitchClick, MouseClickTogglesAndRaisesTheClickAfterToggling) {
    bool seenInHandler = false;
    QObject::connect(&sw, &LedSwitch::clicked, [&] { seenInHandler = sw.Active(); });
    QTest::mouseClick(&sw, Qt::LeftButton, {}, QPoint(30, 12));
    EXPECT_TRUE(sw.Active());
    EXPECT_TRUE(seenInHandler) << "the handler sees the toggled indicator";
    QTest::mouseClick(&sw, Qt::LeftButton, {}, QPoint(100, 5));
    EXPECT_FALSE(sw.Active());
    EXPECT_EQ(clicks.count(), 2);
}

// Only Space toggles the switch. Return and A change neither the state nor the click count.
TEST_F(LedSwitchClick, SpaceWhileFocusedToggles) {
    ASSERT_TRUE(sw.hasFocus());
    QTest::keyClick(&sw, Qt::Key_Space);
    EXPECT_TRUE(sw.Active());
    EXPECT_EQ(clicks.count(), 1);
    QTest::keyClick(&sw, Qt::Key_Return);
    QTest::keyClick(&sw, Qt::Key_A);
    EXPECT_TRUE(sw.Active());
    EXPECT_EQ(clicks.count(), 1);
}

// Release happens at x = 300, outside the 120-pixel width, so the press does not count. A
// right-button click inside is ignored as well.
TEST_F(LedSwitchClick, ReleaseOutsideOrOtherButtonIsNoClick) {
    QTest::mousePress(&sw, Qt::LeftButton, {}, QPoint(30, 12));
    QTest::mouseRelease(&sw, Qt::LeftButton, {}, QPoint(300, 12));
    QTest::mouseClick(&sw, Qt::RightButton, {}, QPoint(30, 12));
    EXPECT_FALSE(sw.Active());
    EXPECT_EQ(clicks.count(), 0);
}

// Setting the state from code raises no `clicked` signal, whether the state changes or is set
// again to the same value.
TEST_F(LedSwitchClick, SetActiveFromTheProgramRaisesNoClick) {
    sw.SetActive(true);
    EXPECT_TRUE(sw.Active());
    sw.SetActive(true);
    sw.SetActive(false);
    EXPECT_FALSE(sw.Active());
    EXPECT_EQ(clicks.count(), 0);
}

} // namespace
