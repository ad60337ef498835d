// The publishing side against a fake broker: the retained state with its units, alarms once per
// change, what is kept while the broker is away, and commands checked as the window's Set checks
// them before anything reaches the line.
#include "fake_bus.h"
#include "gateway/gateway.h"
#include "recording/columns.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>

namespace kelvane::gateway {
namespace {

// The alarms of the recording's columns: one key of the state's alarms and one problem sensor each.
std::size_t AlarmCount() {
    // Counted from the column list itself, so the expected alarm keys and problem sensors follow
    // any column that is added or removed without a number fixed in the tests.
    const auto columns = recording::Columns();
    return static_cast<std::size_t>(
        std::count_if(columns.begin(), columns.end(),
                      [](const recording::Column& c) { return c.kind == recording::Kind::Alarm; }));
}

using namespace std::chrono_literals;

// One publish as the fake broker received it; retain is kept so the tests can tell retained topics
// (state, discovery) from unretained ones (alarm).
struct Message {
    std::string topic;
    std::string payload;
    bool retain;
};

// Records every accepted publish and every subscription in call order; setting up to false is how
// the tests take the broker away, while subscribe succeeds regardless.
struct FakeBroker : BrokerSession {
    bool up = true;
    std::vector<Message> published;
    std::vector<std::string> subscriptions;
    bool publish(const std::string& topic, const std::string& payload, bool retain) override {
        // While down, a publish is refused and not recorded, so something published during an
        // outage only shows up in published if the gateway sends it again after connected().
        if (!up) {
            return false;
        }
        published.push_back({topic, payload, retain});
        return true;
    }
    bool subscribe(const std::string& filter) override {
        subscriptions.push_back(filter);
        return true;
    }
    // Matches the topic exactly, with no MQTT wildcards, and keeps publish order, so back() is the
    // newest message on that topic.
    std::vector<Message> on(const std::string& topic) const {
        std::vector<Message> out;
        for (const Message& m : published) {
            if (m.topic == topic) {
                out.push_back(m);
            }
        }
        return out;
    }
};

// On text that is not a JSON object, Qt yields an empty object, so a bad payload makes the later
// field reads return 0, false or an empty string instead of throwing.
QJsonObject Json(const std::string& payload) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
}

// Site "hall-a" with line "bus1" holding units 1 and 2, giving topics
// kelvane/hall-a/bus1/<address>/...; with commands true only unit 2 takes them, so one line has
// both an enabled and a refused unit.
SiteConfig Site(bool commands = false) {
    SiteConfig c;
    c.site = "hall-a";
    LineConfig line;
    line.name = "bus1";
    line.port = "COM1";
    for (int a : {1, 2}) {
        UnitConfig u;
        u.address = a;
        u.commands = commands && a == 2;
        line.units.push_back(u);
    }
    c.lines.push_back(line);
    return c;
}

// Members are built in declaration order, so broker, log, ms and site must stay declared before
// gateway, whose callbacks capture this and use them.
struct Publishing : ::testing::Test {
    FakeBroker broker;
    std::vector<std::string> log;
    std::int64_t ms = 1'780'000'000'000;
    SiteConfig site = Site(true);
    // Each clock call advances ms by exactly 1000 from a whole-second start, so every state gets a
    // distinct time whose milliseconds are .000.
    Gateway gateway{site, broker,
                    [this] {
                        return recording::Timestamp{ms += 1000, 3600};
                    },
                    [this](const std::string& l) { log.push_back(l); }};
    // Both refer into site.lines, so they stay valid only while that vector is not resized.
    const LineConfig& line = site.lines[0];
    const UnitConfig& unit2 = site.lines[0].units[1];

