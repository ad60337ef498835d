// The line poller against a bus of units: round robin through one engine, each unit's own values,
// a silent unit costing its line one timeout per visit, availability after the unit's timeout, the
// firmware version at the start and once a day.
#include "fake_bus.h"
#include "gateway/line_poller.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kelvane::gateway {
namespace {

using namespace std::chrono_literals;
using test::FakeBus;

struct Events : PollerEvents {
    struct Reading {
        int address;
        Clock::time_point at;
        device::CycleReading r;
    };
    std::vector<Reading> readings;
    std::vector<std::pair<int, std::string>> firmware;
    std::vector<std::tuple<int, bool, Clock::time_point>> availabilityChanges;
    std::vector<std::tuple<int, std::string, bool>> commands;
    Clock::time_point now{};

    void cycleRead(const LineConfig&, const UnitConfig& u, const device::CycleReading& r) override {
        readings.push_back({u.address, now, r});
    }
    void firmwareRead(const LineConfig&, const UnitConfig& u, const std::string& f) override {
        firmware.emplace_back(u.address, f);
    }
    void availability(const LineConfig&, const UnitConfig& u, bool online) override {
        availabilityChanges.emplace_back(u.address, online, now);
    }
    void commandDone(const LineConfig&, const UnitConfig& u, const UnitCommand& c, bool ok,
                     const std::string&) override {
        commands.emplace_back(u.address, c.text, ok);
    }
    std::size_t cyclesOf(int address, Clock::time_point from = {}) const {
        return static_cast<std::size_t>(
            std::count_if(readings.begin(), readings.end(),
                          [&](const Reading& r) { return r.address == address && r.at >= from; }));
    }
};

LineConfig Line(std::vector<int> addresses, int pollPeriodMs = 1000) {
    LineConfig line;
    line.name = "bus1";
    line.port = "COM1";
    for (int a : addresses) {
        UnitConfig u;
        u.address = a;
        u.pollPeriodMs = pollPeriodMs;
        line.units.push_back(u);
    }
    return line;
}

// Runs the poller on a virtual clock: every tick comes exactly the interval it asked for later.
struct Harness {
    FakeBus bus;
    Events events;
    LinePoller poller;
    Clock::time_point t = Clock::time_point{} + 1h;

