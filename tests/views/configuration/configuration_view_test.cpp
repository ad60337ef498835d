/*
 * Drives the configuration page's handlers against a fake form, fake message boxes and a fake
 * serial port. It checks the Modbus bytes that each Set, Read and Set All puts on the line, and
 * what the page and engine state show afterwards. Each test types texts into named controls,
 * clicks a handler, advances the rig with tick and exchange, then inspects port.writes, boxes and
 * engine.state. WriteCases is the shared table of every Set's accepted fields and expected
 * registers. The read-order, range, Set All and file tests reuse it to fill every group with
 * values the checks accept. AllSetTest and FieldsAndFilesTest extend the same fixture for the Set
 * All sequence and for field files.
 */
#include "views/configuration/configuration_view.h"

#include "support/fakes.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>

namespace kelvane::configuration {
namespace {

using test::WithCrc;
using Handler = void (ConfigurationView::*)();
using Bytes = std::vector<std::uint8_t>;
using Fields = std::vector<std::pair<std::string, std::string>>; // control, typed text or item index

// Fixture over the engine rig. engine.state.WritePending and WriteKind carry the queued
// transaction, and the tests expect WriteKind back at 20 whenever a write has ended. Tests that
// run several writes in one body reset both fields by hand so that the next Set is not refused as
// busy.
class ConfigurationViewTest : public testing::Test, public test::EngineRig {
  protected:
    ConfigurationViewTest() {
        host.view = link::View::Configuration;
        // Starts at the value the tests treat as "nothing queued", so the first Set of every test
        // is accepted.
        engine.state.WriteKind = 20;
        // Only the first of the four owner slots gets this page's owner; the others stay null.
        engine.setOwners({&view.owner(), nullptr, nullptr, nullptr});
        // The texts in WriteCases use '.', so every test that does not set another separator
        // parses them this way.
        view.setDecimalSeparator('.');
        for (int i = 1; i <= 10; ++i) {
            // ComboBox7 and ComboBox9 are the NO/NC contact lists; the other eight are
            // Disable/Enable. For example, register 38 holding 1 reads back as "NC" in ComboBox7.
            const bool type = i == 7 || i == 9;
            form.combo("ComboBox" + std::to_string(i)).items =
                type ? std::vector<std::string>{"NO", "NC"} : std::vector<std::string>{"Disable", "Enable"};
        }
    }

    // A ComboBox entry's text is parsed with stoi as an item index, so "-1" leaves nothing chosen.
    // Any other control gets the text exactly as written, spaces included, which the conversion
    // tests depend on.
    void type(const Fields& fields) {
        for (const auto& [control, text] : fields) {
            if (control.starts_with("ComboBox")) {
                form.combo(control).setItemIndex(std::stoi(text));
            } else {
                form.edit(control).setText(text);
            }
        }
    }
    // Runs the handler through ui::Guarded with the rig's boxes. Any box the handler raises, error
    // or not, is then read from boxes.shown.
    void click(Handler h) {
        ui::Guarded(boxes, [&] { (view.*h)(); });
    }
    // A Set that passes its guards and checks leaves WritePending nonzero; refusal or the end of a
    // transaction leaves it zero.
    bool pending() const { return engine.state.WritePending != 0; }

    // Declared after the bases, so the rig's form, boxes and engine already exist when the view is
    // built from them.
    ConfigurationView view{form, boxes, engine};
};

// Builds a function-16 (write multiple registers) request with big-endian start, count and words,
// then a byte count of two per word. For example, Words(9, 52, {20}) is 9,16,0,52,0,1,2,0,20
// followed by the CRC.
Bytes Words(std::uint8_t slave, std::uint16_t start, const std::vector<std::uint16_t>& words) {
    Bytes b{slave,
            16,
            static_cast<std::uint8_t>(start >> 8),
            static_cast<std::uint8_t>(start),
            static_cast<std::uint8_t>(words.size() >> 8),
            static_cast<std::uint8_t>(words.size()),
            static_cast<std::uint8_t>(2 * words.size())};
    // Each word goes high byte first, so 65483 becomes 0xFF, 0xCB.
    for (std::uint16_t w : words) {
        b.push_back(static_cast<std::uint8_t>(w >> 8));
        b.push_back(static_cast<std::uint8_t>(w));
    }
    return WithCrc(b);
}

// The six-byte answer to a function-16 write: slave, 16, start and quantity, then the CRC. The
// view takes it by slave address and CRC; the tests show that start and quantity are not compared.
Bytes Echo(std::uint8_t slave, std::uint16_t start, std::uint16_t quantity) {
    return WithCrc({slave, 16, static_cast<std::uint8_t>(start >> 8), static_cast<std::uint8_t>(start),
                    static_cast<std::uint8_t>(quantity >> 8), static_cast<std::uint8_t>(quantity)});
}

// Every write kind with fields that set it apart, and the request it must send.
struct WriteCase {
    // Matches ReadOrder.group, which finds its group's accepted texts here.
    std::string name;
    Handler handler;
    // Typed in this order by type(). The values must pass every check, because the range and Set
    // All tests type all cases as a valid background.
    Fields fields;
    // First holding register of the group, as it appears in the request bytes 2 and 3.
    std::uint16_t start;
    // Register words as sent. Tenths and hundredths are scaled, and negatives are two's
    // complement; for example, "-5.3" goes out as 65536 − 53 = 65483.
    std::vector<std::uint16_t> words;
    std::string successText;
    std::string successCaption;
    // LinkAliveCount expected after the success box closes: 10 for the fan and heater groups, 30
    // for the rest.
    std::uint8_t linkCount;
    // Whether a reply from another slave still advances the progress bar once.
    bool foreignMovesBar;
};

// Built once as a function-local static. Tests index it directly ([0] Internal Fan, [2] Cabinet
// Inside, [4] Compressor, [5] Voltage), so reordering entries changes what those tests send.
// Internal Fan shows the conversions: "-1" → 65535, " 1500 " trimmed to 1500, "25.3" → 253, "35" →
// 350, and ComboBox2 at index -1 → 255.
const std::vector<WriteCase>& WriteCases() {
    static const std::vector<WriteCase> cases{
        {"InternalFan",
         &ConfigurationView::SetClick,
         {{"Edit12", "65535"},
          {"Edit5", "-1"},
          {"Edit13", " 1500 "},
          {"Edit14", "25.3"},
          {"Edit27", "35"},
          {"Edit9", "-5.3"},
          {"Edit6", "20"},
          {"Edit7", "4.7"},
          {"Edit41", "255"},
          {"ComboBox1", "1"},
          {"ComboBox2", "-1"}},
         0,
         {65535, 65535, 1500, 253, 350, 65483, 200, 47, 255, 1, 255},
         "Set Successfully!",
         "Set Intfan1",
         10,
         true},
        {"ExternalFan",
         &ConfigurationView::Button10Click,
         {{"Edit34", "1"},
          {"Edit8", "2"},
          {"Edit35", "3"},
          {"Edit36", "0.4"},
          {"Edit37", "0.5"},
          {"Edit15", "0.6"},
          {"Edit38", "0.7"},
          {"Edit39", "0.8"},
          {"Edit40", "9"},
          {"ComboBox3", "0"},
          {"ComboBox4", "1"}},
         11,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1},
         "Set Successfully",
         "Set Extfan1!",
         10,
         true},
        {"InsideTempAlarm",
         &ConfigurationView::Button11Click,
         {{"Edit24", "25.3"}, {"Edit25", "30"}},
         28,
         {253, 300},
         "Set Successfully",
         "Set Alarm TEMP",
         30,
         false},
        {"Heater",
         &ConfigurationView::Button15Click,
         {{"Edit50", "1.15"}, {"Edit51", "0.5"}, {"Edit52", "25.3"}, {"Edit53", "25"}, {"ComboBox5", "1"}},
         22,
         {253, 250, 115, 50, 1},
         "Set Successfully",
         "Set Heater!",
         10,
         true},
        {"Compressor",
         &ConfigurationView::Button14Click,
         {{"Edit30", "18.0"}, {"Edit29", "4.95"}, {"Edit31", "-2"}},
         41,
         {180, 50, 65534},
         "Set Successfully",
         "Set Compressor",
         30,
         false},
        {"VoltageAlarm",
         &ConfigurationView::Button9Click,
         {{"Edit18", "79.96"}, {"Edit28", "-0.04"}},
         39,
         {800, 0},
         "Set Successfully",
         "Set Alarm Voltage",
         30,
         false},
        {"HumidityAlarm",
         &ConfigurationView::Button19Click,
         {{"ComboBox10", "1"}, {"Edit44", "100"}},
         48,
         {1, 1000},
         "Set Successfully",
         "Set Alarm Humidity",
         30,
         false},
        {"H2Discharge",
         &ConfigurationView::Button20Click,
         {{"Edit43", "5000.9"}, {"Edit45", "2"}},
         50,
         {5000, 2},
         "Set Successfully",
         "Set H2FAN",
         30,
         false},
        {"HexConfig",
         &ConfigurationView::Button21Click,
         {{"Edit46", "2.0"}},
         52,
         {20},
         "Set Successfully",
         "Set H2FAN",
         30,
         false},
        {"DoorAlarm",
         &ConfigurationView::Button4Click,
         {{"ComboBox6", "1"}, {"ComboBox7", "0"}},
         37,
         {1, 0},
         "Set Successfully",
         "Extinput Option",
         30,
         false},
        {"SmogAlarm",
         &ConfigurationView::Button18Click,
         {{"ComboBox8", "-1"}, {"ComboBox9", "1"}},
         46,
         {255, 1},
         "Set Successfully",
         "Smog Option",
         30,
         false},
        {"Calibration",
         &ConfigurationView::Button3Click,
         {{"Edit1", "25.3"}, {"Edit2", "-1"}, {"Edit10", "1.5"}, {"Edit16", "48"}},
         33,
         {253, 65526, 15, 480},
         "Set Successfully",
         "Calibrate Temp",
         30,
         false},
        {"DeviceAddress",
         &ConfigurationView::Button7Click,
         {{"Edit4", "255"}},
         27,
         {255},
         "Set Successfully",
         "Extinput Option",
         30,
         false},
        {"OutsideTempAlarm",
         &ConfigurationView::Button22Click,
         {{"Edit33", "10.0"}, {"Edit42", "5.0"}},
         53,
         {100, 50},
         "Set Successfully",
         "Set Alarm TEMP",
         30,
         false},
        {"CompressorModel",
         &ConfigurationView::Button23Click,
         {{"Edit20", "7"}},
         44,
         {7},
         "Set Successfully",
         "Compressor Model",
         30,
         false},
    };
    return cases;
}

// The slave address 9 proves that each request uses the engine's current address rather than a
// fixed 1.
TEST_F(ConfigurationViewTest, EveryWriteSendsItsGroupByteForByte) {
    engine.state.SlaveAddress = 9;
    for (const WriteCase& c : WriteCases()) {
        SCOPED_TRACE(c.name);
        type(c.fields);
        click(c.handler);
        // An empty box list means the guards and every conversion and range check passed.
        ASSERT_TRUE(boxes.shown.empty()) << boxes.shown.back().text;
        ASSERT_TRUE(pending());
        // A Set only queues the write; the next tick is what puts it on the line.
        tick();
        ASSERT_FALSE(port.writes.empty());
        EXPECT_EQ(port.writes.back(), Words(9, c.start, c.words));
        // The write's reply wait uses a 200 ms timer interval.
        EXPECT_EQ(host.intervalMs, 200);
        // No reply is sent here, so the pending flag and kind are reset by hand to let the next
        // group's Set through.
        engine.state.WritePending = 0; // let the next group go
        engine.state.WriteKind = 20;
    }
    // The 31 bytes are the 7 header bytes, 11 words × 2 = 22 data bytes and 2 CRC bytes.
    EXPECT_EQ(port.writes.front().size(), 31u); // the Internal Fan's eleven registers
}

// For every group, the success box opens with the transaction already ended. The link count and
// the bar step are applied only when the user closes the box.
TEST_F(ConfigurationViewTest, SuccessBoxComesWithNothingPendingAndTheLinkCountAfterItCloses) {
    for (const WriteCase& c : WriteCases()) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        engine.state.LinkAliveCount = 0;
        // The Address case moves SlaveAddress when its box closes (see AddressWriteMoves…), so
        // each iteration puts it back to 1 before the next echo is addressed.
        engine.state.SlaveAddress = 1; // the Address write moves it
        host.barSteps = 0;
        type(c.fields);
        click(c.handler);
        // The echo's start and quantity are not compared with the request.
        port.newOps();
        // Start 999 and quantity 1 match no group, yet the echo is accepted as the success reply.
        exchange(Echo(1, 999, 1));
        ASSERT_EQ(boxes.open.size(), 1u);
        // Sent, then purged; the echo read, then the input purged before the box opens.
        EXPECT_EQ(port.newOps(), "query write purge query query read purge");
        // The box recorded as many port events as exist now, so nothing touched the port after the
        // box opened.
        EXPECT_EQ(boxes.open.front().portEvents, port.events.size());
        EXPECT_EQ(boxes.open.front().text, c.successText);
        EXPECT_EQ(boxes.open.front().caption, c.successCaption);
        EXPECT_FALSE(pending());
        EXPECT_EQ(engine.state.WriteKind, 20);
        EXPECT_EQ(host.barSteps, 0);
        EXPECT_EQ(engine.state.LinkAliveCount, 0);
        // Closing the box is the step that moves the bar once and sets LinkAliveCount to the
        // group's linkCount.
        boxes.closeOldest();
        EXPECT_EQ(host.barSteps, 1);
        EXPECT_EQ(engine.state.LinkAliveCount, c.linkCount);
        EXPECT_EQ(port.newOps(), "") << "closing the box does not touch the line";
    }
}

