// The three readers of the poll cycle (the RealTimeData page, the site gateway's line poller and
// kelvane-cli's unit session) fed the same replies of one unit: each must make the same reading
// of them.
#include "cli/unit_session.h"
#include "gateway/fake_bus.h"
#include "gateway/line_poller.h"
#include "views/realtime/realtime_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kelvane::test {
namespace {

using namespace std::chrono_literals;

constexpr int kUnit = 1;

// What the unit holds, as the bus answers it.
struct Case {
    std::string name;
    std::vector<int> coils;
    std::vector<int> inputs;
    std::uint16_t setTemp;  // holding register 41
    std::uint16_t deltTemp; // holding register 42
    std::vector<std::pair<int, std::uint16_t>> inputRegisters;
    // What the reading must hold besides being the same for all three.
    std::uint8_t compressorOn;
    std::uint8_t evaporatorAlarm;
    std::int16_t indoorTenths;
};

BusUnit UnitOf(const Case& c) {
    BusUnit u;
    for (int coil : c.coils) {
        u.coils.at(static_cast<std::size_t>(coil)) = 1;
    }
    for (int input : c.inputs) {
        u.inputs.at(static_cast<std::size_t>(input)) = 1;
    }
    u.holding[41] = c.setTemp;
    u.holding[42] = c.deltTemp;
    for (const auto& [reg, value] : c.inputRegisters) {
        u.inputRegisters.at(static_cast<std::size_t>(reg)) = value;
    }
    return u;
}

const std::vector<Case> kCases = {
    {"all zero", {}, {}, 0, 0, {}, 0, 0, 0},
    {"running and cooling, negative temperatures",
     {0, 4, 12},
     {},
     253,
     0xFFCE,
     {{0, 1450}, {4, 0xFF38}, {5, 0xFF9C}, {7, 3600}, {30, 0xFFF6}},
     1,
     0,
     -200},
    {"alarms in both alarm reads, door open",
     {2, 13},
     {0, 10, 21, 26, 32, 33},
     180,
     20,
     {{4, 352}, {14, 655}},
     0,
     1,
     352},
    {"run times and counters across two registers",
     {0, 2, 4, 5, 12, 13},
     {47},
     300,
     50,
     {{40, 0x0001}, {41, 0x86A0}, {48, 0x0002}, {49, 0x0003}, {56, 0x1234}, {57, 0x8001}},
     1,
     0,
     0},
};

// The page: the RealTimeData page's poll cycle on its engine, ticked until a cycle is read.
struct PageObserver : realtime::RealTimeObserver {
    std::optional<device::CycleReading> reading;
    void cycleCompleted(const device::CycleReading& r) override { reading = r; }
    void linkChanged(bool) override {}
};

std::optional<device::CycleReading> PageReading(FakeBus& bus) {
    RealTimeRig rig;
    PageObserver observer;
    rig.view.setObserver(&observer);
    rig.engine.setPort(&bus);
    for (int tick = 0; tick < 1000 && !observer.reading; ++tick) {
        rig.engine.Timer2Timer();
    }
    return observer.reading;
}

// The gateway: one line with the unit, on a virtual clock.
struct GatewayEvents : gateway::PollerEvents {
    std::optional<device::CycleReading> reading;
    void cycleRead(const gateway::LineConfig&, const gateway::UnitConfig&,
                   const device::CycleReading& r) override {
        reading = r;
    }
    void firmwareRead(const gateway::LineConfig&, const gateway::UnitConfig&, const std::string&) override {}
    void availability(const gateway::LineConfig&, const gateway::UnitConfig&, bool) override {}
    void commandDone(const gateway::LineConfig&, const gateway::UnitConfig&, const gateway::UnitCommand&,
                     bool, const std::string&) override {}
};

std::optional<device::CycleReading> GatewayReading(FakeBus& bus) {
    gateway::LineConfig line;
    line.name = "bus1";
    line.port = "COM1";
    gateway::UnitConfig unit;
    unit.address = kUnit;
    line.units.push_back(unit);
    GatewayEvents events;
    gateway::LinePoller poller(line, events);
    poller.setPort(&bus);
    auto t = gateway::Clock::time_point{} + 1h;
    for (int tick = 0; tick < 1000 && !events.reading; ++tick) {
        t += std::chrono::milliseconds(poller.tick(t));
    }
    return events.reading;
}

std::optional<device::CycleReading> CliReading(FakeBus& bus) {
    cli::UnitSession session(bus, kUnit);
    device::CycleReading reading;
    if (session.poll(reading) != cli::UnitSession::Result::Good) {
        return std::nullopt;
    }
    return reading;
}

TEST(PollReaders, PageGatewayAndCliMakeTheSameReadingOfTheSameReplies) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::uint8_t>> requests;
        const auto read = [&](auto reader) {
            FakeBus bus;
            bus.units[kUnit] = UnitOf(c);
            auto reading = reader(bus);
            requests = bus.requests[kUnit];
            return reading;
        };
        const auto page = read(PageReading);
        const auto pageRequests = requests;
        const auto gateway = read(GatewayReading);
        const auto gatewayRequests = requests;
        const auto cli = read(CliReading);
        ASSERT_TRUE(page.has_value()) << "the page read no cycle";
        ASSERT_TRUE(gateway.has_value()) << "the gateway read no cycle";
        ASSERT_TRUE(cli.has_value()) << "the command line read no cycle";

        EXPECT_TRUE(*page == *gateway) << "page and gateway differ";
        EXPECT_TRUE(*page == *cli) << "page and command line differ";
        // The same seven requests of the cycle went on the wire for each (the gateway reads the
        // firmware version first).
        ASSERT_EQ(requests.size(), 7U);
        ASSERT_EQ(pageRequests.size(), 7U);
        ASSERT_GE(gatewayRequests.size(), 7U);
        const std::vector<std::vector<std::uint8_t>> gatewayCycle(gatewayRequests.end() - 7,
                                                                  gatewayRequests.end());
        EXPECT_EQ(pageRequests, requests);
        EXPECT_EQ(gatewayCycle, requests);
        // And the reading is the unit's, not merely the same.
        EXPECT_EQ(cli->poll.CompressorOn, c.compressorOn);
        EXPECT_EQ(cli->poll.EvaporatorSensorAlarm, c.evaporatorAlarm);
        EXPECT_EQ(device::Signed16(cli->values.IndoorTemp), c.indoorTenths);
        EXPECT_EQ(cli->SetTemp, static_cast<std::int16_t>(c.setTemp));
        EXPECT_EQ(cli->DeltTemp, static_cast<std::int16_t>(c.deltTemp));
    }
}

} // namespace
} // namespace kelvane::test
