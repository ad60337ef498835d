/*
 * Tests the Open/Close button of SerialPortGroup, which opens the chosen COM name through an
 * injected DeviceOpener, applies the baud rate and data bits read from the combo texts, and hands
 * the device to the TransactionEngine as its port. An open locks the setting combos, turns the
 * button to Close and enables Timer1 and Timer2; a close or a failure releases the device and
 * unlocks the combos. Fake devices report into DeviceRecord entries owned by the opener, so a test
 * can see what a device was asked even after the group has dropped it. SlowOpener lets the test
 * decide when an asynchronous open finishes. The pty tests run the group with QtDeviceOpener on a
 * pseudo-terminal reached through a COM4 alias.
 */
#include "views/configuration/serial_port_group.h"

#include "link/pty_line.h"
#include "support/fakes.h"
#include "views/configuration/qt_device_opener.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace kelvane::configuration {
namespace {

using test::FakeForm;
using test::RecordingBoxes;
using ui::TimerId;

// What happened to one device the fake opener handed out.
struct DeviceRecord {
    // Stays empty until applySettings is called, so the not-a-number cases can show that the text
    // is converted before any setting reaches the device.
    std::optional<std::pair<int, int>> settings; // baud rate, data bits
    bool closed = false;
    // Counts lookForDevice calls, so the watch test can check that lookForLostDevice reaches the
    // device only while the port is open.
    int looks = 0;
    // Reset to null by the destructor, so a test can compare it with engine.port() and can tell a
    // device that was destroyed from one that was only closed.
    link::Port* port = nullptr;
};

class FakeDevice : public OpenedDevice {
  public:
    explicit FakeDevice(DeviceRecord& record) : record_(record) { record_.port = this; }
    ~FakeDevice() override { record_.port = nullptr; }
    // Like a driver: data bits 5 to 8 and positive baud rates.
    bool applySettings(int baudRate, int dataBits) override {
        record_.settings = {baudRate, dataBits};
        return baudRate > 0 && dataBits >= 5 && dataBits <= 8;
    }
    void write(std::span<const std::uint8_t>) override {}
    void purgeInput() override {}
    std::size_t queryInput() override { return 0; }
    std::size_t read(std::span<std::uint8_t>) override { return 0; }
    void close() override { record_.closed = true; }
    void lookForDevice() override { ++record_.looks; }

  private:
    DeviceRecord& record_;
};

// Opens the COM names it is given devices for; refuses the others.
class FakeOpener : public DeviceOpener {
  public:
    // Every name is recorded, including refused ones, so tests can check which COM name the group
    // built from the combo index.
    std::unique_ptr<OpenedDevice> open(const std::string& comName) override {
        asked.push_back(comName);
        if (!available.count(comName)) {
            return nullptr;
        }
        // A deque keeps references to its earlier elements valid when it grows at the end, and
        // each FakeDevice holds such a reference to its record.
        records.emplace_back();
        return std::make_unique<FakeDevice>(records.back());
    }
    // With rdCOM listing COM1 to COM9, only index 0 and index 2 can open.
    std::set<std::string> available{"COM1", "COM3"};
    std::vector<std::string> asked;
    std::deque<DeviceRecord> records;
};

// Setting combos that must be disabled while the port is open and enabled again once it is closed.
const char* const kCombos[] = {"rdCOM", "baudrate", "databits", "parity", "stopbits"};

class SerialPortGroupTest : public ::testing::Test {
  protected:
    // The defaults of 9600 baud and 8 data bits are the pair that most tests expect to reach
    // applySettings.
    SerialPortGroupTest() {
        auto& com = form.combo("rdCOM");
        for (int i = 1; i <= 9; ++i) {
            com.items.push_back("COM" + std::to_string(i));
        }
        com.value = "COM";
        form.combo("baudrate").value = "9600";
        form.combo("databits").value = "8";
        form.combo("parity").value = "NONE";
        form.combo("stopbits").value = "1";
        form.button("Button1").value = "Open";
    }

    // As the shell runs every handler.
    void click() {
        ui::Guarded(boxes, [this] { group.Button1Click(); });
    }
    // The index is zero-based into COM1..COM9, so openCom(2) asks the opener for COM3.
    void openCom(int index) {
        form.combo("rdCOM").setItemIndex(index);
        click();
    }
    void expectClosedLook() {
        EXPECT_EQ(form.button("Button1").value, "Open");
        for (const char* name : kCombos) {
            EXPECT_TRUE(form.combo(name).enabled) << name;
        }
    }

