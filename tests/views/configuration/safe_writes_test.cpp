// The framed window's Set buttons: a group holding placeholders is not written without the
// technician's word, and the All Set shows what it changes on the unit before it writes.
#include "views/configuration/safe_writes.h"

#include "configfiles/config_file.h"
#include "device/parameters.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <map>

namespace kelvane::configuration {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The questions asked; each stays open until the test answers it.
struct FakeQuestions : ui::Questions {
    struct Asked {
        std::string text, caption;
        std::vector<std::string> buttons;
        std::function<void(int)> then;
    };
    void ask(const std::string& text, const std::string& caption, const std::vector<std::string>& buttons,
             std::function<void(int)> then) override {
        asked.push_back({text, caption, buttons, std::move(then)});
    }
    // Answers the newest open question with the button of that label.
    void answer(const std::string& button) {
        ASSERT_FALSE(asked.empty());
        Asked q = std::move(asked.back());
        asked.pop_back();
        const auto at = std::find(q.buttons.begin(), q.buttons.end(), button);
        ASSERT_NE(at, q.buttons.end()) << button;
        ++answered;
        q.then(static_cast<int>(at - q.buttons.begin()));
    }
    std::vector<Asked> asked;
    int answered = 0;
};

struct FakeProgress : ui::Progress {
    void open(const std::string& caption, const std::string& text, std::function<void()> c) override {
        isOpen = true;
        texts = {caption + ": " + text};
        cancel = std::move(c);
    }
    void setText(const std::string& text) override { texts.push_back(text); }
    void close() override { isOpen = false; }
    bool isOpen = false;
    std::vector<std::string> texts;
    std::function<void()> cancel;
};

// The simulator's factory settings: every group passes its Set's checks.
constexpr std::array<std::uint16_t, 55> kUnit{3000, 2600, 800,   450,  400,  250, 150, 20,  2,    1, 1, //
                                              2800, 2400, 600,   550,  450,  300, 200, 20,  2,    1, 0, //
                                              50,   50,   300,   100,  1,                               //
                                              1,    500,  65436, 1100, 0,    0,                         //
                                              0,    0,    0,     0,    1,    0,                         //
                                              580,  420,  350,   30,   4500, 2,   0,                    //
                                              1,    0,    1,     900,  24,   10,  150, 550, 65136};

Bytes ReadAllReply(const std::array<std::uint16_t, 55>& regs) {
    Bytes b{1, 3, 110};
    for (std::uint16_t w : regs) {
        b.push_back(static_cast<std::uint8_t>(w >> 8));
        b.push_back(static_cast<std::uint8_t>(w));
    }
    return test::WithCrc(b);
}

using Handler = void (ConfigurationView::*)();

// Every group's Set, by write kind.
const std::map<std::uint8_t, Handler> kSets{
    {0, &ConfigurationView::SetClick},       {1, &ConfigurationView::Button10Click},
    {2, &ConfigurationView::Button11Click},  {3, &ConfigurationView::Button15Click},
    {4, &ConfigurationView::Button14Click},  {5, &ConfigurationView::Button9Click},
    {6, &ConfigurationView::Button19Click},  {7, &ConfigurationView::Button20Click},
    {8, &ConfigurationView::Button21Click},  {9, &ConfigurationView::Button4Click},
    {10, &ConfigurationView::Button18Click}, {11, &ConfigurationView::Button3Click},
    {12, &ConfigurationView::Button7Click},  {13, &ConfigurationView::Button22Click},
    {16, &ConfigurationView::Button23Click},
};

class SafeWritesTest : public testing::Test, public test::EngineRig {
  protected:
    SafeWritesTest() {
        host.view = link::View::Configuration;
        engine.state.WriteKind = 20;
        engine.setOwners({&view.owner(), nullptr, nullptr, nullptr});
        view.setDecimalSeparator('.');
        for (int i = 1; i <= 10; ++i) {
            const bool type = i == 7 || i == 9;
            form.combo("ComboBox" + std::to_string(i)).items =
                type ? std::vector<std::string>{"NO", "NC"} : std::vector<std::string>{"Disable", "Enable"};
        }
        form.button("Button23").visible = true;
    }

