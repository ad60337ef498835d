/*
 * Runs one MQTT 3.1.1 client on libmosquitto with its own network thread. start() sets the
 * options, callbacks, a retained "offline" last will, optional credentials from a password file
 * and TLS, then starts run(). run() connects, loops and retries until finish() sets stopping_. The
 * library's callbacks run inside run()'s loop and share failure_ and established_ with it. Events
 * reach the owner only through post_. The sent_ timestamps and latencies_ are guarded by mutex_
 * against publish() and takeLatencies(). The unacknowledged_ counter counts QoS 1 publishes not
 * yet acknowledged, and finish() waits on it.
 */
#include "gateway/mosquitto_session.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

namespace kelvane::gateway {
namespace {

// QoS 1, at least once, for every publish, every subscription and the will.
constexpr int kQos = 1;
// Together with kLastRetry, failed attempts wait 1, 2, 4, 8, 16, 30, 30… seconds.
constexpr std::chrono::seconds kFirstRetry{1};
constexpr std::chrono::seconds kLastRetry{30};
// After finish() asked for the end, the loop may run this long to send the DISCONNECT.
constexpr std::chrono::milliseconds kDisconnectMs{1000};
// Anything longer is no password file (the password is its first line).
constexpr std::size_t kMaxPasswordFileBytes = 4096;

struct Library {
    Library() { mosquitto_lib_init(); }
    ~Library() { mosquitto_lib_cleanup(); }
};

// The first session initialises the library. The static object's destructor cleans it up at
// program exit.
void InitLibrary() {
    static Library library;
}

// MOSQ_ERR_ERRNO means the cause is in errno. A final period is dropped so the text fits inside a
// longer sentence.
std::string ErrorText(int rc) {
    if (rc == MOSQ_ERR_ERRNO) {
        return std::strerror(errno);
    }
    std::string text = mosquitto_strerror(rc);
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

// The broker's reasons for refusing a connection (MQTT 3.1.1 CONNACK codes).
std::string RefusalText(int rc) {
    switch (rc) {
    case 1:
        return "the MQTT protocol version is not accepted";
    case 2:
        return "the client id is not accepted";
    case 3:
        return "the broker is unavailable";
    case 4:
        return "bad user name or password";
    case 5:
        return "not authorised";
    default:
        // Any other code falls back to the library's own text.
        return mosquitto_connack_string(rc);
    }
}

// "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed" -> "certificate verify
// failed"; "Error: host name verification failed." -> "host name verification failed".
std::string TlsReason(std::string logged) {
    // OpenSSL lines keep only the text after their last colon. "Error: " is seven characters.
    if (logged.starts_with("OpenSSL Error")) {
        if (const auto colon = logged.rfind(':'); colon != std::string::npos && colon + 1 < logged.size()) {
            logged.erase(0, colon + 1);
        }
    } else if (logged.starts_with("Error: ")) {
        logged.erase(0, 7);
    }
    if (!logged.empty() && logged.back() == '.') {
        logged.pop_back();
    }
    return logged;
}

std::string ModeText(std::filesystem::perms p) {
    char text[8];
    // Only the permission bits, in octal: mode 0644 gives "0644".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(p) & 07777U);
    return text;
}

} // namespace

// Returns false with `error` set when the file is missing, a directory, unreadable or empty.
// Otherwise `password` is the first line without its CR/LF, and `warning` is set only when other
// users may read the file.
bool ReadPasswordFile(const std::string& path, std::string& password, std::string& error,
                      std::string& warning) {
    const auto cannot = [&](const std::string& why) {
        error = "the password file " + path + " cannot be read: " + why;
        return false;
    };
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec) {
        return cannot(ec.message());
    }
    if (std::filesystem::is_directory(status)) {
        return cannot("it is a directory");
    }
    // Closed by fclose on every return path.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        return cannot(std::strerror(errno));
    }
    std::string text(kMaxPasswordFileBytes, '\0');
    // Reads at most kMaxPasswordFileBytes, then shrinks to the bytes actually read.
    text.resize(std::fread(text.data(), 1, text.size(), file.get()));
    if (std::ferror(file.get())) {
        return cannot(std::strerror(errno));
    }
    if (text.empty()) {
        error = "the password file " + path + " is empty (its first line is the password)";
        return false;
    }
    // With no newline, find returns npos and min keeps the whole text.
    text.resize(std::min(text.find('\n'), text.size()));
    if (!text.empty() && text.back() == '\r') {
        text.pop_back();
    }
    password = std::move(text);
    // As ssh does for keys, but only a warning: the service's own file is root:kelvane-gateway 0640,
    // readable by its group; a file every user may read gives the broker's password away.
    warning.clear();
    if ((status.permissions() & std::filesystem::perms::others_read) != std::filesystem::perms::none) {
        warning = "the password file " + path + " can be read by every user of this machine (mode " +
                  ModeText(status.permissions()) + "): chmod o-r " + path;
    }
    return true;
}

