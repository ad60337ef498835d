#include "link/network_line.h"

#include "link/mbap.h"

#include <algorithm>
#include <charconv>
#include <vector>

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace kelvane::link {
namespace {

constexpr std::string_view kRtuScheme = "rtu-tcp://";
constexpr std::string_view kModbusScheme = "modbus-tcp://";

bool HostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

bool Ipv6Char(char c) {
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' || c == '.';
}

#ifndef _WIN32

// A write waits at most this long for room in the socket's send queue.
constexpr int kWriteWaitMs = 1000;

class NetworkHandle final : public SerialHandle {
  public:
    NetworkHandle(int fd, bool connected, NetworkLine::Kind kind)
        : fd_(fd), connected_(connected), kind_(kind) {}
    ~NetworkHandle() override { ::close(fd_); }
    NetworkHandle(const NetworkHandle&) = delete;
    NetworkHandle& operator=(const NetworkHandle&) = delete;

    // A network line has no baud rate or data bits to set.
    bool applySettings(int, int) override { return !gone_; }

    HandleResult write(std::span<const std::uint8_t> bytes) override {
        if (!pump()) {
            return {0, true};
        }
        if (!connected_) {
            return {}; // still connecting: the request is lost like one on a dead line
        }
        std::vector<std::uint8_t> mbap;
        std::span<const std::uint8_t> out = bytes;
        if (kind_ == NetworkLine::Kind::ModbusTcp) {
            mbap = translator_.request(bytes);
            out = mbap;
        }
        std::size_t sent = 0;
        while (sent < out.size()) {
            const ssize_t n = ::send(fd_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{fd_, POLLOUT, 0};
                if (::poll(&p, 1, kWriteWaitMs) > 0 && (p.revents & POLLOUT) != 0) {
                    continue;
                }
                break; // no room in time: the rest is dropped
            }
            gone_ = true;
            return {0, true};
        }
        return {bytes.size(), false};
    }

    // Discards what had arrived before the last write (a write takes in everything that came before
    // it), not what came since: on a network the reply may be in the socket before the purge that
    // follows the request, where on a serial line it could not be.
    HandleResult purgeInput() override {
        if (gone_) {
            return {0, true};
        }
        if (kind_ == NetworkLine::Kind::ModbusTcp) {
            translator_.purge();
        } else {
            received_.clear();
        }
        return {};
    }

    HandleResult queued() override {
        if (!pump()) {
            return {0, true};
        }
        return {waiting(), false};
    }

    HandleResult read(std::span<std::uint8_t> into) override {
        if (!pump()) {
            return {0, true};
        }
        if (kind_ == NetworkLine::Kind::ModbusTcp) {
            return {translator_.take(into), false};
        }
        const std::size_t n = std::min(into.size(), received_.size());
        std::copy_n(received_.begin(), n, into.begin());
        received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(n));
        return {n, false};
    }

  private:
    std::size_t waiting() const {
        return kind_ == NetworkLine::Kind::ModbusTcp ? translator_.available() : received_.size();
    }

    // Finishes a connection under way and takes in what has arrived, without waiting. False when
    // the connection failed or dropped.
    bool pump() {
        if (gone_) {
            return false;
        }
        if (!connected_) {
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 0) <= 0) {
                return true;
            }
            int error = 0;
            socklen_t len = sizeof error;
            if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
                gone_ = true;
                return false;
            }
            connected_ = true;
        }
        std::uint8_t chunk[512];
        for (;;) {
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0) {
                const std::span<const std::uint8_t> got(chunk, static_cast<std::size_t>(n));
                if (kind_ == NetworkLine::Kind::ModbusTcp) {
                    translator_.receive(got);
                } else {
                    received_.insert(received_.end(), got.begin(), got.end());
                }
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return true;
            }
            gone_ = true; // closed by the other side (0) or broken
            return false;
        }
    }

    int fd_;
    bool connected_;
    bool gone_ = false;
    NetworkLine::Kind kind_;
    std::vector<std::uint8_t> received_;
    MbapTranslator translator_;
};

#endif

} // namespace

bool HasNetworkScheme(std::string_view text) {
    return text.starts_with(kRtuScheme) || text.starts_with(kModbusScheme);
}

std::optional<NetworkLine> ParseNetworkLine(std::string_view text) {
    NetworkLine line;
    if (text.starts_with(kRtuScheme)) {
        line.kind = NetworkLine::Kind::RtuOverTcp;
        text.remove_prefix(kRtuScheme.size());
    } else if (text.starts_with(kModbusScheme)) {
        line.kind = NetworkLine::Kind::ModbusTcp;
        text.remove_prefix(kModbusScheme.size());
    } else {
        return std::nullopt;
    }
    std::string_view host;
    std::string_view rest;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        host = text.substr(1, close - 1);
        rest = text.substr(close + 1);
        if (host.find(':') == std::string_view::npos || !std::all_of(host.begin(), host.end(), Ipv6Char)) {
            return std::nullopt;
        }
    } else {
        const std::size_t colon = text.find(':');
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        host = text.substr(0, colon);
        rest = text.substr(colon);
        if (!std::all_of(host.begin(), host.end(), HostChar)) {
            return std::nullopt;
        }
    }
    if (host.empty() || host.size() > 253 || !rest.starts_with(':')) {
        return std::nullopt;
    }
    rest.remove_prefix(1);
    if (rest.empty() || rest.size() > 5 || rest[0] == '0' ||
        !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    unsigned port = 0;
    std::from_chars(rest.data(), rest.data() + rest.size(), port);
    if (port < 1 || port > 65535) {
        return std::nullopt;
    }
    line.host = std::string(host);
    line.port = static_cast<std::uint16_t>(port);
    return line;
}

std::string NetworkLineText(const NetworkLine& line) {
    std::string text(line.kind == NetworkLine::Kind::ModbusTcp ? kModbusScheme : kRtuScheme);
    if (line.host.find(':') != std::string::npos) {
        text += '[' + line.host + ']';
    } else {
        text += line.host;
    }
    return text + ':' + std::to_string(line.port);
}

std::unique_ptr<SerialHandle> OpenNetworkHandle(const NetworkLine& line, int waitMs) {
#ifdef _WIN32
    (void)line;
    (void)waitMs;
    return nullptr;
#else
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(line.port);
    if (::getaddrinfo(line.host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        return nullptr;
    }
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
    const addrinfo* a = addresses.get(); // the first address the resolver gives
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
        return nullptr;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one); // each request goes out at once
    bool connected = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
    if (!connected && errno != EINPROGRESS) {
        ::close(fd);
        return nullptr;
    }
    if (!connected && waitMs > 0) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t len = sizeof error;
        if (::poll(&p, 1, waitMs) <= 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 ||
            error != 0) {
            ::close(fd);
            return nullptr;
        }
        connected = true;
    }
    return std::make_unique<NetworkHandle>(fd, connected, line.kind);
#endif
}

std::function<std::unique_ptr<SerialHandle>(const std::string&)> LineOpener() {
    auto opened = std::make_shared<bool>(false);
    return [opened](const std::string& path) -> std::unique_ptr<SerialHandle> {
        std::unique_ptr<SerialHandle> handle;
        if (HasNetworkScheme(path)) {
            if (const std::optional<NetworkLine> line = ParseNetworkLine(path)) {
                handle = OpenNetworkHandle(*line, *opened ? 0 : kNetworkConnectTimeoutMs);
            }
        } else {
            handle = OpenSerialHandle(path);
        }
        if (handle) {
            *opened = true;
        }
        return handle;
    };
}

} // namespace kelvane::link
