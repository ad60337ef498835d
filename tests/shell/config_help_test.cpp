// Help where values are typed: tooltips of the configuration entries and the tab order of the
// Configuration page.
#include "shell/app.h"
#include "shell/main_window.h"
#include "support/fakes.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kelvane;

class ConfigHelpTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { shell::PrepareApplication(); }
    std::string tip(const char* name) { return window.findChild<QWidget*>(name)->toolTip().toStdString(); }
    // The widget that Tab moves to from `w`.
    QWidget* next(QWidget* w) {
        for (QWidget* n = w->nextInFocusChain(); n != w; n = n->nextInFocusChain()) {
            if ((n->focusPolicy() & Qt::TabFocus) && n->isEnabled() && window.isAncestorOf(n) &&
                !qobject_cast<QComboBox*>(n->parentWidget())) {
                return n;
            }
        }
        return nullptr;
    }
    test::RecordingBoxes boxes;
    shell::TForm1 window{shell::Seams{&boxes, nullptr, nullptr, [](int) {}}};
};

TEST_F(ConfigHelpTest, EntriesTellUnitAllowedValuesAndRegister) {
    EXPECT_EQ(tip("Edit30"), "Compressor.StartTemp in ℃\nAllowed: 18 to 50 ℃\nHolding register 41");
    EXPECT_EQ(tip("Edit41"), "InternalFan.PluseNo\nAllowed: 0 to 255\nHolding register 8");
    EXPECT_EQ(tip("Edit53"), "Heater.DeltTemp in ℃\nAllowed: 0 to 25.5 ℃\nHolding register 23");
    EXPECT_EQ(tip("ComboBox7"), "DoorAlarm.Type\nAllowed: one of \"NO\", \"NC\"\nHolding register 38");
    EXPECT_EQ(tip("Edit43"), "H2Discharge.Interval in h\nAllowed: 1 to 5000 h\nHolding register 50");
    // Every entry of the register map has one.
    for (const char* name : {"Edit12", "Edit20", "Edit4", "Edit24", "Edit42", "ComboBox10", "Edit50"}) {
        EXPECT_NE(tip(name).find("Holding register"), std::string::npos) << name;
    }
}

TEST_F(ConfigHelpTest, TabRunsThroughAGroupsFieldsThenItsSetThenTheNextGroup) {
    // Internal Fan: its fields row by row, then its Set.
    std::vector<std::string> order;
    QWidget* w = window.findChild<QWidget*>("Edit12");
    for (int i = 0; i < 12 && w; ++i, w = next(w)) {
        order.push_back(w->objectName().toStdString());
    }
    ASSERT_EQ(order.size(), 12u);
    EXPECT_EQ(order.front(), "Edit12");
    EXPECT_EQ(order[11], "Set");
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        QWidget* field = window.findChild<QWidget*>(QString::fromStdString(order[i]));
        EXPECT_EQ(field->parentWidget()->objectName(), "GroupBox12") << order[i];
    }
    // Then a field of another group; the Compressor group's Set follows its three fields.
    EXPECT_NE(next(window.findChild<QWidget*>("Set"))->parentWidget()->objectName(), "GroupBox12");
    QWidget* c = window.findChild<QWidget*>("Edit30");
    std::vector<std::string> compressor;
    for (int i = 0; i < 4 && c; ++i, c = next(c)) {
        compressor.push_back(c->objectName().toStdString());
    }
    EXPECT_EQ(compressor.back(), "Button14");
}

} // namespace
