#pragma once
// The site gateway's publishing side: what the lines read becomes the messages of messages.h, handed
// to a broker session. While the broker is away the newest retained message of every topic (a unit's
// state and availability) is kept, and up to kMaxPendingEvents alarm messages (the oldest go first);
// on every connection the gateway says "online", then publishes what it kept. Commands from the
// broker are parsed and checked here, then queued with the unit's line.
//
//   Gateway gateway(config, session, clock, log);
//   gateway.addLine(poller);       // the line's PollerEvents is the gateway
//   session events -> gateway.connected() / disconnected() / connectFailed() / message()
//   gateway.stopping();            // "offline", before the session ends
#include "gateway/line_poller.h"
#include "gateway/messages.h"
#include "gateway/site_config.h"
#include "recording/alarm_log.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kelvane::gateway {

inline constexpr std::size_t kMaxPendingEvents = 1000;
inline constexpr std::size_t kMaxCommandBytes = 4096;
// A state that did not change is published again after this long, with its new time.
inline constexpr std::chrono::seconds kStateRefresh{60};

// The broker as the gateway uses it.
class BrokerSession {
  public:
    virtual ~BrokerSession() = default;
    // Hands a message over for sending (QoS 1); false when it cannot be sent now.
    virtual bool publish(const std::string& topic, const std::string& payload, bool retain) = 0;
    virtual bool subscribe(const std::string& filter) = 0;
};

class Gateway final : public PollerEvents {
  public:
    using WallClock = std::function<recording::Timestamp()>;
    using Log = std::function<void(const std::string&)>;

    Gateway(SiteConfig config, BrokerSession& broker, WallClock clock, Log log);

    // A line whose commands this gateway routes.
    void addLine(LinePoller& line);

    // The broker session's events.
    void connected();
    void disconnected(const std::string& why);
    // An attempt to connect failed; the session tries again with back-off. Logged once per reason
    // until the broker takes the gateway.
    void connectFailed(const std::string& why);
    void message(const std::string& topic, const std::string& payload);
    // The gateway ends: "offline" on its topic.
    void stopping();

    // The last will: the gateway's topic with "offline", retained.
    std::string willTopic() const;

    // PollerEvents
    void cycleRead(const LineConfig& line, const UnitConfig& unit,
                   const device::CycleReading& reading) override;
    void firmwareRead(const LineConfig& line, const UnitConfig& unit, const std::string& firmware) override;
    void availability(const LineConfig& line, const UnitConfig& unit, bool online) override;
    void commandDone(const LineConfig& line, const UnitConfig& unit, const UnitCommand& command, bool ok,
                     const std::string& reason) override;

    // Alarm messages dropped because the broker was away too long.
    std::size_t droppedEvents() const { return dropped_; }

  private:
    struct UnitState {
        recording::AlarmLog alarms{16};
        std::string firmware;
        std::string lastState; // without its time
        recording::Timestamp lastPublished;
        device::CycleReading reading;
        bool haveReading = false;
        bool discovered = false;
    };

    Address addressOf(const LineConfig& line, const UnitConfig& unit) const;
    UnitState& unitState(const LineConfig& line, const UnitConfig& unit);
    void send(const std::string& topic, const std::string& payload, bool retain);
    void publishState(const LineConfig& line, const UnitConfig& unit, UnitState& s, bool force);
    void discover(const LineConfig& line, const UnitConfig& unit, UnitState& s);
    void refuse(const std::string& topic, const std::string& why);

    SiteConfig config_;
    BrokerSession& broker_;
    WallClock clock_;
    Log log_;
    std::vector<LinePoller*> lines_;
    std::map<std::string, UnitState> units_; // by "line/address"
    std::map<std::string, std::string> retained_;
    std::deque<std::pair<std::string, std::string>> pending_;
    std::size_t dropped_ = 0;
    bool connected_ = false;
    std::string lastFailure_; // the failure logged last, "" once connected
};

} // namespace kelvane::gateway