    explicit Harness(LineConfig line) : poller(std::move(line), events) {
        for (const UnitConfig& u : poller.config().units) {
            bus.units[u.address].setFirmware("FW-" + std::to_string(u.address));
        }
        poller.setPort(&bus);
    }
    void run(Clock::duration d) {
        const auto end = t + d;
        while (t < end) {
            events.now = t;
            t += std::chrono::milliseconds(poller.tick(t));
        }
    }
};

TEST(LinePoller, ReadsEveryUnitRoundRobinEachWithItsOwnValues) {
    Harness h(Line({1, 2, 3}));
    for (int a : {1, 2, 3}) {
        h.bus.units[a].inputRegisters[4] = static_cast<std::uint16_t>(200 + a); // indoor temperature
        h.bus.units[a].holding[41] = static_cast<std::uint16_t>(250 + a);       // set temperature
    }
    h.bus.units[2].coils[12] = 1;  // running
    h.bus.units[3].inputs[16] = 1; // HighPressureAlarm
    h.run(5s);

    // Three units of seven reads each take the line longer than their poll period: the line is
    // never idle, and each unit gets its turn (about 0.43 s a cycle with the engine's timing).
    for (int a : {1, 2, 3}) {
        EXPECT_GE(h.events.cyclesOf(a), 3U) << "unit " << a;
    }
    for (const auto& r : h.events.readings) {
        SCOPED_TRACE("unit " + std::to_string(r.address));
        EXPECT_EQ(device::Signed16(r.r.values.IndoorTemp), 200 + r.address);
        EXPECT_EQ(r.r.SetTemp, 250 + r.address);
        EXPECT_EQ(r.r.poll.RunState, r.address == 2 ? 1 : 0);
        EXPECT_EQ(r.r.poll.HighPressureAlarm, r.address == 3 ? 1 : 0);
    }
    // The poll cycles take their turns: no unit is read twice while another waits.
    for (std::size_t i = 3; i < h.events.readings.size(); ++i) {
        EXPECT_EQ(h.events.readings[i].address, h.events.readings[i - 3].address);
    }
    // The firmware version first, once per unit.
    const std::vector<std::pair<int, std::string>> firmware{{1, "FW-1"}, {2, "FW-2"}, {3, "FW-3"}};
    EXPECT_EQ(h.events.firmware, firmware);
}

TEST(LinePoller, ASilentUnitGoesOfflineAfterItsTimeoutWithoutHoldingUpTheOthers) {
    Harness h(Line({1, 2, 3}));
    h.run(3s);
    ASSERT_EQ(h.events.availabilityChanges.size(), 3U);
    const Clock::time_point silentFrom = h.t;
    h.bus.units[2].silent = true;
    h.run(20s);

    // Offline once, no sooner than its timeout after its last answer and at most one more visit later.
    std::vector<std::tuple<int, bool, Clock::time_point>> changes(h.events.availabilityChanges.begin() + 3,
                                                                  h.events.availabilityChanges.end());
    ASSERT_EQ(changes.size(), 1U);
    EXPECT_EQ(std::get<0>(changes[0]), 2);
    EXPECT_FALSE(std::get<1>(changes[0]));
    const auto offlineAfter = std::get<2>(changes[0]) - silentFrom;
    EXPECT_GE(offlineAfter, 3s - 1s);
    EXPECT_LE(offlineAfter, 3s + 2500ms);

    // The others keep nearly their whole rate (one cycle a second each): every visit to the silent unit
    // ends at its first unanswered request, and the visits come only every few seconds.
    // (A visit that waited out all seven reads would leave them about half of that.)
    EXPECT_GE(h.events.cyclesOf(1, silentFrom), 15U);
    EXPECT_GE(h.events.cyclesOf(3, silentFrom), 15U);
    EXPECT_EQ(h.events.cyclesOf(2, silentFrom + 1s), 0U);

    // Answering again, it is back within one retry period and its firmware is read again.
    const Clock::time_point backFrom = h.t;
    const std::size_t firmwareBefore = h.events.firmware.size();
    h.bus.units[2].silent = false;
    h.run(kOfflineRetry + 2s);
    ASSERT_EQ(h.events.availabilityChanges.size(), 5U);
    EXPECT_EQ(std::get<0>(h.events.availabilityChanges[4]), 2);
    EXPECT_TRUE(std::get<1>(h.events.availabilityChanges[4]));
    EXPECT_LE(std::get<2>(h.events.availabilityChanges[4]) - backFrom, kOfflineRetry + 1s);
    EXPECT_GE(h.events.cyclesOf(2, backFrom), 1U);
    EXPECT_EQ(h.events.firmware.size(), firmwareBefore + 1);
}

TEST(LinePoller, AUnitThatNeverAnswersIsOfflineAtItsFirstTimeout) {
    Harness h(Line({4, 5}));
    h.bus.units.erase(5);
    h.run(3s);
    ASSERT_GE(h.events.availabilityChanges.size(), 2U);
    const auto offline =
        std::find_if(h.events.availabilityChanges.begin(), h.events.availabilityChanges.end(),
                     [](const auto& c) { return std::get<0>(c) == 5; });
    ASSERT_NE(offline, h.events.availabilityChanges.end());
    EXPECT_FALSE(std::get<1>(*offline));
    EXPECT_GE(h.events.cyclesOf(4), 2U);
}

TEST(LinePoller, ReadsTheFirmwareAtTheStartAndThenOnceADay) {
    Harness h(Line({1}, 60'000));
    h.run(1h);
    EXPECT_EQ(h.bus.count(1, 4) - h.events.cyclesOf(1) * 2, 1U); // two input register reads per cycle
    h.bus.units[1].setFirmware("FW-NEW");
    h.run(kFirmwareEvery);
    ASSERT_EQ(h.events.firmware.size(), 2U);
    EXPECT_EQ(h.events.firmware[1].second, "FW-NEW");
}

TEST(LinePoller, ALineWithoutItsPortTimesOutEveryUnitAndRecoversWithIt) {
    Harness h(Line({1, 2}));
    h.poller.setPort(nullptr);
    h.run(4s);
    ASSERT_EQ(h.events.availabilityChanges.size(), 2U);
    EXPECT_FALSE(std::get<1>(h.events.availabilityChanges[0]));
    EXPECT_FALSE(std::get<1>(h.events.availabilityChanges[1]));
    EXPECT_TRUE(h.events.readings.empty());
    h.poller.setPort(&h.bus);
    h.run(kOfflineRetry + 3s);
    EXPECT_EQ(h.events.availabilityChanges.size(), 4U);
    EXPECT_GE(h.events.cyclesOf(1), 1U);
    EXPECT_GE(h.events.cyclesOf(2), 1U);
}

TEST(LinePoller, RunStopAndAGroupWriteGoToTheirUnitBetweenTwoCycles) {
    Harness h(Line({1, 2}));
    h.run(2s);
    UnitCommand run;
    run.kind = UnitCommand::Kind::RunStop;
    run.run = true;
    run.text = "run";
    ASSERT_TRUE(h.poller.queue(2, run));
    EXPECT_FALSE(h.poller.queue(2, run)) << "one command at a time per unit";
    UnitCommand write;
    write.kind = UnitCommand::Kind::WriteGroup;
    write.group = device::GroupOfKind(2);
    write.parameters.InsideTempAlarm.HighTemp = 455;
    write.parameters.InsideTempAlarm.LowTemp = -50;
    write.text = "write InsideTempAlarm";
    ASSERT_TRUE(h.poller.queue(1, write));
    h.run(2s);

    EXPECT_EQ(h.bus.units[2].coils[12], 1);
    EXPECT_EQ(h.bus.count(1, 5), 0U);
    EXPECT_EQ(h.bus.units[1].holding[28], 455);
    EXPECT_EQ(h.bus.units[1].holding[29], static_cast<std::uint16_t>(-50));
    EXPECT_EQ(h.bus.count(2, 16), 0U);
    ASSERT_EQ(h.events.commands.size(), 2U);
    for (const auto& [address, text, ok] : h.events.commands) {
        EXPECT_TRUE(ok) << text;
    }
    // Polling goes on afterwards for both.
    const Clock::time_point after = h.t;
    h.run(2s);
    EXPECT_GE(h.events.cyclesOf(1, after), 1U);
    EXPECT_GE(h.events.cyclesOf(2, after), 1U);
}

} // namespace
} // namespace kelvane::gateway
