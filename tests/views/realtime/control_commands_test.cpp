/*
 * Drives each operator command of the real-time view through a RealTimeRig, from the press to the
 * closing of its result box. It checks the exact frame written, how each reply or silence is
 * judged, and the view and engine state while the box is open and after it closes. The table test
 * walks every command with each outcome. The fixture tests add a corrupted reply, the poll cycle
 * that goes on behind an open box, and a second press before the first is answered. Each frame is
 * unit, function, two address bytes and two value bytes, followed by the CRC that WithCrc appends.
 */
#include "realtime_fixture.h"

#include <functional>
#include <string>

namespace kelvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The echo of a function 05 or 06 request from unit `unit` with another value.
Bytes Echo(const Bytes& request, std::uint16_t value, std::uint8_t unit = 1) {
    // Keeps the unit, the function and the two address bytes of the request, and drops the old
    // value and CRC. For example, Echo(kStart, 0x0000) yields 01 05 00 0C 00 00 with a fresh CRC,
    // which is exactly kStop.
    Bytes frame(request.begin(), request.begin() + 4);
    frame[0] = unit;
    frame.push_back(static_cast<std::uint8_t>(value >> 8));
    frame.push_back(static_cast<std::uint8_t>(value & 0xFF));
    return WithCrc(frame);
}

// Echo returns the request unchanged. OtherValue keeps unit 1 and the address but carries
// otherValue. OtherUnit answers the same address from unit 2 with 0xFF00. None leaves the port
// silent.
enum class Reply { Echo, OtherValue, OtherUnit, None };

struct Case {
    const char* name;
    std::function<void(RealTimeRig&)> press; // sets the device state and presses the control
    Bytes request;
    Reply reply;
    std::uint16_t otherValue; // for Reply::OtherValue
    const char* text;
    const char* caption;
    // Indicators before the press, when the box opens and after it is closed.
    bool led1Before, led1AtBox;
    bool led2AfterClose;
    // Edit11 after the box is closed; nullptr: as it was before the press.
    const char* edit11AfterClose;
};

// RunState picks the value sent: 0 queues the FF00 start frame and 1 the 0000 stop frame, which is
// what kStartPress and kStopPress rely on.
void RunStop(RealTimeRig& r, std::uint8_t runState) {
    r.live.poll.RunState = runState;
    r.view.iSwitchLed1Click();
}

// The text goes into Edit11 before Send because the conversion reads it from there. "150" is out
// of range and goes out as 1100, while "25.3" goes out as 252 tenths, matching kRealtime1100 and
// kSimulant252.
void SendTemperature(RealTimeRig& r, const char* text) {
    r.form.edit("Edit11").value = text;
    r.view.Button6Click();
}

// kStart and kStop write the same address and differ only in FF00 against 0000; kReCover and
// kReCheck each write FF00 to an address of their own.
const Bytes kStart = WithCrc({0x01, 0x05, 0x00, 0x0C, 0xFF, 0x00});
const Bytes kStop = WithCrc({0x01, 0x05, 0x00, 0x0C, 0x00, 0x00});
const Bytes kReCover = WithCrc({0x01, 0x05, 0x00, 0x14, 0xFF, 0x00});
const Bytes kReCheck = WithCrc({0x01, 0x05, 0x00, 0x0B, 0xFF, 0x00});
// Both function 06 frames write the same register: 0x044C is 1100 and 0x00FC is 252.
const Bytes kRealtime1100 = WithCrc({0x01, 0x06, 0x00, 0x1E, 0x04, 0x4C});
const Bytes kSimulant252 = WithCrc({0x01, 0x06, 0x00, 0x1E, 0x00, 0xFC});