MosquittoSession::MosquittoSession(const BrokerConfig& broker, const std::string& clientId,
                                   const std::string& willTopic, Post post)
    : broker_(broker), clientId_(clientId), willTopic_(willTopic), post_(std::move(post)) {
    InitLibrary();
    // Clean session, with `this` as user data so the static callbacks can cast it back. mosq_ may
    // be null, and start() reports that case.
    mosq_ = mosquitto_new(clientId_.c_str(), true, this);
}

MosquittoSession::~MosquittoSession() {
    if (mosq_) {
        // Waits for no acknowledgements. started_ makes this a no-op after an explicit finish().
        finish(0);
        mosquitto_destroy(mosq_);
    }
}

// Everything here must be set before run() makes its first connect, and the will in particular
// only takes effect on a new connection.
bool MosquittoSession::start(std::string& error, std::string& warning) {
    warning.clear();
    if (!mosq_) {
        error = "the MQTT client cannot be created";
        return false;
    }
    // The session runs its own network thread (run()), not libmosquitto's.
    mosquitto_threaded_set(mosq_, true);
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // Each state message goes out as it is made: without this, a message that follows one not yet
    // acknowledged by the broker's host waits for its delayed ACK (some 40 ms on Linux).
    mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_callback_set(mosq_, &MosquittoSession::OnConnect);
    mosquitto_disconnect_callback_set(mosq_, &MosquittoSession::OnDisconnect);
    mosquitto_message_callback_set(mosq_, &MosquittoSession::OnMessage);
    mosquitto_publish_callback_set(mosq_, &MosquittoSession::OnPublish);
    mosquitto_log_callback_set(mosq_, &MosquittoSession::OnLog);
    static const char kOffline[] = "offline";
    if (mosquitto_will_set(mosq_, willTopic_.c_str(), sizeof kOffline - 1, kOffline, kQos, true) !=
        MOSQ_ERR_SUCCESS) {
        error = "the last will cannot be set on " + willTopic_;
        return false;
    }
    if (!broker_.user.empty()) {
        std::string password;
        if (!broker_.passwordFile.empty() &&
            !ReadPasswordFile(broker_.passwordFile, password, error, warning)) {
            return false;
        }
        const int rc = mosquitto_username_pw_set(mosq_, broker_.user.c_str(),
                                                 broker_.passwordFile.empty() ? nullptr : password.c_str());
        std::fill(password.begin(), password.end(), '\0');
        if (rc != MOSQ_ERR_SUCCESS) {
            error = "the user name " + broker_.user + " cannot be used: " + ErrorText(rc);
            return false;
        }
    }
    if (broker_.tls) {
        if (!broker_.caFile.empty()) {
            // Opened only to report an unreadable CA file with its errno reason.
            const std::unique_ptr<std::FILE, int (*)(std::FILE*)> ca(std::fopen(broker_.caFile.c_str(), "rb"),
                                                                     &std::fclose);
            if (!ca) {
                error = "the CA file " + broker_.caFile + " cannot be read: " + std::strerror(errno);
                return false;
            }
        }
        // Without a CA file, the system's certificate directory is used.
        const char* caPath = broker_.caFile.empty() ? "/etc/ssl/certs" : nullptr;
        const char* caFile = broker_.caFile.empty() ? nullptr : broker_.caFile.c_str();
        if (const int rc = mosquitto_tls_set(mosq_, caFile, caPath, nullptr, nullptr, nullptr);
            rc != MOSQ_ERR_SUCCESS) {
            error = "TLS cannot be set up: " + ErrorText(rc);
            return false;
        }
    }
    // Cleared so a session that was finished can start again.
    stopping_ = false;
    network_ = std::thread([this] { run(); });
    started_ = true;
    return true;
}

