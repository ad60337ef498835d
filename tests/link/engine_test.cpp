#include "link/engine.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace kelvane::link {
namespace {

using test::FakeHost;
using test::ScriptedPort;
using test::WithCrc;
using Bytes = std::vector<std::uint8_t>;

// An owner that sends one fixed request and records what the engine reports back. Like the real
// owners it starts the next request after a good reply or a timeout.
class RecordingOwner : public TransactionOwner {
  public:
    RecordingOwner(TransactionEngine& engine, std::string name, Transaction t)
        : engine_(engine), name_(std::move(name)), t_(t) {}
    Transaction transaction() override {
        ++sends;
        return t_;
    }
    void onGood() override {
        log.push_back(name_ + " good");
        engine_.state.RequestDue = 1;
    }
    void onBadHeader() override { log.push_back(name_ + " bad header"); }
    void onBadCrc() override { log.push_back(name_ + " bad crc"); }
    void onTimeout() override {
        log.push_back(name_ + " timeout");
        engine_.state.RequestDue = 1;
    }
    int sends = 0;
    std::vector<std::string> log;

  private:
    TransactionEngine& engine_;
    std::string name_;
    Transaction t_;
};

Transaction Read16Coils(int intervalMs = 50) {
    Transaction t;
    t.request = BuildRead(1, TransactionId::PollStep0);
    t.sendIntervalMs = intervalMs;
    t.function = 0x01;
    t.expectedLength = 7;
    return t;
}

const Bytes kCoilReply = WithCrc({0x01, 0x01, 0x02, 0x55, 0xAA});

// An engine on a scripted port with one recording owner per kind of transaction.
struct OwnersRig {
    OwnersRig() {
        engine.state.SlaveAddress = 1;
        engine.setPort(&port);
        engine.setOwners({&configuration, &command, &poll, &fanCurve});
    }

    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            engine.Timer2Timer();
        }
    }

    FakeHost host;
    ScriptedPort port;
    TransactionEngine engine{host};
    RecordingOwner configuration{engine, "configuration", Read16Coils(200)};
    RecordingOwner command{engine, "command", Read16Coils(100)};
    RecordingOwner poll{engine, "poll", Read16Coils(50)};
    RecordingOwner fanCurve{engine, "fan curve", Read16Coils(200)};
};

class EngineTest : public ::testing::Test, protected OwnersRig {
  protected:
    // Shows a page and lets the engine take the switch.
    void show(View v) {
        host.view = v;
        engine.Timer2Timer();
    }
};

TEST_F(EngineTest, ViewSwitchTickOnlyPurges) {
    engine.state.PollStep = 4;
    engine.state.RequestDue = 0;
    engine.queueCommand(2);
    engine.state.PollStep = 3;
    port.arrive({1, 2, 3});

    show(View::RealTime);
    EXPECT_EQ(port.newOps(), "query purge");
    EXPECT_TRUE(port.input.empty());
    EXPECT_EQ(engine.state.ServedView, 1);
    EXPECT_EQ(engine.state.PollStep, 0);
    EXPECT_EQ(engine.state.RequestDue, 1);
    EXPECT_EQ(engine.state.ControlCommand, 2); // a queued command stays queued
    EXPECT_EQ(host.sizeHolds, 1);

    ticks(1);
    EXPECT_EQ(port.newOps(), "query write purge");
    EXPECT_EQ(command.sends, 1);
    EXPECT_EQ(poll.sends, 0);
}

TEST_F(EngineTest, UnansweredRequestTimesOutOnThe101stWaitTick) {
    show(View::RealTime);
    ticks(1); // send
    ASSERT_EQ(port.writes.size(), 1u);
    const Request sent = BuildRead(1, TransactionId::PollStep0);
    EXPECT_EQ(port.writes[0], Bytes(sent.view().begin(), sent.view().end()));

    ticks(100);
    EXPECT_TRUE(poll.log.empty());
    EXPECT_EQ(engine.state.PollAttempt, 100);
    EXPECT_EQ(host.intervalMs, 10);

    port.newOps();
    ticks(1);
    EXPECT_EQ(poll.log, std::vector<std::string>{"poll timeout"});
    EXPECT_EQ(port.newOps(), "query") << "the 101st wait tick gives up before it reads";
    EXPECT_EQ(port.writes.size(), 1u);

    ticks(1); // the owner made the next request due
    EXPECT_EQ(port.writes.size(), 2u);
    EXPECT_EQ(engine.state.PollAttempt, 0);
}

