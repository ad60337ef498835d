#include "realtime_fixture.h"

#include <string>

namespace kelvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A read response of unit 1: function, byte count, data, CRC.
Bytes Reply(std::uint8_t function, const Bytes& data, std::uint8_t unit = 1) {
    Bytes frame{unit, function, static_cast<std::uint8_t>(data.size())};
    frame.insert(frame.end(), data.begin(), data.end());
    return WithCrc(frame);
}

Bytes Registers(const std::vector<std::uint16_t>& regs) {
    Bytes out;
    for (std::uint16_t r : regs) {
        out.push_back(static_cast<std::uint8_t>(r >> 8));
        out.push_back(static_cast<std::uint8_t>(r & 0xFF));
    }
    return out;
}

Bytes WrongCrc(Bytes frame) {
    frame.back() ^= 0x5A;
    return frame;
}

// The seven requests of the cycle, as they go on the wire for unit 1.
const std::vector<Bytes> kRequests = {
    WithCrc({0x01, 0x01, 0x00, 0x00, 0x00, 0x10}), WithCrc({0x01, 0x01, 0x00, 0x18, 0x00, 0x08}),
    WithCrc({0x01, 0x02, 0x00, 0x00, 0x00, 0x20}), WithCrc({0x01, 0x02, 0x00, 0x20, 0x00, 0x10}),
    WithCrc({0x01, 0x03, 0x00, 0x29, 0x00, 0x03}), WithCrc({0x01, 0x04, 0x00, 0x00, 0x00, 0x0F}),
    WithCrc({0x01, 0x04, 0x00, 0x18, 0x00, 0x23}),
};

// A good answer to each step.
std::vector<Bytes> GoodReplies() {
    std::vector<std::uint16_t> low(15, 0);
    low[0] = 1450;   // internal fan
    low[4] = 0xFF38; // indoor -20.0
    std::vector<std::uint16_t> high(35, 0);
    high[25 - 24] = 0x0302; // motor status
    high[40 - 24] = 0x0001;
    high[41 - 24] = 0x0002;
    return {
        Reply(0x01, {0x11, 0x10}),                // coils 0, 4 and 12
        Reply(0x01, {0xFF}),                      // coils 24 ... 31, not used
        Reply(0x02, {0x01, 0x04, 0x20, 0x00}),    // inputs 0, 10, 21
        Reply(0x02, {0x02, 0x00}),                // input 33
        Reply(0x03, Registers({253, 0xFFCE, 7})), // set temp 25.3, delta -5.0
        Reply(0x04, Registers(low)),
        Reply(0x04, Registers(high)),
    };
}

using PollCycle = RealTimeFixture;

TEST_F(PollCycle, SendsTheSevenRequestsInOrderThenIdlesOneTick) {
    const auto replies = GoodReplies();
    for (std::size_t step = 0; step < 7; ++step) {
        exchange(replies[step]);
        ASSERT_EQ(port.writes.size(), step + 1);
        EXPECT_EQ(lastWrite(), kRequests[step]) << "step " << step;
        EXPECT_EQ(host.intervals[host.intervals.size() - 2], 50) << "send interval of step " << step;
    }
    EXPECT_EQ(host.barSteps, 7);
    EXPECT_EQ(engine.state.LinkAliveCount, 10);

    tick();
    EXPECT_EQ(port.writes.size(), 7U) << "one idle tick between two cycles";
    tick();
    ASSERT_EQ(port.writes.size(), 8U);
    EXPECT_EQ(lastWrite(), kRequests[0]);

    // What the cycle decoded.
    EXPECT_EQ(live.poll.IntFanOn, 1);
    EXPECT_EQ(live.poll.CompressorOn, 1);
    EXPECT_EQ(live.poll.RunState, 1);
    EXPECT_EQ(live.poll.ExtFanOn, 0);
    EXPECT_EQ(live.poll.IntFanAlarm, 1);
    EXPECT_EQ(live.poll.IndoorSensorAlarm, 1);
    EXPECT_EQ(live.poll.OutsideSensorAlarm, 1);
    EXPECT_EQ(live.poll.EvaporatorSensorAlarm, 0);
    EXPECT_EQ(live.poll.DoorOpen, 1);
    EXPECT_EQ(form.edit("Edit3").text(), "25.3");
    EXPECT_EQ(form.edit("Edit32").text(), "-5");
    EXPECT_EQ(live.poll.InputRegisters[0], 1450U);
    EXPECT_EQ(live.poll.InputRegisters[4], 0xFF38U);
    EXPECT_EQ(live.poll.InputRegisters[25], 0x0302U);
    EXPECT_EQ(live.poll.InputRegisters[41], 0x0002U);
}

