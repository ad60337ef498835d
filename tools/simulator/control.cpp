/*
 * Exposes the console over a Unix stream socket and provides the matching command-line client.
 * ControlServer::open creates an owner-only folder and socket. addPollFds appends the listener and
 * then each client to a caller's poll set. serve reads the results of that same poll, runs each
 * complete line through the supplied Execute callback and writes back the non-empty answers. close
 * drops every client and removes the socket file. RunControlClient connects to the path that
 * ControlSocketPath derives from a port's link, then sends commands one at a time and waits for
 * one answer line to each.
 */
#include "control.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kelvane::sim {

namespace {

using Clock = std::chrono::steady_clock;

// Appends the text for the current errno, so it is called straight after the failing system call.
std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Rejects a path whose text plus its terminating NUL does not fit in sun_path. The memcpy copies
// that NUL as well, so the stored address is terminated.
bool Address(const std::filesystem::path& path, sockaddr_un& address, std::string& error) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path) {
        error = "the control socket's path is too long: " + text;
        return false;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// Loops because send may write only part of the text. MSG_NOSIGNAL makes a closed peer return an
// error instead of raising SIGPIPE. EINTR is retried, and any other failure or a zero-byte send
// returns false.
bool SendAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A line without blanks, or a comment, gets no answer from the console.
bool Answered(std::string_view line) {
    // Leading spaces, tabs and carriage returns are skipped first, as the console's word splitting
    // does, so "  # note" also gets no answer.
    const auto first = line.find_first_not_of(" \t\r");
    return first != std::string_view::npos && line[first] != '#';
}

} // namespace

// A link /tmp/ttyS9 gives /tmp/.control/ttyS9.sock, so each port gets its own socket in a folder
// beside the link.
std::filesystem::path ControlSocketPath(const std::filesystem::path& link) {
    return link.parent_path() / ".control" / (link.filename().string() + ".sock");
}

bool ControlServer::open(const std::filesystem::path& path, std::string& error) {
    close();
    const std::string folder = path.parent_path().string();
    // Only the last folder level is created. An existing folder is accepted here and checked next.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = Errno("cannot create " + folder);
        return false;
    }
    // The folder must be ours alone: a real folder (not a link), owned by us, closed to others.
    struct stat st {};
    // lstat reports a symbolic link in the folder's place as a link, so it is rejected rather than
    // followed.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        error = folder + " is not a folder of this user";
        return false;
    }
    // Any group or other permission bit is cleared, leaving mode 0700.
    if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) {
        error = Errno("cannot close " + folder + " to other users");
        return false;
    }
    sockaddr_un address{};
    if (!Address(path, address, error)) {
        return false;
    }
    // The listener is nonblocking, so serve's accept loop ends with an error once no connection is
    // waiting instead of blocking.
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ < 0) {
        error = Errno("socket");
        return false;
    }
    // A socket file left by an earlier run would make bind fail, so it is removed first; a failed
    // unlink is ignored.
    unlink(address.sun_path);
    // The umask 0177 makes bind create the socket file with at most mode 0600. This leaves no
    // window in which others could connect, and the chmod afterwards sets the same mode.
    const mode_t saved = umask(0177);
    const int bound = bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    umask(saved);
    if (bound != 0 || chmod(address.sun_path, 0600) != 0 || listen(listener_, 4) != 0) {
        error = Errno("cannot listen on " + path.string());
        close();
        return false;
    }
    // path_ is recorded only on success, and close uses it to remove the socket file.
    path_ = path;
    return true;
}