// A press only queues its command; the frame leaves on the next tick, which the loop checks first.
const auto kStartPress = [](RealTimeRig& r) { RunStop(r, 0); };
const auto kStopPress = [](RealTimeRig& r) { RunStop(r, 1); };
const auto kReCoverPress = [](RealTimeRig& r) { r.view.iSwitchLed2Click(); };
const auto kReCheckPress = [](RealTimeRig& r) { r.view.iSwitchLed3Click(); };
const auto kOutOfRangePress = [](RealTimeRig& r) { SendTemperature(r, "150"); };
const auto kSimulatedPress = [](RealTimeRig& r) { SendTemperature(r, "25.3"); };

// Every command with each outcome of its exchange.
TEST(ControlCommands, OutcomeSequences) {
    // For the run and stop rows, iSwitchLed1 changes only on a confirmation: a start echo lights
    // it, a stop echo puts it out, and any failure leaves it as it was. For the temperature rows,
    // Edit11 is emptied after the box except on a timeout, where the typed "25.3" stays.
    const std::vector<Case> cases = {
        {"run confirmed", kStartPress, kStart, Reply::Echo, 0, "Force Successfully!", "Force Status", false,
         true, false, nullptr},
        {"stop confirmed", kStopPress, kStop, Reply::Echo, 0, "Force Successfully!", "Force Status", true,
         false, false, nullptr},
        {"run answered with another value", kStartPress, kStart, Reply::OtherValue, 0x0000, "Force Fail!",
         "Force Status", true, true, false, nullptr},
        {"run from another unit", kStartPress, kStart, Reply::OtherUnit, 0, "Force Fail!", "Force Status",
         false, false, false, nullptr},
        {"run unanswered", kStartPress, kStart, Reply::None, 0, "Force Fail!", "Force Status", false, false,
         false, nullptr},
        {"recover confirmed", kReCoverPress, kReCover, Reply::Echo, 0, "Recover OK!", "Recover OK", false,
         false, true, nullptr},
        {"recover answered with another value", kReCoverPress, kReCover, Reply::OtherValue, 0x0000,
         "Recover Fail!", "Setting Recover", false, false, false, nullptr},
        {"recover from another unit", kReCoverPress, kReCover, Reply::OtherUnit, 0, "Force Fail!",
         "Force Status", false, false, false, nullptr},
        {"recover unanswered", kReCoverPress, kReCover, Reply::None, 0, "Recover Fail!", "Setting Recover",
         false, false, false, nullptr},
        {"recheck confirmed", kReCheckPress, kReCheck, Reply::Echo, 0, "Force Successfully!", "Force Status",
         false, false, false, nullptr},
        {"recheck answered with another value", kReCheckPress, kReCheck, Reply::OtherValue, 0x0001,
         "Force Fail!", "Force Status", false, false, false, nullptr},
        {"recheck from another unit", kReCheckPress, kReCheck, Reply::OtherUnit, 0, "Force Fail!",
         "Force Status", false, false, false, nullptr},
        {"recheck unanswered", kReCheckPress, kReCheck, Reply::None, 0, "Force Fail!", "Force Status", false,
         false, false, nullptr},
        {"1100 confirmed", kOutOfRangePress, kRealtime1100, Reply::Echo, 0, "Adopt Realtime Temperature!!",
         "Set Correctly", false, false, false, ""},
        {"simulated temperature confirmed", kSimulatedPress, kSimulant252, Reply::Echo, 0,
         "Adopt Simulant Temperature!!", "Set Correctly", false, false, false, ""},
        {"simulated temperature answered with 1100", kSimulatedPress, kSimulant252, Reply::OtherValue, 1100,
         "Adopt Simulant Temperature!!", "Set Correctly", false, false, false, ""},
        {"debug temperature from another unit", kSimulatedPress, kSimulant252, Reply::OtherUnit, 0,
         "Adopt Realtime Temperature!!", "Set Unsuccessfully", false, false, false, ""},
        {"debug temperature unanswered", kSimulatedPress, kSimulant252, Reply::None, 0,
         "Adopt Realtime Temperature!!", "Set Unsuccessfully", false, false, false, "25.3"},
    };

    for (const Case& c : cases) {
        // A fresh rig per row keeps boxes, port writes and counters from leaking between rows.
        // PollStep 5 shows that the press restarts the poll cycle rather than continuing it.
        SCOPED_TRACE(c.name);
        RealTimeRig r;
        r.engine.state.PollStep = 5; // mid-cycle
        r.form.ledSwitch("iSwitchLed1").active = c.led1Before;
        c.press(r);
        // Read after the press, so for the Send rows it holds the typed text that the open box
        // must not clear.
        const std::string typed = r.form.edit("Edit11").value;

        // The first tick sends the queued command in place of a poll request, and the host timer
        // then runs at 100 ms.
        r.tick();
        ASSERT_EQ(r.lastWrite(), c.request);
        EXPECT_EQ(r.host.intervalMs, 100);
        switch (c.reply) {
        case Reply::Echo:
            r.port.arrive(c.request);
            r.tick();
            break;
        case Reply::OtherValue:
            r.port.arrive(Echo(c.request, c.otherValue));
            r.tick();
            break;
        case Reply::OtherUnit:
            r.port.arrive(Echo(c.request, 0xFF00, 2));
            r.tick();
            break;
        case Reply::None:
            // One further tick after these 100 brings the failure box.
            r.tick(100);
            EXPECT_TRUE(r.boxes.shown.empty()) << "the 100th look is not yet the timeout";
            r.tick();
            break;
        }

        // The box opens; nothing runs behind it until it is closed.
        ASSERT_EQ(r.boxes.open.size(), 1U);
        EXPECT_EQ(r.boxes.open.front().text, c.text);
        EXPECT_EQ(r.boxes.open.front().caption, c.caption);
        // ControlCommand is already 0 once the result is known, so no command is pending while the
        // box is open.
        EXPECT_EQ(r.engine.state.ControlCommand, 0);
        EXPECT_EQ(r.form.ledSwitch("iSwitchLed1").active, c.led1AtBox);
        EXPECT_FALSE(r.form.ledSwitch("iSwitchLed2").active);
        EXPECT_EQ(r.form.edit("Edit11").value, typed) << "Edit11 is emptied only after the box";
        // Remembered so that closing the box can be checked to add exactly one bar step after a
        // good answer and none after a failure.
        const int barAtBox = r.host.barSteps;

        // Any reply from unit 1 counts as a good exchange, even one with the wrong value. Such a
        // reply raises LinkAliveCount to 30 while the box is open, and the count falls to 10 once
        // the box closes.
        const bool good = c.reply == Reply::Echo || c.reply == Reply::OtherValue;
        if (good) {
            EXPECT_EQ(r.engine.state.LinkAliveCount, 30);
            EXPECT_EQ(r.host.barSteps, 0);
            EXPECT_EQ(r.engine.state.RequestDue, 0) << "the restart comes after the box";
        } else {
            // Failures restart the cycle before the box; only a foreign reply counts as activity.
            EXPECT_EQ(r.engine.state.RequestDue, 1);
            EXPECT_EQ(r.engine.state.PollStep, 0);
            // An answer from unit 2 moves the bar one step, while a timeout moves it none.
            EXPECT_EQ(r.host.barSteps, c.reply == Reply::OtherUnit ? 1 : 0);
        }

        // Closing the box is what restarts the cycle after a good answer. In every row the close
        // leaves PollStep 0 and RequestDue 1.
        r.boxes.closeOldest();
        EXPECT_EQ(r.engine.state.ControlCommand, 0);
        EXPECT_EQ(r.engine.state.PollStep, 0);
        EXPECT_EQ(r.engine.state.RequestDue, 1);
        EXPECT_EQ(r.form.ledSwitch("iSwitchLed2").active, c.led2AfterClose);
        EXPECT_EQ(r.form.edit("Edit11").value, c.edit11AfterClose ? c.edit11AfterClose : typed);
        // The port since the box opened: a good answer is purged only once the box is closed.
        EXPECT_EQ(r.port.ops(r.boxes.shown[0].portEvents), good ? "purge" : "");
        if (good) {
            EXPECT_EQ(r.host.barSteps - barAtBox, 1);
            EXPECT_EQ(r.engine.state.LinkAliveCount, 10);
        } else {
            EXPECT_EQ(r.host.barSteps, barAtBox);
        }
        EXPECT_TRUE(r.boxes.open.empty());
        EXPECT_EQ(r.boxes.shown.size(), 1U);
    }
}

