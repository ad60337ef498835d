#include "link/network_line.h"

#include "link/mbap.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <cerrno>
#include <cstring>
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

// The few socket calls a network line makes, the same on Winsock and on POSIX sockets. Sockets are
// non-blocking throughout; nothing here waits except where a wait is given.
#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
constexpr bool kWatchableSocket = false;
constexpr int kSendFlags = 0;
using IoSize = int;

int LastError() {
    return WSAGetLastError();
}
bool WouldBlock(int error) {
    return error == WSAEWOULDBLOCK;
}
bool Interrupted(int error) {
    return error == WSAEINTR;
}
bool ConnectUnderWay(int error) {
    return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS;
}
void CloseSocket(Socket s) {
    ::closesocket(s);
}
// Winsock is started once, before the first socket, and left running until the process ends.
bool StartSockets() {
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}
Socket NewSocket(const addrinfo& a) {
    const Socket s = ::socket(a.ai_family, a.ai_socktype, a.ai_protocol);
    u_long on = 1;
    if (s != kNoSocket && ::ioctlsocket(s, FIONBIO, &on) != 0) {
        CloseSocket(s);
        return kNoSocket;
    }
    return s;
}
// 1 when the socket can be written to (or its connection has failed: the error says which), 0 when
// the wait ran out, -1 on an error of the wait itself. select, not WSAPoll: WSAPoll does not report a
// failed connection on every version of Windows.
int WaitWritable(Socket s, int ms) {
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval t{ms / 1000, (ms % 1000) * 1000};
    const int n = ::select(0, nullptr, &writable, &failed, &t);
    return n < 0 ? -1 : n > 0 ? 1 : 0;
}
std::string ErrorText(int error) {
    switch (error) {
    case WSAECONNREFUSED:
        return "connection refused";
    case WSAEHOSTUNREACH:
        return "host unreachable";
    case WSAENETUNREACH:
        return "network unreachable";
    case WSAETIMEDOUT:
        return "no answer";
    case WSAECONNRESET:
        return "connection reset";
    default:
        return "socket error " + std::to_string(error);
    }
}
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
constexpr bool kWatchableSocket = true;
constexpr int kSendFlags = MSG_NOSIGNAL; // a peer that has gone is an error, not a signal
using IoSize = ssize_t;

int LastError() {
    return errno;
}
bool WouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}
bool Interrupted(int error) {
    return error == EINTR;
}
bool ConnectUnderWay(int error) {
    return error == EINPROGRESS;
}
void CloseSocket(Socket s) {
    ::close(s);
}
bool StartSockets() {
    return true;
}
Socket NewSocket(const addrinfo& a) {
    return ::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
}
int WaitWritable(Socket s, int ms) {
    pollfd p{s, POLLOUT, 0};
    for (;;) {
        const int n = ::poll(&p, 1, ms);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n < 0 ? -1 : n > 0 ? 1 : 0;
    }
}
std::string ErrorText(int error) {
    switch (error) {
    case ECONNREFUSED:
        return "connection refused";
    case EHOSTUNREACH:
        return "host unreachable";
    case ENETUNREACH:
        return "network unreachable";
    case ETIMEDOUT:
        return "no answer";
    case ECONNRESET:
        return "connection reset";
    default:
        return std::strerror(error);
    }
}
#endif

// The error of a connection under way: 0 once it is made.
int ConnectError(Socket s) {
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len) != 0) {
        return LastError();
    }
    return error;
}

// A write waits at most this long for room in the socket's send queue.
constexpr int kWriteWaitMs = 1000;

class NetworkHandle final : public SerialHandle {
  public:
    NetworkHandle(Socket socket, bool connected, NetworkLine::Kind kind)
        : socket_(socket), connected_(connected), kind_(kind) {}
    ~NetworkHandle() override { CloseSocket(socket_); }
    NetworkHandle(const NetworkHandle&) = delete;
    NetworkHandle& operator=(const NetworkHandle&) = delete;

    Reach reach() override {
        if (gone_) {
            return Reach::Failed;
        }
        if (!connected_) {
            checkConnection();
        }
        return gone_ ? Reach::Failed : connected_ ? Reach::Ready : Reach::Connecting;
    }
    std::string failure() const override { return failure_; }
    std::uint64_t floodBytes() const override { return flooded_ ? floodBytes_ : 0; }
    std::vector<std::uint8_t> floodSample() const override {
        return flooded_ ? sample_ : std::vector<std::uint8_t>();
    }

