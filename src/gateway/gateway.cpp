/*
 * Turns what the line pollers report into broker messages, and turns broker command messages into
 * queued unit commands. Poller events land in cycleRead, firmwareRead, availability and
 * commandDone, which keep a UnitState for each line and address and publish through send(). send()
 * remembers the newest retained payload of each topic and, while the broker is away, keeps unsent
 * non-retained messages in a bounded queue. connected() replays both. message() checks the topic
 * against the configured root and site, finds the line and unit among the added lines, validates
 * the JSON command, and hands it to that line's poller.
 */
#include "gateway/gateway.h"

#include "configfiles/config_file.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>

namespace kelvane::gateway {
namespace {

// Groups that the broker may not write: the unit's address (the gateway would lose the unit) and the
// compressor model (it needs the service code).
constexpr std::string_view kNotFromBroker[] = {"DeviceAddress", "CompressorModel"};

// Drops the group part of the key: "Group/Field" gives "Field". A key with no slash gives npos + 1
// = 0, so the whole key is kept.
std::string FieldName(const device::RegisterRow& row) {
    const std::string key = configfiles::KeyOf(row);
    return key.substr(key.find('/') + 1);
}

} // namespace

Gateway::Gateway(SiteConfig config, BrokerSession& broker, WallClock clock, Log log)
    : config_(std::move(config)), broker_(broker), clock_(std::move(clock)), log_(std::move(log)) {}

void Gateway::addLine(LinePoller& line) {
    lines_.push_back(&line);
}

std::string Gateway::willTopic() const {
    return Topic({config_.root, config_.site, "", 0}, Kind::Gateway);
}

Address Gateway::addressOf(const LineConfig& line, const UnitConfig& unit) const {
    return {config_.root, config_.site, line.name, unit.address};
}

Gateway::UnitState& Gateway::unitState(const LineConfig& line, const UnitConfig& unit) {
    // operator[] makes a default state on first use, keyed like "north/5", so each unit gets
    // exactly one state.
    return units_[line.name + "/" + std::to_string(unit.address)];
}

// A retained payload is stored even when it is published at once, so the next connection can
// replay it. A non-retained message that cannot go out is queued, and the 1001st queued message
// pushes out the oldest one and counts it as dropped.
void Gateway::send(const std::string& topic, const std::string& payload, bool retain) {
    if (retain) {
        retained_[topic] = payload; // the newest of every topic, for the next connection
    }
    if (connected_ && broker_.publish(topic, payload, retain)) {
        return;
    }
    if (!retain) {
        pending_.emplace_back(topic, payload);
        if (pending_.size() > kMaxPendingEvents) {
            pending_.pop_front();
            ++dropped_;
        }
    }
}

void Gateway::connected() {
    connected_ = true;
    lastFailure_.clear();
    log_("broker connected: publishing " + std::to_string(retained_.size()) + " retained and " +
         std::to_string(pending_.size()) + " kept messages");
    // "online" goes first, ahead of the replayed state.
    broker_.publish(willTopic(), "online", true);
    for (const auto& [topic, payload] : retained_) {
        broker_.publish(topic, payload, true);
    }
    // The queued messages go out in order, and the first refusal stops the replay; the rest stay
    // queued for a later connection.
    while (!pending_.empty() && broker_.publish(pending_.front().first, pending_.front().second, false)) {
        pending_.pop_front();
    }
    bool commands = false;
    for (const LineConfig& line : config_.lines) {
        commands = commands || std::any_of(line.units.begin(), line.units.end(),
                                           [](const UnitConfig& u) { return u.commands; });
    }
    // Subscribes only when at least one unit takes commands. The two single-level wildcards stand
    // for any line and any address under this root and site.
    if (commands) {
        broker_.subscribe(config_.root + "/" + config_.site + "/+/+/" + TopicOf(Kind::Command).suffix);
    }
}

void Gateway::disconnected(const std::string& why) {
    // Only a drop from a live connection is logged, not the repeated reports while the gateway is
    // still away.
    if (connected_) {
        log_("broker connection lost: " + why + "; keeping the newest state of every unit");
    }
    connected_ = false;
}

void Gateway::connectFailed(const std::string& why) {
    // Since lastFailure_ is cleared on connection, the first failure after a connection is logged
    // even when its reason is the same as before.
    if (why != lastFailure_) {
        log_("broker connection failed: " + why + "; trying again after 1 s, doubling up to 30 s");
        lastFailure_ = why;
    }
}

void Gateway::stopping() {
    if (connected_) {
        broker_.publish(willTopic(), "offline", true);
    }
}

void Gateway::cycleRead(const LineConfig& line, const UnitConfig& unit, const device::CycleReading& reading) {
    UnitState& s = unitState(line, unit);
    const recording::Timestamp now = clock_();
    // Alarm transitions are published as events before the new reading replaces the stored one.
    for (const recording::Event& e : s.alarms.observe(now, reading.poll)) {
        log_(line.name + " unit " + std::to_string(unit.address) + ": " + e.name + " " + e.state);
        send(Topic(addressOf(line, unit), Kind::Alarm), AlarmPayload(e), false);
    }
    s.reading = reading;
    s.haveReading = true;
    publishState(line, unit, s, false);
}

// Publishes a unit's retained state only when it has a reading, and skips it when nothing changed
// and the last publish is recent. For example, identical values published at t are skipped at t +
// 30 s and published again at t + 60 s. With force set, the check is skipped.
void Gateway::publishState(const LineConfig& line, const UnitConfig& unit, UnitState& s, bool force) {
    if (!s.haveReading) {
        return;
    }
    const recording::Timestamp now = clock_();
    // Built with the time left out, so that only a change in the values counts as a change.
    std::string values = StatePayload(s.reading, s.firmware, now, false);
    if (!force && values == s.lastState && now.utcMs - s.lastPublished.utcMs < kStateRefresh.count() * 1000) {
        return;
    }
    s.lastState = std::move(values);
    s.lastPublished = now;
    send(Topic(addressOf(line, unit), Kind::State), StatePayload(s.reading, s.firmware, now), true);
    discover(line, unit, s);
}

void Gateway::discover(const LineConfig& line, const UnitConfig& unit, UnitState& s) {
    // Discovery messages go out once per unit, and again after its firmware changes.
    if (!config_.discovery || s.discovered) {
        return;
    }
    s.discovered = true;
    for (const Discovery& d :
         DiscoveryMessages(config_.discoveryPrefix, addressOf(line, unit), unit.name, s.firmware)) {
        send(d.topic, d.payload, true);
    }
}

// Acts only on a changed text. The forced publish shows the new firmware even when the values are
// unchanged; if no reading has come yet, publishState returns and discovery waits for the first
// reading.
void Gateway::firmwareRead(const LineConfig& line, const UnitConfig& unit, const std::string& firmware) {
    UnitState& s = unitState(line, unit);
    if (s.firmware != firmware) {
        log_(line.name + " unit " + std::to_string(unit.address) + ": firmware \"" + firmware + "\"");
        s.firmware = firmware;
        s.discovered = false; // the device's software version changes with it
        publishState(line, unit, s, true);
    }
}

void Gateway::availability(const LineConfig& line, const UnitConfig& unit, bool online) {
    log_(line.name + " unit " + std::to_string(unit.address) + ": " +
         (online ? "online" : "offline (no answer within " + std::to_string(unit.timeoutMs) + " ms)"));
    const recording::Event e{clock_(), recording::EventKind::Link, "Link", online ? "back" : "lost"};
    UnitState& s = unitState(line, unit);
    // A "Link lost" alarm is always sent, but "back" only for a unit that has produced a reading.
    // The retained availability is sent in either case.
    if (!online || s.haveReading) {
        send(Topic(addressOf(line, unit), Kind::Alarm), AlarmPayload(e), false);
    }
    send(Topic(addressOf(line, unit), Kind::Availability), online ? "online" : "offline", true);
}

void Gateway::commandDone(const LineConfig& line, const UnitConfig& unit, const UnitCommand& command, bool ok,
                          const std::string& reason) {
    log_(line.name + " unit " + std::to_string(unit.address) + ": command " + command.text +
         (ok ? " done" : " failed: " + reason));
    send(Topic(addressOf(line, unit), Kind::Result), ResultPayload(command.text, ok, reason, clock_()),
         false);
}

void Gateway::refuse(const std::string& topic, const std::string& why) {
    log_("command refused on " + topic + ": " + why);
}

// Validates a command topic and payload and queues the command on its unit's poller. Until the
// unit is known, a refusal is only logged; after that, each refusal also publishes a failed result
// for the unit.
void Gateway::message(const std::string& topic, const std::string& payload) {
    // root/site/<line>/<address>/command, for a unit that takes commands.
    const std::string prefix = config_.root + "/" + config_.site + "/";
    const std::string suffix = std::string("/") + TopicOf(Kind::Command).suffix;
    // The topic is cut to 200 characters and its control characters become '?' before it is used
    // in log lines.
    std::string printable = topic.substr(0, 200);
    std::replace_if(
        printable.begin(), printable.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, '?');
    // The length test requires something between the prefix and the suffix, so an empty middle is
    // refused here.
    if (!topic.starts_with(prefix) || !topic.ends_with(suffix) ||
        topic.size() <= prefix.size() + suffix.size()) {
        return refuse(printable, "unknown topic");
    }
    // With root "r", site "s" and a command suffix, "r/s/north/5/<suffix>" gives middle "north/5",
    // line "north" and address text "5". A middle with no slash gives an empty address, which
    // matches no unit.
    const std::string middle = topic.substr(prefix.size(), topic.size() - prefix.size() - suffix.size());
    const auto slash = middle.find('/');
    const std::string lineName = middle.substr(0, slash);
    const std::string addressText = slash == std::string::npos ? "" : middle.substr(slash + 1);
    LinePoller* poller = nullptr;
    for (LinePoller* l : lines_) {
        if (l->config().name == lineName) {
            poller = l;
        }
    }
    const UnitConfig* unit = nullptr;
    if (poller) {
        for (const UnitConfig& u : poller->config().units) {
            // The address is compared as decimal text, so "05" does not match unit 5.
            if (std::to_string(u.address) == addressText) {
                unit = &u;
            }
        }
    }
    if (!unit) {
        return refuse(printable, "unknown topic (no such line or unit)");
    }
    const Address address = addressOf(poller->config(), *unit);
    const auto result = [&](const std::string& text, const std::string& why) {
        refuse(printable, why);
        send(Topic(address, Kind::Result), ResultPayload(text, false, why, clock_()), false);
    };
    if (!unit->commands) {
        return result("", "commands are not enabled for this unit");
    }
    // The size is checked before parsing, so oversized payloads are never parsed.
    if (payload.size() > kMaxCommandBytes) {
        return result("", "message too large (more than " + std::to_string(kMaxCommandBytes) + " bytes)");
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(payload), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return result("", "not a JSON object");
    }
    const QJsonObject o = doc.object();
    const std::string command = o.value("command").toString().toStdString();
    UnitCommand c;
    c.text = command;
    if (command == "run" || command == "stop") {
        // "command" must be the only key.
        if (o.size() != 1) {
            return result(command, "run and stop take nothing else");
        }
        c.kind = UnitCommand::Kind::RunStop;
        c.run = command == "run";
    } else if (command == "write") {
        const std::string record = o.value("group").toString().toStdString();
        const device::ParameterGroup* group = nullptr;
        for (const device::ParameterGroup& g : device::ParameterGroups()) {
            if (g.record == record) {
                group = &g;
            }
        }
        // A group that the broker may not write gets the same answer as a group that does not
        // exist.
        if (!group || std::find(std::begin(kNotFromBroker), std::end(kNotFromBroker), record) !=
                          std::end(kNotFromBroker)) {
            return result(command, "no group '" + record.substr(0, 40) + "' that the broker may write");
        }
        c.text = command + " " + record;
        // Exactly three keys are required, and "values" must be an object.
        if (!o.value("values").isObject() || o.size() != 3) {
            return result(c.text, "write takes command, group and values {field: value}");
        }
        const QJsonObject values = o.value("values").toObject();
        configfiles::Settings settings;
        for (const std::uint16_t reg : group->order()) {
            const device::RegisterRow& row = device::RegisterAt(reg);
            const QJsonValue v = values.value(QString::fromStdString(FieldName(row)));
            // Strings are trimmed and numbers are written with 15 significant digits; values of
            // other JSON types leave their field unset.
            if (v.isString()) {
                settings.values[reg] = v.toString().trimmed().toStdString();
            } else if (v.isDouble()) {
                settings.values[reg] = QString::number(v.toDouble(), 'g', 15).toStdString();
            }
        }
        // Every key in "values" must name a field of the group, or the whole command is refused.
        for (auto it = values.begin(); it != values.end(); ++it) {
            const bool known =
                std::any_of(group->order().begin(), group->order().end(), [&](std::uint16_t reg) {
                    return FieldName(device::RegisterAt(reg)) == it.key().toStdString();
                });
            if (!known) {
                return result(c.text, "unknown field '" + it.key().left(40).toStdString() + "'");
            }
        }
        // Checked exactly as the group's Set checks it.
        const configfiles::Checked checked = configfiles::Check(settings);
        const std::string groupPrefix = std::string(record) + "/";
        // All settings are checked, but only problems under this group's key prefix refuse the
        // command.
        for (const configfiles::Problem& p : checked.problems) {
            if (p.key.starts_with(groupPrefix)) {
                return result(c.text, configfiles::Describe(p));
            }
        }
        c.kind = UnitCommand::Kind::WriteGroup;
        c.group = group;
        c.parameters = checked.parameters;
    } else {
        return result(command.substr(0, 40), "unknown command (run, stop or write)");
    }
    // queue() refuses when the unit already has a command waiting or running.
    if (!poller->queue(unit->address, c)) {
        return result(c.text, "another command for this unit is still under way");
    }
    log_(lineName + " unit " + addressText + ": command " + c.text + " queued");
}

} // namespace kelvane::gateway
