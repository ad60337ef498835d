#pragma once
// The simulator's console from another terminal: a local socket that only its user can reach, in
// the folder .control beside the port-name links (mode 0700), named after the port; the socket itself
// is mode 0600.
//
//   kelvane-sim --control COM1 'fault silence' status
//
// sends each command as one line and prints the one-line answer to each, as the console would.
#include <filesystem>
#include <functional>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::sim {

// ports/COM1 -> ports/.control/COM1.sock
std::filesystem::path ControlSocketPath(const std::filesystem::path& link);

class ControlServer {
  public:
    using Execute = std::function<std::string(std::string_view)>;

    ControlServer() = default;
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;
    ~ControlServer() { close(); }

    // Listens on `path`, replacing a socket left behind (the caller holds the port name's lock).
    // False with a reason.
    bool open(const std::filesystem::path& path, std::string& error);
    void close();

    // Adds the listening socket and every client to `fds`.
    void addPollFds(std::vector<pollfd>& fds) const;
    // Accepts clients and answers their complete lines, from the entries that addPollFds added
    // starting at `first`.
    void serve(const std::vector<pollfd>& fds, std::size_t first, const Execute& execute);

  private:
    struct Client {
        int fd = -1;
        std::string pending;
    };
    static constexpr std::size_t kMaxClients = 8;

    int listener_ = -1;
    std::filesystem::path path_;
    std::vector<Client> clients_;
};

// kelvane-sim --control PORT [COMMAND...]: the commands from the arguments, or one per line from
// standard input when there are none. Returns the exit status: 0 when every answer is "ok ..." (or
// a status line), 1 when one is an error, 2 when no simulator serves the port.
int RunControlClient(const std::filesystem::path& link, const std::vector<std::string>& commands);

} // namespace kelvane::sim
