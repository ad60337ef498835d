#pragma once
// The gateway's configuration: the broker, the site, and the lines with their units. INI text read
// through QSettings, refused whole (every problem with its line and key) when anything in it is wrong:
//
//   [Broker]
//   Url=mqtt://broker.example:1883
//   ClientId=kelvane-hall-a
//   [Site]
//   Name=hall-a
//   [bus1]                  ; every other section is a line; its name is the line's name in topics
//   Port=COM1               ; a COM name, or rtu-tcp://HOST:PORT / modbus-tcp://HOST:PORT
//   Units=1,2,3
//   Name.2=Cabinet 2
//
//   LoadedSite f = LoadSite("/etc/kelvane/gateway.conf");
//   if (!f.config) { for (auto& p : f.problems) std::cerr << configfiles::Describe(p) << '\n'; }
#include "configfiles/config_file.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::gateway {

// Anything larger is no gateway configuration (a site of a few hundred units has a few kilobytes).
inline constexpr long long kMaxSiteFileBytes = 1024 * 1024;
inline constexpr int kMaxUnitsPerLine = 247;

struct UnitConfig {
    int address = 1;
    std::string name;        // "" when not named
    int pollPeriodMs = 1000; // the shortest time from the start of one of its cycles to the next
    int timeoutMs = 3000;    // offline once no answer came for this long and a request went unanswered
    bool commands = false;   // Run/Stop and configuration writes from the broker
};

struct LineConfig {
    std::string name; // the topic level of the line
    std::string port; // COM name or network line text
    int baud = 9600;
    std::vector<UnitConfig> units;
};

struct BrokerConfig {
    std::string host = "localhost";
    int port = 1883;
    std::string clientId;     // "" : kelvane-gateway-<site>
    std::string user;         // "" : no user name
    std::string passwordFile; // the password is the file's first line
    bool tls = false;
    std::string caFile; // "" with TLS: the system's certificates
    int keepAliveSeconds = 30;
};

struct SiteConfig {
    BrokerConfig broker;
    std::string root = "kelvane";
    std::string site = "site";
    bool discovery = false;
    std::string discoveryPrefix = "homeassistant";
    std::vector<LineConfig> lines;

    std::string clientId() const {
        return broker.clientId.empty() ? "kelvane-gateway-" + site : broker.clientId;
    }
};

struct LoadedSite {
    std::optional<SiteConfig> config;
    std::vector<configfiles::Problem> problems;
};
LoadedSite LoadSite(const std::string& path);

// "mqtt://HOST:PORT", "mqtts://HOST:PORT" or "HOST[:PORT]"; false for anything else.
bool ParseBrokerUrl(std::string_view text, BrokerConfig& broker);
// "1,2,5-7": addresses 1 ... 247 in ascending order without repeats; false with a reason otherwise.
bool ParseAddressList(std::string_view text, std::vector<int>& addresses, std::string& reason);
// Whether a text may be one level of a topic: not empty, no '/', '+', '#', control characters.
bool IsTopicLevel(std::string_view text);

// The commented example that the package installs.
std::string ExampleText();

} // namespace kelvane::gateway
