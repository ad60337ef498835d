/*
 * Provides the loopback sockets for the raw TCP line, plus a Modbus TCP server whose listening
 * socket libmodbus opens and whose single client socket its context holds. accept() replaces any
 * current client. serve() reads one request and keeps it only when its unit id matches the address
 * holding register. It then applies the next planned fault, or otherwise answers from the
 * controller's image in place and reports writes through NoteWrites. open() must succeed before
 * accept() or serve().
 */
#include "tcp_line.h"

#include "modbus_side.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <modbus.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <span>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvane::sim {

int ListenOnLoopback(int port, std::string& error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    // On any failure the socket is closed, and the port is reported with errno's text.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        error = "127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    return fd;
}

int AcceptClient(int listenFd) {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

ModbusTcpServer::ModbusTcpServer(Controller& controller, FaultPlan& faults, bool trace)
    : controller_(controller), faults_(faults), trace_(trace), query_(MODBUS_TCP_MAX_ADU_LENGTH, 0) {}

ModbusTcpServer::~ModbusTcpServer() {
    dropClient();
    if (listen_ >= 0) {
        ::close(listen_);
    }
    if (ctx_ != nullptr) {
        // Only freed here; the client and listening sockets are closed just above.
        modbus_free(ctx_);
    }
}

bool ModbusTcpServer::open(int port, std::string& error) {
    ctx_ = modbus_new_tcp("127.0.0.1", port);
    if (ctx_ == nullptr || (listen_ = modbus_tcp_listen(ctx_, 4)) < 0) {
        error = "Modbus TCP on 127.0.0.1:" + std::to_string(port) + ": " + modbus_strerror(errno);
        return false;
    }
    // modbus_receive in serve waits at most half a second for a request.
    modbus_set_indication_timeout(ctx_, 0, 500000);
    return true;
}

int ModbusTcpServer::clientFd() const {
    return ctx_ == nullptr ? -1 : modbus_get_socket(ctx_);
}

void ModbusTcpServer::accept() {
    // The old client is closed first, so at most one is ever served.
    dropClient();
    int listening = listen_;
    // On failure the context's socket is set to -1, so clientFd reports no client.
    if (modbus_tcp_accept(ctx_, &listening) < 0) {
        modbus_set_socket(ctx_, -1);
    }
}

void ModbusTcpServer::dropClient() {
    if (ctx_ != nullptr && modbus_get_socket(ctx_) >= 0) {
        ::close(modbus_get_socket(ctx_));
        modbus_set_socket(ctx_, -1);
    }
}

void ModbusTcpServer::serve() {
    const int length = modbus_receive(ctx_, query_.data());
    if (length < 0) {
        dropClient(); // the client has gone, or sent what is not Modbus TCP
        return;
    }
    // A zero length is neither an error nor a request: the client stays connected and nothing is
    // sent.
    if (length == 0) {
        return;
    }
    const int header = modbus_get_header_length(ctx_);
    // The unit id is the last byte of the MBAP header; with libmodbus's seven-byte TCP header that
    // is query_[6].
    const int unit = query_[static_cast<std::size_t>(header - 1)];
    const int address = controller_.image().holding[holding::Address];
    // The raw register value is compared, with no range check.
    if (unit != address) {
        if (trace_) {
            std::cerr << "modbus-tcp: request for unit " << unit << " ignored\n";
        }
        return;
    }
    modbus_set_slave(ctx_, unit);
    // One fault is taken for each request addressed to this unit, before anything is acted on;
    // silence and the exception both leave the image untouched.
    const Fault fault = faults_.take();
    if (fault.kind == FaultKind::Silence) {
        return;
    }
    if (fault.kind == FaultKind::Exception) {
        modbus_reply_exception(ctx_, query_.data(), MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
        return;
    }
    modbus_mapping_t mapping = ImageMapping(controller_.image());
    const int sent = modbus_reply(ctx_, query_.data(), length, &mapping);
    // an exception reply is the header, the function code and the exception code; a write that was
    // acted on is answered with more
    if (sent > header + 2) {
        // Example: the reply to a single-register write is 7 + 5 = 12 bytes, past the 9 of an
        // exception reply; read replies pass this test too, but NoteWrites ignores read function
        // codes.
        NoteWrites(controller_, std::span<const std::uint8_t>(query_.data() + header,
                                                              static_cast<std::size_t>(length - header)));
    }
}

} // namespace kelvane::sim