// Each outcome of the step table: where the cycle goes, whether the input is purged and whether
// the link counts as active.
TEST_F(PollCycle, OutcomesOfEachStep) {
    enum class Then { Next, WaitOnToTimeout };
    struct Case {
        const char* name;
        std::uint8_t step;
        Bytes reply;
        Then then;
        int purges; // during the tick that judges the reply
        int barSteps;
    };
    const auto good = GoodReplies();
    const std::vector<Case> cases = {
        {"step 0 wrong CRC", 0, WrongCrc(good[0]), Then::WaitOnToTimeout, 0, 0},
        {"step 1 wrong CRC", 1, WrongCrc(good[1]), Then::WaitOnToTimeout, 0, 0},
        {"step 2 wrong CRC", 2, WrongCrc(good[2]), Then::Next, 1, 0},
        {"step 3 wrong CRC", 3, WrongCrc(good[3]), Then::Next, 1, 0},
        {"step 4 wrong CRC", 4, WrongCrc(good[4]), Then::WaitOnToTimeout, 1, 0},
        {"step 5 wrong CRC", 5, WrongCrc(good[5]), Then::WaitOnToTimeout, 1, 0},
        {"step 6 wrong CRC", 6, WrongCrc(good[6]), Then::WaitOnToTimeout, 1, 0},
        {"step 0 answered by unit 2", 0, Reply(0x01, {0xFF, 0xFF}, 2), Then::Next, 0, 1},
        {"step 5 answered with another function", 5,
         Reply(0x03, Registers(std::vector<std::uint16_t>(15, 1))), Then::Next, 0, 1},
        {"step 3 unanswered", 3, {}, Then::WaitOnToTimeout, 0, 0},
        {"step 6 unanswered", 6, {}, Then::WaitOnToTimeout, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        live = {};
        live.poll.IntFanAlarm = 1; // a flag read before; failed steps keep it
        live.poll.InputRegisters[0] = 777;
        engine.state.PollStep = c.step;
        engine.state.RequestDue = 1;
        engine.state.LinkAliveCount = 0;
        host.barSteps = 0;

        tick(); // send
        ASSERT_EQ(lastWrite(), kRequests[c.step]);
        port.arrive(c.reply);
        const int purgesBefore = port.purges;
        tick(); // first look
        EXPECT_EQ(port.purges - purgesBefore, c.purges);
        EXPECT_EQ(host.barSteps, c.barSteps);
        EXPECT_EQ(engine.state.LinkAliveCount, c.barSteps ? 10 : 0);

        if (c.then == Then::WaitOnToTimeout) {
            EXPECT_EQ(engine.state.PollStep, c.step);
            EXPECT_EQ(engine.state.RequestDue, 0);
            tick(99); // the frame is judged again at every look, up to the 100th
            EXPECT_EQ(engine.state.PollStep, c.step);
            tick(); // the 101st wait tick ends the step
        }
        EXPECT_EQ(engine.state.PollStep, c.step + 1);
        EXPECT_EQ(engine.state.RequestDue, 1);
        EXPECT_EQ(host.barSteps, c.barSteps) << "timeouts and wrong CRCs never count as activity";
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(live.poll.IntFanAlarm, 1);
        EXPECT_EQ(live.poll.InputRegisters[0], 777U);
    }
}

TEST_F(PollCycle, ACommandQueuedWhileAPollResponseIsAwaitedGoesOutAtTheNextTick) {
    engine.state.PollStep = 3;
    tick();
    ASSERT_EQ(lastWrite(), kRequests[3]);
    const Bytes late = GoodReplies()[3];
    port.arrive(Bytes(late.begin(), late.begin() + 3));
    tick(); // half a response so far

    live.poll.RunState = 1;
    view.iSwitchLed1Click();
    port.arrive(Bytes(late.begin() + 3, late.end()));
    port.newOps();
    tick();
    EXPECT_EQ(port.newOps(), "query write purge") << "the command goes out before the late bytes are purged";
    EXPECT_EQ(lastWrite(), WithCrc({0x01, 0x05, 0x00, 0x0C, 0x00, 0x00})) << "stop: coil 12 forced off";
    EXPECT_TRUE(port.input.empty()) << "the late poll bytes are purged after the write";
    EXPECT_EQ(engine.state.RxCount, 0U);
    EXPECT_EQ(host.intervalMs, 100);
    EXPECT_EQ(live.poll.DoorOpen, 0) << "the abandoned poll response is never decoded";
}

TEST_F(PollCycle, SetTemperaturesAreShownInTheGeneralNumberFormat) {
    struct Case {
        std::uint16_t reg;
        const char* text;
    };
    const std::vector<Case> cases = {{253, "25.3"}, {0xFFCE, "-5"},      {0, "0"},
                                     {1, "0.1"},    {0x8000, "-3276.8"}, {0xFFFF, "-0.1"}};
    for (const Case& c : cases) {
        engine.state.PollStep = 4;
        engine.state.RequestDue = 1;
        exchange(Reply(0x03, Registers({c.reg, c.reg, 0})));
        EXPECT_EQ(form.edit("Edit3").text(), c.text) << c.reg;
        EXPECT_EQ(form.edit("Edit32").text(), c.text) << c.reg;
    }
}

// Hears what an observer of the view hears.
struct HeardCycles : realtime::RealTimeObserver {
    void cycleCompleted(const device::CycleReading& r) override { readings.push_back(r); }
    void linkChanged(bool alive) override { links.push_back(alive); }
    std::vector<device::CycleReading> readings;
    std::vector<bool> links;
};

class CycleObserver : public RealTimeFixture {
  protected:
    CycleObserver() { view.setObserver(&heard); }
    // Runs steps first ... 6 of a cycle; `failed` is answered with a timeout, the rest with good replies.
    void runSteps(std::uint8_t first, int failed = -1) {
        const auto good = GoodReplies();
        for (std::uint8_t step = first; step < 7; ++step) {
            ASSERT_EQ(engine.state.PollStep, step);
            if (step == failed) {
                tick();    // send
                tick(101); // unanswered: the attempt limit ends it
            } else {
                exchange(good[step]);
            }
        }
        tick(); // the idle tick between two cycles
    }
    HeardCycles heard;
};

TEST_F(CycleObserver, AWholeGoodCycleIsHeardOnceWithWhatItRead) {
    const auto good = GoodReplies();
    for (std::uint8_t step = 0; step < 6; ++step) {
        exchange(good[step]);
    }
    EXPECT_TRUE(heard.readings.empty()) << "nothing before the last step has answered";
    exchange(good[6]);
    ASSERT_EQ(heard.readings.size(), 1U);
    const device::CycleReading& r = heard.readings[0];
    EXPECT_EQ(r.poll.IntFanOn, 1);
    EXPECT_EQ(r.poll.CompressorOn, 1);
    EXPECT_EQ(r.poll.RunState, 1);
    EXPECT_EQ(r.poll.IndoorSensorAlarm, 1);
    EXPECT_EQ(r.poll.DoorOpen, 1);
    EXPECT_EQ(r.SetTemp, 253);
    EXPECT_EQ(r.DeltTemp, -50);
    EXPECT_EQ(r.values.IntFanSpeed, 1450U);
    EXPECT_EQ(device::Signed16(r.values.IndoorTemp), -200);
    EXPECT_EQ(r.values.MotorModel, 0x0302U);
    EXPECT_EQ(r.values.DeviceTotalRunTime, 65538U);
    EXPECT_EQ(live.display.IntFanSpeed, 0U) << "the display copy is still the refresh's to take";
}

// A cycle in which a step that reads values failed is never heard: its row would mix this cycle's
// values with older ones. Step 1 reads nothing, so its failure does not count. The next whole cycle
// is heard again.
TEST_F(CycleObserver, ACycleWithAFailedReadingStepIsNotHeard) {
    struct Case {
        int failed;
        std::size_t heard;
    };
    const std::vector<Case> cases = {{0, 0}, {1, 1}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failed);
        heard.readings.clear();
        runSteps(0, c.failed);
        EXPECT_EQ(heard.readings.size(), c.heard);
        runSteps(0);
        EXPECT_EQ(heard.readings.size(), c.heard + 1);
    }
}

