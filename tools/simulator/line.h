#pragma once
// The public side of the simulator: the pseudo-terminal that plays the serial line, and the link COMn
// in the port-alias folder that gives the service tool its device.
#include <filesystem>
#include <string>

namespace kelvane::sim {

struct PseudoTerminal {
    int master = -1;   // what the simulator reads requests from and writes replies to
    int keepOpen = -1; // a handle on the device side, so the line stays up between clients
    std::string path;  // the device, e.g. /dev/pts/4
};

// A raw pseudo-terminal at the given baud rate; false with a reason in error when none can be made.
bool OpenPseudoTerminal(int baud, PseudoTerminal& pty, std::string& error);
void ClosePseudoTerminal(PseudoTerminal& pty);
// The baud rate the line is set to now (the service tool sets it on its end); 0 when unknown.
int LineBaud(const PseudoTerminal& pty);

// $XDG_CONFIG_HOME/kelvane/ports (when set and absolute), else ~/.config/kelvane/ports.
std::filesystem::path PortAliasFolder();

// Makes `link` a symbolic link to `target`. A link that points to a pseudo-terminal or nowhere is
// replaced; anything else (a link to a real device, a file) only with `force`. False with a reason.
bool InstallAlias(const std::filesystem::path& link, const std::string& target, bool force,
                  std::string& error);
// Removes `link` if it still points to `target`.
void RemoveAlias(const std::filesystem::path& link, const std::string& target);

} // namespace kelvane::sim