TEST_F(EngineTest, EveryPortOperationFailsQuietlyWithoutAPort) {
    engine.setPort(nullptr);
    show(View::RealTime);
    ticks(102);
    EXPECT_EQ(poll.log, std::vector<std::string>{"poll timeout"});
    EXPECT_TRUE(port.writes.empty());
}

TEST_F(EngineTest, IntervalAfterEachKindOfSend) {
    struct Case {
        View view;
        std::function<void()> queue;
        int interval;
    };
    const std::vector<Case> cases = {
        {View::RealTime, [] {}, 50},
        {View::RealTime, [this] { engine.queueCommand(1); }, 100},
        {View::Configuration, [this] { engine.queueWrite(0); }, 200},
        {View::FanCurve, [this] { engine.queueWrite(1); }, 200},
    };
    for (const auto& c : cases) {
        show(c.view);
        c.queue();
        ticks(1);
        EXPECT_EQ(host.intervalMs, c.interval) << static_cast<int>(c.view);
        ticks(1); // the first look for the reply
        EXPECT_EQ(host.intervalMs, 10);
        engine.state.ControlCommand = 0;
        engine.state.WritePending = 0;
    }
    EXPECT_EQ(port.writes.size(), 4u);
}

TEST_F(EngineTest, GoodReplyIsCollectedAcrossTicks) {
    show(View::RealTime);
    std::fill(engine.state.RxBuffer.begin(), engine.state.RxBuffer.end(), 0xEE);
    engine.state.PollAttempt = 55;
    port.arrive({0x01, 0x01}); // late bytes of an earlier exchange
    port.newOps();
    ticks(1);
    EXPECT_EQ(port.newOps(), "query write purge"); // the late bytes are purged after the write
    EXPECT_TRUE(port.input.empty());
    EXPECT_EQ(engine.state.RxCount, 0u);
    EXPECT_EQ(engine.state.PollAttempt, 0);
    EXPECT_EQ(engine.state.RxBuffer[39], 0);    // the first 40 bytes are cleared
    EXPECT_EQ(engine.state.RxBuffer[40], 0xEE); // the rest keep what they had

    port.arrive(Bytes(kCoilReply.begin(), kCoilReply.begin() + 4));
    ticks(1);
    EXPECT_EQ(port.newOps(), "query query read"); // the tick's own look, then the wait step's
    EXPECT_TRUE(poll.log.empty());
    port.arrive(Bytes(kCoilReply.begin() + 4, kCoilReply.end()));
    ticks(1);
    EXPECT_EQ(poll.log, std::vector<std::string>{"poll good"});
    EXPECT_EQ(Bytes(engine.received().begin(), engine.received().end()), kCoilReply);
    EXPECT_EQ(engine.state.PollAttempt, 2);

    engine.NoteLinkActivity();
    EXPECT_EQ(engine.state.LinkAliveCount, 10);
    EXPECT_EQ(host.barSteps, 1);
}

TEST_F(EngineTest, BadHeaderAndBadCrcGoToTheOwner) {
    show(View::RealTime);
    ticks(1);
    port.arrive(WithCrc({0x02, 0x01, 0x02, 0x55, 0xAA}));
    ticks(1);
    Bytes damaged = kCoilReply;
    damaged[3] ^= 0xFF;
    engine.state.RequestDue = 1;
    ticks(1);
    port.arrive(damaged);
    ticks(1);
    EXPECT_EQ(poll.log, (std::vector<std::string>{"poll bad header", "poll bad crc"}));
}