void MosquittoSession::run() {
    auto retry = std::chrono::seconds(kFirstRetry);
    for (;;) {
        // Each attempt starts with no recorded failure, connection or TLS log line.
        established_ = false;
        failure_.clear();
        {
            std::lock_guard lock(logMutex_);
            tlsError_.clear();
        }
        int rc = mosquitto_connect(mosq_, broker_.host.c_str(), broker_.port, broker_.keepAliveSeconds);
        if (rc == MOSQ_ERR_SUCCESS) {
            // libmosquitto's loop while the connection lasts (the TLS handshake, the CONNACK, the
            // keep-alive, every message); once finish() disconnected, until the DISCONNECT went out.
            while ((rc = mosquitto_loop(mosq_, 1000, 1)) == MOSQ_ERR_SUCCESS) {
                std::lock_guard lock(stopMutex_);
                if (stopping_ && std::chrono::steady_clock::now() > stopDeadline_) {
                    break;
                }
            }
        } else if (rc == MOSQ_ERR_EAI) {
            failure_ = "the host name " + broker_.host + " does not resolve";
        } else if (rc != MOSQ_ERR_TLS) {
            failure_ = ErrorText(rc);
        }
        // A TLS failure gets its reason from the logged line unless a callback already set one.
        if (rc == MOSQ_ERR_TLS && failure_.empty()) {
            failure_ = tlsFailure();
        }
        std::unique_lock lock(stopMutex_);
        // A stop ends the thread without reporting anything.
        if (stopping_) {
            return;
        }
        if (established_) {
            retry = kFirstRetry; // the loss itself was told by OnDisconnect
        } else {
            // Reports a failed attempt once, with the reason set by a callback or branch above, or
            // else the bare code's text.
            post_([this, why = failure_.empty() ? ErrorText(rc) : failure_] {
                if (listener_.failed) {
                    listener_.failed(why);
                }
            });
        }
        // Sleeps for the retry period but wakes at once when finish() sets stopping_.
        if (stopSignal_.wait_for(lock, retry, [this] { return stopping_; })) {
            return;
        }
        if (!established_) {
            // Only consecutive failures double the wait; a lost connection starts again at one
            // second.
            retry = std::min(retry * 2, std::chrono::seconds(kLastRetry));
        }
    }
}

std::string MosquittoSession::tlsFailure() const {
    std::string logged;
    {
        std::lock_guard lock(logMutex_);
        logged = tlsError_;
    }
    std::string text =
        "TLS handshake failed: " + (logged.empty() ? ErrorText(MOSQ_ERR_TLS) : TlsReason(logged));
    // libmosquitto checks the host name once the certificate's chain is good.
    if (text.find("host name verification failed") != std::string::npos) {
        text += " (the broker's certificate is not issued for " + broker_.host + ")";
    } else if (text.find("certificate verify failed") != std::string::npos) {
        text +=
            broker_.caFile.empty()
                ? std::string(" (no CA of the system's certificates signed the broker's certificate, or it "
                              "is out of date)")
                : " (the CA in " + broker_.caFile +
                      " did not sign the broker's certificate, or it is out of date)";
    }
    return text;
}

void MosquittoSession::finish(int waitMs) {
    if (!started_) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // Polls every 5 ms for up to waitMs until every QoS 1 publish has been acknowledged.
    while (unacknowledged_.load() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
        // Gives run()'s loop kDisconnectMs to send the DISCONNECT before it breaks.
        stopDeadline_ = std::chrono::steady_clock::now() + kDisconnectMs;
    }
    // Wakes run() if it is waiting between attempts.
    stopSignal_.notify_all();
    mosquitto_disconnect(mosq_);
    network_.join();
    started_ = false;
}