// An echo from slave 5 ends the write with no box; only the fan and heater rows also advance the
// bar.
TEST_F(ConfigurationViewTest, ReplyFromAnotherUnitEndsSilentlyMovingTheBarOnlyForTheFans) {
    for (const WriteCase& c : WriteCases()) {
        SCOPED_TRACE(c.name);
        host.barSteps = 0;
        type(c.fields);
        click(c.handler);
        // Any address other than the engine's 1 makes the reply foreign, whatever start and
        // quantity it carries.
        exchange(Echo(5, c.start, static_cast<std::uint16_t>(c.words.size())));
        EXPECT_FALSE(pending());
        EXPECT_EQ(engine.state.WriteKind, 20);
        EXPECT_EQ(host.barSteps, c.foreignMovesBar ? 1 : 0);
        EXPECT_TRUE(boxes.shown.empty());
    }
}

// Because a success box opens with nothing pending, a second Set is accepted while it is still
// open, and a later close must not cancel that second write.
TEST_F(ConfigurationViewTest, SetAcceptedWhileTheSuccessBoxIsOpen) {
    type(WriteCases()[2].fields);
    click(&ConfigurationView::Button11Click);
    exchange(Echo(1, 28, 2));
    ASSERT_EQ(boxes.open.size(), 1u);

    form.edit("Edit46").setText("30");
    click(&ConfigurationView::Button21Click);
    // Still only the first success box: the Hex Set raised no busy box.
    EXPECT_EQ(boxes.shown.size(), 1u); // no busy box
    tick();
    EXPECT_EQ(port.writes.back(), Words(1, 52, {300}));
    boxes.closeOldest();
    // Closing the first box applies only its own after-effects; the Hex write queued meanwhile
    // stays pending.
    EXPECT_TRUE(pending()); // closing the first box does not disturb the second write
}

// A reply with a damaged CRC is ignored rather than ending the write. Reading goes on until the
// attempt limit, then the write ends silently without moving the bar.
TEST_F(ConfigurationViewTest, BadCrcWaitsOnUntilTheAttemptLimit) {
    type(WriteCases()[0].fields);
    click(&ConfigurationView::SetClick);
    // The echo's last CRC byte is inverted so that the check fails.
    Bytes damaged = Echo(1, 0, 11);
    damaged.back() ^= 0xFF;
    exchange(damaged);
    EXPECT_TRUE(pending());
    // The exchange accounted for one read, so 99 more ticks make 100 reads; the write is still
    // pending until the next tick.
    tick(99); // 100 reads in all
    EXPECT_TRUE(pending());
    tick();
    EXPECT_FALSE(pending());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(host.barSteps, 0);
}

// With no reply at all, one tick sends and switches to the 200 ms interval. 100 further ticks keep
// waiting, and the 101st ends the write silently.
TEST_F(ConfigurationViewTest, UnansweredWriteEndsAfterItsIntervalAndAHundredWaitTicks) {
    type(WriteCases()[4].fields);
    click(&ConfigurationView::Button14Click);
    tick();
    EXPECT_EQ(host.intervals.back(), 200);
    tick(100);
    EXPECT_TRUE(pending());
    tick();
    EXPECT_FALSE(pending());
    EXPECT_EQ(engine.state.WriteKind, 20);
    EXPECT_TRUE(boxes.shown.empty());
    // The fields keep what was typed and the next Set is accepted at once.
    EXPECT_EQ(form.edit("Edit30").text(), "18.0");
    click(&ConfigurationView::Button14Click);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(pending());
}

// Switching the host to another page for a single tick drops the queued Voltage write. The echo
// that arrives later then raises no box, and no second request is sent.
TEST_F(ConfigurationViewTest, LeavingThePageDropsTheWrite) {
    type(WriteCases()[5].fields);
    click(&ConfigurationView::Button9Click);
    tick();
    host.view = link::View::RealTime;
    tick();
    host.view = link::View::Configuration;
    tick();
    EXPECT_FALSE(pending());
    port.arrive(Echo(1, 39, 2));
    tick(3);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(port.writes.size(), 1u);
}