    void set(std::uint8_t kind) {
        ui::Guarded(boxes, [&] { safe.setClick(kind, [this, kind] { (view.*kSets.at(kind))(); }); });
    }
    void allSet() {
        ui::Guarded(boxes, [&] { safe.allSetClick(); });
    }
    // The Read of the All group, answered with `regs`.
    void readUnit(const std::array<std::uint16_t, 55>& regs = kUnit) {
        view.Button12Click();
        exchange(ReadAllReply(regs));
        ASSERT_FALSE(pending());
    }
    // What a technician types: the field changes and the view hears of it.
    void type(const std::string& control, const std::string& text) {
        if (control.starts_with("ComboBox")) {
            form.combo(control).setItemIndex(std::stoi(text));
        } else {
            form.edit(control).setText(text);
        }
        view.fieldTyped(control);
    }
    bool pending() const { return engine.state.WritePending != 0; }
    // The function-16 requests sent so far.
    std::size_t writesSent() const {
        return static_cast<std::size_t>(
            std::count_if(port.writes.begin(), port.writes.end(), [](const Bytes& w) { return w[1] == 16; }));
    }
    std::vector<std::string> fieldNames(std::uint8_t kind) {
        std::vector<std::string> names;
        for (std::uint16_t reg : device::GroupOfKind(kind)->order()) {
            names.push_back(FieldName(device::RegisterAt(reg)));
        }
        return names;
    }

