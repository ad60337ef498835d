// The Configuration page of the real window against the simulated controller: every group written,
// read back, the firmware version read, and the controller seen acting on a new setting.
#include "e2e/live_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvane {
namespace {

// Typed and shown numbers with the user's decimal separator.
std::string Local(std::string text) {
    const QString point = QLocale::system().decimalPoint();
    const char separator =
        point.size() == 1 && point.at(0).unicode() < 0x80 ? static_cast<char>(point.at(0).unicode()) : '.';
    for (char& c : text) {
        if (c == '.') {
            c = separator;
        }
    }
    return text;
}

struct Field {
    std::string control;
    std::string typed; // a number for edit boxes, the item index for lists
    std::string shown; // what the read-back shows
};

struct Group {
    std::string button;
    std::vector<Field> fields;
    std::string successText;
    std::string successCaption;
    int linkCount = 30; // LinkAliveCount once the box is closed
};

// Every group with values away from the simulator's defaults; a decimal comes back as typed, one
// with more decimals than the field holds rounded to its nearest tenth, H2 Discharge's hours cut to
// whole hours.
const std::vector<Group>& Groups() {
    static const std::vector<Group> groups{
        {"Set",
         {{"Edit12", "3100", "3100"},
          {"Edit5", "2700", "2700"},
          {"Edit13", "900", "900"},
          {"Edit14", "46.3", "46.3"},
          {"Edit27", "41", "41"},
          {"Edit9", "26.5", "26.5"},
          {"Edit6", "15.5", "15.5"},
          {"Edit7", "2.5", "2.5"},
          {"Edit41", "255", "255"},
          {"ComboBox1", "1", "Enable"},
          {"ComboBox2", "0", "Disable"}},
         "Set Successfully!",
         "Set Intfan1",
         10},
        {"Button10",
         {{"Edit34", "2900", "2900"},
          {"Edit8", "2500", "2500"},
          {"Edit35", "700", "700"},
          {"Edit36", "56.3", "56.3"},
          {"Edit37", "46", "46"},
          {"Edit15", "31", "31"},
          {"Edit38", "0.7", "0.7"},
          {"Edit39", "2.2", "2.2"},
          {"Edit40", "3", "3"},
          {"ComboBox3", "1", "Enable"},
          {"ComboBox4", "1", "Enable"}},
         "Set Successfully",
         "Set Extfan1!",
         10},
        {"Button15",
         {{"Edit50", "1.15", "1.15"},
          {"Edit51", "0.5", "0.5"},
          {"Edit52", "5.3", "5.3"},
          {"Edit53", "2.4", "2.4"},
          {"ComboBox5", "0", "Disable"}},
         "Set Successfully",
         "Set Heater!",
         10},
        {"Button11",
         {{"Edit24", "47.3", "47.3"}, {"Edit25", "-10.5", "-10.5"}},
         "Set Successfully",
         "Set Alarm TEMP"},
        {"Button14",
         {{"Edit30", "18.0", "18"}, {"Edit29", "5.0", "5"}, {"Edit31", "4000", "4000"}},
         "Set Successfully",
         "Set Compressor"},
        {"Button9",
         {{"Edit18", "79.95", "80"}, {"Edit28", "42", "42"}},
         "Set Successfully",
         "Set Alarm Voltage"},
        {"Button19",
         {{"ComboBox10", "0", "Disable"}, {"Edit44", "95", "95"}},
         "Set Successfully",
         "Set Alarm Humidity"},
        {"Button20", {{"Edit43", "48.7", "48"}, {"Edit45", "15", "15"}}, "Set Successfully", "Set H2FAN"},
        {"Button21", {{"Edit46", "16.5", "16.5"}}, "Set Successfully", "Set H2FAN"},
        {"Button4",
         {{"ComboBox6", "0", "Disable"}, {"ComboBox7", "1", "NC"}},
         "Set Successfully",
         "Extinput Option"},
        {"Button18",
         {{"ComboBox8", "1", "Enable"}, {"ComboBox9", "1", "NC"}},
         "Set Successfully",
         "Smog Option"},
        {"Button3",
         {{"Edit1", "0.7", "0.7"}, {"Edit2", "-1.5", "-1.5"}, {"Edit10", "0.3", "0.3"}, {"Edit16", "1", "1"}},
         "Set Successfully",
         "Calibrate Temp"},
        {"Button22",
         {{"Edit33", "60", "60"}, {"Edit42", "-30", "-30"}},
         "Set Successfully",
         "Set Alarm TEMP"},
        // Shown only with the service code; its handler is driven directly below.
        {"Button23", {{"Edit20", "3", "3"}}, "Set Successfully", "Compressor Model"},
        // Last: the unit answers at the new address from then on.
        {"Button7", {{"Edit4", "7", "7"}}, "Set Successfully", "Extinput Option"},
    };
    return groups;
}

class ConfigurationEndToEnd : public test::LiveWindowTest {
  protected:
    void SetUp() override { openWindow(); }

