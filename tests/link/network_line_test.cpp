#include "link/crc.h"
#include "link/engine.h"
#include "link/network_line.h"
#include "link/serial_port.h"
#include "pty_line.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using kelvane::link::NetworkLine;
using kelvane::link::ParseNetworkLine;
using kelvane::link::ResolveDeviceName;
using kelvane::link::SerialPort;
using kelvane::test::AliasFolder;
using kelvane::test::Eventually;
using Bytes = std::vector<std::uint8_t>;

// Each accepted text must print back exactly as written, so the form is canonical. For example
// "[::1]" parses to host "::1" and NetworkLineText puts the brackets back. Ports must be 1 to
// 65535, with no leading zero or sign, and the scheme is case-sensitive.
TEST(NetworkLine, ParsesStrictly) {
    using K = NetworkLine::Kind;
    const std::vector<std::pair<std::string, std::optional<NetworkLine>>> cases = {
        {"rtu-tcp://127.0.0.1:4001", NetworkLine{K::RtuOverTcp, "127.0.0.1", 4001}},
        {"modbus-tcp://gateway-3.site.example:502", NetworkLine{K::ModbusTcp, "gateway-3.site.example", 502}},
        {"modbus-tcp://[::1]:1", NetworkLine{K::ModbusTcp, "::1", 1}},
        {"rtu-tcp://host:65535", NetworkLine{K::RtuOverTcp, "host", 65535}},
        {"rtu-tcp://host:65536", std::nullopt},
        {"rtu-tcp://host:0", std::nullopt},
        {"rtu-tcp://host:0502", std::nullopt},
        {"rtu-tcp://host:+502", std::nullopt},
        {"rtu-tcp://host:", std::nullopt},
        {"rtu-tcp://host", std::nullopt},
        {"rtu-tcp://:502", std::nullopt},
        {"rtu-tcp://host:502/", std::nullopt},
        {"rtu-tcp://host:502 x", std::nullopt},
        {"rtu-tcp://user@host:502", std::nullopt},
        {"rtu-tcp://ho st:502", std::nullopt},
        {"rtu-tcp://[::1:502", std::nullopt},
        {"rtu-tcp://[zz]:502", std::nullopt},
        {"RTU-TCP://host:502", std::nullopt},
        {"tcp://host:502", std::nullopt},
        {"/dev/ttyUSB0", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ParseNetworkLine(text), expected) << text;
        if (expected) {
            // Checked only for valid cases, since a rejected text has no NetworkLine to print.
            EXPECT_EQ(kelvane::link::NetworkLineText(*expected), text);
        }
    }
}

// An alias that is a plain file is read as text and the trailing newline is not part of the result
// (COM5). Text that does not parse as a network line resolves to "", and so does the 400-character
// file. A name with no alias file falls back to its own device, with n-1: COM10 becomes ttyS9.
TEST(NetworkLine, AliasFilesNameNetworkLines) {
    AliasFolder aliases;
    const auto write = [&](const std::string& com, const std::string& text) {
        std::ofstream(aliases.folder() / com) << text;
    };
    write("COM5", "rtu-tcp://127.0.0.1:4001\n");
    write("COM6", "modbus-tcp://10.0.0.21:502");
    write("COM7", "rtu-tcp://127.0.0.1:99999\n");
    write("COM8", "/dev/ttyUSB0\n"); // a file is not a link
    write("COM9", std::string(400, 'x'));
    EXPECT_EQ(ResolveDeviceName("COM5"), "rtu-tcp://127.0.0.1:4001");
    EXPECT_EQ(ResolveDeviceName("COM6"), "modbus-tcp://10.0.0.21:502");
    EXPECT_EQ(ResolveDeviceName("COM7"), "");
    EXPECT_EQ(ResolveDeviceName("COM8"), "");
    EXPECT_EQ(ResolveDeviceName("COM9"), "");
    EXPECT_EQ(ResolveDeviceName("COM10"), "/dev/ttyS9") << "no alias: the name's own device";
    // The bad alias resolves to "", so Open finds nothing to open.
    EXPECT_EQ(SerialPort::Open("COM7"), nullptr);
}