    ConfigurationView view{form, boxes, engine};
    FakeQuestions questions;
    FakeProgress progress;
    SafeWrites safe{view, questions, progress, boxes};
};

TEST_F(SafeWritesTest, EveryGroupAsksBeforeWritingPlaceholdersAndCancelWritesNothing) {
    for (const device::ParameterGroup& group : device::ParameterGroups()) {
        SCOPED_TRACE(std::string(group.title));
        set(group.kind);
        ASSERT_EQ(questions.asked.size(), 1u);
        const auto& q = questions.asked.back();
        EXPECT_EQ(q.caption, "Set " + std::string(group.title));
        EXPECT_EQ(q.buttons, (std::vector<std::string>{"Read First", "Write Anyway", "Cancel"}));
        for (const std::string& name : fieldNames(group.kind)) {
            EXPECT_NE(q.text.find(name), std::string::npos) << name;
        }
        questions.answer("Cancel");
        tick(5);
        EXPECT_TRUE(port.writes.empty());
        EXPECT_FALSE(pending());
        EXPECT_TRUE(boxes.shown.empty());
    }
}

TEST_F(SafeWritesTest, EveryGroupReadFirstReadsAndShowsWithoutWritingThenSetAsksNothing) {
    for (const device::ParameterGroup& group : device::ParameterGroups()) {
        SCOPED_TRACE(std::string(group.title));
        engine.setPort(&port); // the line opened again: what was read before may be another unit
        port.writes.clear();
        set(group.kind);
        questions.answer("Read First");
        tick();
        ASSERT_EQ(port.writes.size(), 1u);
        EXPECT_EQ(port.writes[0], test::WithCrc({1, 3, 0, 0, 0, 55})); // the read-all, nothing else
        port.arrive(ReadAllReply(kUnit));
        tick();
        EXPECT_EQ(form.edit("Edit12").text(), "3000"); // the unit's values are shown
        EXPECT_EQ(writesSent(), 0u);
        EXPECT_TRUE(boxes.shown.empty());

        set(group.kind); // now every field holds what the unit holds
        EXPECT_TRUE(questions.asked.empty());
        tick();
        ASSERT_EQ(writesSent(), 1u);
        EXPECT_EQ(port.writes.back()[3], group.firstRegister());
        tick();
        port.arrive(test::WithCrc({1, 16, 0, static_cast<std::uint8_t>(group.firstRegister()), 0, 1}));
        tick();
        boxes.closeAll();
        boxes.shown.clear();
    }
}

TEST_F(SafeWritesTest, WriteAnywaySendsWhatTheFieldsHold) {
    set(11); // Calibration: the page's zeros pass its checks
    questions.answer("Write Anyway");
    tick();
    ASSERT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(port.writes.back(), test::WithCrc({1, 16, 0, 33, 0, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SafeWritesTest, LoadedFieldsCountAsKnown) {
    readUnit();
    QTemporaryDir dir;
    const std::string path = dir.filePath("unit.cfg").toStdString();
    std::string error;
    ASSERT_TRUE(configfiles::Save(path, view.fieldsAsSettings(), error)) << error;
    engine.setPort(&port); // another opening: the read no longer counts
    set(0);
    ASSERT_EQ(questions.asked.size(), 1u);
    questions.answer("Cancel");
    ASSERT_TRUE(view.loadIntoFields(path).empty());
    for (const device::ParameterGroup& group : device::ParameterGroups()) {
        EXPECT_TRUE(view.placeholders(group.kind).empty()) << group.title;
    }
    set(0);
    EXPECT_TRUE(questions.asked.empty());
    tick();
    EXPECT_EQ(writesSent(), 1u);
}

TEST_F(SafeWritesTest, TypedFieldsCountAsKnownOneByOne) {
    // Cabinet Inside: HighTemp (Edit24), LowTemp (Edit25).
    type("Edit24", "50");
    set(2);
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_NE(questions.asked.back().text.find("LowTemp"), std::string::npos);
    EXPECT_EQ(questions.asked.back().text.find("HighTemp"), std::string::npos);
    questions.answer("Cancel");
    type("Edit25", "-10");
    set(2);
    EXPECT_TRUE(questions.asked.empty());
    tick();
    ASSERT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(port.writes.back(), test::WithCrc({1, 16, 0, 28, 0, 2, 4, 1, 0xF4, 0xFF, 0x9C}));
}

TEST_F(SafeWritesTest, ReadAllThatIsNotAnsweredLeavesPlaceholders) {
    view.Button12Click();
    tick(120); // no reply
    EXPECT_FALSE(pending());
    EXPECT_FALSE(view.placeholders(0).empty());
}

TEST_F(SafeWritesTest, GuardsComeBeforeTheQuestion) {
    form.button("Button1").value = "Open";
    set(0);
    allSet();
    EXPECT_TRUE(questions.asked.empty());
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, "ComPort Not Open!!");
    EXPECT_EQ(boxes.shown[1].text, "ComPort Not Open!!");
}

TEST_F(SafeWritesTest, AllSetListsTheGroupsWithPlaceholdersAndWritesNothingOnCancelOrReadFirst) {
    type("Edit24", "50");
    type("Edit25", "-10");
    allSet();
    ASSERT_EQ(questions.asked.size(), 1u);
    const std::string text = questions.asked.back().text;
    EXPECT_EQ(questions.asked.back().caption, "Set All");
    EXPECT_EQ(text.find("Cabinet Inside"), std::string::npos); // typed in full
    for (const device::ParameterGroup& group : device::ParameterGroups()) {
        if (group.kind != 2) {
            EXPECT_NE(text.find(std::string(group.title) + " ("), std::string::npos) << group.title;
        }
    }
    questions.answer("Cancel");
    tick(3);
    EXPECT_TRUE(port.writes.empty());

    allSet();
    questions.answer("Read First");
    tick();
    port.arrive(ReadAllReply(kUnit));
    tick();
    EXPECT_EQ(writesSent(), 0u);
    EXPECT_TRUE(questions.asked.empty());
    EXPECT_FALSE(pending());
}

// The registers whose new value differs from the last read, group by group, and nothing else.
TEST_F(SafeWritesTest, AllSetSummaryIsTheRegisterDifferences) {
    readUnit();
    type("Edit13", "900");  // InternalFan.MinRev 800 -> 900 (register 2)
    type("ComboBox4", "1"); // ExternalFan.Fan2Enable Disable -> Enable (register 21)
    type("Edit30", "40");   // Compressor.StartTemp 35.0 -> 40.0 (register 41)
    type("Edit33", "55");   // Cabinet Outside high 55 typed as it is: no change
    allSet();
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked.back().buttons, (std::vector<std::string>{"Write", "Cancel"}));

    const auto plan = view.planAllSet();
    ASSERT_TRUE(plan.has_value());
    std::map<std::uint16_t, std::pair<std::uint16_t, std::uint16_t>> changed;
    for (const GroupChanges& g : plan->changes) {
        for (const RegisterChange& c : g.changes) {
            ASSERT_TRUE(c.before.has_value());
            EXPECT_EQ(device::GroupOfRegister(c.reg)->kind, g.kind);
            changed[c.reg] = {*c.before, c.after};
        }
    }
    const std::map<std::uint16_t, std::pair<std::uint16_t, std::uint16_t>> expected{
        {2, {800, 900}}, {21, {0, 1}}, {41, {350, 400}}};
    EXPECT_EQ(changed, expected);
    const std::string text = questions.asked.back().text;
    EXPECT_NE(text.find("Internal Fan:\n  MinRev: 800 RPM → 900 RPM\n"), std::string::npos) << text;
    EXPECT_NE(text.find("External Fan:\n  Fan2Enable: Disable → Enable\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Compressor:\n  StartTemp: 35 ℃ → 40 ℃\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Cabinet Outside"), std::string::npos) << text;

    questions.answer("Cancel");
    tick(3);
    EXPECT_EQ(writesSent(), 0u);
}

TEST_F(SafeWritesTest, AllSetWithoutAReadSinceOpenSaysSoForEveryRegister) {
    readUnit();
    engine.setPort(&port); // opened again: typed values stay the technician's, the read is gone
    for (const device::ParameterGroup& group : device::ParameterGroups()) {
        for (std::uint16_t reg : group.order()) {
            view.fieldTyped(device::RegisterAt(reg).control);
        }
    }
    allSet();
    ASSERT_EQ(questions.asked.size(), 1u);
    const auto plan = view.planAllSet();
    std::size_t registers = 0;
    for (const GroupChanges& g : plan->changes) {
        for (const RegisterChange& c : g.changes) {
            EXPECT_FALSE(c.before.has_value()) << c.reg;
            EXPECT_EQ(c.after, kUnit[c.reg]) << c.reg;
        }
        registers += g.changes.size();
        EXPECT_EQ(g.changes.size(), device::GroupOfKind(g.kind)->order().size());
    }
    // Every register the All Set writes: all groups', the compressor model's only with its service code.
    std::size_t written = 0;
    for (const device::ParameterGroup& group : device::ParameterGroups()) {
        if (group.record != "CompressorModel" || form.button("Button23").isVisible()) {
            written += group.order().size();
        }
    }
    EXPECT_EQ(registers, written);
    EXPECT_NE(questions.asked.back().text.find(
                  "StepRev: not read from this unit since you opened the port → 3000 RPM"),
              std::string::npos);
}

// Read First keeps what the technician typed since the last read: those fields keep their text
// (a list its choice) and stay typed, the others show the unit's values, and a box names the kept
// fields as the page labels them. When the unit does not answer, the typed fields still keep theirs.
TEST_F(SafeWritesTest, ReadFirstKeepsWhatWasTypedAndSaysWhich) {
    const std::map<std::string, std::string> captions{
        {"Edit34", "StepRev"}, {"ComboBox3", "Extfan1"}, {"Edit40", "PlusNo."}};
    SafeWrites labelled{view, questions, progress, boxes, [&](const device::RegisterRow& row) {
                            const auto it = captions.find(std::string(row.control));
                            return it != captions.end() ? it->second : "?" + FieldName(row);
                        }};
    readUnit();
    engine.setPort(&port); // opened again: the read no longer counts, the typed values do
    type("Edit34", "2900");
    type("ComboBox3", "0"); // the unit holds Enable
    type("Edit40", "3");
    ui::Guarded(boxes, [&] { labelled.setClick(1, [this] { view.Button10Click(); }); });
    ASSERT_EQ(questions.asked.size(), 1u);
    const std::string question = questions.asked.back().text;
    EXPECT_EQ(question.find("StepRev"), std::string::npos) << question; // typed: known
    EXPECT_NE(question.find("?MaxRev"), std::string::npos) << question; // named by the label function
    EXPECT_NE(question.find("not read from this unit since you opened the port"), std::string::npos);
    EXPECT_EQ(question.find("placeholder"), std::string::npos) << question;
    questions.answer("Read First");
    EXPECT_EQ(form.edit("Edit34").text(), "2900"); // not emptied while the read is under way
    EXPECT_EQ(form.edit("Edit8").text(), "");
    exchange(ReadAllReply(kUnit));
    EXPECT_FALSE(pending());
    EXPECT_EQ(form.edit("Edit34").text(), "2900");
    EXPECT_EQ(form.combo("ComboBox3").text(), "Disable");
    EXPECT_EQ(form.edit("Edit40").text(), "3");
    EXPECT_EQ(form.edit("Edit8").text(), "2400"); // the unit's
    EXPECT_EQ(form.edit("Edit12").text(), "3000");
    EXPECT_EQ(view.typedFields(), (std::vector<std::uint16_t>{11, 19, 20}));
    EXPECT_FALSE(view.fieldsReadFromUnit());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Read First");
    EXPECT_EQ(boxes.shown[0].text,
              "Read First kept what you typed in these fields; the others show the unit's "
              "values:\nExternal Fan (StepRev, PlusNo., Extfan1)\n");
    EXPECT_EQ(writesSent(), 0u);

    // The group is known now and goes out with what was typed.
    boxes.closeAll();
    ui::Guarded(boxes, [&] { labelled.setClick(1, [this] { view.Button10Click(); }); });
    EXPECT_TRUE(questions.asked.empty());
    tick();
    ASSERT_EQ(writesSent(), 1u);
    const Bytes& sent = port.writes.back();
    EXPECT_EQ((sent[7] << 8) | sent[8], 2900);                 // register 11
    EXPECT_EQ((sent[7 + 2 * 8] << 8) | sent[8 + 2 * 8], 3);    // register 19
    EXPECT_EQ((sent[7 + 2 * 9] << 8) | sent[8 + 2 * 9], 0);    // register 20
    EXPECT_EQ((sent[7 + 2 * 1] << 8) | sent[8 + 2 * 1], 2400); // register 12, as read
    exchange(test::WithCrc({1, 16, 0, 11, 0, 11}));
    boxes.closeAll();
    boxes.shown.clear();

    // No answer: the typed fields keep what was typed, and the box says the unit did not answer.
    engine.setPort(&port);
    type("Edit35", "650");
    ui::Guarded(boxes, [&] { labelled.setClick(1, [this] { view.Button10Click(); }); });
    questions.answer("Read First");
    tick(120);
    EXPECT_FALSE(pending());
    EXPECT_EQ(form.edit("Edit35").text(), "650");
    EXPECT_EQ(form.edit("Edit8").text(), "");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "The unit did not answer Read First. These fields keep what you typed:\n"
                                   "External Fan (StepRev, ?MinRev, PlusNo., Extfan1)\n");
}

// A list value that is no item of its list, read from the unit, goes back unchanged through the
// framed window's Set (the group is known: no question) and the All Set's summary shows no change.
TEST_F(SafeWritesTest, ListValueBeyondTheListSurvivesReadThenSet) {
    std::array<std::uint16_t, 55> unit = kUnit;
    unit[37] = 2;     // DoorAlarm.Enable
    unit[38] = 65535; // DoorAlarm.Type
    readUnit(unit);
    EXPECT_EQ(form.combo("ComboBox6").text(), "2 (not in list)");
    EXPECT_EQ(form.combo("ComboBox7").text(), "65535 (not in list)");
    allSet();
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked.back().text.find("DoorAlarm"), std::string::npos)
        << questions.asked.back().text;
    questions.answer("Cancel");
    type("ComboBox6", "1");
    allSet();
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_NE(questions.asked.back().text.find("Enable: 2 (not in list) → Enable"), std::string::npos)
        << questions.asked.back().text;
    questions.answer("Cancel");
    type("ComboBox6", "2"); // the extra item chosen again
    set(9);
    EXPECT_TRUE(questions.asked.empty());
    tick();
    ASSERT_EQ(writesSent(), 1u);
    EXPECT_EQ(port.writes.back(), test::WithCrc({1, 16, 0, 37, 0, 2, 4, 0, 2, 0xFF, 0xFF}));
}