    FakeForm form;
    RecordingBoxes boxes;
    test::FakeHost host;
    link::TransactionEngine engine{host};
    FakeOpener opener;
    SerialPortGroup group{form, boxes, engine, opener};
};

// Parity and stop bits are set to values other than the defaults, yet only baud rate and data bits
// are expected at the device.
TEST_F(SerialPortGroupTest, OpenTakesTheChosenPortAndLocksTheSettings) {
    form.setTimerEnabled(TimerId::Timer1, false);
    form.setTimerEnabled(TimerId::Timer2, false);
    form.combo("parity").value = "ODD";
    form.combo("stopbits").value = "2";

    openCom(2);

    EXPECT_EQ(opener.asked, std::vector<std::string>{"COM3"});
    ASSERT_EQ(opener.records.size(), 1u);
    EXPECT_EQ(opener.records[0].settings, std::make_pair(9600, 8));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(group.isOpen());
    EXPECT_EQ(&engine.port(), opener.records[0].port);
    EXPECT_TRUE(form.isTimerEnabled(TimerId::Timer1));
    EXPECT_TRUE(form.isTimerEnabled(TimerId::Timer2));
    for (const char* name : kCombos) {
        EXPECT_FALSE(form.combo(name).enabled) << name;
    }
    EXPECT_EQ(form.button("Button1").value, "Close");
    EXPECT_EQ(form.button("Button1").font.family, "隶书");
    EXPECT_EQ(form.button("Button1").font.pointSize, 14);
}

TEST_F(SerialPortGroupTest, TheDeviceWatchLooksOnlyWhileThePortIsOpen) {
    group.lookForLostDevice(); // nothing open, nothing to look for
    openCom(0);
    ASSERT_EQ(opener.records.size(), 1u);
    group.lookForLostDevice();
    group.lookForLostDevice();
    EXPECT_EQ(opener.records[0].looks, 2);
    click(); // Close
    group.lookForLostDevice();
    EXPECT_EQ(opener.records[0].looks, 2);
    EXPECT_TRUE(boxes.shown.empty());
}

// A zero address becomes 1 even when the open is refused (index 1 is COM2, which is not
// available), while nonzero addresses are left alone.
TEST_F(SerialPortGroupTest, SlaveAddressZeroBecomesOneAtEveryOpenAttempt) {
    struct Case {
        std::uint8_t before;
        int index; // 0 opens COM1, 1 is refused
        std::uint8_t after;
    };
    for (const Case& c : {Case{0, 0, 1}, Case{0, 1, 1}, Case{7, 0, 7}, Case{255, 1, 255}}) {
        engine.state.SlaveAddress = c.before;
        openCom(c.index);
        EXPECT_EQ(engine.state.SlaveAddress, c.after) << int(c.before) << " COM" << c.index + 1;
        if (group.isOpen()) {
            click(); // close again
        }
    }
}

TEST_F(SerialPortGroupTest, PortThatCannotBeOpenedChangesNothing) {
    // A refused open must leave both timers as it found them, so Timer2 is still off at the end.
    form.setTimerEnabled(TimerId::Timer2, false); // stopped by an earlier refused setting
    struct Case {
        int index;
        std::string name;
    };
    // Index -1 is asked for as COM0 and index 8 as COM9, and the opener refuses both.
    for (const Case& c : {Case{-1, "COM0"}, Case{1, "COM2"}, Case{8, "COM9"}}) {
        opener.asked.clear();
        openCom(c.index);
        EXPECT_EQ(opener.asked, std::vector<std::string>{c.name});
        ASSERT_FALSE(boxes.shown.empty());
        EXPECT_EQ(boxes.shown.back().text, "Open Port Error!!");
        EXPECT_EQ(boxes.shown.back().caption, "Comm Error");
        expectClosedLook();
        EXPECT_FALSE(group.isOpen());
    }
    EXPECT_EQ(boxes.shown.size(), 3u);
    EXPECT_TRUE(form.isTimerEnabled(TimerId::Timer1));
    EXPECT_FALSE(form.isTimerEnabled(TimerId::Timer2));
}

// Each text is parsed as a decimal and truncated toward zero: "7.99" gives 7, "1.152e5" gives
// 115200 and ".6E1" gives 6.
TEST_F(SerialPortGroupTest, SettingTextsAreReadAsDecimalsTruncatedTowardZero) {
    struct Case {
        std::string baud, bits;
        int baudRate, dataBits;
    };
    const std::vector<Case> cases = {
        {"9600.9", "8", 9600, 8}, {" 19200 ", "7.99", 19200, 7}, {"1.152e5", "8", 115200, 8},
        {"+2400", "5.", 2400, 5}, {"4800", ".6E1", 4800, 6},     {"38400.00001", "08", 38400, 8},
    };
    for (const Case& c : cases) {
        form.combo("baudrate").value = c.baud;
        form.combo("databits").value = c.bits;
        openCom(0);
        ASSERT_TRUE(group.isOpen()) << c.baud << " / " << c.bits;
        EXPECT_EQ(opener.records.back().settings, std::make_pair(c.baudRate, c.dataBits));
        click();
    }
    EXPECT_TRUE(boxes.shown.empty());
}

// The device is opened before the text is converted, so each case checks that it was closed and
// destroyed before the error box, and that no settings were applied.
TEST_F(SerialPortGroupTest, TextThatIsNotANumberReleasesTheDeviceBeforeTheError) {
    struct Case {
        std::string baud, bits, report;
    };
    const std::vector<Case> cases = {
        {"96OO", "8", "'96OO' is not a valid floating point value."},
        {"9600", "eight", "'eight' is not a valid floating point value."},
        {"", "8", "'' is not a valid floating point value."},
        {"9600", "8 bits", "'8 bits' is not a valid floating point value."},
        {"9 600", "8", "'9 600' is not a valid floating point value."},
        {"0x2580", "8", "'0x2580' is not a valid floating point value."},
        {"9600", "1e", "'1e' is not a valid floating point value."},
        {".", "8", "'.' is not a valid floating point value."},
    };
    for (const Case& c : cases) {
        form.combo("baudrate").value = c.baud;
        form.combo("databits").value = c.bits;
        openCom(0);
        ASSERT_FALSE(boxes.shown.empty()) << c.report;
        EXPECT_TRUE(boxes.shown.back().error);
        EXPECT_EQ(boxes.shown.back().text, c.report);
        EXPECT_TRUE(opener.records.back().closed) << c.report;
        EXPECT_EQ(opener.records.back().port, nullptr) << c.report; // not kept either
        EXPECT_FALSE(opener.records.back().settings.has_value());
        expectClosedLook();
        EXPECT_FALSE(group.isOpen());
        // Unlike refused settings, a conversion failure leaves the timers running.
        EXPECT_TRUE(form.isTimerEnabled(TimerId::Timer1));
        EXPECT_TRUE(form.isTimerEnabled(TimerId::Timer2));
    }
}

// Data bits of 4 and 9 fall outside 5 to 8, "0.5" truncates to 0 and "-9600" is negative; "1e12"
// and "1e400" are too large for an int and also end in the Set Error box rather than in a
// conversion error.
TEST_F(SerialPortGroupTest, RefusedSettingsCloseTheDeviceAndStopTheTimers) {
    struct Case {
        std::string baud, bits;
    };
    for (const Case& c : {Case{"9600", "4"}, Case{"9600", "9"}, Case{"0.5", "8"}, Case{"-9600", "8"},
                          Case{"1e12", "8"}, Case{"9600", "1e400"}}) {
        // Both timers are switched on before each case, so each case shows on its own that the
        // refusal stops them.
        form.setTimerEnabled(TimerId::Timer1, true);
        form.setTimerEnabled(TimerId::Timer2, true);
        form.combo("baudrate").value = c.baud;
        form.combo("databits").value = c.bits;
        openCom(0);
        ASSERT_FALSE(boxes.shown.empty());
        EXPECT_EQ(boxes.shown.back().text, "通信端口设置错误!!!") << c.baud << " / " << c.bits;
        EXPECT_EQ(boxes.shown.back().caption, "Set Error");
        EXPECT_TRUE(opener.records.back().closed);
        EXPECT_FALSE(form.isTimerEnabled(TimerId::Timer1));
        EXPECT_FALSE(form.isTimerEnabled(TimerId::Timer2));
        expectClosedLook();
        EXPECT_FALSE(group.isOpen());
    }
}

// An opener whose devices take time to come (a network line connecting): the test hands each out.
class SlowOpener : public FakeOpener {
  public:
    // Nothing opens here; arrive later runs the synchronous open, so available names and records
    // behave as they do in FakeOpener.
    void startOpen(const std::string& comName, Opened done) override {
        ++starts;
        pending = [this, comName, done = std::move(done)] { done(open(comName)); };
    }
    void cancelOpen() override {
        ++cancels;
        pending = nullptr;
    }
    // This text is expected as the error box's detail when the device does not come.
    std::string lastFailure() const override { return "connection refused"; }
    // The device comes (or its open fails).
    void arrive() {
        // The completion is moved out and cleared before it runs, so an open started from inside
        // it is not wiped afterwards.
        auto finish = std::move(pending);
        pending = nullptr;
        finish();
    }
    std::function<void()> pending;
    int starts = 0;
    int cancels = 0;
};

class SlowOpenTest : public SerialPortGroupTest {
  protected:
    SlowOpener slow;
    // Shares the form, boxes and engine with the fixture's own group, which these tests never
    // click.
    SerialPortGroup slowGroup{form, boxes, engine, slow};
    void clickSlow() {
        ui::Guarded(boxes, [this] { slowGroup.Button1Click(); });
    }
};

// While the open is under way, the slave address is already fixed, but the button still reads Open
// and Timer2 stays off; a second click does not start another open.
TEST_F(SlowOpenTest, TheRestOfTheOpenFollowsTheDevice) {
    form.setTimerEnabled(TimerId::Timer2, false);
    form.combo("rdCOM").setItemIndex(0);
    clickSlow();
    ASSERT_TRUE(slowGroup.isOpening());
    EXPECT_EQ(engine.state.SlaveAddress, 1) << "set by the click itself";
    EXPECT_EQ(form.button("Button1").value, "Open");
    EXPECT_FALSE(form.isTimerEnabled(TimerId::Timer2));
    clickSlow(); // one open at a time
    EXPECT_EQ(slow.starts, 1);

    slow.arrive();
    EXPECT_FALSE(slowGroup.isOpening());
    EXPECT_TRUE(slowGroup.isOpen());
    ASSERT_EQ(slow.records.size(), 1u);
    EXPECT_EQ(slow.records[0].settings, std::make_pair(9600, 8));
    EXPECT_EQ(form.button("Button1").value, "Close");
    EXPECT_TRUE(form.isTimerEnabled(TimerId::Timer1));
    EXPECT_TRUE(form.isTimerEnabled(TimerId::Timer2));
    EXPECT_EQ(&engine.port(), slow.records[0].port);
    EXPECT_TRUE(boxes.shown.empty());
}

// No box may appear at the click; each failure is reported only once the device arrives. Index 4
// is COM5, which is refused, and "96OO" opens COM1 and then fails to convert.
TEST_F(SlowOpenTest, FailuresAfterTheWaitAreThoseOfTheClick) {
    struct Case {
        const char* name;
        int comIndex;
        const char* baud;
        std::string text;
        std::string detail;
        bool error;
    };
    const Case cases[] = {
        {"no connection", 4, "9600", "Open Port Error!!", "connection refused", false},
        {"baud rate not a number", 0, "96OO", "'96OO' is not a valid floating point value.", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        form.combo("baudrate").value = c.baud;
        form.combo("rdCOM").setItemIndex(c.comIndex);
        clickSlow();
        EXPECT_TRUE(boxes.shown.empty());
        slow.arrive();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, c.text);
        EXPECT_EQ(boxes.shown[0].detail, c.detail);
        EXPECT_EQ(boxes.shown[0].error, c.error);
        EXPECT_FALSE(slowGroup.isOpen());
        EXPECT_FALSE(slowGroup.isOpening());
        expectClosedLook();
        for (const DeviceRecord& r : slow.records) {
            EXPECT_TRUE(r.closed) << "no handle is kept";
        }
    }
}

// closeIfOpen cancels an open that is still waiting, so no device can arrive later into a group
// the operator has stopped.
TEST_F(SlowOpenTest, StopWhileConnectingAbandonsTheOpen) {
    form.combo("rdCOM").setItemIndex(0);
    clickSlow();
    slowGroup.closeIfOpen(); // "Stop Systerm"
    EXPECT_EQ(slow.cancels, 1);
    EXPECT_FALSE(slowGroup.isOpening());
    EXPECT_EQ(slow.pending, nullptr);

    clickSlow(); // and a new open can start
    EXPECT_EQ(slow.starts, 2);
    {
        // Destroying this group while its open is pending is expected to call cancelOpen a second
        // time.
        SerialPortGroup leaving{form, boxes, engine, slow};
        ui::Guarded(boxes, [&] { leaving.Button1Click(); });
        EXPECT_EQ(slow.starts, 3);
    }
    EXPECT_EQ(slow.cancels, 2) << "a group that goes away takes its open with it";
}

// Close releases the device and stops the timers but leaves the engine's poll, command and queued
// write as they were.
TEST_F(SerialPortGroupTest, CloseReleasesThePortAndLeavesTheEngineWhereItStood) {
    openCom(0);
    ASSERT_TRUE(group.isOpen());
    engine.state.PollStep = 3;
    engine.state.ControlCommand = 2;
    engine.queueWrite(5);
    // The font is cleared so that the check after Close shows Close sets the font again.
    form.button("Button1").font = {};

    click();

    EXPECT_TRUE(opener.records[0].closed);
    EXPECT_NE(&engine.port(), opener.records[0].port);
    // The engine no longer points at the closed device, so a tick here must not reach it.
    engine.Timer2Timer(); // ticks on the closed port do nothing harmful
    expectClosedLook();
    EXPECT_FALSE(group.isOpen());
    EXPECT_EQ(form.button("Button1").font.family, "隶书");
    EXPECT_EQ(form.button("Button1").font.pointSize, 14);
    EXPECT_FALSE(form.isTimerEnabled(TimerId::Timer1));
    EXPECT_FALSE(form.isTimerEnabled(TimerId::Timer2));
    EXPECT_EQ(engine.state.ControlCommand, 2);
    EXPECT_EQ(engine.state.WritePending, 1);
    EXPECT_EQ(engine.state.WriteKind, 5);
    EXPECT_TRUE(boxes.shown.empty());

    // The combos take changes again, and the next open uses them.
    form.combo("baudrate").value = "19200";
    // A baud rate chosen after Close reaches the new device, which shows the combos were unlocked.
    openCom(2);
    EXPECT_EQ(opener.records.back().settings, std::make_pair(19200, 8));
    EXPECT_EQ(&engine.port(), opener.records.back().port);

    group.closeIfOpen(); // "Stop Systerm"
    EXPECT_TRUE(opener.records.back().closed);
    EXPECT_FALSE(group.isOpen());
}

// The group on a real line: a pseudo-terminal reached through the COM alias folder.
class SerialPortGroupOnPty : public SerialPortGroupTest {
  protected:
    // QtDeviceOpener is used with a Qt application object present; one is created only if none
    // exists, and the static argc and argv outlive it because QCoreApplication keeps a reference
    // to argc.
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_views_configuration";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
    }
    // COM4 is index 3 in the rdCOM list, so openReal(3) opens the pseudo-terminal.
    SerialPortGroupOnPty() { aliases.link("COM4", line.devicePath()); }