    // Sets the raw registers a poll would hold and then decodes them with DecodeDisplay, so the
    // published state goes through the same decoding as a real poll.
    device::CycleReading Reading(std::int16_t indoorTenths, bool highPressure = false) {
        device::CycleReading r;
        // The cast keeps negative tenths in two's complement: -35 is stored as 65501 and the first
        // test expects it back as -3.5 °C.
        r.poll.InputRegisters[4] = static_cast<std::uint16_t>(indoorTenths);
        r.poll.InputRegisters[14] = 555;  // humidity 55.5 %RH
        r.poll.InputRegisters[31] = 1234; // DC current 12.34 A
        r.poll.InputRegisters[0] = 1450;  // internal fan speed
        r.poll.RunState = 1;
        r.poll.HighPressureAlarm = highPressure ? 1 : 0;
        // Must come after every register is set, because the decoded values are read from
        // InputRegisters.
        r.values = device::DecodeDisplay(r.poll.InputRegisters);
        r.SetTemp = 280;
        return r;
    }
};

// connected() comes first so the gateway's online message is published[0], and the firmware is
// reported before the reading so the one state carries it.
TEST_F(Publishing, TheStateIsRetainedWithEveryValueInItsUnitTheAlarmsByNameTheFirmwareAndTheTime) {
    gateway.connected();
    gateway.firmwareRead(line, unit2, "KV20A 1.00");
    gateway.cycleRead(line, unit2, Reading(-35));
    // Exactly one state although both firmware and a cycle were reported: firmwareRead alone must
    // not publish a state of its own here.
    const auto states = broker.on("kelvane/hall-a/bus1/2/state");
    ASSERT_EQ(states.size(), 1U);
    EXPECT_TRUE(states[0].retain);
    const QJsonObject s = Json(states[0].payload);
    EXPECT_DOUBLE_EQ(s["indoor_temperature_c"].toDouble(), -3.5);
    EXPECT_DOUBLE_EQ(s["humidity_rh"].toDouble(), 55.5);
    EXPECT_DOUBLE_EQ(s["dc_current_a"].toDouble(), 12.34);
    EXPECT_EQ(s["internal_fan_speed_rpm"].toInt(), 1450);
    EXPECT_DOUBLE_EQ(s["set_temperature_c"].toDouble(), 28.0);
    EXPECT_TRUE(s["running"].toBool());
    EXPECT_FALSE(s["alarms"].toObject()["HighPressureAlarm"].toBool());
    ASSERT_GT(AlarmCount(), 0U);
    // The alarms object holds one key per alarm column even when every alarm is off, so a consumer
    // never sees a key vanish.
    EXPECT_EQ(static_cast<std::size_t>(s["alarms"].toObject().size()), AlarmCount());
    EXPECT_EQ(s["firmware"].toString(), "KV20A 1.00");
    EXPECT_TRUE(s["time"].toString().endsWith(".000+01:00")) << s["time"].toString().toStdString();
    // Every field of the recording is there.
    EXPECT_EQ(static_cast<std::size_t>(s.size()), StateFields().size() - AlarmCount() + 3);
    // The gateway itself said online first, retained.
    ASSERT_FALSE(broker.published.empty());
    // Checked by position, not by topic filter: the online message must precede every state.
    EXPECT_EQ(broker.published[0].topic, "kelvane/hall-a/gateway");
    EXPECT_EQ(broker.published[0].payload, "online");
}

// RunState is 1 in every Reading, so the first cycle announces "Run state run" once; three
// identical alarm readings then yield a single "on", and the return to normal a single "off".
TEST_F(Publishing, AnAlarmIsPublishedOncePerChangeAndAnUnchangedStateIsNotRepeated) {
    gateway.connected();
    gateway.cycleRead(line, unit2, Reading(250));
    for (int i = 0; i < 3; ++i) {
        gateway.cycleRead(line, unit2, Reading(250, true));
    }
    gateway.cycleRead(line, unit2, Reading(250));
    std::vector<std::string> alarms;
    for (const Message& m : broker.on("kelvane/hall-a/bus1/2/alarm")) {
        EXPECT_FALSE(m.retain);
        const QJsonObject o = Json(m.payload);
        alarms.push_back((o["name"].toString() + " " + o["state"].toString()).toStdString());
    }
    const std::vector<std::string> expected{"Run state run", "HighPressureAlarm on", "HighPressureAlarm off"};
    EXPECT_EQ(alarms, expected);
    // Three different states (no alarm, alarm, no alarm again), the repeats left out.
    EXPECT_EQ(broker.on("kelvane/hall-a/bus1/2/state").size(), 3U);
}

// The first cycle is published before the outage; what follows happens while publish fails, so
// only what the gateway keeps can come out on return.
TEST_F(Publishing, WhileTheBrokerIsAwayTheNewestStateIsKeptAndPublishedOnReturn) {
    gateway.connected();
    gateway.cycleRead(line, unit2, Reading(200));
    broker.up = false;
    gateway.disconnected("connection lost");
    gateway.cycleRead(line, unit2, Reading(210, true));
    gateway.availability(line, site.lines[0].units[0], false);
    // Five readings, 220 through 260 tenths; only the last, 26.0 °C, may be published, and since
    // the alarm stays on, none of them adds an alarm after the one at 210.
    for (std::int16_t t = 220; t <= 260; t += 10) {
        gateway.cycleRead(line, unit2, Reading(t, true));
    }
    // Cleared so the assertions see only what the reconnect sends.
    broker.published.clear();
    broker.up = true;
    gateway.connected();

    ASSERT_FALSE(broker.published.empty());
    EXPECT_EQ(broker.published[0].topic, "kelvane/hall-a/gateway");
    const auto states = broker.on("kelvane/hall-a/bus1/2/state");
    ASSERT_EQ(states.size(), 1U);
    EXPECT_TRUE(states[0].retain);
    EXPECT_DOUBLE_EQ(Json(states[0].payload)["indoor_temperature_c"].toDouble(), 26.0);
    const auto availability = broker.on("kelvane/hall-a/bus1/1/availability");
    ASSERT_EQ(availability.size(), 1U);
    EXPECT_EQ(availability[0].payload, "offline");
    const auto alarms = broker.on("kelvane/hall-a/bus1/2/alarm");
    ASSERT_EQ(alarms.size(), 1U);
    EXPECT_EQ(Json(alarms[0].payload)["name"].toString(), "HighPressureAlarm");
}

// The session tries again every few seconds: the log says each new reason once, not each attempt.
TEST_F(Publishing, AFailedConnectionIsLoggedOncePerReasonUntilTheBrokerTakesTheGateway) {
    const auto failures = [this] {
        return std::count_if(log.begin(), log.end(), [](const std::string& l) {
            return l.starts_with("broker connection failed: ");
        });
    };
    // Three attempts with one reason give one log line; a new reason logs again, and its repeat
    // does not.
    for (int attempt = 0; attempt < 3; ++attempt) {
        gateway.connectFailed("refused by the broker: not authorised (user gw)");
    }
    EXPECT_EQ(failures(), 1);
    gateway.connectFailed("Connection refused");
    gateway.connectFailed("Connection refused");
    EXPECT_EQ(failures(), 2);
    // A successful connection resets the remembered reason, so the same "Connection refused"
    // counts as a new outage after the next disconnect.
    gateway.connected();
    gateway.disconnected("connection lost");
    gateway.connectFailed("Connection refused"); // a new outage
    EXPECT_EQ(failures(), 3);
    EXPECT_EQ(log.back(),
              "broker connection failed: Connection refused; trying again after 1 s, doubling up to 30 s");
}

// No connected() is called before the readings, so every alarm event is held while the broker has
// never been reached.
TEST_F(Publishing, TheAlarmsKeptWhileTheBrokerIsAwayAreBoundedTheOldestGoingFirst) {
    gateway.cycleRead(line, unit2, Reading(200));
    const std::size_t changes = kMaxPendingEvents + 500;
    for (std::size_t i = 0; i < changes; ++i) {
        // Even i raises the alarm and odd i clears it, so every reading is a change and queues one
        // event; with the run-state event of the first cycle there are kMaxPendingEvents + 501 in
        // all.
        gateway.cycleRead(line, unit2, Reading(200, i % 2 == 0));
    }
    gateway.connected();
    const auto alarms = broker.on("kelvane/hall-a/bus1/2/alarm");
    // Of the kMaxPendingEvents + 501 events held, exactly the bound comes out, and the count of
    // those dropped is kept.
    ASSERT_EQ(alarms.size(), kMaxPendingEvents);
    EXPECT_GT(gateway.droppedEvents(), 0U);
    // The newest change is the last one published: the alarm went off.
    EXPECT_EQ(Json(alarms.back().payload)["state"].toString(), "off");
}

TEST_F(Publishing, CommandsAreSubscribedOnlyWhenAUnitTakesThem) {
    gateway.connected();
    // A single-level wildcard for line and unit covers every unit with one filter; unit-level
    // refusal happens when a message arrives.
    EXPECT_EQ(broker.subscriptions, std::vector<std::string>{"kelvane/hall-a/+/+/command"});
    FakeBroker other;
    // A zero timestamp and a discarding log suffice, since only the subscriptions are checked.
    Gateway without(
        Site(false), other, [] { return recording::Timestamp{}; }, [](const std::string&) {});
    without.connected();
    EXPECT_TRUE(other.subscriptions.empty());
}

struct CommandCase {
    const char* what;
    std::string topic;
    std::string payload;
    // A fragment that must appear in the one log line of the refusal.
    const char* reason; // part of the refusal
};

TEST_F(Publishing, BadCommandsAreRefusedLoggedAndAnsweredWithoutReachingTheLine) {
    test::FakeBus bus;
    // Touching each address creates that unit on the fake bus, so both would answer if a write got
    // through.
    bus.units[1];
    bus.units[2];
    // Poll results are discarded; this test looks only at the bus registers and at the gateway's
    // log and result topics.
    struct NoEvents : PollerEvents {
        void cycleRead(const LineConfig&, const UnitConfig&, const device::CycleReading&) override {}
        void firmwareRead(const LineConfig&, const UnitConfig&, const std::string&) override {}
        void availability(const LineConfig&, const UnitConfig&, bool) override {}
        void commandDone(const LineConfig&, const UnitConfig&, const UnitCommand&, bool,
                         const std::string&) override {}
    } events;
    LinePoller poller(line, events);
    poller.setPort(&bus);
    // Registered before connected(), so an accepted command has this poller to reach the bus
    // through, as the end of the test shows.
    gateway.addLine(poller);
    gateway.connected();

    const std::string unitTopic = "kelvane/hall-a/bus1/2/command";
    // The oversized case is valid JSON padded with kMaxCommandBytes characters, so only its size
    // can refuse it; the address and compressor-model groups are refused as "no group", the same
    // as a group that does not exist.
    const std::vector<CommandCase> cases = {
        {"malformed JSON", unitTopic, "{\"command\": \"run\"", "not a JSON object"},
        {"not an object", unitTopic, "[\"run\"]", "not a JSON object"},
        {"oversized", unitTopic,
         "{\"command\":\"run\",\"pad\":\"" + std::string(kMaxCommandBytes, 'x') + "\"}", "too large"},
        {"unknown command", unitTopic, R"({"command":"selfdestruct"})", "unknown command"},
        {"run with extra fields", unitTopic, R"({"command":"run","now":true})", "take nothing else"},
        {"unknown group", unitTopic, R"({"command":"write","group":"Nothing","values":{}})", "no group"},
        {"the address group", unitTopic,
         R"({"command":"write","group":"DeviceAddress","values":{"Address":"5"}})", "no group"},
        {"the compressor model (it needs the service code)", unitTopic,
         R"({"command":"write","group":"CompressorModel","values":{"Model":"3"}})", "no group"},
        {"a field missing", unitTopic,
         R"({"command":"write","group":"InsideTempAlarm","values":{"HighTemp":"45"}})", "LowTemp"},
        {"an unknown field", unitTopic,
         R"({"command":"write","group":"InsideTempAlarm","values":{"HighTemp":"45","LowTemp":"-5","Extra":"1"}})",
         "unknown field"},
        {"out of range", unitTopic,
         R"({"command":"write","group":"InsideTempAlarm","values":{"HighTemp":"99999","LowTemp":"-5"}})",
         "HighTemp"},
        {"not a number", unitTopic,
         R"({"command":"write","group":"InsideTempAlarm","values":{"HighTemp":"4x5","LowTemp":"-5"}})",
         "HighTemp"},
        {"a unit without commands", "kelvane/hall-a/bus1/1/command", R"({"command":"run"})", "not enabled"},
        {"an unknown unit", "kelvane/hall-a/bus1/9/command", R"({"command":"run"})", "unknown topic"},
        {"an unknown line", "kelvane/hall-a/bus7/2/command", R"({"command":"run"})", "unknown topic"},
        {"another site", "kelvane/hall-b/bus1/2/command", R"({"command":"run"})", "unknown topic"},
        {"a deeper topic", "kelvane/hall-a/bus1/2/x/command", R"({"command":"run"})", "unknown topic"},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        // Taken before each message, so every unit-2 case must add exactly one result.
        const std::size_t results = broker.on("kelvane/hall-a/bus1/2/result").size();
        gateway.message(c.topic, c.payload);
        ASSERT_EQ(log.size(), 1U);
        EXPECT_NE(log[0].find("refused"), std::string::npos) << log[0];
        EXPECT_NE(log[0].find(c.reason), std::string::npos) << log[0];
        const auto after = broker.on("kelvane/hall-a/bus1/2/result");
        // Other topics name unit 1 or no known unit, so nothing is expected on unit 2's result
        // topic for them.
        if (c.topic == unitTopic) {
            ASSERT_EQ(after.size(), results + 1);
            EXPECT_FALSE(Json(after.back().payload)["ok"].toBool());
        }
    }
    // Ticks the poller on a virtual clock, each step the interval it asked for, long enough for
    // anything queued to reach the bus.
    Clock::time_point t{};
    for (int i = 0; i < 300; ++i) {
        t += std::chrono::milliseconds(poller.tick(t));
    }
    // No write request of either kind (5 and 16) went to either unit, and holding register 28 is
    // untouched.
    EXPECT_EQ(bus.count(2, 5) + bus.count(2, 16) + bus.count(1, 5) + bus.count(1, 16), 0U);
    EXPECT_EQ(bus.units[2].holding[28], 0);

    // A good one reaches the unit, checked and converted as its Set would.
    gateway.message(
        unitTopic,
        R"({"command":"write","group":"InsideTempAlarm","values":{"HighTemp":"45.5","LowTemp":-5}})");
    for (int i = 0; i < 300; ++i) {
        t += std::chrono::milliseconds(poller.tick(t));
    }
    // "45.5" as a string and -5 as a number are both accepted and stored in tenths: 455, and -50
    // in two's complement.
    EXPECT_EQ(bus.units[2].holding[28], 455);
    EXPECT_EQ(bus.units[2].holding[29], static_cast<std::uint16_t>(-50));
}

TEST_F(Publishing, TheResultOfACommandIsPublished) {
    gateway.connected();
    UnitCommand c;
    c.text = "run";
    // A failed command still publishes a result carrying its text, ok false and the reason.
    gateway.commandDone(line, unit2, c, false, "no answer");
    const auto results = broker.on("kelvane/hall-a/bus1/2/result");
    ASSERT_EQ(results.size(), 1U);
    const QJsonObject o = Json(results[0].payload);
    EXPECT_EQ(o["command"].toString(), "run");
    EXPECT_FALSE(o["ok"].toBool());
    EXPECT_EQ(o["reason"].toString(), "no answer");
}

// A separate gateway with discovery on and no commands; its discovery messages are those on topics
// under homeassistant/.
TEST_F(Publishing, DiscoveryDescribesEveryValueWithItsUnitAndEveryAlarmAsAProblem) {
    SiteConfig withDiscovery = Site();
    withDiscovery.discovery = true;
    FakeBroker b;
    Gateway g(
        withDiscovery, b, [] { return recording::Timestamp{}; }, [](const std::string&) {});
    g.connected();
    g.cycleRead(withDiscovery.lines[0], withDiscovery.lines[0].units[0], Reading(250));
    // A second cycle for the same unit must not send the descriptions again: the indoor sensor is
    // counted exactly once.
    g.cycleRead(withDiscovery.lines[0], withDiscovery.lines[0].units[0], Reading(260));
    std::size_t sensors = 0;
    std::size_t problems = 0;
    for (const Message& m : b.published) {
        if (!m.topic.starts_with("homeassistant/")) {
            continue;
        }
        // Every description is retained and points at unit 1's state topic, the one unit read.
        EXPECT_TRUE(m.retain);
        const QJsonObject o = Json(m.payload);
        EXPECT_EQ(o["state_topic"].toString(), "kelvane/hall-a/bus1/1/state");
        if (o["unique_id"].toString().endsWith("_indoor_temperature_c")) {
            EXPECT_EQ(o["device_class"].toString(), "temperature");
            EXPECT_EQ(o["unit_of_measurement"].toString(), "°C");
            EXPECT_EQ(o["value_template"].toString(), "{{ value_json.indoor_temperature_c }}");
            ++sensors;
        }
        if (o["device_class"].toString() == "problem") {
            ++problems;
        }
    }
    EXPECT_EQ(sensors, 1U) << "published once per unit";
    // One problem sensor per alarm column.
    EXPECT_EQ(problems, AlarmCount());
}

} // namespace
} // namespace kelvane::gateway