// Answers every write of the All Set in turn until `stopAfter` groups are confirmed.
class AllSetProgressTest : public SafeWritesTest {
  protected:
    void confirmNext() {
        tick();
        const Bytes sent = lastWrite();
        ASSERT_EQ(sent[1], 16);
        port.arrive(test::WithCrc({engine.state.SlaveAddress, 16, sent[2], sent[3], sent[4], sent[5]}));
        tick();
    }
};

TEST_F(AllSetProgressTest, ProgressNamesEachGroupAndTheWriteEndsWithOneBox) {
    readUnit();
    type("Edit13", "900");
    allSet();
    questions.answer("Write");
    ASSERT_TRUE(progress.isOpen);
    const std::size_t count = view.allSetKinds().size();
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(progress.texts.back(),
                  "Writing " + std::string(device::GroupOfKind(view.allSetKinds()[i])->title) + " (" +
                      std::to_string(i + 1) + " of " + std::to_string(count) + ") …");
        confirmNext();
    }
    EXPECT_EQ(progress.texts.back(), "Reading the unit back to verify the 15 groups …");
    std::array<std::uint16_t, 55> unit = kUnit;
    unit[2] = 900;
    exchange(ReadAllReply(unit));
    EXPECT_FALSE(progress.isOpen);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "15 groups written and verified");
}