// The echo of an address write comes from the old address 1. SlaveAddress moves to the written 7
// only when the success box closes; Edit17 then shows 7 and LinkAliveCount becomes 30.
TEST_F(ConfigurationViewTest, AddressWriteMovesThisSideToTheNewAddressWhenTheBoxCloses) {
    form.edit("Edit4").setText("7");
    click(&ConfigurationView::Button7Click);
    exchange(Echo(1, 27, 1));
    EXPECT_EQ(engine.state.SlaveAddress, 1); // not before the box is closed
    boxes.closeOldest();
    EXPECT_EQ(engine.state.SlaveAddress, 7);
    EXPECT_EQ(form.edit("Edit17").text(), "7");
    EXPECT_EQ(engine.state.LinkAliveCount, 30);

    // The following read-all uses the new address: function 3 for 55 registers from 0, with a 100
    // ms interval instead of the writes' 200.
    click(&ConfigurationView::Button12Click);
    tick();
    EXPECT_EQ(port.writes.back(), WithCrc({7, 3, 0, 0, 0, 55}));
    EXPECT_EQ(host.intervals.back(), 100);
}

// During the write, the engine still expects address 1. An echo from the new address 7 is
// therefore foreign: the write ends with no box, no address change and no bar step.
TEST_F(ConfigurationViewTest, AddressWriteAnsweredFromTheNewAddressIsForeign) {
    form.edit("Edit4").setText("7");
    click(&ConfigurationView::Button7Click);
    exchange(Echo(7, 27, 1));
    EXPECT_FALSE(pending());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(engine.state.SlaveAddress, 1);
    EXPECT_EQ(host.barSteps, 0);
}

// Button8 sets the engine's address from Edit17 without the port or busy guards and without a
// range check. Only the low byte is kept: " 256 " gives 0, and 300 gives 300 − 256 = 44.
TEST_F(ConfigurationViewTest, CommAddressTakesTheLowByteWithoutAnyCheck) {
    form.button("Button1").setCaption("Open"); // even with the port closed
    engine.state.WritePending = 1;             // and a transaction pending
    form.edit("Edit17").setText(" 256 ");
    click(&ConfigurationView::Button8Click);
    EXPECT_EQ(engine.state.SlaveAddress, 0);
    form.edit("Edit17").setText("300");
    click(&ConfigurationView::Button8Click);
    EXPECT_EQ(engine.state.SlaveAddress, 44);
    EXPECT_TRUE(boxes.shown.empty());

    // A non-integer text raises a conversion error box and leaves the address at 44.
    form.edit("Edit17").setText("1.5");
    click(&ConfigurationView::Button8Click);
    EXPECT_EQ(engine.state.SlaveAddress, 44);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].error);
    EXPECT_EQ(boxes.shown[0].text, "'1.5' is not a valid integer value.");
}

// Order of refusal: a closed port is reported first by all 17 handlers, even with every field
// spoiled. A busy transaction is reported next, and the conversion errors would follow.
TEST_F(ConfigurationViewTest, PortClosedWinsOverEverythingThenBusyThenConversions) {
    // Every Set with a field that does not convert.
    type({{"Edit12", "x"},
          {"Edit34", "x"},
          {"Edit24", "x"},
          {"Edit50", "x"},
          {"Edit30", "x"},
          {"Edit18", "x"},
          {"Edit44", "x"},
          {"Edit43", "x"},
          {"Edit46", "x"},
          {"Edit1", "x"},
          {"Edit4", "x"},
          {"Edit33", "x"},
          {"Edit20", "x"}});
    const std::vector<Handler> handlers{&ConfigurationView::SetClick,      &ConfigurationView::Button10Click,
                                        &ConfigurationView::Button11Click, &ConfigurationView::Button15Click,
                                        &ConfigurationView::Button14Click, &ConfigurationView::Button9Click,
                                        &ConfigurationView::Button19Click, &ConfigurationView::Button20Click,
                                        &ConfigurationView::Button21Click, &ConfigurationView::Button4Click,
                                        &ConfigurationView::Button18Click, &ConfigurationView::Button3Click,
                                        &ConfigurationView::Button7Click,  &ConfigurationView::Button22Click,
                                        &ConfigurationView::Button12Click, &ConfigurationView::Button5Click,
                                        &ConfigurationView::Button23Click};
    // With Button1 captioned "Open", every handler answers "ComPort Not Open!!" and queues
    // nothing.
    form.button("Button1").setCaption("Open");
    for (Handler h : handlers) {
        boxes.shown.clear();
        click(h);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "ComPort Not Open!!");
        EXPECT_EQ(boxes.shown[0].caption, "Comm Error");
        EXPECT_FALSE(pending());
    }
    // Edit13 still holds its starting "0", so the refused read-all did not run its clearing.
    EXPECT_EQ(form.edit("Edit13").text(), "0"); // the read-all cleared nothing

    // Port shown open, with a write of kind 2 pending. Every handler now reports busy and leaves
    // that write's kind untouched.
    form.button("Button1").setCaption("Close");
    engine.state.WritePending = 1;
    engine.state.WriteKind = 2;
    // One (text, caption) pair per handler, in the order of handlers. The Heater entry has text
    // and caption the other way round from the rest.
    const std::vector<std::pair<std::string, std::string>> busy{
        {"Systerm Busy,Please Wait", "Set Intfan1!"},    {"Systerm Busy,Please Wait", "Set Extfan1!"},
        {"Systerm Busy,Please Wait", "Set Alarm TEMP!"}, {"Set Heater!", "Systerm Busy,Please Wait"},
        {"Systerm Busy,Please Wait", "Set Alarm TEMP!"}, {"Systerm Busy,Please Wait", "Set Alarm TEMP!"},
        {"Systerm Busy,Please Wait", "Set Alarm TEMP!"}, {"Systerm Busy,Please Wait", "Set Alarm TEMP!"},
        {"Systerm Busy,Please Wait", "Set Alarm TEMP!"}, {"Systerm Busy,Please Wait", "Set Intfan!"},
        {"Systerm Busy,Please Wait", "Set Intfan!"},     {"Systerm Busy,Please Wait", "Calibrate Temp!"},
        {"Systerm Busy,Please Wait", "Set Intfan!"},     {"Systerm Busy,Please Wait", "Set Alarm TEMP!"},
        {"Systerm Busy,Please Wait", "Set Intfan!"},     {"Systerm Busy,Please Wait", "Set Intfan!"},
        {"Systerm Busy,Please Wait", "Set Compressor!"}};
    for (std::size_t i = 0; i < handlers.size(); ++i) {
        boxes.shown.clear();
        click(handlers[i]);
        ASSERT_EQ(boxes.shown.size(), 1u) << i;
        EXPECT_EQ(boxes.shown[0].text, busy[i].first) << i;
        EXPECT_EQ(boxes.shown[0].caption, busy[i].second) << i;
        EXPECT_EQ(engine.state.WriteKind, 2) << i;
    }
    EXPECT_EQ(form.edit("Edit13").text(), "0");
}

// Conversion happens field by field before any range check. An out-of-range StartTemp is therefore
// not reported when a later field fails to convert, and the reported text drops the trailing space
// of "abc ".
TEST_F(ConfigurationViewTest, ConversionErrorStopsTheSetBeforeTheRangeCheck) {
    // StartTemp is out of range, but the DeltTemp text read after it does not convert.
    type({{"Edit30", "99"}, {"Edit29", "abc "}});
    click(&ConfigurationView::Button14Click);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].error);
    EXPECT_EQ(boxes.shown[0].text, "'abc' is not a valid floating point value.");
    EXPECT_FALSE(pending());

    // The fields start as "0" except Address and Compressor Model, which start empty.
    boxes.shown.clear();
    // An empty text fails integer conversion and is reported as ''.
    form.edit("Edit4").setText("");
    click(&ConfigurationView::Button7Click);
    EXPECT_EQ(boxes.shown.at(0).text, "'' is not a valid integer value.");

    boxes.shown.clear();
    // Edit53 is read as an integer, so "2.5." fails with the integer message.
    form.edit("Edit53").setText("2.5.");
    click(&ConfigurationView::Button15Click);
    EXPECT_EQ(boxes.shown.at(0).text, "'2.5.' is not a valid integer value.");
    EXPECT_FALSE(pending());
}

// Each Set reads its edit boxes in a fixed order, and the first text that does not convert is the one
// reported. With every box of a group spoiled, each click names the next box in that order once the
// one before it is mended. (Drop-down lists cannot fail and are left out.)
struct ReadOrder {
    // Must match a WriteCase name, whose accepted texts mend the fields one by one.
    std::string group;
    Handler handler;
    // Each box in the order the Set reads it, with the conversion kind its error names.
    std::vector<std::pair<std::string, std::string>> edits; // control, "integer" or "floating point"
};