TEST_F(CycleObserver, ACycleJoinedOrCutShortIsNotHeard) {
    // Joined at step 3 (as after a page switch's restart went wrong): steps 0 and 2 are missing.
    engine.state.PollStep = 3;
    runSteps(3);
    EXPECT_TRUE(heard.readings.empty());

    // Cut short by a command after step 4: the cycle starts again at step 0 and only that one is heard.
    const auto good = GoodReplies();
    for (std::uint8_t step = 0; step < 5; ++step) {
        exchange(good[step]);
    }
    live.poll.RunState = 1;
    view.iSwitchLed1Click();
    exchange(WithCrc({0x01, 0x05, 0x00, 0x0C, 0x00, 0x00}));
    boxes.closeAll();
    EXPECT_EQ(engine.state.PollStep, 0);
    runSteps(0);
    EXPECT_EQ(heard.readings.size(), 1U);
}

TEST_F(CycleObserver, TheSupervisionTickTellsLinkChangesOnly) {
    view.Supervise();
    EXPECT_TRUE(heard.links.empty()) << "the link starts lost: nothing changed";
    engine.state.LinkAliveCount = 10;
    for (int i = 0; i < 15; ++i) {
        view.Supervise();
    }
    EXPECT_EQ(heard.links, (std::vector<bool>{true, false}));
    engine.state.LinkAliveCount = 3;
    view.Supervise();
    EXPECT_EQ(heard.links, (std::vector<bool>{true, false, true}));
}