// Clients are closed even when no listener is open. The socket file is removed only while a
// listener exists.
void ControlServer::close() {
    for (auto& c : clients_) {
        ::close(c.fd);
    }
    clients_.clear();
    if (listener_ >= 0) {
        ::close(listener_);
        listener_ = -1;
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
}

// The listener always comes first, then the clients in clients_ order. serve relies on this
// layout, reading fds[first] for the listener and fds[first + 1 + i] for client i.
void ControlServer::addPollFds(std::vector<pollfd>& fds) const {
    fds.push_back({listener_, POLLIN, 0});
    for (const auto& c : clients_) {
        fds.push_back({c.fd, POLLIN, 0});
    }
}

void ControlServer::serve(const std::vector<pollfd>& fds, std::size_t first, const Execute& execute) {
    if (listener_ < 0 || first >= fds.size()) {
        return;
    }
    // Clients first, as they were when the fds were gathered; then newcomers.
    std::vector<int> gone;
    // The second bound stops at the entries that were actually gathered, so no client is read
    // against another descriptor's revents.
    for (std::size_t i = 0; i < clients_.size() && first + 1 + i < fds.size(); ++i) {
        auto& c = clients_[i];
        const short events = fds[first + 1 + i].revents;
        if ((events & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        char buffer[1024];
        // accept4 is given only SOCK_CLOEXEC, so accepted sockets are blocking, and MSG_DONTWAIT
        // keeps this read from stalling the poll loop. A return of 0 means the peer closed.
        const ssize_t n = recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        if (n <= 0) {
            gone.push_back(c.fd);
            continue;
        }
        c.pending.append(buffer, static_cast<std::size_t>(n));
        // Each complete line is run and removed before the next newline is searched for, and a
        // trailing partial line waits in pending for the next read. A '\r' before the '\n' reaches
        // execute, where Words treats it as a blank.
        for (auto end = c.pending.find('\n'); end != std::string::npos; end = c.pending.find('\n')) {
            const std::string answer = execute(std::string_view(c.pending).substr(0, end));
            c.pending.erase(0, end + 1);
            // Empty answers are not sent, which matches the client's Answered check: the client
            // does not wait for them.
            if (!answer.empty() && !SendAll(c.fd, answer + "\n")) {
                gone.push_back(c.fd);
                break;
            }
        }
        // Only an unfinished line can remain here, so a client is dropped once such a line passes
        // 4096 bytes.
        if (c.pending.size() > 4096) {
            SendAll(c.fd, "error: line too long\n");
            gone.push_back(c.fd);
        }
    }
    // Dropped clients are removed only after the loop, because erasing inside it would shift
    // clients_ out of line with the fds indices.
    for (const int fd : gone) {
        std::erase_if(clients_, [fd](const Client& c) { return c.fd == fd; });
        ::close(fd);
    }
    if ((fds[first].revents & POLLIN) != 0) {
        for (;;) {
            // Takes every waiting connection, and ends when accept4 fails, normally because the
            // nonblocking listener has none left.
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                break;
            }
            // A newcomer beyond kMaxClients gets one error line and is closed.
            if (clients_.size() >= kMaxClients) {
                SendAll(fd, "error: too many control clients\n");
                ::close(fd);
                continue;
            }
            clients_.push_back({fd, {}});
        }
    }
}

// Returns 0 when every answer was ok and 1 when at least one answer began with error. It returns 2
// when the socket could not be reached, a command could not be sent or no answer came.
int RunControlClient(const std::filesystem::path& link, const std::vector<std::string>& commands) {
    const auto path = ControlSocketPath(link);
    const std::string port = link.filename().string();
    sockaddr_un address{};
    std::string error;
    if (!Address(path, address, error)) {
        std::cerr << "kelvane-sim: " << error << "\n";
        return 2;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::cerr << "kelvane-sim: no simulator serves " << port << " (" << std::strerror(errno) << ")\n";
        if (fd >= 0) {
            ::close(fd);
        }
        return 2;
    }
    std::string pending;
    // One answer line for one command, within five seconds.
    auto answer = [&]() -> std::optional<std::string> {
        // The five-second deadline covers the whole wait for one line. The remaining time is
        // recomputed before each poll, so repeated partial reads cannot extend it. Bytes after the
        // first newline stay in pending for the next answer.
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        for (;;) {
            if (const auto end = pending.find('\n'); end != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd p{fd, POLLIN, 0};
            // Once the deadline has passed, poll is skipped and the wait ends as no answer.
            const int ready = left > 0 ? poll(&p, 1, static_cast<int>(left)) : 0;
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready <= 0) {
                return std::nullopt;
            }
            char buffer[4096];
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return std::nullopt;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
        }
    };
    int status = 0;
    auto run = [&](const std::string& command) {
        // Blank and comment lines are not sent at all, because the console would not answer them
        // and the client would wait out the full five seconds.
        if (!Answered(command)) {
            return true;
        }
        if (!SendAll(fd, command + "\n")) {
            std::cerr << "kelvane-sim: " << port << ": the simulator has gone\n";
            status = 2;
            return false;
        }
        const auto line = answer();
        if (!line) {
            std::cerr << "kelvane-sim: " << port << ": no answer to '" << command << "'\n";
            status = 2;
            return false;
        }
        // std::endl flushes each answer, so a reader sees it before the next command goes out.
        std::cout << *line << std::endl;
        // The first error answer sets status 1. A status of 2 also ends the run, so it is never
        // replaced by 1.
        if (line->rfind("error", 0) == 0 && status == 0) {
            status = 1;
        }
        return true;
    };
    // Commands given as arguments are used when present. Otherwise lines are read from standard
    // input until it ends or a command fails.
    if (!commands.empty()) {
        for (const auto& c : commands) {
            if (!run(c)) {
                break;
            }
        }
    } else {
        std::string line;
        while (std::getline(std::cin, line) && run(line)) {
        }
    }
    ::close(fd);
    return status;
}

} // namespace kelvane::sim
