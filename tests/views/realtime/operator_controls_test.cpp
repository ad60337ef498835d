/*
 * Tests the operator controls of RealTimeView up to the point where a command is queued. It covers
 * the guards that refuse a press, the command and coil value an accepted press queues, and the
 * text-to-tenths conversion behind Send. It also covers the run lamp and ReCheck indicator that
 * Timer3Timer drives. An accepted press only sets engine state and the frame leaves on a later
 * tick, so the tests that check a frame call tick() first.
 */
#include "realtime_fixture.h"

#include <functional>
#include <string>

namespace kelvane::test {
namespace {

using realtime::ConvertDebugTemperature;
using OperatorControls = RealTimeFixture;

struct Press {
    const char* name;
    std::function<void(realtime::RealTimeView&)> click;
};

// Case::press below indexes this list: 0 is Run/Stop, 1 ReCover, 2 ReCheck and 3 Send.
const std::vector<Press> kPresses = {
    {"Run/Stop", [](realtime::RealTimeView& v) { v.iSwitchLed1Click(); }},
    {"ReCover", [](realtime::RealTimeView& v) { v.iSwitchLed2Click(); }},
    {"ReCheck", [](realtime::RealTimeView& v) { v.iSwitchLed3Click(); }},
    {"Send", [](realtime::RealTimeView& v) { v.Button6Click(); }},
};

// Button1 offering Open marks the port as closed. Each press gets an empty box list and a pending
// state that would expose any change: nothing may be queued, PollStep and RequestDue stay as set,
// and iSwitchLed1 keeps its light.
TEST_F(OperatorControls, EveryControlIsRefusedWhileThePortIsClosed) {
    form.button("Button1").value = "Open";
    live.display.SelfCheckRunning = 1;          // the port test comes first
    form.edit("Edit11").value = "not a number"; // and before the conversion
    form.ledSwitch("iSwitchLed1").active = true;
    for (const Press& p : kPresses) {
        SCOPED_TRACE(p.name);
        boxes.shown.clear();
        engine.state.RequestDue = 0;
        engine.state.PollStep = 3;
        // Guarded reports what a press throws through the boxes, as the Send test shows for a
        // conversion error, so a conversion error here would show as a second or different box.
        ui::Guarded(boxes, [&] { p.click(view); });
        ASSERT_EQ(boxes.shown.size(), 1U);
        EXPECT_EQ(boxes.shown[0].text, "ComPort Not Open!!");
        EXPECT_EQ(boxes.shown[0].caption, "Comm Error");
        EXPECT_EQ(engine.state.ControlCommand, 0);
        EXPECT_EQ(engine.state.RequestDue, 0);
        EXPECT_EQ(engine.state.PollStep, 3);
        EXPECT_TRUE(form.ledSwitch("iSwitchLed1").active);
    }
}

TEST_F(OperatorControls, ReCheckIsRefusedWhileASelfCheckRuns) {
    live.display.SelfCheckRunning = 1;
    engine.state.RequestDue = 0;
    view.iSwitchLed3Click();
    ASSERT_EQ(boxes.shown.size(), 1U);
    EXPECT_EQ(boxes.shown[0].text, "SelfCheck Running, Please try later!!!");
    EXPECT_EQ(boxes.shown[0].caption, "Please try later");
    EXPECT_EQ(engine.state.ControlCommand, 0);
    EXPECT_EQ(engine.state.RequestDue, 0);
}

TEST_F(OperatorControls, AcceptedPressesQueueTheirCommandAndCoilValue) {
    struct Case {
        const char* name;
        std::uint8_t runState;
        bool linkLostBefore; // a display copy with the link lost clears RunState
        std::size_t press;
        std::uint8_t command;
        std::uint32_t coil;
    };
    // RunState 1 gives the 0000 stop value and RunState 0 the FF00 start value. After
    // TakeDisplayCopy(false) has cleared RunState, Run/Stop starts again. ReCover and ReCheck send
    // FF00 in every row.
    const std::vector<Case> cases = {
        {"Run/Stop while running", 1, false, 0, realtime::CmdRunStop, 0x0000},
        {"Run/Stop while stopped", 0, false, 0, realtime::CmdRunStop, 0xFF00},
        {"Run/Stop after link loss", 1, true, 0, realtime::CmdRunStop, 0xFF00},
        {"ReCover", 1, false, 1, realtime::CmdReCover, 0xFF00},
        {"ReCheck", 1, false, 2, realtime::CmdReCheck, 0xFF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        live.poll.RunState = c.runState;
        if (c.linkLostBefore) {
            live.TakeDisplayCopy(false);
        }
        // The fixture is shared across rows, so each row first restores a pending poll at step 5.
        // CoilValue is preset to 0x1234 so that every row must overwrite it.
        view.CoilValue = 0x1234;
        engine.state.ControlCommand = 0;
        engine.state.RequestDue = 0;
        engine.state.PollStep = 5;
        kPresses[c.press].click(view);
        EXPECT_EQ(engine.state.ControlCommand, c.command);
        EXPECT_EQ(engine.state.RequestDue, 1);
        EXPECT_EQ(engine.state.PollStep, 0);
        EXPECT_EQ(view.CoilValue, c.coil);
        EXPECT_TRUE(boxes.shown.empty());
    }
}

// iSwitchLed1 goes out on the press itself, while no frame is written until a tick.
TEST_F(OperatorControls, ReCoverPutsTheRunStopIndicatorOutAtOnce) {
    form.ledSwitch("iSwitchLed1").active = true;
    view.iSwitchLed2Click();
    EXPECT_FALSE(form.ledSwitch("iSwitchLed1").active);
    EXPECT_TRUE(port.writes.empty());
}

// Both commands are queued before any tick, and only the ReCheck frame, address 00 0B as in the
// command tests, is written, once.
TEST_F(OperatorControls, OnlyTheLastOfTwoPressesIsSent) {
    live.poll.RunState = 0;
    view.iSwitchLed1Click();
    view.iSwitchLed3Click();
    tick();
    ASSERT_EQ(port.writes.size(), 1U);
    EXPECT_EQ(lastWrite(), WithCrc({0x01, 0x05, 0x00, 0x0B, 0xFF, 0x00}));
}

TEST(DebugTemperature, Conversion) {
    struct Case {
        const char* text;
        char separator;
        std::int16_t tenths;
    };
    // Results are tenths of a degree, cut toward zero: 99.99 gives 999 and -0.05 gives 0. Anything
    // from 100 up or below -40 becomes 1100, including -40.1 and the overflowing -1e400, while -40
    // itself gives -400. Surrounding whitespace, a leading +, exponents and a bare leading or
    // trailing point are accepted. With ',' as the separator, '.' is accepted too.
    const std::vector<Case> cases = {
        {"-40", '.', -400},       {"99.9", '.', 999}, {"100", '.', 1100},      {"-40.1", '.', 1100},
        {" 12.5 ", '.', 125},     {"25.3", '.', 252}, {"\t-0.05\r\n", '.', 0}, {"99.99", '.', 999},
        {"99.999999", '.', 1100}, // held in single precision it is 100.0
        {"+7", '.', 70},          {"1e1", '.', 100},  {"1E3", '.', 1100},      {"-1e400", '.', 1100},
        {".5", '.', 5},           {"3.", '.', 30},    {"12,5", ',', 125},      {"12.5", ',', 125},
        {"-39,99", ',', -399},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertDebugTemperature(c.text, c.separator), c.tenths)
            << '"' << c.text << "\" with '" << c.separator << "'";
    }
}

TEST(DebugTemperature, TextThatIsNotANumberIsAConversionError) {
    struct Case {
        const char* text;
        char separator;
        const char* quoted; // the stripped text in the message
    };
    // The message quotes the text with surrounding whitespace stripped. A comma with '.' as the
    // separator, a point and comma mixed, a bare exponent or sign, inf and hex are all refused
    // rather than read in part.
    const std::vector<Case> cases = {
        {"", '.', ""},         {"   ", '.', ""},        {"abc", '.', "abc"}, {" 1 2 ", '.', "1 2"},
        {"12,5", '.', "12,5"}, {"1.2,5", ',', "1.2,5"}, {"1e", '.', "1e"},   {"-", '.', "-"},
        {"inf", '.', "inf"},   {"0x10", '.', "0x10"},
    };
    for (const Case& c : cases) {
        // An exception of any other type escapes the loop and fails the test.
        try {
            ConvertDebugTemperature(c.text, c.separator);
            ADD_FAILURE() << '"' << c.text << "\" was accepted";
        } catch (const ui::ConversionError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("'") + c.quoted + "' is not a valid floating point value");
        }
    }
}

TEST_F(OperatorControls, SendQueuesTheDebugTemperatureOrReportsTheText) {
    view.DebugTemperature = 77;
    form.edit("Edit11").value = "";
    ui::Guarded(boxes, [&] { view.Button6Click(); });
    ASSERT_EQ(boxes.shown.size(), 1U);
    EXPECT_TRUE(boxes.shown[0].error);
    EXPECT_EQ(boxes.shown[0].text, "'' is not a valid floating point value.");
    EXPECT_EQ(view.DebugTemperature, 77);
    EXPECT_EQ(engine.state.ControlCommand, 0);

    form.edit("Edit11").value = " 25.3";
    view.Button6Click();
    EXPECT_EQ(view.DebugTemperature, 252);
    EXPECT_EQ(engine.state.ControlCommand, realtime::CmdDebugTemperature);
    tick();
    EXPECT_EQ(lastWrite(), WithCrc({0x01, 0x06, 0x00, 0x1E, 0x00, 0xFC}));
}

TEST_F(OperatorControls, RunLampAndReCheckIndicator) {
    struct Case {
        std::uint8_t runState, selfCheck;
        std::vector<bool> lamp; // run lamp after each of three ticks, starting unlit
        bool reCheck;
    };
    // The run lamp blinks only while the unit runs and a self-check is on, going lit, unlit, lit
    // from unlit. Running alone keeps it lit, and stopped keeps it out. iSwitchLed3 starts in the
    // opposite state, so each tick must set it to whether runState and selfCheck are both 1.
    const std::vector<Case> cases = {
        {1, 1, {true, false, true}, true},
        {1, 0, {true, true, true}, false},
        {0, 1, {false, false, false}, false},
        {0, 0, {false, false, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.runState) << int(c.selfCheck));
        live.poll.RunState = c.runState;
        live.display.SelfCheckRunning = c.selfCheck;
        form.lamp("iLedRound18").active = false;
        form.ledSwitch("iSwitchLed3").active = !c.reCheck;
        for (bool lit : c.lamp) {
            view.Timer3Timer();
            EXPECT_EQ(form.lamp("iLedRound18").active, lit);
            EXPECT_EQ(form.ledSwitch("iSwitchLed3").active, c.reCheck);
        }
    }
}

} // namespace
} // namespace kelvane::test
