#pragma once
// What the gateway publishes, one table per kind of message: the topics with their retain flag, the
// fields of a unit's state, the alarm events, the Home Assistant discovery entries.
//
//   kelvane/<site>/gateway                        "online", "offline" (retained; the last will)
//   kelvane/<site>/<line>/<address>/state         retained JSON of every live value, with the unit
//                                                 in the key's name ("indoor_temperature_c": 23.5)
//   kelvane/<site>/<line>/<address>/availability  "online" / "offline" (retained)
//   kelvane/<site>/<line>/<address>/alarm         one JSON message per change
//   kelvane/<site>/<line>/<address>/command       JSON in (when the unit takes commands)
//   kelvane/<site>/<line>/<address>/result        JSON out: what became of a command
#include "device/live_values.h"
#include "recording/alarm_log.h"
#include "recording/columns.h"

#include <span>
#include <string>

namespace kelvane::gateway {

struct Address {
    std::string root;
    std::string site;
    std::string line;
    int unit = 0;
};

enum class Kind { Gateway, State, Availability, Alarm, Command, Result };

struct TopicRow {
    Kind kind;
    const char* suffix; // the last level; the gateway's own topic has no unit levels
};
const TopicRow& TopicOf(Kind kind);
std::string Topic(const Address& a, Kind kind);

// A field of the state message: its key, and the column of the recording that it shows.
struct StateField {
    std::string key;
    const recording::Column* column;
};
// Every live value and flag of the state, then the alarm inputs (under "alarms" by name).
std::span<const StateField> StateFields();
// The key of a column: its name in lower case with '_' for spaces, and the unit ("°C" -> "_c",
// "%RH" -> "_rh", "RPM" -> "_rpm").
std::string KeyOf(const recording::Column& c);

// The retained state: the fields, "alarms" {name: bool}, "running", "firmware" and "time" (local ISO
// 8601 with the offset). Keys in a fixed order; `withTime` false leaves the time out (to tell a
// change from a repeat).
std::string StatePayload(const device::CycleReading& r, const std::string& firmware,
                         const recording::Timestamp& time, bool withTime = true);

// {"kind":"alarm","name":"HighPressureAlarm","state":"on","time":"..."}
std::string AlarmPayload(const recording::Event& e);

// The result of a command: {"command":..., "ok":bool, "reason":..., "time":...}.
std::string ResultPayload(const std::string& command, bool ok, const std::string& reason,
                          const recording::Timestamp& time);

// Home Assistant discovery: one config message per entity of a unit (retained), each with its topic.
struct Discovery {
    std::string topic;
    std::string payload;
};
std::vector<Discovery> DiscoveryMessages(const std::string& prefix, const Address& a,
                                         const std::string& unitName, const std::string& firmware);

} // namespace kelvane::gateway
