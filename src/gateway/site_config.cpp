/*
 * Loads the gateway's INI configuration into a SiteConfig and collects every problem with its key
 * and line, returning the configuration only when there are none. LoadSite first checks the file
 * as a whole and then walks QSettings' keys. [Broker] and [Site] keys go through the SiteKeys
 * table, whose take functions parse straight into one shared SiteConfig; every other section
 * becomes a line. The broker rules that span several keys run after all keys are taken. The lines
 * are then built in the order of their headings, each with its units and per-unit overrides.
 * ParseInt, ParseAddressList and IsTopicLevel are the checks behind most values.
 */
#include "gateway/site_config.h"

#include "link/network_line.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <map>
#include <set>

namespace kelvane::gateway {
namespace {

using configfiles::Problem;

constexpr std::string_view kBroker = "Broker";
constexpr std::string_view kSite = "Site";

// Accepts only a whole decimal number within [low, high]. `out` is written only on success, so the
// take functions can parse straight into the configuration without spoiling a field on bad input.
// from_chars takes a leading '-' but no '+' or leading spaces: "-5" with low 1 fails on the range,
// while "+5" and " 5" fail to parse at all.
bool ParseInt(std::string_view text, int low, int high, int& out) {
    int v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty() || v < low || v > high) {
        return false;
    }
    out = v;
    return true;
}

// Case-sensitive: "Yes" or "TRUE" fail, and `out` keeps its value.
bool ParseBool(std::string_view text, bool& out) {
    if (text == "true" || text == "yes" || text == "on" || text == "1") {
        out = true;
        return true;
    }
    if (text == "false" || text == "no" || text == "off" || text == "0") {
        out = false;
        return true;
    }
    return false;
}

// "COM" followed by a number from 1 to 255 and nothing after it: "COM3" passes, while "COM0",
// "COM256", "com3" and "COM" do not.
bool IsComName(std::string_view text) {
    int n = 0;
    return text.size() > 3 && text.substr(0, 3) == "COM" && ParseInt(text.substr(3), 1, 255, n);
}

// A key of [Broker] or [Site]: how its text is taken into the configuration; "" when it is taken,
// the reason otherwise.
struct SiteKey {
    std::string_view section;
    std::string_view name;
    // Parses the value into the SiteConfig it is given and returns the reason on failure. Keys are
    // matched case-sensitively on both section and name.
    std::function<std::string(const std::string&, SiteConfig&)> take;
};

// Shared by Name and DiscoveryPrefix: the value must be one topic level, and `into` keeps its old
// value when it is not.
std::string Level(const std::string& v, std::string& into) {
    if (!IsTopicLevel(v)) {
        return "not a topic level (no '/', '+', '#', spaces at the ends or control characters)";
    }
    into = v;
    return {};
}

// Built once, on first use. LoadSite searches it linearly, so a key missing from here is reported
// as unknown. Url, Host, Port and Tls all write the same broker fields, so when several are given
// the one taken last decides. The checks after the key loop report a Tls that contradicts the
// Url's scheme.
const std::vector<SiteKey>& SiteKeys() {
    static const std::vector<SiteKey> keys = {
        {kBroker, "Url",
         [](const std::string& v, SiteConfig& c) {
             return ParseBrokerUrl(v, c.broker) ? std::string() : "not mqtt://HOST:PORT or mqtts://HOST:PORT";
         }},
        {kBroker, "Host",
         [](const std::string& v, SiteConfig& c) {
             // Refuses only an empty value or one that contains a space, '/' or tab.
             if (v.empty() || v.find_first_of(" /\t") != std::string::npos) {
                 return std::string("not a host name or address");
             }
             c.broker.host = v;
             return std::string();
         }},
        {kBroker, "Port",
         [](const std::string& v, SiteConfig& c) {
             return ParseInt(v, 1, 65535, c.broker.port) ? std::string() : "allowed 1 to 65535";
         }},
        {kBroker, "ClientId",
         [](const std::string& v, SiteConfig& c) {
             // The id must also be a topic level, so "gw/1" or "gw#" fail, and it may have at most
             // 64 bytes.
             if (v.size() > 64 || !IsTopicLevel(v)) {
                 return std::string("not a client id (up to 64 characters, no '/', '+', '#')");
             }
             c.broker.clientId = v;
             return std::string();
         }},
        {kBroker, "User",
         [](const std::string& v, SiteConfig& c) { return c.broker.user = v, std::string(); }},
        {kBroker, "PasswordFile",
         [](const std::string& v, SiteConfig& c) { return c.broker.passwordFile = v, std::string(); }},
        {kBroker, "Tls",
         [](const std::string& v, SiteConfig& c) {
             return ParseBool(v, c.broker.tls) ? std::string() : "allowed true or false";
         }},
        {kBroker, "CaFile",
         [](const std::string& v, SiteConfig& c) { return c.broker.caFile = v, std::string(); }},
        {kBroker, "KeepAlive",
         [](const std::string& v, SiteConfig& c) {
             // Seconds; a value that fails leaves the default of 30.
             return ParseInt(v, 5, 3600, c.broker.keepAliveSeconds) ? std::string() : "allowed 5 to 3600 s";
         }},
        {kSite, "Name", [](const std::string& v, SiteConfig& c) { return Level(v, c.site); }},
        {kSite, "Root",
         [](const std::string& v, SiteConfig& c) {
             // The root may have levels of its own ("plant/hvac").
             for (std::size_t at = 0, next = 0; next != std::string::npos; at = next + 1) {
                 // Each pass checks the level from `at` up to the next '/'. For "plant/hvac" the
                 // passes check "plant" (next 5) and then "hvac" (next npos, which ends the loop).
                 // The values "", "a//b" and "a/" each yield an empty level and fail.
                 next = v.find('/', at);
                 if (!IsTopicLevel(v.substr(at, next == std::string::npos ? std::string::npos : next - at))) {
                     return std::string("not a topic (levels without '+', '#', empty levels or control "
                                        "characters)");
                 }
             }
             c.root = v;
             return std::string();
         }},
        {kSite, "Discovery",
         [](const std::string& v, SiteConfig& c) {
             return ParseBool(v, c.discovery) ? std::string() : "allowed true or false";
         }},
        {kSite, "DiscoveryPrefix",
         [](const std::string& v, SiteConfig& c) { return Level(v, c.discoveryPrefix); }},
    };
    return keys;
}

// The text of a key as written: a value with commas comes back from QSettings as a list.
std::string TextOf(const QVariant& v) {
    // QSettings turns "1,2,5-7" into a list; joining it with ',' gives back one text for
    // ParseAddressList and the other parsers.
    if (v.typeId() == QMetaType::QStringList) {
        return v.toStringList().join(",").trimmed().toStdString();
    }
    return v.toString().trimmed().toStdString();
}

// The line of a section's heading; 0 when it has none.
int SectionLine(const QByteArray& text, const std::string& section) {
    // Counts lines from 1 and returns the first heading whose trimmed name equals the section, so
    // "[ bus1 ]" also matches "bus1".
    int line = 0;
    for (const QByteArray& raw : text.split('\n')) {
        ++line;
        const QByteArray l = raw.trimmed();
        if (l.startsWith('[') && l.endsWith(']') &&
            l.mid(1, l.size() - 2).trimmed().toStdString() == section) {
            return line;
        }
    }
    return 0;
}

// Whether a broker URL gives its port ("mqtt://h:1883", "[::1]:1883"; not "mqtts://h", "[::1]").
bool UrlHasPort(std::string_view url) {
    if (const auto scheme = url.find("://"); scheme != std::string_view::npos) {
        url.remove_prefix(scheme + 3);
    }
    const auto close = url.rfind(']');
    const auto colon = url.rfind(':');
    return colon != std::string_view::npos && (close == std::string_view::npos || colon > close);
}

} // namespace

