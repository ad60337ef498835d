#include "gateway/mosquitto_session.h"

#include <mosquitto.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace kelvane::gateway {
namespace {

constexpr int kQos = 1;

struct Library {
    Library() { mosquitto_lib_init(); }
    ~Library() { mosquitto_lib_cleanup(); }
};

void InitLibrary() {
    static Library library;
}

} // namespace

MosquittoSession::MosquittoSession(const BrokerConfig& broker, const std::string& clientId,
                                   const std::string& willTopic, Post post)
    : broker_(broker), clientId_(clientId), willTopic_(willTopic), post_(std::move(post)) {
    InitLibrary();
    mosq_ = mosquitto_new(clientId_.c_str(), true, this);
}

MosquittoSession::~MosquittoSession() {
    if (mosq_) {
        if (started_) {
            mosquitto_disconnect(mosq_);
            mosquitto_loop_stop(mosq_, true);
        }
        mosquitto_destroy(mosq_);
    }
}

bool MosquittoSession::start(std::string& error) {
    if (!mosq_) {
        error = "the MQTT client cannot be created";
        return false;
    }
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(mosq_, &MosquittoSession::OnConnect);
    mosquitto_disconnect_callback_set(mosq_, &MosquittoSession::OnDisconnect);
    mosquitto_message_callback_set(mosq_, &MosquittoSession::OnMessage);
    mosquitto_publish_callback_set(mosq_, &MosquittoSession::OnPublish);
    mosquitto_reconnect_delay_set(mosq_, 1, 30, true);
    static const char kOffline[] = "offline";
    if (mosquitto_will_set(mosq_, willTopic_.c_str(), sizeof kOffline - 1, kOffline, kQos, true) !=
        MOSQ_ERR_SUCCESS) {
        error = "the last will cannot be set on " + willTopic_;
        return false;
    }
    if (!broker_.user.empty()) {
        std::string password;
        if (!broker_.passwordFile.empty()) {
            std::ifstream in(broker_.passwordFile);
            if (!in || !std::getline(in, password)) {
                error = "the password file " + broker_.passwordFile + " cannot be read";
                return false;
            }
            if (!password.empty() && password.back() == '\r') {
                password.pop_back();
            }
        }
        mosquitto_username_pw_set(mosq_, broker_.user.c_str(),
                                  broker_.passwordFile.empty() ? nullptr : password.c_str());
    }
    if (broker_.tls) {
        const char* caPath = broker_.caFile.empty() ? "/etc/ssl/certs" : nullptr;
        const char* caFile = broker_.caFile.empty() ? nullptr : broker_.caFile.c_str();
        if (const int rc = mosquitto_tls_set(mosq_, caFile, caPath, nullptr, nullptr, nullptr);
            rc != MOSQ_ERR_SUCCESS) {
            error = std::string("TLS cannot be set up: ") + mosquitto_strerror(rc);
            return false;
        }
    }
    // The first connection is made by the network thread, like every later one.
    mosquitto_connect_async(mosq_, broker_.host.c_str(), broker_.port, broker_.keepAliveSeconds);
    if (const int rc = mosquitto_loop_start(mosq_); rc != MOSQ_ERR_SUCCESS) {
        error = std::string("the MQTT network thread does not start: ") + mosquitto_strerror(rc);
        return false;
    }
    started_ = true;
    return true;
}

void MosquittoSession::finish(int waitMs) {
    if (!started_) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (unacknowledged_.load() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, false);
    started_ = false;
}

bool MosquittoSession::publish(const std::string& topic, const std::string& payload, bool retain) {
    int mid = 0;
    ++unacknowledged_;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_); // the acknowledgement may come before mosquitto_publish returns
    const int rc = mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                                     payload.data(), kQos, retain);
    if (rc != MOSQ_ERR_SUCCESS) {
        --unacknowledged_;
        return false;
    }
    sent_[mid] = now;
    return true;
}

bool MosquittoSession::subscribe(const std::string& filter) {
    return mosquitto_subscribe(mosq_, nullptr, filter.c_str(), kQos) == MOSQ_ERR_SUCCESS;
}

void MosquittoSession::OnConnect(mosquitto*, void* self, int rc) {
    auto* s = static_cast<MosquittoSession*>(self);
    if (rc != 0) {
        const std::string why = mosquitto_connack_string(rc);
        s->post_([s, why] {
            if (s->listener_.disconnected) {
                s->listener_.disconnected("refused: " + why);
            }
        });
        return;
    }
    s->post_([s] {
        if (s->listener_.connected) {
            s->listener_.connected();
        }
    });
}

void MosquittoSession::OnDisconnect(mosquitto*, void* self, int rc) {
    auto* s = static_cast<MosquittoSession*>(self);
    s->unacknowledged_ = 0; // what was in flight is sent again by the gateway on the next connection
    {
        std::lock_guard lock(s->mutex_);
        s->sent_.clear();
    }
    const std::string why = rc == 0 ? "disconnected" : mosquitto_strerror(rc);
    s->post_([s, why] {
        if (s->listener_.disconnected) {
            s->listener_.disconnected(why);
        }
    });
}

void MosquittoSession::OnMessage(mosquitto*, void* self, const mosquitto_message* m) {
    auto* s = static_cast<MosquittoSession*>(self);
    std::string topic = m->topic ? m->topic : "";
    // More than the gateway takes is cut short here: the gateway refuses it by its size.
    const auto length =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(m->payloadlen, 0)), kMaxCommandBytes + 1);
    std::string payload =
        m->payload ? std::string(static_cast<const char*>(m->payload), length) : std::string();
    s->post_([s, topic = std::move(topic), payload = std::move(payload)] {
        if (s->listener_.message) {
            s->listener_.message(topic, payload);
        }
    });
}

std::vector<double> MosquittoSession::takeLatencies() {
    std::lock_guard lock(mutex_);
    std::vector<double> out;
    out.swap(latencies_);
    return out;
}

void MosquittoSession::OnPublish(mosquitto*, void* self, int mid) {
    auto* s = static_cast<MosquittoSession*>(self);
    {
        std::lock_guard lock(s->mutex_);
        if (const auto it = s->sent_.find(mid); it != s->sent_.end()) {
            if (s->latencies_.size() < 100'000) {
                s->latencies_.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - it->second)
                        .count());
            }
            s->sent_.erase(it);
        }
    }
    if (s->unacknowledged_.load() > 0) {
        --s->unacknowledged_;
    }
}

} // namespace kelvane::gateway