// Every box of a group starts spoiled. Each click must report exactly the next box in this order,
// and that box is mended before the next click.
TEST_F(ConfigurationViewTest, EachSetReadsItsFieldsInItsOwnOrder) {
    using V = ConfigurationView;
    const std::string I = "integer";
    const std::string F = "floating point";
    const std::vector<ReadOrder> groups{
        {"InternalFan",
         &V::SetClick,
         {{"Edit12", I},
          {"Edit5", I},
          {"Edit13", I},
          {"Edit14", F},
          {"Edit27", F},
          {"Edit9", F},
          {"Edit7", F},
          {"Edit6", F},
          {"Edit41", I}}},
        {"ExternalFan",
         &V::Button10Click,
         {{"Edit34", I},
          {"Edit8", I},
          {"Edit35", I},
          {"Edit36", F},
          {"Edit37", F},
          {"Edit15", F},
          {"Edit39", F},
          {"Edit38", F},
          {"Edit40", I}}},
        {"InsideTempAlarm", &V::Button11Click, {{"Edit24", F}, {"Edit25", F}}},
        {"Heater", &V::Button15Click, {{"Edit50", F}, {"Edit51", F}, {"Edit52", F}, {"Edit53", I}}},
        {"Compressor", &V::Button14Click, {{"Edit30", F}, {"Edit29", F}, {"Edit31", I}}},
        {"VoltageAlarm", &V::Button9Click, {{"Edit18", F}, {"Edit28", F}}},
        {"HumidityAlarm", &V::Button19Click, {{"Edit44", F}}},
        {"H2Discharge", &V::Button20Click, {{"Edit43", F}, {"Edit45", F}}},
        {"HexConfig", &V::Button21Click, {{"Edit46", F}}},
        {"Calibration", &V::Button3Click, {{"Edit1", F}, {"Edit2", F}, {"Edit10", F}, {"Edit16", F}}},
        {"DeviceAddress", &V::Button7Click, {{"Edit4", I}}},
        {"OutsideTempAlarm", &V::Button22Click, {{"Edit33", F}, {"Edit42", F}}},
        {"CompressorModel", &V::Button23Click, {{"Edit20", I}}},
    };
    // Each group starts from its own accepted texts, so only the spoiled edit boxes can fail.
    for (const ReadOrder& g : groups) {
        SCOPED_TRACE(g.group);
        // Mended texts: the group's values of the write cases, all in range.
        const auto written = std::find_if(WriteCases().begin(), WriteCases().end(),
                                          [&](const WriteCase& c) { return c.name == g.group; });
        ASSERT_NE(written, WriteCases().end());
        type(written->fields);
        for (const auto& [control, kind] : g.edits) {
            // The leading space is not part of the reported text, so the message names 'x'
            // followed by the control.
            form.edit(control).setText(" x" + control);
        }
        // Each pass expects an error for this box only, which proves that every earlier box now
        // converts and that this one is read before the later ones.
        for (const auto& [control, kind] : g.edits) {
            boxes.shown.clear();
            click(g.handler);
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_TRUE(boxes.shown[0].error);
            EXPECT_EQ(boxes.shown[0].text, "'x" + control + "' is not a valid " + kind + " value.");
            EXPECT_FALSE(pending());
            // Restores just this control to its WriteCases text.
            type({*std::find_if(written->fields.begin(), written->fields.end(),
                                [&](const auto& f) { return f.first == control; })});
        }
        // With every box mended, the group's Set must be accepted.
        boxes.shown.clear();
        click(g.handler);
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_TRUE(pending());
        // The write is never answered, so its pending state is cleared by hand for the next group.
        engine.state.WritePending = 0;
        engine.state.WriteKind = 20;
    }
}

// One Set with the texts to try; accepted means queued with no box, otherwise a "Data out of
// range!!" box.
struct RangeCase {
    Handler handler;
    Fields fields;
    bool accepted;
};

TEST_F(ConfigurationViewTest, RangeChecksOnTheConvertedValues) {
    using V = ConfigurationView;
    // For example, the Address Set accepts 1 but refuses 0, 256 and -1. The Voltage high value
    // accepts 80.04 but refuses 80.1, and the Outside low value "5.2" is refused because it lies
    // less than 5.0 below the high 10.0.
    const RangeCase cases[] = {
        {&V::Button9Click, {{"Edit18", "80.04"}, {"Edit28", "47.0"}}, true},
        {&V::Button9Click, {{"Edit18", "80.1"}, {"Edit28", "47.0"}}, false},
        {&V::Button9Click, {{"Edit18", "80.0"}, {"Edit28", "-0.1"}}, false},
        {&V::Button14Click, {{"Edit30", "18.0"}, {"Edit29", "5.0"}, {"Edit31", "-32768"}}, true},
        {&V::Button14Click, {{"Edit30", "18.0"}, {"Edit29", "5.1"}}, false},
        {&V::Button14Click, {{"Edit30", "17.9"}, {"Edit29", "5.0"}}, false},
        {&V::Button14Click, {{"Edit30", "50"}, {"Edit29", "5.2"}}, false},
        {&V::Button19Click, {{"Edit44", "49.9"}}, false},
        {&V::Button20Click, {{"Edit43", "5000.9"}, {"Edit45", "1"}}, false},
        {&V::Button20Click, {{"Edit43", "-1"}, {"Edit45", "2"}}, false},
        {&V::Button20Click, {{"Edit43", "1"}, {"Edit45", "120"}}, true},
        {&V::Button21Click, {{"Edit46", "1.9"}}, false},
        {&V::Button7Click, {{"Edit4", "0"}}, false},
        {&V::Button7Click, {{"Edit4", "256"}}, false},
        {&V::Button7Click, {{"Edit4", "-1"}}, false},
        {&V::Button7Click, {{"Edit4", "1"}}, true},
        // Cabinet Outside: high at most 100.0, low at least -42.0, at least 5.0 apart.
        {&V::Button22Click, {{"Edit33", "10.0"}, {"Edit42", "5.0"}}, true},
        {&V::Button22Click, {{"Edit33", "10.0"}, {"Edit42", "5.2"}}, false},
        {&V::Button22Click, {{"Edit33", "10.0"}, {"Edit42", "-42.0"}}, true},
        {&V::Button22Click, {{"Edit33", "10.0"}, {"Edit42", "-42.1"}}, false},
        {&V::Button22Click, {{"Edit33", "100.2"}, {"Edit42", "0"}}, false},
        {&V::Button22Click, {{"Edit33", "100"}, {"Edit42", "214748364.7"}}, false},
        // Cabinet Inside has no check: a low value above the high one is sent.
        {&V::Button11Click, {{"Edit24", "-50"}, {"Edit25", "90"}}, true},
        // Values that do not fit their register are refused rather than sent wrapped.
        {&V::SetClick, {{"Edit41", "256"}}, false},
        {&V::SetClick, {{"Edit12", "65536"}}, false},
        {&V::SetClick, {{"Edit12", "-32769"}}, false},
        {&V::SetClick, {{"Edit12", "-32768"}}, true},
        {&V::Button15Click, {{"Edit53", "26"}}, false},
        {&V::Button15Click, {{"Edit53", "-1"}}, false},
        {&V::Button15Click, {{"Edit53", "25"}}, true},
        {&V::Button14Click, {{"Edit30", "18.0"}, {"Edit29", "5.1"}, {"Edit31", "70000"}}, false},
        {&V::Button11Click, {{"Edit24", "6553.6"}, {"Edit25", "0"}}, false},
    };
    // Every group's accepted texts are typed first, so a case fails only on the fields it sets
    // itself.
    for (const RangeCase& c : cases) {
        // Fields the case leaves alone hold values every check accepts.
        for (const WriteCase& w : WriteCases()) {
            type(w.fields);
        }
        boxes.shown.clear();
        // Clears what an accepted earlier case left pending, so this click cannot be refused as
        // busy.
        engine.state.WritePending = 0;
        type(c.fields);
        click(c.handler);
        SCOPED_TRACE(c.fields.front().first + " " + c.fields.front().second);
        EXPECT_EQ(pending(), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(boxes.shown.empty());
        } else {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, "Data out of range!!");
            EXPECT_EQ(boxes.shown[0].caption, "Set Unsuccessfully");
        }
    }
}

// The 39 edit boxes that a read-all click empties at once. Edit4, Edit17, Edit20, Edit31 and SWV
// are not among them and keep their text.
const std::vector<std::string>& Cleared() {
    static const std::vector<std::string> names{
        "Edit12", "Edit13", "Edit14", "Edit27", "Edit9",  "Edit41", "Edit15", "Edit16", "Edit5",  "Edit6",
        "Edit7",  "Edit8",  "Edit10", "Edit30", "Edit32", "Edit33", "Edit42", "Edit34", "Edit35", "Edit36",
        "Edit37", "Edit38", "Edit39", "Edit40", "Edit43", "Edit44", "Edit45", "Edit46", "Edit50", "Edit51",
        "Edit52", "Edit53", "Edit1",  "Edit2",  "Edit24", "Edit25", "Edit18", "Edit28", "Edit29"};
    return names;
}