TEST_F(AllSetProgressTest, CancelStopsAfterTheGroupInFlightAndSaysWhichWereWritten) {
    readUnit();
    allSet();
    questions.answer("Write");
    confirmNext();                // Internal Fan
    tick();                       // External Fan goes out
    progress.cancel();            // pressed while it is on the line
    EXPECT_TRUE(progress.isOpen); // until the group in flight has ended
    const Bytes sent = lastWrite();
    port.arrive(test::WithCrc({1, 16, sent[2], sent[3], sent[4], sent[5]}));
    tick();
    EXPECT_FALSE(progress.isOpen);
    tick(20);
    EXPECT_EQ(writesSent(), 2u);
    EXPECT_FALSE(pending());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              "Stopped by Cancel: 2 of 15 groups written (Internal Fan, External Fan), none after them; not "
              "read back");
    EXPECT_EQ(boxes.shown[0].caption, "Set All");
}

TEST_F(AllSetProgressTest, FieldsChangedWhileTheQuestionIsOpenAreAskedAgain) {
    readUnit();
    allSet();
    ASSERT_EQ(questions.asked.size(), 1u);
    type("Edit13", "950");
    questions.answer("Write");
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_NE(questions.asked.back().text.find("MinRev: 800 RPM → 950 RPM"), std::string::npos);
    tick(3);
    EXPECT_EQ(writesSent(), 0u);
    EXPECT_FALSE(progress.isOpen);
}

} // namespace
} // namespace kelvane::configuration
