#pragma once
// The broker session on libmosquitto (Debian's libmosquitto1, the Eclipse Mosquitto project's own
// client library): its network thread connects, keeps the connection alive and reconnects with
// back-off (1 s doubling up to 30 s); the gateway's last will is set before the first connection.
// Events come from that thread and are handed to `post`, which runs them on the caller's thread.
//
//   MosquittoSession session(config.broker, clientId, will, post);
//   session.setListener({onConnected, onDisconnected, onMessage});
//   session.start();                    // connects in the background
//   ...
//   session.finish("offline topic");    // waits up to 2 s for what was handed over, disconnects
#include "gateway/gateway.h"
#include "gateway/site_config.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace kelvane::gateway {

class MosquittoSession final : public BrokerSession {
  public:
    struct Listener {
        std::function<void()> connected;
        std::function<void(const std::string&)> disconnected;
        std::function<void(const std::string&, const std::string&)> message;
    };
    using Post = std::function<void(std::function<void()>)>;

    MosquittoSession(const BrokerConfig& broker, const std::string& clientId, const std::string& willTopic,
                     Post post);
    ~MosquittoSession() override;
    MosquittoSession(const MosquittoSession&) = delete;
    MosquittoSession& operator=(const MosquittoSession&) = delete;

    void setListener(Listener listener) { listener_ = std::move(listener); }
    // False with `error` when the session cannot be set up (a bad TLS file, an unreadable password
    // file); the connection itself is made, and remade, in the background.
    bool start(std::string& error);
    // Waits until everything handed over has gone out (at most `waitMs`), then disconnects.
    void finish(int waitMs = 2000);

    bool publish(const std::string& topic, const std::string& payload, bool retain) override;
    bool subscribe(const std::string& filter) override;

    // The times from handing a message over to the broker's acknowledgement, in ms, since the last
    // call (at most the newest 100 000).
    std::vector<double> takeLatencies();

  private:
    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnDisconnect(mosquitto*, void* self, int rc);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* m);
    static void OnPublish(mosquitto*, void* self, int mid);

    BrokerConfig broker_;
    std::string clientId_;
    std::string willTopic_;
    Post post_;
    Listener listener_;
    mosquitto* mosq_ = nullptr;
    std::atomic<int> unacknowledged_{0};
    std::mutex mutex_; // the two below, shared with the network thread
    std::unordered_map<int, std::chrono::steady_clock::time_point> sent_;
    std::vector<double> latencies_;
    bool started_ = false;
};

} // namespace kelvane::gateway