TEST_F(EngineTest, IdleTickBetweenTwoPollCycles) {
    show(View::RealTime);
    engine.state.PollStep = 7;
    engine.state.RequestDue = 0;
    ticks(1);
    EXPECT_TRUE(port.writes.empty());
    EXPECT_EQ(engine.state.PollStep, 0);
    EXPECT_EQ(engine.state.RequestDue, 1);
    ticks(1);
    EXPECT_EQ(port.writes.size(), 1u);
}

TEST_F(EngineTest, LeavingConfigurationDropsTheQueuedWrite) {
    show(View::Configuration); // ServedView starts at 0: no switch
    EXPECT_EQ(engine.state.ServedView, 0);
    struct Case {
        std::string what;
        int ticksBeforeLeaving;
    };
    for (const Case& c : {Case{"queued", 0}, Case{"under way", 2}}) {
        engine.queueWrite(3);
        ticks(c.ticksBeforeLeaving);
        show(View::RealTime);
        show(View::Configuration);
        EXPECT_EQ(engine.state.WritePending, 0) << c.what;
        EXPECT_EQ(engine.state.WriteKind, 20) << c.what;
        const std::size_t writes = port.writes.size();
        ticks(5);
        EXPECT_EQ(port.writes.size(), writes) << c.what;
        EXPECT_TRUE(configuration.log.empty()) << c.what;
    }
}

TEST_F(EngineTest, WhatEachViewServes) {
    // Configuration: kinds above 16 are dropped without a send.
    show(View::Configuration);
    engine.queueWrite(17);
    ticks(1);
    EXPECT_EQ(engine.state.WritePending, 0);
    EXPECT_EQ(configuration.sends, 0);

    // Fan curve: kinds 1 and 2 are read; a pending item of another kind only purges.
    show(View::FanCurve);
    engine.queueWrite(5);
    port.arrive({9, 9});
    ticks(1);
    EXPECT_TRUE(port.input.empty());
    EXPECT_EQ(fanCurve.sends, 0);
    engine.queueWrite(2);
    ticks(1);
    EXPECT_EQ(fanCurve.sends, 1);
    EXPECT_EQ(configuration.sends + command.sends + poll.sends, 0);
}

// A port whose queue jumps past the bound between the tick's own look and the wait step's.
class BurstPort : public ScriptedPort {
  public:
    std::size_t queryInput() override {
        if (burstOnQuery > 0 && --burstOnQuery == 0) {
            arrive(Bytes(1100, 0x5A));
        }
        return ScriptedPort::queryInput();
    }
    int burstOnQuery = 0;
};

TEST_F(EngineTest, NoiseBeyondTheQueuedInputBoundIsPurgedUnread) {
    show(View::RealTime);
    ticks(1);

    // At the start of the tick: purged and the tick ends; nothing is read, no attempt is used.
    port.arrive(Bytes(1100, 0xA5));
    port.newOps();
    ticks(1);
    EXPECT_EQ(port.newOps(), "query purge");
    EXPECT_TRUE(port.input.empty());
    EXPECT_EQ(engine.state.RxCount, 0u);
    EXPECT_EQ(engine.state.PollAttempt, 0);

    // At the wait step: purged, nothing appended, the attempt is used up.
    BurstPort burst;
    engine.setPort(&burst);
    burst.burstOnQuery = 2;
    ticks(1);
    EXPECT_EQ(burst.ops(), "query query purge");
    EXPECT_TRUE(burst.input.empty());
    EXPECT_EQ(engine.state.RxCount, 0u);
    EXPECT_EQ(engine.state.PollAttempt, 1);
    EXPECT_TRUE(poll.log.empty());
}