// A read-all reply of 55 registers.
Bytes ReadAllReply(std::uint8_t slave, const std::array<std::uint16_t, 55>& regs) {
    // A function-3 reply with byte count 110 (55 registers × 2), followed by the registers high
    // byte first, then the CRC.
    Bytes b{slave, 3, 110};
    for (std::uint16_t w : regs) {
        b.push_back(static_cast<std::uint8_t>(w >> 8));
        b.push_back(static_cast<std::uint8_t>(w));
    }
    return WithCrc(b);
}

// The read-all click clears the listed edit boxes and sets ComboBox1 to ComboBox5 to no item with
// empty text. Every other control keeps what it held.
TEST_F(ConfigurationViewTest, ReadAllClearsTheGroupFieldsAtTheClick) {
    const Fields kept{{"Edit31", "3000"}, {"Edit4", "1"},     {"Edit20", "5"},    {"ComboBox6", "1"},
                      {"ComboBox7", "1"}, {"ComboBox8", "1"}, {"ComboBox9", "1"}, {"ComboBox10", "1"},
                      {"Edit17", "1"},    {"SWV", "V1.0"}};
    type(kept);
    // Items are chosen in the first five lists so that the click's clearing of them can be
    // observed.
    for (int i = 1; i <= 5; ++i) {
        form.combo("ComboBox" + std::to_string(i)).setItemIndex(1);
    }
    click(&ConfigurationView::Button12Click);
    EXPECT_TRUE(pending());
    for (const std::string& name : Cleared()) {
        EXPECT_EQ(form.edit(name).text(), "") << name;
    }
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(form.combo("ComboBox" + std::to_string(i)).text(), "");
        EXPECT_EQ(form.combo("ComboBox" + std::to_string(i)).itemIndex(), -1);
    }
    for (const auto& [name, text] : kept) {
        if (name.starts_with("ComboBox")) {
            EXPECT_EQ(form.combo(name).itemIndex(), 1) << name;
            EXPECT_EQ(form.combo(name).text(), form.combo(name).itemText(1)) << name;
        } else {
            EXPECT_EQ(form.edit(name).text(), text) << name;
        }
    }

    // With no controller attached the fields stay empty.
    tick(102);
    // Without a reply, the read ends after its wait ticks, leaves the cleared fields empty and
    // does not move the bar.
    EXPECT_FALSE(pending());
    EXPECT_EQ(form.edit("Edit12").text(), "");
    EXPECT_EQ(host.barSteps, 0);
}

TEST_F(ConfigurationViewTest, ReadAllShowsEveryRegisterInItsControl) {
    std::array<std::uint16_t, 55> regs{};
    // Register k holds 100 + k, so each control's expected text names its register; for example,
    // Edit5 "101" is register 1.
    for (std::uint16_t k = 0; k < 55; ++k) {
        regs[k] = static_cast<std::uint16_t>(100 + k);
    }
    // The same word 65286 shows as "65286" in the unsigned register 0 and as −250 tenths, "-25",
    // in the signed register 3.
    regs[0] = 65286;  // StepRev, unsigned
    regs[3] = 65286;  // StepTemp, tenths
    regs[9] = 1;      // Intfan1 "Enable"
    // 2 is beyond the Disable/Enable list and must appear as an extra item.
    regs[10] = 2;     // Intfan2: no such item
    regs[20] = 0;     // Extfan1 "Disable"
    regs[21] = 65535; // Extfan2: negative
    regs[23] = 4;     // heater DeltTemp
    regs[24] = 150;   // MaxCurrent, hundredths
    // In a signed field, 65535 is 65535 − 65536 = -1.
    regs[27] = 65535; // Address, signed
    regs[38] = 1;     // door contact "NC"
    regs[43] = 65000; // MaxRPM, signed
    regs[44] = 65000; // model, unsigned
    regs[50] = 5000;  // Interval, signed
    regs[30] = regs[31] = regs[32] = regs[45] = 0xABCD;
    click(&ConfigurationView::Button12Click);
    port.newOps();
    exchange(ReadAllReply(1, regs));
    EXPECT_EQ(port.newOps(), "query write purge query query read purge");

    // Worked readings: register 4 holds 104 and shows "10.4"; register 24 holds 150 as hundredths
    // and shows "1.5"; register 43 holds 65000, which is signed and shows 65000 − 65536 = "-536".
    const std::vector<std::pair<std::string, std::string>> edits{
        {"Edit12", "65286"}, {"Edit5", "101"},   {"Edit14", "-25"},  {"Edit27", "10.4"},  {"Edit6", "10.6"},
        {"Edit7", "10.7"},   {"Edit41", "108"},  {"Edit34", "111"},  {"Edit40", "119"},   {"Edit52", "12.2"},
        {"Edit53", "0.4"},   {"Edit50", "1.5"},  {"Edit51", "1.25"}, {"Edit4", "-1"},     {"Edit24", "12.8"},
        {"Edit25", "12.9"},  {"Edit1", "13.3"},  {"Edit16", "13.6"}, {"Edit18", "13.9"},  {"Edit28", "14"},
        {"Edit30", "14.1"},  {"Edit29", "14.2"}, {"Edit31", "-536"}, {"Edit20", "65000"}, {"Edit44", "14.9"},
        {"Edit43", "5000"},  {"Edit45", "151"},  {"Edit46", "15.2"}, {"Edit33", "15.3"},  {"Edit42", "15.4"}};
    for (const auto& [name, text] : edits) {
        EXPECT_EQ(form.edit(name).text(), text) << name;
    }
    // A value that is no item of its list shows as an extra item, chosen.
    const std::vector<std::tuple<std::string, int, std::string>> combos{
        {"ComboBox1", 1, "Enable"},
        {"ComboBox2", 2, "2 (not in list)"},
        {"ComboBox3", 0, "Disable"},
        {"ComboBox4", 2, "65535 (not in list)"},
        {"ComboBox7", 1, "NC"}};
    // In-list values choose their item; out-of-list values become a third item labelled with the
    // number, chosen at index 2.
    for (const auto& [name, index, text] : combos) {
        EXPECT_EQ(form.combo(name).itemIndex(), index) << name;
        EXPECT_EQ(form.combo(name).text(), text) << name;
    }
    // Only controls of the register map were touched (Edit32 was cleared at the click).
    std::set<std::string> touched;
    for (const auto& [name, edit] : form.edits) {
        touched.insert(name);
    }
    EXPECT_EQ(touched.count("Edit32"), 1u);
    EXPECT_EQ(form.edit("Edit32").text(), "");
    EXPECT_EQ(touched.size(), 42u); // the 41 edit boxes of the register map and Edit32

    // After a good read-all, the link count is 30 and the bar moves once, without any box.
    EXPECT_FALSE(pending());
    EXPECT_EQ(engine.state.LinkAliveCount, 30);
    EXPECT_EQ(host.barSteps, 1);
    EXPECT_TRUE(boxes.shown.empty());
}

// The read-all and the firmware-version read take their length from the byte count their reply
// announces. A good reply that announces less than the whole block (110 bytes, 18 bytes) ends
// silently like a foreign one, however little it misses; the whole block or more is shown.
struct ByteCountCase {
    // Button12 (function 3) or Button5 (function 4).
    Handler read;
    std::uint8_t function;
    // The count the reply announces; exactly that many data bytes follow, so the frame's CRC is
    // valid either way.
    std::uint8_t byteCount;
    // Whether the reply reaches its control: 110 or more for the read-all, 18 or more for the
    // firmware read.
    bool shown;
};

// Short counts, even one byte short (109 and 17), end the read silently with no bar step and no
// link count. The full count or more is shown.
TEST_F(ConfigurationViewTest, ByteCountEdgesOfTheReadAllAndTheFirmwareRead) {
    using V = ConfigurationView;
    const ByteCountCase cases[] = {
        {&V::Button12Click, 3, 0, false},   {&V::Button12Click, 3, 4, false},
        {&V::Button12Click, 3, 108, false}, {&V::Button12Click, 3, 109, false},
        {&V::Button12Click, 3, 110, true},  {&V::Button12Click, 3, 112, true},
        {&V::Button5Click, 4, 0, false},    {&V::Button5Click, 4, 4, false},
        {&V::Button5Click, 4, 16, false},   {&V::Button5Click, 4, 17, false},
        {&V::Button5Click, 4, 18, true},    {&V::Button5Click, 4, 20, true},
    };
    for (const ByteCountCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.function) + " announcing " + std::to_string(c.byteCount));
        // Known texts in both targets reveal which reply, if any, wrote to them.
        form.edit("Edit12").setText("77");
        form.edit("SWV").setText("OLD");
        host.barSteps = 0;
        engine.state.LinkAliveCount = 0;
        // Register 0 holds 0x4B56, the firmware text starts "KV".
        Bytes reply{1, c.function, c.byteCount};
        for (std::size_t i = 0; i < c.byteCount; ++i) {
            // Data bytes are 0x4B, 0x56, then zeros, so register 0 reads as 0x4B56 = 19286.
            reply.push_back(i == 0 ? 0x4B : i == 1 ? 0x56 : 0);
        }
        click(c.read);
        exchange(WithCrc(reply));
        EXPECT_FALSE(pending()) << "ended at the first look";
        EXPECT_TRUE(boxes.shown.empty());
        const bool readAll = c.function == 3;
        // Firmware reads never touch Edit12. A shown read-all writes 19286, while a refused one
        // leaves the click's cleared "".
        EXPECT_EQ(form.edit("Edit12").text(), !readAll ? "77" : c.shown ? "19286" : "");
        EXPECT_EQ(form.edit("SWV").text(), readAll || !c.shown ? "OLD" : "KV");
        EXPECT_EQ(host.barSteps, c.shown ? 1 : 0);
        EXPECT_EQ(engine.state.LinkAliveCount, c.shown ? 30 : 0);
    }
}

