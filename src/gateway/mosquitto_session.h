#pragma once
// The broker session on libmosquitto (Debian's libmosquitto1, the Eclipse Mosquitto project's own
// client library). The session's own network thread connects, runs libmosquitto's loop while the
// connection lasts and, after a loss or a failed attempt of any kind (refused, a failed TLS
// handshake, no route), tries again after 1 s, doubling up to 30 s, until the session finishes;
// libmosquitto's own thread would give up for good after a failed TLS handshake. The gateway's last
// will is set before the first connection. Events come from that thread and are handed to `post`,
// which runs them on the caller's thread.
//
//   MosquittoSession session(config.broker, clientId, will, post);
//   session.setListener({onConnected, onDisconnected, onFailed, onMessage});
//   session.start(error, warning);      // reads the password file, connects in the background
//   ...
//   session.finish();                   // waits up to 2 s for what was handed over, disconnects
#include "gateway/gateway.h"
#include "gateway/site_config.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace kelvane::gateway {

class MosquittoSession final : public BrokerSession {
  public:
    struct Listener {
        std::function<void()> connected;
        std::function<void(const std::string&)> disconnected; // a connection that was up ended
        std::function<void(const std::string&)> failed;       // an attempt failed, and why
        std::function<void(const std::string&, const std::string&)> message;
    };
    using Post = std::function<void(std::function<void()>)>;

    MosquittoSession(const BrokerConfig& broker, const std::string& clientId, const std::string& willTopic,
                     Post post);
    ~MosquittoSession() override;
    MosquittoSession(const MosquittoSession&) = delete;
    MosquittoSession& operator=(const MosquittoSession&) = delete;

    void setListener(Listener listener) { listener_ = std::move(listener); }
    // False with `error` when the session cannot be set up (an unreadable CA or password file); the
    // connection itself is made, and remade, in the background. `warning` is a line to log ("" when
    // all is well): a password file that every user of the machine may read.
    bool start(std::string& error, std::string& warning);
    // Waits until everything handed over has gone out (at most `waitMs`), then disconnects.
    void finish(int waitMs = 2000);

    bool publish(const std::string& topic, const std::string& payload, bool retain) override;
    bool subscribe(const std::string& filter) override;

    // The times from handing a message over to the broker's acknowledgement, in ms, since the last
    // call (at most the newest 100 000).
    std::vector<double> takeLatencies();

  private:
    void run(); // the network thread
    std::string tlsFailure() const;
    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnDisconnect(mosquitto*, void* self, int rc);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* m);
    static void OnPublish(mosquitto*, void* self, int mid);
    static void OnLog(mosquitto*, void* self, int level, const char* text);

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
    std::thread network_;
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stopping_ = false; // under stopMutex_, with the time by which the loop ends
    std::chrono::steady_clock::time_point stopDeadline_;
    // The network thread's own: what the attempt under way came to.
    bool established_ = false;    // the broker accepted the connection
    std::string failure_;         // why the attempt failed, "" while none is known
    mutable std::mutex logMutex_; // libmosquitto may log from the thread that publishes too
    std::string tlsError_;        // the attempt's first error libmosquitto logged, under logMutex_
};

// The password: the file's first line, without its line end. False with `error` naming the file and
// why it cannot be used; `warning` when every user of the machine may read it.
bool ReadPasswordFile(const std::string& path, std::string& password, std::string& error,
                      std::string& warning);

} // namespace kelvane::gateway