bool MosquittoSession::publish(const std::string& topic, const std::string& payload, bool retain) {
    int mid = 0;
    // Counted before publishing so an acknowledgement arriving inside mosquitto_publish finds it.
    // The time is taken before the call so latency covers the whole send.
    ++unacknowledged_;
    const auto now = std::chrono::steady_clock::now();
    // OnPublish blocks on this lock until the mid is recorded in sent_, so it always finds its
    // entry.
    std::lock_guard lock(mutex_); // the acknowledgement may come before mosquitto_publish returns
    const int rc = mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                                     payload.data(), kQos, retain);
    if (rc != MOSQ_ERR_SUCCESS) {
        // A publish that was not queued is not awaited.
        --unacknowledged_;
        return false;
    }
    sent_[mid] = now;
    return true;
}

bool MosquittoSession::subscribe(const std::string& filter) {
    // True only means the request was queued; the broker's answer is not tracked.
    return mosquitto_subscribe(mosq_, nullptr, filter.c_str(), kQos) == MOSQ_ERR_SUCCESS;
}

void MosquittoSession::OnConnect(mosquitto*, void* self, int rc) {
    auto* s = static_cast<MosquittoSession*>(self);
    // A refused CONNACK leaves established_ false, so run() reports this reason.
    if (rc != 0) {
        // The attempt's end is told by run(), once.
        s->failure_ = "refused by the broker: " + RefusalText(rc) +
                      (s->broker_.user.empty() ? std::string(" (no user name given)")
                                               : " (user " + s->broker_.user + ")");
        return;
    }
    s->established_ = true;
    s->post_([s] {
        if (s->listener_.connected) {
            s->listener_.connected();
        }
    });
}

void MosquittoSession::OnDisconnect(mosquitto*, void* self, int rc) {
    auto* s = static_cast<MosquittoSession*>(self);
    // Nothing in flight will be acknowledged now, so finish() must not wait for it and its
    // timestamps are dropped.
    s->unacknowledged_ = 0; // what was in flight is sent again by the gateway on the next connection
    {
        std::lock_guard lock(s->mutex_);
        s->sent_.clear();
    }
    if (!s->established_) {
        // An attempt that failed before the broker took it: run() tells why.
        if (s->failure_.empty()) {
            s->failure_ = rc == MOSQ_ERR_TLS ? s->tlsFailure() : ErrorText(rc);
        }
        return;
    }
    // rc 0 means the client itself asked to disconnect.
    const std::string why = rc == 0 ? "disconnected" : mosquitto_strerror(rc);
    s->post_([s, why] {
        if (s->listener_.disconnected) {
            s->listener_.disconnected(why);
        }
    });
}

void MosquittoSession::OnMessage(mosquitto*, void* self, const mosquitto_message* m) {
    auto* s = static_cast<MosquittoSession*>(self);
    // A null topic becomes empty, and a negative length counts as zero.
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
    // Hands over the samples gathered so far and leaves an empty list.
    out.swap(latencies_);
    return out;
}

void MosquittoSession::OnPublish(mosquitto*, void* self, int mid) {
    auto* s = static_cast<MosquittoSession*>(self);
    {
        std::lock_guard lock(s->mutex_);
        if (const auto it = s->sent_.find(mid); it != s->sent_.end()) {
            // Samples are milliseconds from publish to acknowledgement, capped at 100 000 until
            // taken. Unknown mids, such as those cleared by a disconnect, are ignored.
            if (s->latencies_.size() < 100'000) {
                s->latencies_.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - it->second)
                        .count());
            }
            s->sent_.erase(it);
        }
    }
    // OnDisconnect may already have reset the counter, so it never goes below zero.
    if (s->unacknowledged_.load() > 0) {
        --s->unacknowledged_;
    }
}

void MosquittoSession::OnLog(mosquitto*, void* self, int level, const char* text) {
    auto* s = static_cast<MosquittoSession*>(self);
    // The first error of an attempt says why its TLS handshake failed.
    if (level == MOSQ_LOG_ERR && text) {
        std::lock_guard lock(s->logMutex_);
        if (s->tlsError_.empty()) {
            s->tlsError_ = text;
        }
    }
}

} // namespace kelvane::gateway