// A read-all answered by slave 2 leaves the cleared fields empty and the bar unmoved.
TEST_F(ConfigurationViewTest, ReadAllFromAnotherUnitShowsNothing) {
    std::array<std::uint16_t, 55> regs{};
    regs[0] = 1234;
    click(&ConfigurationView::Button12Click);
    exchange(ReadAllReply(2, regs));
    EXPECT_FALSE(pending());
    EXPECT_EQ(form.edit("Edit12").text(), "");
    EXPECT_EQ(host.barSteps, 0);
}

// A function-4 reply carrying the text's bytes padded with zeros, cut to byteCount. The default of
// 18 covers the 9 registers the firmware read asks for.
Bytes FirmwareReply(std::uint8_t slave, const std::string& text, std::uint8_t byteCount = 18) {
    Bytes b{slave, 4, byteCount};
    for (std::size_t i = 0; i < byteCount; ++i) {
        b.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
    }
    return WithCrc(b);
}

// The version text ends at the first zero byte or at the end of the 18 bytes.
TEST_F(ConfigurationViewTest, FirmwareVersionTextUpToTheFirstZeroByte) {
    struct Case {
        Bytes reply;
        std::string shown;
    };
    const Case cases[] = {
        {FirmwareReply(1, "KV2.1"), "KV2.1"},
        {FirmwareReply(1, "ABCDEFGHIJKLMNOPQR"), "ABCDEFGHIJKLMNOPQR"},
        {FirmwareReply(1, std::string("AB\0CD", 5)), "AB"},
        {FirmwareReply(1, "V\xB5"), "V\xC2\xB5"}, // single-byte characters become UTF-8
    };
    for (const Case& c : cases) {
        host.barSteps = 0;
        engine.state.LinkAliveCount = 0;
        const std::string before = form.edit("SWV").text();
        click(&ConfigurationView::Button5Click);
        // Unlike the read-all, the firmware read leaves its control unchanged until a reply is
        // shown.
        EXPECT_EQ(form.edit("SWV").text(), before); // not cleared at the click
        tick();
        // Function 4, nine input registers from register 15, sent on the first tick.
        EXPECT_EQ(port.writes.back(), WithCrc({1, 4, 0, 15, 0, 9}));
        EXPECT_EQ(host.intervals.back(), 200);
        // The reply arrives before the second tick, which reads it and ends the transaction.
        port.arrive(c.reply);
        tick();
        EXPECT_EQ(form.edit("SWV").text(), c.shown);
        EXPECT_FALSE(pending());
        EXPECT_EQ(host.barSteps, 1);
        EXPECT_EQ(engine.state.LinkAliveCount, 30);
    }
    EXPECT_TRUE(boxes.shown.empty());
}

// A foreign reply, a reply announcing only 4 bytes, and no reply at all each end the read while
// keeping "OLD".
TEST_F(ConfigurationViewTest, FirmwareVersionKeepsItsTextWhenTheReplyFails) {
    form.edit("SWV").setText("OLD");
    const Bytes replies[] = {FirmwareReply(3, "NEW"), FirmwareReply(1, "NEW", 4)};
    for (const Bytes& reply : replies) {
        click(&ConfigurationView::Button5Click);
        exchange(reply);
        EXPECT_FALSE(pending());
        EXPECT_EQ(form.edit("SWV").text(), "OLD");
    }
    click(&ConfigurationView::Button5Click);
    tick(102);
    // 102 ticks outlast the wait, ending the unanswered read with no bar step.
    EXPECT_FALSE(pending());
    EXPECT_EQ(form.edit("SWV").text(), "OLD");
    EXPECT_EQ(host.barSteps, 0);
}

// With ',', "-0,5" converts to −5 tenths and goes out as 65536 − 5 = 65531. A read-back of 253 is
// shown as "25,3".
TEST_F(ConfigurationViewTest, LocaleSeparatorForEntryAndReadBack) {
    view.setDecimalSeparator(',');
    type({{"Edit24", "25,3"}, {"Edit25", "-0,5"}});
    click(&ConfigurationView::Button11Click);
    tick();
    EXPECT_EQ(port.writes.back(), Words(1, 28, {253, 65531}));
    engine.state.WritePending = 0;

    std::array<std::uint16_t, 55> regs{};
    regs[28] = 253;
    click(&ConfigurationView::Button12Click);
    exchange(ReadAllReply(1, regs));
    EXPECT_EQ(form.edit("Edit24").text(), "25,3");
}

} // namespace
} // namespace kelvane::configuration

namespace kelvane::configuration {
namespace {

// Set of the All group: the checks of every group before anything is sent, the writes in the order
// of the write kinds without their boxes, a verifying read-all, one box at the end.
class AllSetTest : public ConfigurationViewTest {
  protected:
    // All groups hold accepted texts. Hiding Button23 keeps the Compressor Model group out of Set
    // All, which the next test checks.
    AllSetTest() {
        for (const WriteCase& c : WriteCases()) {
            type(c.fields);
        }
        form.button("Button23").visible = false;
    }
    // The read-all reply a unit holding every group's words would send.
    Bytes UnitHoldingEverything(std::uint16_t changedReg = 0xFFFF) {
        // Unset registers stay 0. Each case's words go at their start registers, and later cases
        // overwrite earlier ones where they overlap.
        std::array<std::uint16_t, 55> regs{};
        for (const WriteCase& c : WriteCases()) {
            for (std::size_t i = 0; i < c.words.size(); ++i) {
                regs[c.start + i] = c.words[i];
            }
        }
        // The default of 0xFFFF lies beyond the 55 registers, so no register is changed.
        if (changedReg < regs.size()) {
            // Flipping the lowest bit makes exactly one register differ from what was written.
            regs[changedReg] ^= 1;
        }
        // Sent from the engine's current address, which is 255 once the Address group has been
        // written.
        return ReadAllReply(engine.state.SlaveAddress, regs);
    }
    // Answers every write in turn; returns the starts of the requests in the order they came.
    std::vector<std::uint16_t> confirmWrites() {
        // Each pass sends one write on a tick, reads its start from bytes 2 and 3 and its quantity
        // from byte 5, and echoes it from the current address. The next tick then consumes the
        // echo. The loop stops at WriteKind 14 or when nothing is pending, and the guard of 20
        // caps it.
        std::vector<std::uint16_t> starts;
        for (int guard = 0; guard < 20 && engine.state.WriteKind != 14 && pending(); ++guard) {
            tick();
            const Bytes sent = lastWrite();
            EXPECT_EQ(sent[1], 16);
            const auto start = static_cast<std::uint16_t>((sent[2] << 8) | sent[3]);
            starts.push_back(start);
            port.arrive(Echo(engine.state.SlaveAddress, start, static_cast<std::uint16_t>(sent[5])));
            tick();
        }
        return starts;
    }
};

// Set All sends 14 groups in kind order with no box between them, moves the address at the Address
// group, then verifies with a read-all. A single box closes the sequence.
TEST_F(AllSetTest, WritesEveryGroupInKindOrderThenVerifiesWithOneBox) {
    click(&ConfigurationView::Button13Click);
    ASSERT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
    const std::vector<std::uint16_t> starts = confirmWrites();
    // Kinds 0 ... 13: Internal Fan, External Fan, Cabinet Inside, Heater, Compressor, ...
    EXPECT_EQ(starts, (std::vector<std::uint16_t>{0, 11, 28, 22, 41, 39, 48, 50, 52, 37, 46, 33, 27, 53}));
    // Each request carried what its own Set sends (Cabinet Outside after the Address write, to 255).
    for (const WriteCase& c : WriteCases()) {
        // Hidden in this fixture, so its request is not expected.
        if (c.name != "CompressorModel") {
            // Cabinet Outside comes after the Address write in kind order, so it goes to the new
            // address 255.
            const std::uint8_t to = c.name == "OutsideTempAlarm" ? 255 : 1;
            EXPECT_NE(std::find(port.writes.begin(), port.writes.end(), Words(to, c.start, c.words)),
                      port.writes.end())
                << c.name;
        }
    }
    EXPECT_TRUE(boxes.shown.empty());
    // The Address group moved this side to its address (255) for everything after it.
    EXPECT_EQ(engine.state.SlaveAddress, 255);
    EXPECT_EQ(form.edit("Edit17").text(), "255");
    // Kind 14 is the verifying read-all, reached once all writes are confirmed.
    ASSERT_EQ(engine.state.WriteKind, 14);
    // Typed text in Edit12 is replaced by the verifying read-back, which holds 65535 from the
    // Internal Fan words.
    form.edit("Edit12").setText("typed");
    exchange(UnitHoldingEverything());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "14 groups written and verified");
    EXPECT_EQ(boxes.shown[0].caption, "Set All");
    EXPECT_EQ(form.edit("Edit12").text(), "65535"); // the read-back fills the page
    EXPECT_FALSE(pending());
}

// With Button23 shown, a 15th write follows, starting at register 44.
TEST_F(AllSetTest, CompressorModelTakesPartOnlyWhileItsSetIsShown) {
    form.button("Button23").visible = true;
    click(&ConfigurationView::Button13Click);
    const std::vector<std::uint16_t> starts = confirmWrites();
    ASSERT_EQ(starts.size(), 15u);
    EXPECT_EQ(starts.back(), 44);
}

// Register 23 comes back with its low bit flipped, so the verifying read names the Heater group as
// not taken.
TEST_F(AllSetTest, VerifyNamesTheGroupsTheUnitDidNotTake) {
    click(&ConfigurationView::Button13Click);
    confirmWrites();
    exchange(UnitHoldingEverything(23)); // the heater's DeltTemp
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "14 groups written; the unit holds other values in: Heater");
}