using ControlCommandExchange = RealTimeFixture;

// The reply is the ReCheck echo with its last CRC byte flipped. It is not taken as an answer: the
// command stays pending through 100 ticks, and the 101st reports the failure with no bar step.
TEST_F(ControlCommandExchange, AWrongCrcWaitsOnUntilTheTimeout) {
    view.iSwitchLed3Click();
    tick();
    Bytes corrupt = kReCheck;
    corrupt.back() ^= 0xFF;
    port.arrive(corrupt);
    tick(100);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(engine.state.ControlCommand, realtime::CmdReCheck);
    tick();
    ASSERT_EQ(boxes.shown.size(), 1U);
    EXPECT_EQ(boxes.shown[0].text, "Force Fail!");
    EXPECT_EQ(host.barSteps, 0);
}

// While the result box of a confirmed command is open, the engine keeps ticking: the poll cycle
// carries on from step 0 without a request of its own, and the command's echo still in RxBuffer
// must not be taken for the coil read.
TEST_F(ControlCommandExchange, TheCycleGoesOnBehindTheResultBoxAndRestartsWhenItCloses) {
    // Preset so that the next tick can show the echo left both values untouched instead of being
    // read as coil data.
    live.poll.IntFanOn = 1;
    live.poll.RunState = 0;
    view.iSwitchLed1Click();
    tick();
    port.arrive(kStart);
    tick();
    ASSERT_EQ(boxes.open.size(), 1U);

    tick(); // the echo is judged as a step-0 answer of another function
    EXPECT_EQ(live.poll.IntFanOn, 1);
    EXPECT_EQ(live.poll.RunState, 0);
    // The step still advances, so the unexpected frame does not stall the cycle.
    EXPECT_EQ(engine.state.PollStep, 1);
    tick();
    EXPECT_EQ(lastWrite(), WithCrc({0x01, 0x01, 0x00, 0x18, 0x00, 0x08})) << "step 1 goes out";
    EXPECT_GT(engine.state.LinkAliveCount, 0);

    // Closing the box rewinds the cycle even though it had moved on to step 1 behind it.
    boxes.closeOldest();
    EXPECT_EQ(engine.state.PollStep, 0);
    EXPECT_EQ(engine.state.RequestDue, 1);
    tick();
    EXPECT_EQ(lastWrite(), WithCrc({0x01, 0x01, 0x00, 0x00, 0x00, 0x10}))
        << "the cycle starts again at step 0";
}

// Pressing ReCover before the ReCheck answer arrives replaces the pending command. The next tick
// sends the ReCover frame, and the late ReCheck echo neither ends the exchange nor opens a box of
// its own.
TEST_F(ControlCommandExchange, ASecondPressReplacesTheCommandBeingAwaited) {
    view.iSwitchLed3Click();
    tick();
    ASSERT_EQ(lastWrite(), kReCheck);
    view.iSwitchLed2Click();
    port.arrive(kReCheck); // the first command's answer arrives late
    tick();
    EXPECT_EQ(lastWrite(), kReCover);
    // The late echo is gone from the input once the new frame has been sent.
    EXPECT_TRUE(port.input.empty());
    port.arrive(kReCover);
    tick();
    ASSERT_EQ(boxes.shown.size(), 1U);
    EXPECT_EQ(boxes.shown[0].text, "Recover OK!");
}

} // namespace
} // namespace kelvane::test
