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

// A peer that streams bytes nobody asked for (a wrong service behind the address, a broken device
// server) is held to what a serial line holds: the line takes in at most kNetworkTakeInBytes per call
// and keeps at most kNetworkHeldBytes waiting (one more than the engine lets wait, so that the
// engine purges them as it purges a serial line's noise); the rest is dropped. What it cannot take in
// stays in the socket, whose full window makes the peer wait. A line that still has bytes in its
// socket after every call for kNetworkFloodLimitMs (longer than a poll cycle of answered requests)
// is flooded: its connection is closed and the line reports itself gone, to be opened again as a
// dropped connection is.
constexpr std::size_t kNetworkHeldBytes = 1024 + 1; // the engine's queued-input bound + 1
constexpr std::size_t kNetworkTakeInBytes = 4096;
constexpr int kNetworkFloodLimitMs = 2000;

// Connects to the line's host. With a wait, it waits at most that long for the connection and
// returns nullptr when it is refused, unreachable or slower; with no wait (an open from the window,
// a reconnect) it returns at once with the connection under way (reach() says when it is made or
// has failed): until it is made the handle reads nothing and drops what is written, and if it
// fails the handle reports itself gone. `failure`, when given, receives the cause when nullptr is
// returned: "host name not found", "connection refused", "no answer within 3 s", ...
std::unique_ptr<SerialHandle> OpenNetworkHandle(const NetworkLine& line, int waitMs,
                                                std::string* failure = nullptr);

} // namespace kelvane::link