// Internal Fan is answered, and External Fan is sent but never answered. After the wait ticks, one
// box names the failing group and the counts before and after it. No further group is sent.
TEST_F(AllSetTest, UnansweredWriteStopsTheRestAndSaysWhich) {
    click(&ConfigurationView::Button13Click);
    exchange(Echo(1, 0, 11)); // Internal Fan
    tick();                   // External Fan sent, never answered
    tick(101);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "External Fan not written (no answer); 1 of 14 groups written before it, "
                                   "none after it");
    EXPECT_EQ(boxes.shown[0].caption, "Set All");
    const std::size_t sent = port.writes.size();
    // Ten more ticks put nothing new on the line.
    tick(10);
    EXPECT_EQ(port.writes.size(), sent);
    EXPECT_FALSE(pending());
}

// Any one group refused by a conversion or range check stops Set All before the first request. The
// single box carries that Set's text, with an empty caption for conversion errors.
TEST_F(AllSetTest, OneGroupFailingItsCheckSendsNothing) {
    struct Failing {
        Fields fields;
        std::string text;
        std::string caption;
    };
    // Edit42 "7" is the Outside low value, only 3.0 below the high 10.0 and so under the required
    // 5.0 gap.
    const Failing cases[] = {
        {{{"Edit18", "80.2"}}, "Data out of range!!", "Set Unsuccessfully"},
        {{{"Edit41", "256"}}, "Data out of range!!", "Set Unsuccessfully"},
        {{{"Edit42", "7"}}, "Data out of range!!", "Set Unsuccessfully"},
        {{{"Edit4", ""}}, "'' is not a valid integer value.", ""},
        {{{"Edit7", "warm"}}, "'warm' is not a valid floating point value.", ""},
    };
    for (const Failing& c : cases) {
        SCOPED_TRACE(c.fields.front().first + " " + c.fields.front().second);
        for (const WriteCase& w : WriteCases()) {
            type(w.fields);
        }
        type(c.fields);
        boxes.shown.clear();
        click(&ConfigurationView::Button13Click);
        tick(3);
        EXPECT_TRUE(port.writes.empty());
        EXPECT_FALSE(pending());
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, c.text);
        EXPECT_EQ(boxes.shown[0].caption, c.caption);
    }
}

// Button1 reading "Open" refuses Set All as port-not-open. After a read-all has been queued, Set
// All is refused as busy with the caption "Set All", and the queued read-all's kind stays 14.
TEST_F(AllSetTest, PortAndBusyGuardsComeFirst) {
    form.button("Button1").value = "Open";
    click(&ConfigurationView::Button13Click);
    form.button("Button1").value = "Close";
    click(&ConfigurationView::Button12Click);
    click(&ConfigurationView::Button13Click);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, "ComPort Not Open!!");
    EXPECT_EQ(boxes.shown[1].text, "Systerm Busy,Please Wait");
    EXPECT_EQ(boxes.shown[1].caption, "Set All");
    EXPECT_EQ(engine.state.WriteKind, 14); // the read-all stays the one queued
}

} // namespace
} // namespace kelvane::configuration