    test::PtyLine line;
    test::AliasFolder aliases;
    QtDeviceOpener real;
    SerialPortGroup realGroup{form, boxes, engine, real};
    void clickReal() {
        ui::Guarded(boxes, [this] { realGroup.Button1Click(); });
    }
    void openReal(int index) {
        form.combo("rdCOM").setItemIndex(index);
        clickReal();
    }
};

// The line starts at 1200 baud with two stop bits, so the checks show that the open rewrote them:
// "9600.9" truncated to 9600 and one stop bit despite the stopbits combo reading 2.
TEST_F(SerialPortGroupOnPty, LineRunsAtTheTruncatedBaudRateWithoutParityAndWithOneStopBit) {
    termios before = line.settings();
    before.c_cflag |= CSTOPB;
    cfsetospeed(&before, B1200);
    cfsetispeed(&before, B1200);
    line.setSettings(before);
    form.combo("baudrate").value = "9600.9";
    form.combo("parity").value = "ODD";
    form.combo("stopbits").value = "2";

    openReal(3);

    ASSERT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
    EXPECT_EQ(form.button("Button1").value, "Close");
    const termios t = line.settings();
    EXPECT_EQ(cfgetospeed(&t), speed_t{B9600});
    EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t{CS8});

    // The engine now talks on this line.
    const std::vector<std::uint8_t> request{1, 3, 0, 0, 0, 1, 0x84, 0x0A};
    // Raw bytes written through the engine's port must arrive unchanged at the other end of the
    // pseudo-terminal.
    engine.port().write(request);
    EXPECT_EQ(line.receive(request.size()), request);

    // A second program (another window with its own group) cannot have it.
    FakeForm otherForm;
    otherForm.combo("rdCOM").items = {"COM1", "COM2", "COM3", "COM4"};
    otherForm.combo("rdCOM").setItemIndex(3);
    otherForm.combo("baudrate").value = "9600";
    otherForm.combo("databits").value = "8";
    otherForm.button("Button1").value = "Open";
    RecordingBoxes otherBoxes;
    link::TransactionEngine otherEngine{host};
    QtDeviceOpener otherOpener;
    // A second group with its own opener on the same alias is refused while the first holds the
    // line, and succeeds once the first closes.
    SerialPortGroup other{otherForm, otherBoxes, otherEngine, otherOpener};
    other.Button1Click();
    ASSERT_EQ(otherBoxes.shown.size(), 1u);
    EXPECT_EQ(otherBoxes.shown[0].text, "Open Port Error!!");

    clickReal(); // Close
    other.Button1Click();
    EXPECT_EQ(otherForm.button("Button1").value, "Close");
}