// Bytes from 0x80 up pass, so UTF-8 names are allowed. Only spaces at the ends are refused, so
// "hall a" passes, while a tab anywhere fails as a control character.
bool IsTopicLevel(std::string_view text) {
    if (text.empty() || text.front() == ' ' || text.back() == ' ') {
        return false;
    }
    return std::none_of(text.begin(), text.end(), [](char c) {
        return c == '/' || c == '+' || c == '#' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

bool ParseBrokerUrl(std::string_view text, BrokerConfig& broker) {
    // Works on a copy and assigns `broker` only at the end, so a false return leaves every field
    // as it was.
    BrokerConfig b = broker;
    if (text.starts_with("mqtt://")) {
        text.remove_prefix(7);
        b.tls = false;
    } else if (text.starts_with("mqtts://")) {
        text.remove_prefix(8);
        b.tls = true;
        b.port = 8883;
    }
    if (text.ends_with("/")) {
        text.remove_suffix(1);
    }
    std::string_view host = text;
    // Brackets hold an IPv6 address whose colons must not be taken for the port: "[::1]:1883"
    // gives host "::1" and leaves ":1883". Anything other than a port after ']' fails.
    if (text.starts_with("[")) {
        const auto close = text.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        host = text.substr(1, close - 1);
        text.remove_prefix(close + 1);
        if (!text.empty() && !text.starts_with(":")) {
            return false;
        }
    } else if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        text.remove_prefix(colon);
    } else {
        text = {};
    }
    // A bare trailing ':' fails here because the empty number does not parse.
    if (text.starts_with(":") && !ParseInt(text.substr(1), 1, 65535, b.port)) {
        return false;
    }
    // '@' is refused, so "user@h" is not accepted as a host.
    if (host.empty() || host.find_first_of(" /@\t") != std::string_view::npos) {
        return false;
    }
    b.host = std::string(host);
    broker = b;
    return true;
}

// Builds into the locals `out` and `seen`, so `addresses` changes only on success and `reason`
// only on failure.
bool ParseAddressList(std::string_view text, std::vector<int>& addresses, std::string& reason) {
    std::set<int> seen;
    std::vector<int> out;
    std::size_t at = 0;
    // Each pass takes the text up to the next comma. An empty text or a trailing comma yields an
    // empty item, which fails to parse, so "" and "1," are refused.
    while (at <= text.size()) {
        const auto comma = text.find(',', at);
        std::string_view item =
            text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
        // Only spaces are trimmed: "1, 2" passes, while a tab beside a number fails.
        while (!item.empty() && item.front() == ' ') {
            item.remove_prefix(1);
        }
        while (!item.empty() && item.back() == ' ') {
            item.remove_suffix(1);
        }
        int first = 0;
        int last = 0;
        const auto dash = item.find('-');
        // A single address parses into both first and last, so both forms share the loop below.
        // "5-7" gives 5 to 7, "7-5" fails on first <= last, and "-3" fails on the empty part
        // before the dash.
        const bool ok = dash == std::string_view::npos
                            ? ParseInt(item, 1, 247, first) && ParseInt(item, 1, 247, last)
                            : ParseInt(item.substr(0, dash), 1, 247, first) &&
                                  ParseInt(item.substr(dash + 1), 1, 247, last) && first <= last;
        if (!ok) {
            reason = "'" + std::string(item) + "' is not an address 1 to 247 or a range such as 5-7";
            return false;
        }
        for (int a = first; a <= last; ++a) {
            // Duplicates are caught across items too: "1-3,2" reports that address 2 is given
            // twice.
            if (!seen.insert(a).second) {
                reason = "address " + std::to_string(a) + " given twice";
                return false;
            }
            out.push_back(a);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        at = comma + 1;
    }
    // The result is ascending whatever the written order: "7,1-2" gives 1, 2, 7.
    std::sort(out.begin(), out.end());
    addresses = std::move(out);
    return true;
}

LoadedSite LoadSite(const std::string& path) {
    LoadedSite out;
    const auto whole = [&](std::string reason) {
        out.problems.push_back({0, "", "", std::move(reason)});
        return out;
    };
    const QString qpath = QString::fromStdString(path);
    const QFileInfo info(qpath);
    if (!info.exists()) {
        return whole("no such file");
    }
    if (!info.isFile()) {
        return whole("not a file");
    }
    if (info.size() > kMaxSiteFileBytes) {
        return whole("too large for a gateway configuration (" + std::to_string(info.size()) + " bytes)");
    }
    QFile file(qpath);
    if (!file.open(QIODevice::ReadOnly)) {
        return whole("cannot be read: " + file.errorString().toStdString());
    }
    const QByteArray bytes = file.readAll();
    // A NUL byte marks binary content. The bytes are kept so each problem can be given its line,
    // while QSettings reads the file again on its own.
    if (bytes.contains('\0')) {
        return whole("not a text file");
    }
    QSettings ini(qpath, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        return whole("the INI text does not parse");
    }
    const auto problem = [&](const std::string& key, std::string value, std::string reason) {
        out.problems.push_back({configfiles::LineOf(bytes, key), key, std::move(value), std::move(reason)});
    };

    SiteConfig config;
    // Raw [Broker] texts, kept even for unknown or invalid keys, so the checks after the loop can
    // tell which keys were written at all.
    std::map<std::string, std::string> broker; // the [Broker] keys as written
    std::map<std::string, LineConfig> lines;   // by section, in the order of the file below
    std::vector<std::string> lineOrder;
    std::set<std::string> ports;
    // allKeys gives each key as "Section/name", and keys before any heading have no slash. A
    // section without keys yields nothing here and so never becomes a line.
    for (const QString& qkey : ini.allKeys()) {
        const std::string key = qkey.toStdString();
        const std::string value = TextOf(ini.value(qkey));
        const auto slash = key.find('/');
        if (slash == std::string::npos) {
            problem(key, value, "outside any section");
            continue;
        }
        const std::string section = key.substr(0, slash);
        if (section == kBroker || section == kSite) {
            const auto& keys = SiteKeys();
            const std::string name = key.substr(slash + 1);
            if (section == kBroker) {
                broker[name] = value;
            }
            const auto k = std::find_if(keys.begin(), keys.end(), [&](const SiteKey& s) {
                return s.section == section && s.name == name;
            });
            if (k == keys.end()) {
                problem(key, value, "unknown key");
            } else if (std::string why = k->take(value, config); !why.empty()) {
                problem(key, value, why);
            }
            continue;
        }
        // Only the first key of a section creates its line; the section's keys are read again as a
        // group below.
        if (!lines.count(section)) {
            lines[section].name = section;
            lineOrder.push_back(section);
        }
    }

    // The broker's keys together: TLS as both the Url and Tls say, the files that go with it.
    const auto given = [&](const std::string& name) { return broker.count(name) > 0; };
    // The text as written, even when the Url failed to parse.
    const std::string url = given("Url") ? broker["Url"] : "";
    const bool urlTls = url.starts_with("mqtts://");
    bool tls = false;
    if (given("Tls") && ParseBool(broker["Tls"], tls) && (urlTls || url.starts_with("mqtt://")) &&
        tls != urlTls) {
        problem("Broker/Tls", broker["Tls"],
                std::string("the Url says ") + (urlTls ? "mqtts:// (TLS)" : "mqtt:// (no TLS)"));
    }
    // Uses the final TLS setting, whether it came from the Url or from Tls.
    if (given("CaFile") && !config.broker.tls) {
        problem("Broker/CaFile", broker["CaFile"], "a CA file is for TLS: mqtts:// in the Url, or Tls=true");
    }
    if (given("PasswordFile") && config.broker.user.empty()) {
        problem("Broker/PasswordFile", broker["PasswordFile"], "a password file needs its User");
    }
    if (config.broker.tls && !given("Port") && !UrlHasPort(url)) {
        config.broker.port = 8883;
    }

    // The lines in the order of the file, each checked as a whole.
    std::sort(lineOrder.begin(), lineOrder.end(), [&](const std::string& a, const std::string& b) {
        return SectionLine(bytes, a) < SectionLine(bytes, b);
    });
    for (const std::string& section : lineOrder) {
        LineConfig& line = lines[section];
        ini.beginGroup(QString::fromStdString(section));
        const QStringList keys = ini.childKeys();
        std::map<std::string, std::string> values;
        for (const QString& k : keys) {
            values[k.toStdString()] = TextOf(ini.value(k));
        }
        ini.endGroup();
        const auto key = [&](const std::string& name) { return section + "/" + name; };
        // The section name becomes the line's topic level, so it must pass IsTopicLevel, and
        // "General" is refused as well. The problem is filed under the section's first key.
        if (!IsTopicLevel(section) || section == "General") {
            problem(key(keys.value(0).toStdString()), "",
                    "'" + section + "' cannot name a line (a topic level)");
        }
        std::vector<int> addresses;
        std::vector<int> commands;
        // Line-wide defaults equal to UnitConfig's. PollPeriod and Timeout replace them, and the
        // per-unit keys replace those in turn.
        int pollPeriod = 1000;
        int timeout = 3000;
        std::string reason;
        if (!values.count("Port")) {
            problem(key("Port"), "",
                    "every line needs its Port (COMn, rtu-tcp://HOST:PORT or modbus-tcp://HOST:PORT)");
        } else {
            const std::string& port = values["Port"];
            if (!IsComName(port) && !link::ParseNetworkLine(port)) {
                problem(key("Port"), port, "not COMn, rtu-tcp://HOST:PORT or modbus-tcp://HOST:PORT");
            } else if (!ports.insert(port).second) {
                problem(key("Port"), port, "another line has this port");
            }
            // Assigned even after a problem: any problem keeps the whole configuration from being
            // returned, so partial values never leave LoadSite.
            line.port = port;
        }
        if (!values.count("Units")) {
            problem(key("Units"), "", "every line needs its Units (addresses such as 1,2,5-7)");
        } else if (!ParseAddressList(values["Units"], addresses, reason)) {
            problem(key("Units"), values["Units"], reason);
        }
        for (const auto& [name, value] : values) {
            if (name == "Port" || name == "Units") {
                continue;
            }
            if (name == "Baud") {
                static constexpr std::array<int, 8> kRates{1200,  2400,  4800,  9600,
                                                           19200, 38400, 57600, 115200};
                // ParseInt bounds the range and the list then allows only standard rates: "9600"
                // passes, while "14400" fails although it is in range.
                if (!ParseInt(value, 1200, 115200, line.baud) ||
                    std::find(kRates.begin(), kRates.end(), line.baud) == kRates.end()) {
                    problem(key(name), value, "allowed 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200");
                }
            } else if (name == "PollPeriod") {
                // 0 is allowed (per ExampleText, as often as the line allows); 86400000 ms is one
                // day.
                if (!ParseInt(value, 0, 86'400'000, pollPeriod)) {
                    problem(key(name), value, "allowed 0 to 86400000 ms");
                }
            } else if (name == "Timeout") {
                if (!ParseInt(value, 1000, 3'600'000, timeout)) {
                    problem(key(name), value, "allowed 1000 to 3600000 ms");
                }
            } else if (name == "Commands") {
                // "all" becomes the single entry 0, which no address can be, and marks every unit
                // below. "none" leaves the list empty.
                if (value == "all") {
                    commands = {0};
                } else if (value != "none" && !ParseAddressList(value, commands, reason)) {
                    problem(key(name), value, reason + " (or all, none)");
                }
            } else if (!name.starts_with("Name.") && !name.starts_with("PollPeriod.") &&
                       !name.starts_with("Timeout.")) {
                // Per-unit keys are checked in the second pass below, so here they are only
                // exempted from the unknown-key report.
                problem(key(name), value, "unknown key");
            }
        }
        for (int a : addresses) {
            UnitConfig u;
            u.address = a;
            u.pollPeriodMs = pollPeriod;
            u.timeoutMs = timeout;
            // With Units=1,2,3 and Commands=2 only unit 2 takes commands; with Commands=all every
            // unit does.
            u.commands =
                !commands.empty() && (commands[0] == 0 || std::count(commands.begin(), commands.end(), a));
            line.units.push_back(u);
        }
        for (int a : commands) {
            // With Commands=5 and Units=1-3 this reports "address 5 is not in Units"; the sentinel
            // 0 is skipped.
            if (a != 0 && !std::count(addresses.begin(), addresses.end(), a)) {
                problem(key("Commands"), values["Commands"],
                        "address " + std::to_string(a) + " is not in Units");
            }
        }
        // Per unit: Name.N, PollPeriod.N, Timeout.N.
        for (const auto& [name, value] : values) {
            // Only the first dot splits a key, and only the three prefixes count here. Anything
            // else was already reported as unknown in the first pass.
            const auto dot = name.find('.');
            if (dot == std::string::npos) {
                continue;
            }
            const std::string what = name.substr(0, dot);
            if (what != "Name" && what != "PollPeriod" && what != "Timeout") {
                continue;
            }
            int address = 0;
            // The suffix is parsed inside the search, so "Name.9" with Units=1-3, or "Name.x",
            // finds no unit and is reported. Because this pass runs after the line-wide keys,
            // PollPeriod.3 overrides PollPeriod for unit 3 whatever the key order.
            const auto unit = std::find_if(line.units.begin(), line.units.end(), [&](const UnitConfig& u) {
                return ParseInt(name.substr(dot + 1), 1, 247, address) && u.address == address;
            });
            if (unit == line.units.end()) {
                problem(key(name), value, "'" + name.substr(dot + 1) + "' is not one of the line's Units");
            } else if (what == "Name") {
                // A unit name, unlike a topic level, may hold spaces and '/'. It must have 1 to 64
                // bytes and no control characters.
                if (value.empty() || value.size() > 64 || std::any_of(value.begin(), value.end(), [](char c) {
                        return static_cast<unsigned char>(c) < 0x20;
                    })) {
                    problem(key(name), value, "a name of 1 to 64 characters");
                }
                unit->name = value;
            } else if (what == "PollPeriod" && !ParseInt(value, 0, 86'400'000, unit->pollPeriodMs)) {
                problem(key(name), value, "allowed 0 to 86400000 ms");
            } else if (what == "Timeout" && !ParseInt(value, 1000, 3'600'000, unit->timeoutMs)) {
                problem(key(name), value, "allowed 1000 to 3600000 ms");
            }
        }
        config.lines.push_back(std::move(line));
    }
    // Stable, so problems on the same line keep the order in which they were found.
    std::stable_sort(out.problems.begin(), out.problems.end(),
                     [](const Problem& a, const Problem& b) { return a.line < b.line; });
    // The configuration is handed out only when nothing at all was wrong; otherwise the caller
    // gets the problems alone.
    if (out.problems.empty()) {
        out.config = std::move(config);
    }
    return out;
}

// The ';' lines are INI comments. The uncommented keys use the names and value forms that SiteKeys
// and the line checks accept.
std::string ExampleText() {
    return R"(; kelvane-gateway configuration: every unit of the site, polled and published to an MQTT broker.
; Lines starting with ';' are comments. A file with anything wrong in it is refused whole, with the
; line and key of every problem; options on the command line add to it or override it.

[Broker]
; mqtt://HOST:PORT, or mqtts://HOST:PORT for TLS (port 8883 when not given)
Url=mqtt://localhost:1883
; the client id at the broker; default kelvane-gateway-<site name>
;ClientId=kelvane-gateway-hall-a
; a user name, and the file whose first line is the password; the service reads it as the group
; kelvane-gateway: root:kelvane-gateway, mode 0640 (a file every user may read is warned about)
;User=kelvane
;PasswordFile=/etc/kelvane/broker-password
; with mqtts://: the CA certificate that signed the broker's certificate (default: the system's
; certificates); the broker's certificate must name the host or address of the Url
;CaFile=/etc/kelvane/site-ca.pem
; TLS for a broker given by Host and Port instead of a Url: true or false (8883 when no Port)
;Tls=false
; seconds between keep-alive pings, 5 to 3600
;KeepAlive=30

[Site]
; the site's topic level: kelvane/<Name>/<line>/<address>/state
Name=hall-a
; the first levels of every topic
Root=kelvane
; Home Assistant MQTT discovery: one device per unit, under DiscoveryPrefix
Discovery=false
;DiscoveryPrefix=homeassistant

; Every other section is one line; the section's name is the line's level in the topics.
[bus1]
; COMn as the window names it (~/.config/kelvane/ports/COMn, else /dev/ttyS<n-1>), or a network line:
; rtu-tcp://HOST:PORT (a serial device server) or modbus-tcp://HOST:PORT (a Modbus TCP gateway)
Port=COM1
; 1200 ... 115200 (a network line ignores it)
Baud=9600
; the units' addresses: a list, ranges allowed (1,2,5-7)
Units=1,2,3
; ms from the start of one cycle of a unit to the next (0: as often as the line allows)
PollPeriod=1000
; ms without an answer before a unit is published offline (1000 ... 3600000)
Timeout=3000
; units that take Run/Stop and configuration writes from the broker: none, all, or addresses
Commands=none
; names shown by Home Assistant, and a poll period of its own for one unit
Name.1=Cabinet 1
;PollPeriod.3=10000

;[bus2]
;Port=modbus-tcp://10.0.0.21:502
;Units=1-4
)";
}

} // namespace kelvane::gateway
