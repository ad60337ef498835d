#pragma once
// A peer that streams bytes nobody asked for as fast as the loopback takes them, to every connection
// it accepts on 127.0.0.1 (a wrong service behind a network line's address, a broken device server):
// what a network line must survive without holding more than a serial line holds.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace kelvane::test {

class FloodServer {
  public:
    FloodServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 8);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // Stops flooding and closes the listener and every connection: the port is free again.
    ~FloodServer() { stop(); }
    void stop() {
        if (stop_.exchange(true)) {
            return;
        }
        thread_.join();
        ::close(listener_);
    }
    FloodServer(const FloodServer&) = delete;
    FloodServer& operator=(const FloodServer&) = delete;

    int port() const { return port_; }
    int connections() const { return connections_; }
    std::uint64_t sent() const { return sent_; }

  private:
    void serve() {
        const std::vector<std::uint8_t> noise(65536, 0x5A);
        std::vector<int> clients;
        while (!stop_) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            for (int c : clients) {
                fds.push_back({c, POLLOUT, 0});
            }
            if (::poll(fds.data(), fds.size(), 50) <= 0) {
                continue;
            }
            if (fds[0].revents & POLLIN) {
                const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (c >= 0) {
                    clients.push_back(c);
                    ++connections_;
                }
            }
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                    ::close(fds[i].fd);
                    std::erase(clients, fds[i].fd);
                } else if (fds[i].revents & POLLOUT) {
                    const ssize_t n = ::send(fds[i].fd, noise.data(), noise.size(), MSG_NOSIGNAL);
                    if (n > 0) {
                        sent_ += static_cast<std::uint64_t>(n);
                    }
                }
            }
        }
        for (int c : clients) {
            ::close(c);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::atomic<std::uint64_t> sent_{0};
    std::thread thread_;
};

} // namespace kelvane::test
