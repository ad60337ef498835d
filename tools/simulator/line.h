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

// Makes `link` a symbolic link to `target`. A link that points to a pseudo-terminal is replaced (the
// caller holds the port name's lock, so no running simulator serves it); anything else (a link to a
// real device, present or unplugged, a file) only with `force`. On success `replaced` is what a
// forced replacement displaced (empty otherwise). False with a reason.
bool InstallAlias(const std::filesystem::path& link, const std::string& target, bool force,
                  std::string& error, std::string* replaced = nullptr);
// Removes `link` if it still points to `target`; with `restore`, points it there again instead.
void RemoveAlias(const std::filesystem::path& link, const std::string& target,
                 const std::string& restore = {});

// The lock beside a port-name link (COM1 -> COM1.lock): a running simulator holds it (flock) for as
// long as it serves the name, with its pid inside, so a lock nobody holds is stale.
std::filesystem::path LockPath(const std::filesystem::path& link);
// Takes the lock; -1 with a reason when another running simulator holds it.
int LockPortName(const std::filesystem::path& link, std::string& error);
// Removes the lock file and lets it go.
void UnlockPortName(const std::filesystem::path& link, int fd);

// A port name served by this simulator: its lock, then its link. Releasing removes the link only if
// it still points to this simulator's pseudo-terminal (putting back a link that --force displaced),
// then the lock.
class PortClaim {
  public:
    PortClaim() = default;
    PortClaim(const PortClaim&) = delete;
    PortClaim& operator=(const PortClaim&) = delete;
    ~PortClaim() { release(); }

    bool take(const std::filesystem::path& link, const std::string& pty, bool force, std::string& error);
    void release();
    bool held() const { return lock_ >= 0; }

  private:
    std::filesystem::path link_;
    std::string pty_;
    std::string displaced_;
    int lock_ = -1;
    bool linked_ = false;
};

} // namespace kelvane::sim
