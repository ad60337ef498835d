#pragma once
// Network lines: a COM name that reaches the unit through a serial device server or a Modbus gateway
// on the site's network instead of a local device.
//   rtu-tcp://host:port      a transparent serial server: the RTU frames go unchanged over TCP
//   modbus-tcp://host:port   a Modbus TCP gateway: each RTU request goes out as a Modbus TCP
//                            request and each reply comes back as the RTU frame the engine expects
// A network line is a handle like a serial device's: line settings are accepted and ignored, and a
// connection that drops is a device that has gone.
#include "link/serial_handle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane::link {

struct NetworkLine {
    enum class Kind { RtuOverTcp, ModbusTcp };
    Kind kind = Kind::RtuOverTcp;
    std::string host; // a name or an IPv4 address, or an IPv6 address without its brackets
    std::uint16_t port = 0;

    bool operator==(const NetworkLine&) const = default;
};

// Whether the text names a network line by its scheme (it may still be malformed).
bool HasNetworkScheme(std::string_view text);

// Parses "scheme://host:port" strictly: one of the two schemes, a host of letters, digits, '.', '-'
// and '_' (or an IPv6 address in brackets), a port of 1 ... 65535 in decimal digits, nothing else.
std::optional<NetworkLine> ParseNetworkLine(std::string_view text);

// The line's text as it is parsed.
std::string NetworkLineText(const NetworkLine& line);

// How long a first connection may take before the open fails.
constexpr int kNetworkConnectTimeoutMs = 3000;

// Connects to the line's host. With a wait, it waits at most that long for the connection and
// returns nullptr when it is refused, unreachable or slower; with no wait (a reconnect from the
// window's tick) it returns at once with the connection under way: until it is made the handle
// reads nothing and drops what is written, and if it fails the handle reports itself gone.
std::unique_ptr<SerialHandle> OpenNetworkHandle(const NetworkLine& line, int waitMs);

// Opens whatever a locator names: a network line (see above) or a serial device path. The first
// open of a network line waits for its connection; every later open through the same opener (a
// reconnect after the connection dropped) does not.
std::function<std::unique_ptr<SerialHandle>(const std::string&)> LineOpener();

} // namespace kelvane::link