namespace kelvane::configuration {
namespace {

// The fields and configuration files: Save takes the fields, Load fills them only from a file that
// passes every group's checks, and a read for the File menu can leave the page alone.
class FieldsAndFilesTest : public ConfigurationViewTest {
  protected:
    // Fills every group with accepted texts, so saved files pass every check on load.
    FieldsAndFilesTest() {
        for (const WriteCase& c : WriteCases()) {
            type(c.fields);
        }
    }
    // Snapshot of the page for comparison: each edit's text except SWV, and each list as
    // text#index.
    std::map<std::string, std::string> page() {
        std::map<std::string, std::string> texts;
        for (const auto& [name, edit] : form.edits) {
            if (name != "SWV") {
                texts[name] = edit->value;
            }
        }
        for (const auto& [name, combo] : form.combos) {
            texts[name] = combo->value + "#" + std::to_string(combo->index);
        }
        return texts;
    }
    // Writes the current fields to unit.cfg in the temporary folder and fails the test on any
    // error.
    std::string save() {
        std::string error;
        const std::string path = dir.filePath("unit.cfg").toStdString();
        EXPECT_TRUE(configfiles::Save(path, view.fieldsAsSettings(), error)) << error;
        return path;
    }
    // Removed with its files when the fixture is destroyed.
    QTemporaryDir dir;
};

// Settings values are indexed by register. Numbers are saved with '.', and list registers are
// saved as their item text. Loading a saved file restores those exact values without sending
// anything or queuing a write.
TEST_F(FieldsAndFilesTest, SavedFieldsLoadBackIntoTheFieldsWithoutSending) {
    view.setDecimalSeparator(',');
    type({{"Edit14", "25,5"}, {"Edit53", "3"}});
    const configfiles::Settings fields = view.fieldsAsSettings();
    EXPECT_EQ(fields.values.at(3), "25.5"); // files always carry '.'
    EXPECT_EQ(fields.values.at(9), "Enable");
    // ComboBox2 was set to index -1, and the saved value is the 255 its Set would send.
    EXPECT_EQ(fields.values.at(10), "255"); // nothing chosen: what the Set sends
    type({{"ComboBox2", "0"}, {"ComboBox8", "1"}, {"Edit13", "1500"}});
    const std::string path = save();
    const auto saved = view.fieldsAsSettings().values;

    // Changes these fields so that the load has something to restore.
    type({{"Edit14", "1"}, {"Edit53", "9"}, {"ComboBox1", "0"}, {"Edit4", "17"}});
    EXPECT_TRUE(view.loadIntoFields(path).empty());
    EXPECT_EQ(view.fieldsAsSettings().values, saved);
    EXPECT_EQ(form.edit("Edit14").text(), "25,5");
    // The file holds 25.3, and the load shows it with the current ',' separator.
    EXPECT_EQ(form.edit("Edit1").text(), "25,3"); // typed as 25.3, shown with the user's separator
    EXPECT_EQ(form.edit("Edit53").text(), "3");
    EXPECT_EQ(form.combo("ComboBox1").text(), "Enable");
    EXPECT_EQ(form.combo("ComboBox1").itemIndex(), 1);
    EXPECT_TRUE(port.writes.empty());
    EXPECT_FALSE(pending());
}

// A unit whose list registers hold values beyond their lists (2 in an Enable list, 65535 from an
// erased memory, 7 in NO/NC): Read shows each as an extra item "N (not in list)", chosen; Set sends
// the numbers back unchanged; choosing a regular item sends its index; a file saved from the
// fields keeps the numbers and loading it shows the same extra items.
TEST_F(FieldsAndFilesTest, ListValuesBeyondTheListGoBackToTheUnitUnchanged) {
    // Registers not set here stay 0; the other entries hold values every group's checks accept.
    std::array<std::uint16_t, 55> regs{};
    // Values that every group's checks accept.
    for (const auto& [reg, word] : std::vector<std::pair<int, std::uint16_t>>{{27, 1},
                                                                              {39, 580},
                                                                              {40, 420},
                                                                              {41, 280},
                                                                              {42, 30},
                                                                              {49, 900},
                                                                              {50, 24},
                                                                              {51, 10},
                                                                              {52, 100},
                                                                              {53, 650}}) {
        regs[static_cast<std::size_t>(reg)] = word;
    }
    // Values beyond their lists: 2 in an Enable list, 65535, and 7 in a NO/NC list. Register 20
    // holds the in-list 1 for comparison.
    regs[9] = 2;
    regs[10] = 65535;
    regs[20] = 1;
    regs[38] = 7;
    // Function-16 data starts after the 7 header bytes, so word `at` begins at byte 7 + 2×at. For
    // the Internal Fan write from register 0, word 9 is register 9.
    const auto sentWord = [&](const Bytes& sent, int at) {
        return (sent[7 + 2 * at] << 8) | sent[8 + 2 * at];
    };
    // One Set end to end: no box at the click, the request sent on a tick, an echo to end it, and
    // every box closed so that the next call starts clean.
    const auto setAndSend = [&](Handler set) -> Bytes {
        const std::size_t before = boxes.shown.size();
        click(set);
        EXPECT_EQ(boxes.shown.size(), before) << boxes.shown.back().text;
        tick();
        EXPECT_FALSE(port.writes.empty());
        const Bytes sent = port.writes.empty() ? Bytes{} : port.writes.back();
        exchange(Echo(1, 0, 0));
        boxes.closeAll();
        return sent;
    };

    click(&ConfigurationView::Button12Click);
    exchange(ReadAllReply(1, regs));
    EXPECT_EQ(form.combo("ComboBox1").items,
              (std::vector<std::string>{"Disable", "Enable", "2 (not in list)"}));
    EXPECT_EQ(form.combo("ComboBox1").text(), "2 (not in list)");
    EXPECT_EQ(form.combo("ComboBox2").text(), "65535 (not in list)");
    EXPECT_EQ(form.combo("ComboBox3").items.size(), 2u);
    EXPECT_EQ(form.combo("ComboBox7").text(), "7 (not in list)");

    // Read → Set with no change writes what the unit held, whole.
    Bytes sent = setAndSend(&ConfigurationView::SetClick);
    // The whole Internal Fan group goes out, with the extra items' numbers 2 and 65535 unchanged.
    ASSERT_EQ(sent.size(), 31u);
    EXPECT_EQ(sentWord(sent, 9), 2);
    EXPECT_EQ(sentWord(sent, 10), 65535);
    // Door Alarm starts at register 37, so word 1 is register 38. The frame is 7 + 2×2 + 2 = 13
    // bytes.
    sent = setAndSend(&ConfigurationView::Button4Click);
    ASSERT_EQ(sent.size(), 13u);
    EXPECT_EQ(sentWord(sent, 1), 7);

    // A list holding an out-of-list value is saved as its number; one holding an item is saved as
    // that item's text ("Enable").
    const configfiles::Settings fields = view.fieldsAsSettings();
    EXPECT_EQ(fields.values.at(9), "2");
    EXPECT_EQ(fields.values.at(10), "65535");
    EXPECT_EQ(fields.values.at(20), "Enable");
    EXPECT_EQ(fields.values.at(38), "7");
    const std::string path = save();

    // Choosing a regular item: its index goes out; the extra item stays to be chosen again.
    type({{"ComboBox1", "1"}, {"ComboBox2", "0"}});
    sent = setAndSend(&ConfigurationView::SetClick);
    EXPECT_EQ(sentWord(sent, 9), 1);
    EXPECT_EQ(sentWord(sent, 10), 0);
    // Choosing index 1 sent 1, yet the extra "2 (not in list)" item stays in the list.
    EXPECT_EQ(form.combo("ComboBox1").itemCount(), 3);

    // The file brings the numbers back as the same extra items, and the Set sends them.
    const auto problems = view.loadIntoFields(path);
    ASSERT_TRUE(problems.empty()) << configfiles::Describe(problems[0]);
    EXPECT_EQ(form.combo("ComboBox1").items,
              (std::vector<std::string>{"Disable", "Enable", "2 (not in list)"}));
    EXPECT_EQ(form.combo("ComboBox1").itemIndex(), 2);
    EXPECT_EQ(form.combo("ComboBox2").text(), "65535 (not in list)");
    EXPECT_EQ(view.fieldsAsSettings().values, fields.values);
    sent = setAndSend(&ConfigurationView::SetClick);
    EXPECT_EQ(sentWord(sent, 9), 2);
    EXPECT_EQ(sentWord(sent, 10), 65535);

    // A later Read whose values are in the lists leaves only the lists' own items.
    regs[9] = 1;
    regs[10] = 0;
    regs[38] = 0;
    click(&ConfigurationView::Button12Click);
    // The read-all click empties ComboBox1 to ComboBox5 back to their own two items. ComboBox7 is
    // not among them and keeps its extra item until the reply.
    EXPECT_EQ(form.combo("ComboBox1").itemCount(), 2); // cleared at the click
    EXPECT_EQ(form.combo("ComboBox7").itemCount(), 3); // not cleared at the click
    exchange(ReadAllReply(1, regs));
    for (const char* name : {"ComboBox1", "ComboBox2", "ComboBox7"}) {
        EXPECT_EQ(form.combo(name).itemCount(), 2) << name;
    }
    EXPECT_EQ(form.combo("ComboBox1").text(), "Enable");
    EXPECT_EQ(form.combo("ComboBox7").text(), "NO");
}

// A file whose Voltage high value is one that the Voltage Set refuses is rejected as a whole: one
// problem keyed by section and name, and the page is left exactly as it was.
TEST_F(FieldsAndFilesTest, BadFileChangesNoField) {
    type({{"ComboBox2", "0"}, {"ComboBox8", "1"}});
    const std::string path = save();
    std::string text;
    {
        std::ifstream in(path);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The search starts at the [VoltageAlarm] section, so the HighValue line found is that
    // group's.
    const auto at = text.find("HighValue=", text.find("[VoltageAlarm]"));
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, text.find('\n', at) - at, "HighValue=80.2"); // refused by its Set
    std::ofstream(path) << text;
    // The page now differs from the file, so any partial load would show in page().
    type({{"Edit12", "1"}});
    const auto before = page();
    const auto problems = view.loadIntoFields(path);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].key, "VoltageAlarm/HighValue");
    EXPECT_EQ(page(), before);
}

// The fields count as the unit's only while every field matches what a read-all on the current
// port opening filled in. Editing a field clears this, restoring the text sets it again, and a new
// port opening clears it.
TEST_F(FieldsAndFilesTest, FieldsCountAsTheUnitsOnlyAfterAReadAllOnThisOpening) {
    EXPECT_FALSE(view.fieldsReadFromUnit());
    std::array<std::uint16_t, 55> regs{};
    regs[0] = 1200;
    // readUnit(true, …) runs the same clearing as the Read click before the reply comes.
    ASSERT_TRUE(view.readUnit(true, {}));
    EXPECT_EQ(form.edit("Edit12").text(), ""); // the Read's clearing
    exchange(ReadAllReply(1, regs));
    EXPECT_EQ(form.edit("Edit12").text(), "1200");
    EXPECT_TRUE(view.fieldsReadFromUnit());
    type({{"Edit12", "1300"}});
    EXPECT_FALSE(view.fieldsReadFromUnit());
    type({{"Edit12", "1200"}});
    EXPECT_TRUE(view.fieldsReadFromUnit());
    // Setting the port again counts as a new opening, and the earlier read no longer counts.
    engine.setPort(&port); // the line closed and opened again
    EXPECT_FALSE(view.fieldsReadFromUnit());
}

// readUnit(false, …) hands the unit's values to the callback as Settings and leaves the page
// alone. The callback gets an empty optional when no reply comes, and a second call while the
// first is pending is refused with the busy box.
TEST_F(FieldsAndFilesTest, ReadForCompareLeavesThePageAlone) {
    std::array<std::uint16_t, 55> regs{};
    regs[0] = 1200;
    regs[9] = 1;
    std::optional<configfiles::Settings> got;
    int calls = 0;
    const auto before = page();
    ASSERT_TRUE(view.readUnit(false, [&](const std::optional<configfiles::Settings>& s) {
        got = s;
        ++calls;
    }));
    exchange(ReadAllReply(1, regs));
    EXPECT_EQ(page(), before);
    ASSERT_EQ(calls, 1);
    ASSERT_TRUE(got.has_value());
    // values hold the saved form of each register (numbers, or item text for lists); words hold
    // the raw registers.
    EXPECT_EQ(got->values.at(0), "1200");
    EXPECT_EQ(got->values.at(9), "Enable");
    EXPECT_EQ(got->words.at(0), 1200);

    // Unanswered: the callback hears of it once; a busy line refuses the read.
    ASSERT_TRUE(view.readUnit(false, [&](const std::optional<configfiles::Settings>& s) {
        got = s;
        ++calls;
    }));
    // The read started just above is still pending, so this one is refused and shows the busy box.
    EXPECT_FALSE(view.readUnit(false, {}));
    EXPECT_EQ(boxes.shown.back().text, "Systerm Busy,Please Wait");
    // 102 ticks outlast the wait; the callback runs once more with no value.
    tick(102);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(got.has_value());
}

} // namespace
} // namespace kelvane::configuration