TEST_F(EngineTest, RxBufferKeepsItsFirst1000Bytes) {
    show(View::RealTime);
    ticks(1);
    // Exactly the bound is still read: 1024 bytes arrive, 1000 are kept.
    Bytes noise(1024);
    for (std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<std::uint8_t>(i % 251);
    }
    noise[0] = 0x00; // not our unit: the owner hears a bad header and waits on
    port.arrive(noise);
    ticks(1);
    EXPECT_TRUE(port.input.empty());
    ASSERT_EQ(engine.state.RxCount, 1000u);
    EXPECT_EQ(Bytes(engine.received().begin(), engine.received().end()),
              Bytes(noise.begin(), noise.begin() + 1000));

    port.arrive(Bytes(500, 0xFF));
    ticks(1);
    EXPECT_EQ(engine.state.RxCount, 1000u);
    EXPECT_EQ(engine.state.RxBuffer[999], noise[999]);
    EXPECT_EQ(poll.log, (std::vector<std::string>{"poll bad header", "poll bad header"}));
}

} // namespace
} // namespace kelvane::link

namespace kelvane::link {
namespace {

// When the engine says it is at rest, a tick would do nothing but hold the window's size and look at
// the receive queue: a window may let such ticks pass. Anything queued or under way, bytes waiting,
// a page not yet taken over or a port not yet looked at keeps it ticking.
auto StateFields(const EngineState& s) {
    return std::make_tuple(s.RequestDue, s.PollAttempt, s.ServedView, s.WritePending, s.WriteKind,
                           s.ControlCommand, s.PollStep, s.RxBuffer, s.RxCount, s.LinkAliveCount,
                           s.SlaveAddress);
}

struct RestCase {
    const char* what;
    View view;
    std::function<void(OwnersRig&)> arrange; // runs once the page is shown and taken over
    bool atRest;
};

TEST(EngineRest, ATickAtRestChangesNothingAndAnythingToDoKeepsTheTicks) {
    const RestCase cases[] = {
        {"configuration with nothing to write", View::Configuration, [](OwnersRig&) {}, true},
        {"declaration with nothing to write", View::FanCurve, [](OwnersRig&) {}, true},
        {"real time polls without end", View::RealTime, [](OwnersRig&) {}, false},
        {"a write queued by a click", View::Configuration, [](OwnersRig& r) { r.engine.queueWrite(3); },
         false},
        {"a write awaiting its reply", View::Configuration,
         [](OwnersRig& r) {
             r.engine.queueWrite(3);
             r.ticks(1);
         },
         false},
        {"a fan-curve read queued", View::FanCurve, [](OwnersRig& r) { r.engine.queueWrite(1); }, false},
        {"an item of another kind queued on the declaration page", View::FanCurve,
         [](OwnersRig& r) { r.engine.queueWrite(5); }, false},
        {"bytes found waiting by the last tick", View::Configuration,
         [](OwnersRig& r) {
             r.port.arrive({0x01, 0x02});
             r.ticks(1);
         },
         false},
        {"another page shown, not yet taken over", View::Configuration,
         [](OwnersRig& r) { r.host.view = View::FanCurve; }, false},
        {"a port just set, not yet looked at", View::Configuration,
         [](OwnersRig& r) { r.engine.setPort(&r.port); }, false},
    };
    for (const RestCase& c : cases) {
        SCOPED_TRACE(c.what);
        OwnersRig r;
        r.host.view = c.view;
        r.ticks(2); // the switch, then a tick that looks at the queue
        c.arrange(r);
        EXPECT_EQ(r.engine.atRest(r.host.view), c.atRest);
        if (!c.atRest) {
            continue;
        }
        const auto before = StateFields(r.engine.state);
        const std::size_t ops = r.port.events.size();
        const auto intervals = r.host.intervals;
        const int holds = r.host.sizeHolds;
        const int barSteps = r.host.barSteps;
        r.ticks(1);
        EXPECT_EQ(r.port.ops(ops), "query");
        EXPECT_TRUE(StateFields(r.engine.state) == before);
        EXPECT_EQ(r.host.intervals, intervals);
        EXPECT_EQ(r.host.sizeHolds, holds + 1);
        EXPECT_EQ(r.host.barSteps, barSteps);
        EXPECT_TRUE(r.engine.atRest(r.host.view));
    }
}

} // namespace
} // namespace kelvane::link
