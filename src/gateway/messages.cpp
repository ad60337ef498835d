/*
 * Builds the topics and JSON payloads the gateway publishes. Topics come from an Address and a
 * Kind. State keys are derived once from the recording's columns and cached by StateFields. The
 * state, alarm and result payloads are built with QJsonObject and written compact.
 * DiscoveryMessages gives one Home Assistant config per state field, and its value templates name
 * the same keys that StatePayload writes, so renaming a key changes both the state message and the
 * entities together.
 */
#include "gateway/messages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

namespace kelvane::gateway {
namespace {

using recording::Column;

// TopicOf dereferences its search result without a check, so each Kind must keep a row in this
// table.
constexpr std::array<TopicRow, 6> kTopics{{
    {Kind::Gateway, "gateway"},
    {Kind::State, "state"},
    {Kind::Availability, "availability"},
    {Kind::Alarm, "alarm"},
    {Kind::Command, "command"},
    {Kind::Result, "result"},
}};

// How a column's unit reads in a key.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kUnitSuffix{{
    {"°C", "_c"},
    {"%RH", "_rh"},
    {"RPM", "_rpm"},
    {"V", "_v"},
    {"A", "_a"},
    {"W", "_w"},
    {"Wh", "_wh"},
    {"h", "_h"},
}};

// Columns whose key is not made from the name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 1> kKeyExceptions{{
    {"Run state", "running"},
}};

// Home Assistant's device class of a unit, by column unit.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kDeviceClass{{
    {"°C", "temperature"},
    {"%RH", "humidity"},
    {"V", "voltage"},
    {"A", "current"},
    {"W", "power"},
    {"Wh", "energy"},
    {"h", "duration"},
}};

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

std::string Compact(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// A value in its unit, rounded to the digits the column shows.
QJsonValue JsonValue(const Column& c, const device::CycleReading& r) {
    double v = 0;
    // A column with no value in the reading becomes JSON null rather than 0.
    if (!recording::Value(c, r, v)) {
        return QJsonValue::Null;
    }
    // Flags and alarms become booleans, and counts become integers by truncation. Combined values
    // round to two decimals. Everything else rounds to the column's decimals, except
    // SetTemperature, which always uses one.
    switch (c.kind) {
    case recording::Kind::Flag:
    case recording::Kind::Alarm:
        return v != 0;
    case recording::Kind::Unsigned:
    case recording::Kind::Signed:
        return static_cast<qint64>(v);
    case recording::Kind::Combined:
        return std::round(v * 100.0) / 100.0;
    default: {
        // For example, decimals 1 and v = 23.46 give scale 10, then 234.6, which rounds to 235 and
        // gives 23.5.
        const double scale = std::pow(10.0, c.kind == recording::Kind::SetTemperature ? 1 : c.decimals);
        return std::round(v * scale) / scale;
    }
    }
}

// The unit given as unit_of_measurement: "%RH" becomes "%", and any other unit passes through
// unchanged.
std::string Unit(const Column& c) {
    const std::string_view unit = c.unit;
    return unit == "%RH" ? "%" : std::string(unit);
}

} // namespace

const TopicRow& TopicOf(Kind kind) {
    return *std::find_if(kTopics.begin(), kTopics.end(), [&](const TopicRow& t) { return t.kind == kind; });
}

// With root "kelvane", site "s1", line "l2" and unit 3, State gives "kelvane/s1/l2/3/state" and
// Gateway gives "kelvane/s1/gateway".
std::string Topic(const Address& a, Kind kind) {
    std::string t = a.root + "/" + a.site + "/";
    if (kind != Kind::Gateway) {
        t += a.line + "/" + std::to_string(a.unit) + "/";
    }
    return t + TopicOf(kind).suffix;
}

