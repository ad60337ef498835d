// Configuration files and the All group's Set in the real window against the simulated controller:
// read-all, save, someone changes the unit, load, All Set, and the unit holds the saved values.
#include "configfiles/config_file.h"
#include "e2e/live_window.h"
#include "views/configuration/configuration_view.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kelvane {
namespace {

class ConfigFilesEndToEnd : public test::LiveWindowTest {
  protected:
    void SetUp() override { openWindow(); }
    bool idle() { return window->engine().state.WritePending == 0; }
    configuration::ConfigurationView& view() { return window->configuration(); }
    // A read-all that got its answer: one that runs out of attempts leaves the cleared fields empty.
    void readAll() {
        click("Button12");
        ASSERT_TRUE(waitFor([&] { return idle(); }));
        ASSERT_NE(window->form().edit("Edit12").text(), "") << "the read-all got no answer";
    }
    QTemporaryDir dir;
};

TEST_F(ConfigFilesEndToEnd, SavedSettingsComeBackThroughLoadAndAllSet) {
    EXPECT_FALSE(view().fieldsReadFromUnit());
    readAll();
    ASSERT_TRUE(view().fieldsReadFromUnit());
    const configfiles::Settings saved = view().fieldsAsSettings();
    const std::string path = dir.filePath("unit.cfg").toStdString();
    std::string error;
    ASSERT_TRUE(configfiles::Save(path, saved, error)) << error;
    const std::string stepRev = sim.command("get holding 0");

    // Someone changes the unit; a read-all shows it.
    EXPECT_EQ(sim.command("set holding 0 1234").rfind("ok", 0), 0u);
    EXPECT_EQ(sim.command("set holding 41 300").rfind("ok", 0), 0u);
    EXPECT_EQ(sim.command("set holding 37 0").rfind("ok", 0), 0u);
    readAll();
    EXPECT_EQ(window->form().edit("Edit12").text(), "1234");
    EXPECT_NE(view().fieldsAsSettings().values, saved.values);

    // Load fills the fields and sends nothing.
    ASSERT_TRUE(view().loadIntoFields(path).empty());
    EXPECT_FALSE(view().fieldsReadFromUnit());
    EXPECT_EQ(sim.command("get holding 0"), "ok holding 0 = 1234");

    click("Button13");
    // Before it writes, the window shows what changes on the unit: the three registers changed
    // behind its back, against the read just made, named as the page labels them.
    const std::string changes = answerQuestion("Write");
    EXPECT_NE(changes.find("StepRev: 1234 RPM → "), std::string::npos) << changes;
    EXPECT_NE(changes.find("StartTemp.: 30 ℃ → 35 ℃"), std::string::npos) << changes;
    EXPECT_NE(changes.find("DoorAlarm:"), std::string::npos) << changes;
    EXPECT_EQ(changes.find("External Fan:"), std::string::npos) << changes;
    EXPECT_EQ(nextBox(15000),
              std::make_pair(std::string("14 groups written and verified"), std::string("Set All")));
    EXPECT_EQ(boxes.shown.size(), 1u); // no box per group
    EXPECT_EQ(sim.command("get holding 0"), stepRev);
    EXPECT_TRUE(view().fieldsReadFromUnit()); // the verifying read-all filled the page

    readAll();
    EXPECT_EQ(view().fieldsAsSettings().values, saved.values);
}

TEST_F(ConfigFilesEndToEnd, AllSetWithOneGroupRefusedSendsNothing) {
    readAll();
    type("Edit18", "80.2"); // VoltageAlarm HighValue beyond 80.0
    EXPECT_EQ(sim.command("set holding 0 1111").rfind("ok", 0), 0u);
    click("Button13");
    EXPECT_EQ(nextBox(1000),
              std::make_pair(std::string("Data out of range!!"), std::string("Set Unsuccessfully")));
    // Nothing is queued, so nothing can follow; the Internal Fan (the first group) was not written
    // back over the unit's change.
    EXPECT_TRUE(idle());
    EXPECT_EQ(window->engine().state.WriteKind, 20);
    EXPECT_EQ(sim.command("get holding 0"), "ok holding 0 = 1111");
}

} // namespace
} // namespace kelvane
