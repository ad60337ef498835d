// The hidden features of the real window against the simulated controller: the vendor code reveals
// the FactoryData page, which then follows the unit; the service code reveals the compressor-model
// Set button. The codes come from an access.conf in the test's own configuration folder.
#include "e2e/live_window.h"
#include "shell/widgets/numeric_readout.h"
#include "views/factory/access_codes.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace kelvane {
namespace {

const std::string kVendor = "Kv-Test-7731";
const std::string kService = "55012";

class FactoryEndToEnd : public test::LiveWindowTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim.ready()) << sim.error();
        // The simulator's helper points XDG_CONFIG_HOME at its temporary folder, so this is the
        // user's access.conf for the window built below.
        const auto conf = std::filesystem::path(sim.configHome()) / "kelvane" / "access.conf";
        ASSERT_TRUE(factory::SetCode(conf, factory::CodeKind::Vendor, kVendor, factory::kMinIterations).ok);
        ASSERT_TRUE(factory::SetCode(conf, factory::CodeKind::Service, kService, factory::kMinIterations).ok);

        openWindow();
        if (HasFatalFailure()) {
            return;
        }
        // The first supervision tick hides both features.
        waitForTheVerdict();
        ASSERT_FALSE(factoryTab());
        ASSERT_FALSE(setVisible());
    }

    // The gate has judged the text now in the code field: a tick has started its check, the check
    // has ended, and the next tick has shown the verdict.
    void waitForTheVerdict() {
        ASSERT_TRUE(waitTicks(1, 1));
        ASSERT_TRUE(window->factory().waitForCodeCheck(std::chrono::milliseconds(kPatience)));
        ASSERT_TRUE(waitTicks(1, 1));
    }
    bool factoryTab() { return window->form().isTabVisible(ui::Page::FactoryData); }
    bool setVisible() { return window->form().button("Button23").isVisible(); }
    bool lit(const std::string& lamp) { return window->form().lamp(lamp).Active(); }
    double readout(const char* name) { return window->widget<widgets::NumericReadout>(name)->value(); }
    void sim_ok(const std::string& line) { ASSERT_EQ(sim.command(line).rfind("ok", 0), 0U) << line; }
};

TEST_F(FactoryEndToEnd, VendorCodeRevealsTheFactoryPageWhichFollowsTheUnit) {
    type("Edit21", kVendor.substr(0, 5)); // part of the code reveals nothing
    waitForTheVerdict();
    EXPECT_FALSE(factoryTab());
    type("Edit21", kVendor);
    ASSERT_TRUE(waitFor([&] { return factoryTab(); }));
    EXPECT_FALSE(setVisible());

    QTabWidget* data = window->data();
    data->setCurrentIndex(data->indexOf(window->widget<QWidget>("TabSheet3")));
    ASSERT_EQ(window->form().activePage(), ui::Page::FactoryData);

    sim_ok("set ireg 33 4097");  // drive alarms: gate kill and CMP
    sim_ok("set ireg 34 65486"); // U-phase current -5.0 A
    sim_ok("set ireg 26 51715"); // status judge 202, real 3
    sim_ok("set ireg 27 1");     // HP flag
    sim_ok("set ireg 28 257");   // high pressure enabled, NC
    sim_ok("set ireg 25 40000"); // motor model
    ASSERT_TRUE(waitFor([&] { return lit("iLedP4A1") && lit("iLedP4A13"); }));
    for (int n = 2; n <= 12; ++n) {
        EXPECT_FALSE(lit("iLedP4A" + std::to_string(n))) << n;
    }
    EXPECT_TRUE(lit("iLedP4A14"));
    EXPECT_FALSE(lit("iLedP4A15"));
    ASSERT_TRUE(waitFor([&] { return readout("iAnalogP4A10") == 40000; }));
    EXPECT_DOUBLE_EQ(readout("iAnalogP4A2"), -5.0);
    EXPECT_EQ(window->form().edit("EditP4A1").text(), "202");
    EXPECT_EQ(window->form().edit("EditP4A2").text(), "3");
    EXPECT_EQ(window->form().combo("ComboBoxP4A1").text(), "Enable");
    EXPECT_EQ(window->form().combo("ComboBoxP4A2").text(), "NC");

    // An alarm raised on the unit lights its lamp; cleared, the lamp goes out.
    sim_ok("set ireg 33 64"); // phase loss
    EXPECT_TRUE(waitFor([&] { return lit("iLedP4A7") && !lit("iLedP4A1"); }));
    sim_ok("set ireg 33 0");
    EXPECT_TRUE(waitFor([&] { return !lit("iLedP4A7"); }));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(FactoryEndToEnd, ServiceCodeRevealsTheCompressorModelSet) {
    for (const std::string& near : {"0" + kService, "+" + kService, kService + " "}) {
        type("Edit21", near);
        waitForTheVerdict();
        EXPECT_FALSE(setVisible()) << near;
    }
    type("Edit21", kService);
    ASSERT_TRUE(waitFor([&] { return setVisible(); }));
    EXPECT_TRUE(window->form().button("Button23").isEnabled());
    EXPECT_FALSE(factoryTab());

    type("Edit20", "12");
    click("Button23");
    ASSERT_TRUE(waitFor([&] { return !boxes.open.empty(); }));
    EXPECT_EQ(boxes.open.front().text, "Set Successfully");
    EXPECT_EQ(boxes.open.front().caption, "Compressor Model");
    boxes.closeOldest();
    EXPECT_EQ(sim.command("get holding 44"), "ok holding 44 = 12");

    // Read back from the unit into the field.
    type("Edit20", "");
    click("Button12");
    ASSERT_TRUE(waitFor([&] { return window->engine().state.WritePending == 0; }));
    EXPECT_EQ(window->form().edit("Edit20").text(), "12");

    // Another text hides the button again.
    type("Edit21", kVendor);
    ASSERT_TRUE(waitFor([&] { return factoryTab(); }));
    EXPECT_FALSE(setVisible());
}

TEST_F(FactoryEndToEnd, WithThePortClosedTheGateWaits) {
    click("Button1");
    ASSERT_EQ(window->form().button("Button1").caption(), "Open");
    type("Edit21", kVendor);
    // Timer1 is stopped with the port; the blink timer beside it ticks on at the same interval.
    const int supervisionTicks = ticks(1);
    ASSERT_TRUE(waitTicks(3, 3));
    ASSERT_TRUE(window->factory().waitForCodeCheck(std::chrono::milliseconds(kPatience)));
    EXPECT_EQ(ticks(1), supervisionTicks);
    EXPECT_FALSE(factoryTab());

    click("Button1");
    ASSERT_EQ(window->form().button("Button1").caption(), "Close");
    EXPECT_TRUE(waitFor([&] { return factoryTab(); }));
}

} // namespace
} // namespace kelvane