TEST_F(SerialPortGroupOnPty, FourDataBitsAreRefusedAndThePortIsFreeAgain) {
    form.combo("databits").value = "4";
    openReal(3);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "通信端口设置错误!!!");
    EXPECT_EQ(boxes.shown[0].caption, "Set Error");
    EXPECT_FALSE(form.isTimerEnabled(TimerId::Timer1));
    EXPECT_FALSE(form.isTimerEnabled(TimerId::Timer2));
    expectClosedLook();
    EXPECT_FALSE(realGroup.isOpen());

    // Neither the refused settings nor a text that does not convert keeps the device held.
    form.combo("databits").value = "acht";
    // The second box comes from the text "acht"; if either failure had kept the device, the next
    // open on COM4 would add a third box.
    openReal(3);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_TRUE(boxes.shown[1].error);

    form.combo("databits").value = "8";
    openReal(3);
    EXPECT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(form.button("Button1").value, "Close");
    EXPECT_TRUE(form.isTimerEnabled(TimerId::Timer2));
}

TEST_F(SerialPortGroupOnPty, AVanishedDeviceIsFoundAgainQuietlyAndCloseAndOpenKeepWorking) {
    form.combo("baudrate").value = "19200";
    openReal(3);
    ASSERT_EQ(form.button("Button1").value, "Close");
    const std::vector<std::uint8_t> request{1, 3, 0, 0, 0, 1, 0x84, 0x0A};
    auto expectOpenLook = [&] {
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(form.button("Button1").value, "Close");
        EXPECT_TRUE(form.isTimerEnabled(TimerId::Timer1));
        EXPECT_TRUE(form.isTimerEnabled(TimerId::Timer2));
        EXPECT_TRUE(realGroup.isOpen());
    };

    // The device goes: the engine's calls fail quietly, and to the operator the port is still open.
    line.hangUp();
    engine.port().write(request);
    EXPECT_EQ(engine.port().queryInput(), 0u);
    expectOpenLook();

    // It comes back on another node; the alias now names that one.
    test::PtyLine back;
    // The alias is pointed at the new node, and lookForLostDevice reopens through it at the baud
    // rate that was set, 19200.
    std::filesystem::remove(aliases.folder() / "COM4");
    aliases.link("COM4", back.devicePath());
    realGroup.lookForLostDevice();
    engine.port().write(request);
    EXPECT_EQ(back.receive(request.size()), request);
    const termios t = back.settings();
    EXPECT_EQ(cfgetospeed(&t), speed_t{B19200});
    expectOpenLook();

    // Gone again, and the operator closes and opens meanwhile.
    back.hangUp();
    engine.port().write(request);
    // Closing while the device is gone must not raise a box either, and the following open uses
    // the alias as it now stands.
    clickReal(); // Close
    EXPECT_TRUE(boxes.shown.empty());
    expectClosedLook();
    test::PtyLine third;
    std::filesystem::remove(aliases.folder() / "COM4");
    aliases.link("COM4", third.devicePath());
    openReal(3);
    expectOpenLook();
    engine.port().write(request);
    EXPECT_EQ(third.receive(request.size()), request);
}

TEST_F(SerialPortGroupOnPty, NoPortChosenIsRefused) {
    // With no item chosen, the real opener is given a name it cannot open, and the group shows the
    // usual open error.
    openReal(-1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Open Port Error!!");
    EXPECT_EQ(boxes.shown[0].caption, "Comm Error");
    expectClosedLook();
    EXPECT_FALSE(realGroup.isOpen());
}

} // namespace
} // namespace kelvane::configuration