// A TCP server on the loopback address, driven by hand.
class Listener {
  public:
    // Port 0 lets the kernel pick a free port, which getsockname reads back into port_. A given
    // port is used by the reconnect test to listen again on the same number, where SO_REUSEADDR
    // helps the rebind.
    explicit Listener(std::uint16_t port = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd_, 4), 0);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~Listener() {
        dropClient();
        ::close(fd_);
    }
    std::uint16_t port() const { return port_; }
    // Waits up to 5 s for the port's connection. It returns false on timeout or error, and the
    // accepted socket becomes client_, which send, receive and the tests use.
    bool accept() {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) {
            return false;
        }
        client_ = ::accept(fd_, nullptr, nullptr);
        return client_ >= 0;
    }
    void send(const Bytes& bytes) {
        ASSERT_EQ(::send(client_, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    }
    // Exactly n bytes, waiting for them.
    Bytes receive(std::size_t n) {
        // May return fewer than n bytes, either after 5 s with nothing arriving or when the peer
        // closes. Callers therefore compare the result or its size.
        Bytes got(n);
        std::size_t at = 0;
        while (at < n) {
            pollfd p{client_, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) {
                break;
            }
            const ssize_t r = ::recv(client_, got.data() + at, n - at, 0);
            if (r <= 0) {
                break;
            }
            at += static_cast<std::size_t>(r);
        }
        got.resize(at);
        return got;
    }
    int client() const { return client_; }
    // Shut down first: that wakes a send() blocked on the socket in another thread, which close()
    // alone leaves blocked.
    void dropClient() {
        if (client_ >= 0) {
            ::shutdown(client_, SHUT_RDWR);
            ::close(client_);
            client_ = -1;
        }
    }

  private:
    // The listening socket. client_ is the accepted connection, or -1 when there is none.
    int fd_ = -1;
    int client_ = -1;
    std::uint16_t port_ = 0;
};

// Appends the 16-bit value from Crc16Modbus high byte first, then the low byte. A 6-byte request
// becomes 8 bytes.
Bytes WithCrc(Bytes frame) {
    const std::uint16_t crc = kelvane::link::Crc16Modbus(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    return frame;
}

Bytes ReadAll(SerialPort& port) {
    // Sized to what is queued now, then trimmed to what read actually returned.
    Bytes got(port.queryInput());
    got.resize(port.read(got));
    return got;
}

class NetworkPort : public ::testing::Test {
  protected:
    std::unique_ptr<SerialPort> openAlias(const std::string& scheme) {
        std::ofstream(aliases.folder() / "COM4") << scheme << "://127.0.0.1:" << server.port() << "\n";
        auto port = SerialPort::Open("COM4");
        EXPECT_NE(port, nullptr);
        EXPECT_TRUE(server.accept());
        return port;
    }
    AliasFolder aliases;
    Listener server;
};

// The reply is 7 bytes plus 2 CRC bytes, 9 in all. It is sent as 3 bytes and then 6, so queryInput
// must count a partial frame (3) before it counts the whole (9).
TEST_F(NetworkPort, RtuOverTcpMovesFramesUnchanged) {
    auto port = openAlias("rtu-tcp");
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(port->ApplySettings(9600, 8)) << "line settings are accepted and ignored";
    const Bytes request = WithCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x02});
    port->write(request);
    EXPECT_EQ(server.receive(request.size()), request);

    const Bytes reply = WithCrc({0x01, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02});
    server.send(Bytes(reply.begin(), reply.begin() + 3));
    ASSERT_TRUE(Eventually([&] { return port->queryInput() == 3; }));
    server.send(Bytes(reply.begin() + 3, reply.end()));
    ASSERT_TRUE(Eventually([&] { return port->queryInput() == reply.size(); }));
    EXPECT_EQ(ReadAll(*port), reply);

    // Two stray bytes, queued and then dropped by purgeInput.
    server.send({0xAA, 0xBB});
    ASSERT_TRUE(Eventually([&] { return port->queryInput() == 2; }));
    port->purgeInput();
    EXPECT_EQ(port->queryInput(), 0u);
}