// A link that runs out on a page that does not poll is a pause of the polling, not a lost link: the
// alarm log must not tell a page switch for a cable fault.
TEST_F(CycleObserver, ALinkRunningOutOnAPageThatDoesNotPollIsAPause) {
    struct Told : realtime::RealTimeObserver {
        void cycleCompleted(const device::CycleReading&) override {}
        void linkChanged(bool alive) override { heard.push_back(alive ? "back" : "lost"); }
        void pollingPaused(const std::string& page) override { heard.push_back("paused " + page); }
        std::vector<std::string> heard;
    };
    struct Case {
        ui::Page page;
        std::string atLoss;
    };
    const Case cases[] = {{ui::Page::RealTimeData, "lost"},
                          {ui::Page::FactoryData, "lost"},
                          {ui::Page::Configuration, "paused Configuration page"},
                          {ui::Page::Declaration, "paused Declaration page"}};
    for (const Case& c : cases) {
        Told told;
        form.page = c.page;
        engine.state.LinkAliveCount = 3;
        view.Supervise(); // alive
        view.setObserver(&told);
        for (int i = 0; i < 3; ++i) {
            view.Supervise();
        }
        engine.state.LinkAliveCount = 10; // replies again
        view.Supervise();
        EXPECT_EQ(told.heard, (std::vector<std::string>{c.atLoss, "back"})) << c.atLoss;
        view.setObserver(nullptr);
    }
}

} // namespace
} // namespace kelvane::test