// The exception table is checked first. Otherwise, for example, "Indoor temperature" with unit
// "°C" gives "indoor_temperature_c". Units are compared as whole strings, so "Wh" does not also
// match "W".
std::string KeyOf(const Column& c) {
    for (const auto& [name, key] : kKeyExceptions) {
        if (name == c.name) {
            return std::string(key);
        }
    }
    std::string key;
    for (const char ch : std::string_view(c.name)) {
        key += ch == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    for (const auto& [unit, suffix] : kUnitSuffix) {
        if (unit == c.unit) {
            key += suffix;
        }
    }
    return key;
}

std::span<const StateField> StateFields() {
    // Built on the first call only. Alarm columns keep their plain name as key, since they sit
    // under "alarms". Every other column takes KeyOf.
    static const std::vector<StateField> fields = [] {
        std::vector<StateField> out;
        for (const Column& c : recording::Columns()) {
            out.push_back({c.kind == recording::Kind::Alarm ? std::string(c.name) : KeyOf(c), &c});
        }
        return out;
    }();
    return fields;
}

std::string StatePayload(const device::CycleReading& r, const std::string& firmware,
                         const recording::Timestamp& time, bool withTime) {
    QJsonObject o;
    QJsonObject alarms;
    for (const StateField& f : StateFields()) {
        (f.column->kind == recording::Kind::Alarm ? alarms : o)[Q(f.key)] = JsonValue(*f.column, r);
    }
    o["alarms"] = alarms;
    // Read as Latin-1, so each byte of the firmware text maps to exactly one character.
    o["firmware"] = QString::fromLatin1(firmware.data(), static_cast<qsizetype>(firmware.size()));
    if (withTime) {
        o["time"] = Q(recording::FormatTimestamp(time));
    }
    return Compact(o);
}

std::string AlarmPayload(const recording::Event& e) {
    QJsonObject o;
    o["kind"] = recording::KindText(e.kind);
    o["name"] = Q(e.name);
    o["state"] = Q(e.state);
    o["time"] = Q(recording::FormatTimestamp(e.time));
    return Compact(o);
}

std::string ResultPayload(const std::string& command, bool ok, const std::string& reason,
                          const recording::Timestamp& time) {
    QJsonObject o;
    o["command"] = Q(command);
    o["ok"] = ok;
    o["reason"] = Q(reason);
    o["time"] = Q(recording::FormatTimestamp(time));
    return Compact(o);
}

std::vector<Discovery> DiscoveryMessages(const std::string& prefix, const Address& a,
                                         const std::string& unitName, const std::string& firmware) {
    // The id names the unit uniquely across site and line. It is the device identifier and the
    // prefix of each entity's id.
    const std::string id = "kelvane_" + a.site + "_" + a.line + "_" + std::to_string(a.unit);
    QJsonObject device;
    device["identifiers"] = QJsonArray{Q(id)};
    device["name"] =
        Q(unitName.empty() ? a.site + " " + a.line + " unit " + std::to_string(a.unit) : unitName);
    device["manufacturer"] = "Kelvane";
    device["model"] = "Cabinet air conditioner";
    if (!firmware.empty()) {
        device["sw_version"] = QString::fromLatin1(firmware.data(), static_cast<qsizetype>(firmware.size()));
    }
    // With availability_mode "all", an entity counts as available only while both the gateway
    // topic and the unit's topic say "online".
    QJsonArray availability{
        QJsonObject{{"topic", Q(Topic(a, Kind::Gateway))}},
        QJsonObject{{"topic", Q(Topic(a, Kind::Availability))}},
    };
    std::vector<Discovery> out;
    for (const StateField& f : StateFields()) {
        const Column& c = *f.column;
        const bool binary = c.kind == recording::Kind::Alarm || c.kind == recording::Kind::Flag;
        QJsonObject o;
        const std::string objectId = id + "_" + KeyOf(c);
        o["name"] = c.name;
        o["unique_id"] = Q(objectId);
        o["object_id"] = Q(objectId);
        o["state_topic"] = Q(Topic(a, Kind::State));
        o["availability"] = availability;
        o["availability_mode"] = "all";
        o["device"] = device;
        if (binary) {
            // Binary entities map the JSON boolean to ON/OFF. Alarms are read from inside the
            // "alarms" object.
            const std::string path =
                c.kind == recording::Kind::Alarm ? "value_json.alarms." + f.key : "value_json." + f.key;
            o["value_template"] = Q("{{ 'ON' if " + path + " else 'OFF' }}");
            if (c.kind == recording::Kind::Alarm) {
                o["device_class"] = "problem";
            }
        } else {
            o["value_template"] = Q("{{ value_json." + f.key + " }}");
            // A column with an empty unit gets no unit_of_measurement.
            if (*c.unit != '\0') {
                o["unit_of_measurement"] = Q(Unit(c));
            }
            for (const auto& [unit, cls] : kDeviceClass) {
                if (unit == c.unit) {
                    o["device_class"] = QString::fromUtf8(cls.data(), static_cast<qsizetype>(cls.size()));
                }
            }
            const std::string_view unit = c.unit;
            // Energy, hours and counters whose name ends in "starts" only grow, so they are
            // totals. Other columns with a unit are measurements, and unitless ones get no
            // state_class.
            const bool total = unit == "Wh" || unit == "h" || std::string_view(c.name).ends_with("starts");
            if (total) {
                o["state_class"] = "total_increasing";
            } else if (!unit.empty()) {
                o["state_class"] = "measurement";
            }
        }
        // Discovery topic: <prefix>/sensor/<objectId>/config, or binary_sensor for flags and
        // alarms.
        out.push_back(
            {prefix + "/" + (binary ? "binary_sensor" : "sensor") + "/" + objectId + "/config", Compact(o)});
    }
    return out;
}

} // namespace kelvane::gateway