    // Watching a socket on Windows would change how it signals; there the window keeps ticking. A
    // flooded socket is never empty: the window ticks at its pace rather than at the flood's.
    std::intptr_t arrivalDescriptor() const override {
        return kWatchableSocket && !floodSince_ ? static_cast<std::intptr_t>(socket_) : -1;
    }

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
            const IoSize n = ::send(socket_, reinterpret_cast<const char*>(out.data() + sent),
                                    static_cast<int>(out.size() - sent), kSendFlags);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            const int error = LastError();
            if (n < 0 && Interrupted(error)) {
                continue;
            }
            if (n < 0 && WouldBlock(error)) {
                if (WaitWritable(socket_, kWriteWaitMs) > 0) {
                    continue;
                }
                break; // no room in time: the rest is dropped
            }
            drop(error);
            return {0, true};
        }
        return {bytes.size(), false};
    }

    // Discards what has been taken in from the connection, and nothing that is still in the socket:
    // a write takes in everything that came before it, so the purge that follows a request drops
    // what came before the request, never its reply, which on a network may already be in the socket
    // (on a serial line it could not be). A purge never takes bytes in.
    HandleResult purgeInput() override {
        std::uint8_t none[1];
        return purgeInputInto(std::span(none, 0));
    }

    HandleResult purgeInputInto(std::span<std::uint8_t> into) override {
        if (gone_) {
            return {0, true};
        }
        std::size_t copied = 0;
        if (kind_ == NetworkLine::Kind::ModbusTcp) {
            copied = translator_.take(into);
            translator_.purge();
        } else {
            copied = std::min(into.size(), received_.size());
            std::copy_n(received_.begin(), copied, into.begin());
            received_.clear();
        }
        return {copied, false};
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

    void drop(int error) {
        gone_ = true;
        if (failure_.empty()) {
            failure_ = ErrorText(error);
        }
    }

    // Whether the connection under way has been made or has failed, without waiting.
    void checkConnection() {
        const int ready = WaitWritable(socket_, 0);
        if (ready == 0) {
            return;
        }
        const int error = ready < 0 ? LastError() : ConnectError(socket_);
        if (error != 0) {
            drop(error);
            return;
        }
        connected_ = true;
    }

    // Finishes a connection under way and takes in what has arrived, without waiting. False when
    // the connection failed or dropped.
    bool pump() {
        if (gone_) {
            return false;
        }
        if (!connected_) {
            checkConnection();
            if (!connected_) {
                return !gone_;
            }
        }
        // At most kNetworkTakeInBytes a call, of which the line keeps what fits under its bound.
        std::uint8_t chunk[kNetworkTakeInBytes];
        std::size_t taken = 0;
        while (taken < sizeof chunk) {
            const IoSize n = ::recv(socket_, reinterpret_cast<char*>(chunk + taken),
                                    static_cast<int>(sizeof chunk - taken), 0);
            if (n > 0) {
                keep({chunk + taken, static_cast<std::size_t>(n)});
                taken += static_cast<std::size_t>(n);
                continue;
            }
            const int error = n < 0 ? LastError() : 0;
            if (n < 0 && Interrupted(error)) {
                continue;
            }
            if (n < 0 && WouldBlock(error)) {
                floodSince_.reset(); // the socket is empty: whatever came, the line kept up with it
                floodBytes_ = 0;
                return true;
            }
            if (n == 0) {
                failure_ = "connection closed by the other side";
            }
            drop(error); // closed by the other side (0) or broken
            return false;
        }
        // More is waiting than a call takes in.
        const auto now = std::chrono::steady_clock::now();
        if (!floodSince_) {
            floodSince_ = now;
        } else if (now - *floodSince_ > std::chrono::milliseconds(kNetworkFloodLimitMs)) {
            gone_ = true;
            flooded_ = true;
            failure_ = "flooded: " + std::to_string(floodBytes_) + " bytes that no request asked for in " +
                       std::to_string(kNetworkFloodLimitMs / 1000) + " s";
            return false;
        }
        return true;
    }

    // Takes in bytes from the socket, up to what the line holds; the rest is dropped.
    void keep(std::span<const std::uint8_t> got) {
        floodBytes_ += got.size();
        sample_.assign(got.begin(),
                       got.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(got.size(), 16)));
        if (kind_ == NetworkLine::Kind::ModbusTcp) {
            // Only an awaited reply becomes bytes to read; the translator drops all else.
            translator_.receive(got);
            return;
        }
        const std::size_t room = kNetworkHeldBytes - std::min(received_.size(), kNetworkHeldBytes);
        const std::size_t kept = std::min(room, got.size());
        received_.insert(received_.end(), got.begin(), got.begin() + static_cast<std::ptrdiff_t>(kept));
    }

    Socket socket_;
    bool connected_;
    bool gone_ = false;
    std::string failure_;
    NetworkLine::Kind kind_;
    std::vector<std::uint8_t> received_; // at most kNetworkHeldBytes
    MbapTranslator translator_;
    std::optional<std::chrono::steady_clock::time_point> floodSince_; // calls have left bytes since
    std::uint64_t floodBytes_ = 0;     // taken in since the socket was last found empty
    bool flooded_ = false;             // given up for a flood
    std::vector<std::uint8_t> sample_; // the first bytes of the last taken in
};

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

std::unique_ptr<SerialHandle> OpenNetworkHandle(const NetworkLine& line, int waitMs, std::string* failure) {
    const auto fail = [failure](std::string why) -> std::unique_ptr<SerialHandle> {
        if (failure != nullptr) {
            *failure = std::move(why);
        }
        return nullptr;
    };
    if (!StartSockets()) {
        return fail("no network");
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(line.port);
    if (::getaddrinfo(line.host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        return fail("host name not found");
    }
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
    const addrinfo* a = addresses.get(); // the first address the resolver gives
    const Socket s = NewSocket(*a);
    if (s == kNoSocket) {
        return fail(ErrorText(LastError()));
    }
    const int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one),
                 sizeof one); // each request goes out at once
    bool connected = ::connect(s, a->ai_addr, static_cast<socklen_t>(a->ai_addrlen)) == 0;
    if (!connected) {
        const int error = LastError();
        if (!ConnectUnderWay(error)) {
            CloseSocket(s);
            return fail(ErrorText(error));
        }
    }
    if (!connected && waitMs > 0) {
        const int ready = WaitWritable(s, waitMs);
        const int error = ready > 0 ? ConnectError(s) : ready < 0 ? LastError() : 0;
        if (ready <= 0 || error != 0) {
            CloseSocket(s);
            return fail(ready == 0 ? "no answer within " + std::to_string((waitMs + 999) / 1000) + " s"
                                   : ErrorText(error));
        }
        connected = true;
    }
    return std::make_unique<NetworkHandle>(s, connected, line.kind);
}

} // namespace kelvane::link
