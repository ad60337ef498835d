#pragma once
// COM names that reach a unit over the network: a small file COMn in the network alias folder
// (link/serial_port.h, NetworkAliasFolder) holding one line "rtu-tcp://HOST:PORT" or
// "modbus-tcp://HOST:PORT".
//
//   for (const NetworkAlias& a : ListNetworkAliases(folder)) ... a.number, a.line, a.text
//   AliasResult r = WriteNetworkAlias(folder, 5, line, /*replace=*/false);
//   if (r.status == AliasStatus::Taken) ask, then WriteNetworkAlias(..., true)
#include "diagnostics/serial_devices.h"
#include "link/network_line.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::diagnostics {

struct NetworkAlias {
    int number = 0;                        // COM<number>
    std::optional<link::NetworkLine> line; // none when the file does not hold a line
    std::string text;                      // the file's first line, as it stands
};

// The alias files COM1 ... COM9 in `folder`, in order of their numbers.
std::vector<NetworkAlias> ListNetworkAliases(const std::filesystem::path& folder);

// Makes COM<number> in `folder` a file naming `line`. The line must be one that reads back the same
// (a host of letters, digits, '.', '-', '_' or an IPv6 address; a port of 1 ... 65535). An existing
// COM<number> that names something else (another line, or a device through a link) is replaced
// only with `replace`; without it the answer is Taken with what it names now. The file is written
// beside its place and renamed into it, so the name never holds half a line.
AliasResult WriteNetworkAlias(const std::filesystem::path& folder, int number, const link::NetworkLine& line,
                              bool replace);

// Removes the alias file COM<number> (not a link to a device).
AliasResult RemoveNetworkAlias(const std::filesystem::path& folder, int number);

} // namespace kelvane::diagnostics