TEST_F(NetworkPort, ModbusTcpTranslatesBothWays) {
    auto port = openAlias("modbus-tcp");
    ASSERT_NE(port, nullptr);
    port->write(WithCrc({0x07, 0x06, 0x00, 0x05, 0x01, 0x2C}));
    const Bytes mbap = server.receive(12);
    // MBAP header: transaction id 1, protocol 0, length 6 (unit id plus the 5 PDU bytes). Then
    // unit 0x07 and the PDU; the RTU CRC is dropped.
    EXPECT_EQ(mbap, (Bytes{0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x07, 0x06, 0x00, 0x05, 0x01, 0x2C}));
    server.send(mbap);
    // Echoing the MBAP frame back yields 6 bytes plus a CRC the port computes, 8 in all.
    ASSERT_TRUE(Eventually([&] { return port->queryInput() == 8; }));
    EXPECT_EQ(ReadAll(*port), WithCrc({0x07, 0x06, 0x00, 0x05, 0x01, 0x2C}));

    port->write(WithCrc({0x07, 0x03, 0x00, 0x00, 0x00, 0x01}));
    ASSERT_EQ(server.receive(12).size(), 12u);
    // Transaction id 2 matches the second request. The length is 3 for unit, 0x83 and code 0x02,
    // so the port hands over 3 + 2 CRC = 5 bytes.
    server.send({0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x07, 0x83, 0x02}); // exception
    ASSERT_TRUE(Eventually([&] { return port->queryInput() == 5; }));
    EXPECT_EQ(ReadAll(*port), WithCrc({0x07, 0x83, 0x02}));
}

// On a network the reply to a request can be in the socket before the purge that follows the
// request: the purge drops what came before the request (and shows it), never that reply.
TEST_F(NetworkPort, PurgeAfterARequestKeepsItsReplyThatIsAlreadyInTheSocket) {
    struct Case {
        const char* scheme;
        std::size_t requestSize;        // on the wire
        std::vector<Bytes> wireReplies; // to the first and the second request
    };
    const Bytes first = WithCrc({0x01, 0x06, 0x00, 0x1E, 0x00, 0x01});
    const Bytes second = WithCrc({0x01, 0x06, 0x00, 0x1E, 0x00, 0x02});
    // Over rtu-tcp the replies are the request frames echoed unchanged. Over modbus-tcp they are
    // MBAP frames carrying transaction ids 1 and 2, which translate to the same 8-byte RTU frames.
    const Case cases[] = {
        {"rtu-tcp", 8, {first, second}},
        {"modbus-tcp",
         12,
         {{0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x06, 0x00, 0x1E, 0x00, 0x01},
          {0x00, 0x02, 0x00, 0x00, 0x00, 0x06, 0x01, 0x06, 0x00, 0x1E, 0x00, 0x02}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme);
        auto port = openAlias(c.scheme);
        ASSERT_NE(port, nullptr);
        port->write(first);
        ASSERT_EQ(server.receive(c.requestSize).size(), c.requestSize);
        server.send(c.wireReplies[0]);
        ASSERT_TRUE(Eventually([&] { return port->queryInput() == first.size(); })); // taken in, unread

        port->write(second); // takes in what came before it
        ASSERT_EQ(server.receive(c.requestSize).size(), c.requestSize);
        server.send(c.wireReplies[1]); // in our socket now, on the loopback
        // 32 bytes leaves room for more than the 8-byte earlier reply, so an over-wide purge would
        // show up in seen.
        Bytes seen(32);
        seen.resize(port->purgeInputInto(seen));
        EXPECT_EQ(seen, first) << "the purge shows what it dropped: the earlier reply";
        ASSERT_TRUE(Eventually([&] { return port->queryInput() == second.size(); }));
        EXPECT_EQ(ReadAll(*port), second);
        // Each loop's openAlias rewrites COM4 and accepts a new connection, so the old one is
        // dropped first.
        server.dropClient();
    }
}

// A peer that streams bytes as fast as the loopback takes them. The line holds no more than a serial
// line lets wait, never watches the flooded socket (the window would wake for every segment), and
// when the flood outlasts its limit closes the connection as a lost device that says why; the next
// look for the device connects again.
TEST_F(NetworkPort, AFloodIsHeldToTheSerialBoundAndEndsItsConnection) {
    struct Case {
        const char* scheme;
        std::size_t mostHeld; // what the engine can find queued at most
    };
    // Over rtu-tcp the queue may reach kNetworkHeldBytes and no more. Over modbus-tcp the test
    // expects nothing ever to be queued from the flood.
    const Case cases[] = {{"rtu-tcp", kelvane::link::kNetworkHeldBytes}, {"modbus-tcp", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme);
        auto port = openAlias(c.scheme);
        ASSERT_NE(port, nullptr);
        std::vector<kelvane::link::LineEvent> events;
        port->setLineListener([&](const kelvane::link::LineEvent& e) { events.push_back(e); });
        std::atomic<bool> stop{false};
        // The client descriptor is captured by value. MSG_NOSIGNAL turns a send to a closed
        // connection into an error return instead of SIGPIPE, which ends the loop.
        std::thread flood([&, fd = server.client()] {
            const Bytes noise(65536, 0x5A);
            while (!stop && ::send(fd, noise.data(), noise.size(), MSG_NOSIGNAL) > 0) {
            }
        });

        // The engine's way with the line: look at what is queued every 10 ms, purge what is too much.
        std::size_t mostHeld = 0;
        bool watched = false;
        int looks = 0;
        // At most 2000 looks at 10 ms each, about 20 s, before the test gives up on the line being
        // lost.
        while (!port->isLost() && looks < 2000) {
            const std::size_t queued = port->queryInput();
            mostHeld = std::max(mostHeld, queued);
            // The first look is skipped. After it, an open port that reports an arrival descriptor
            // counts as watching the flooded socket.
            if (looks > 0 && port->isOpen() && port->arrivalDescriptor() >= 0) {
                watched = true;
            }
            if (queued > kelvane::link::kQueuedInputBound) {
                port->purgeInput();
            } else {
                Bytes got(queued);
                port->read(got);
            }
            ++looks;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        stop = true;
        // Wakes the flood's send, blocked once the line stopped reading (close() would not).
        ::shutdown(server.client(), SHUT_RDWR);
        flood.join();
        server.dropClient();

        EXPECT_TRUE(port->isLost()) << "the flood never ended the connection";
        // These checks run after the flood thread is joined, so events and mostHeld are no longer
        // touched by another thread.
        EXPECT_EQ(mostHeld, c.mostHeld);
        EXPECT_FALSE(watched) << "a flooded socket is not watched for arrivals";
        // Exactly one event for the flood. The sample is its first 16 bytes, all 0x5A.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_TRUE(events[0].flood);
        EXPECT_GT(events[0].floodBytes, 0u);
        EXPECT_EQ(events[0].floodSample, Bytes(16, 0x5A)) << "the flood's bytes, for the line monitor";
        EXPECT_NE(events[0].why.find("flooded"), std::string::npos) << events[0].why;

        // Opened again, to a peer that answers as it should now.
        ASSERT_TRUE(port->LookForDevice());
        ASSERT_TRUE(server.accept());
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1].kind, kelvane::link::LineEvent::Kind::Back);
        ASSERT_TRUE(Eventually([&] { return port->reach() == kelvane::link::SerialHandle::Reach::Ready; }));
        EXPECT_EQ(port->queryInput(), 0u);
        server.dropClient();
    }
}