    void type(const Field& f) {
        if (auto* combo = window->widget<QComboBox>(f.control.c_str())) {
            // The choice as the list makes it when the operator picks an item.
            combo->setCurrentIndex(std::stoi(f.typed));
            emit combo->activated(combo->currentIndex());
            return;
        }
        LiveWindowTest::type(f.control.c_str(), Local(f.typed));
    }
    std::string shown(const std::string& control) {
        if (auto* combo = window->widget<QComboBox>(control.c_str())) {
            return combo->currentText().toStdString();
        }
        return window->widget<QLineEdit>(control.c_str())->text().toStdString();
    }
    bool idle() { return window->engine().state.WritePending == 0; }
};

TEST_F(ConfigurationEndToEnd, EveryGroupWrittenThenReadBackAsWritten) {
    for (const Group& g : Groups()) {
        SCOPED_TRACE(g.button);
        for (const Field& f : g.fields) {
            type(f);
        }
        if (g.button == "Button23") {
            window->Button23Click();
        } else {
            click(g.button.c_str());
        }
        ASSERT_TRUE(waitFor([&] { return !boxes.open.empty() || questionOpen(); }));
        ASSERT_FALSE(questionOpen()) << "every field was typed, yet: " << answerQuestion("Cancel");
        EXPECT_EQ(boxes.open.front().text, g.successText);
        EXPECT_EQ(boxes.open.front().caption, g.successCaption);
        EXPECT_TRUE(idle());
        // Closing the box sets the link count at once; no tick runs in between to count it down.
        boxes.closeOldest();
        EXPECT_EQ(window->engine().state.LinkAliveCount, g.linkCount);
    }
    EXPECT_EQ(window->engine().state.SlaveAddress, 7);
    EXPECT_EQ(shown("Edit17"), "7");
    EXPECT_EQ(sim.command("get holding 27"), "ok holding 27 = 7");

    // Read-all from the unit at its new address: the fields are cleared at the click and come back
    // with what the unit holds.
    // The link count is taken at the end of the engine tick that ends the read, before any
    // supervision tick can count it down.
    int countAtTheEnd = -1;
    bool busy = false;
    afterTick(2, [&] {
        busy = busy || !idle();
        if (busy && idle() && countAtTheEnd < 0) {
            countAtTheEnd = window->engine().state.LinkAliveCount;
        }
    });
    click("Button12");
    EXPECT_EQ(shown("Edit12"), "");
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    afterTick(2, {});
    for (const Group& g : Groups()) {
        for (const Field& f : g.fields) {
            EXPECT_EQ(shown(f.control), Local(f.shown)) << f.control;
        }
    }
    EXPECT_EQ(boxes.shown.size(), Groups().size()) << boxes.shown.back().text; // no further boxes
    EXPECT_EQ(countAtTheEnd, 30);

    click("Button5");
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    EXPECT_EQ(shown("SWV"), "KV20A-SIM 1.00");
}

TEST_F(ConfigurationEndToEnd, CompressorFollowsItsNewStartTemperature) {
    // The cabinet starts at about 32 degrees with the compressor's start temperature at 35.0.
    ASSERT_TRUE(statusSays("run=on"));
    ASSERT_TRUE(statusSays("compressor=off"));

    auto setCompressor = [&](const std::string& start) {
        type({"Edit30", start, ""});
        type({"Edit29", "5.0", ""});
        type({"Edit31", "4500", ""});
        click("Button14");
        ASSERT_TRUE(waitFor([&] { return !boxes.open.empty(); }));
        EXPECT_EQ(boxes.open.front().caption, "Set Compressor");
        boxes.closeOldest();
    };
    setCompressor("18.0");
    EXPECT_TRUE(waitFor([&] { return statusSays("compressor=on"); })) << sim.command("status");
    setCompressor("50.0");
    EXPECT_TRUE(waitFor([&] { return statusSays("compressor=off"); })) << sim.command("status");

    // A value out of range is refused before anything reaches the unit.
    type({"Edit30", "17.9", ""});
    click("Button14");
    ASSERT_EQ(boxes.open.size(), 1u);
    EXPECT_EQ(boxes.open.front().text, "Data out of range!!");
    EXPECT_EQ(boxes.open.front().caption, "Set Unsuccessfully");
    boxes.closeOldest();
    EXPECT_EQ(sim.command("get holding 41"), "ok holding 41 = 500");
}

} // namespace
} // namespace kelvane