TEST(NetworkPortOpen, ClosedLocalPortIsAnOpenFailure) {
    AliasFolder aliases;
    std::uint16_t closed = 0;
    {
        // The listener closes at the end of this scope, leaving a loopback port number with
        // nothing listening, so the connect at Open is refused.
        Listener gone;
        closed = gone.port();
    }
    std::ofstream(aliases.folder() / "COM4") << "modbus-tcp://127.0.0.1:" << closed;
    EXPECT_EQ(SerialPort::Open("COM4"), nullptr);
}

TEST(NetworkPortOpen, DroppedConnectionIsALostDeviceThatReconnects) {
    AliasFolder aliases;
    auto server = std::make_unique<Listener>();
    const std::uint16_t number = server->port();
    std::ofstream(aliases.folder() / "COM4") << "rtu-tcp://127.0.0.1:" << number;
    auto port = SerialPort::Open("COM4");
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(server->accept());

    // Destroying the listener closes both the accepted and the listening socket. The loss is found
    // while queryInput is polled, after which isLost reads true.
    server.reset(); // the server goes away
    ASSERT_TRUE(Eventually([&] {
        port->queryInput();
        return port->isLost();
    }));
    EXPECT_EQ(port->queryInput(), 0u);
    // with nothing listening the reconnect is refused: the port is lost again at its next use
    EXPECT_TRUE(port->LookForDevice());
    ASSERT_TRUE(Eventually([&] {
        port->queryInput();
        return port->isLost();
    }));

    // Listens again on the same number, so the next LookForDevice can connect.
    server = std::make_unique<Listener>(number);
    EXPECT_TRUE(port->LookForDevice());
    ASSERT_TRUE(server->accept());
    const Bytes request = WithCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x02});
    port->queryInput(); // the connection, accepted, is found complete at a tick
    // The request must arrive unchanged over the new connection, and the port must stay not lost.
    port->write(request);
    EXPECT_EQ(server->receive(request.size()), request);
    EXPECT_FALSE(port->isLost());
}

} // namespace
