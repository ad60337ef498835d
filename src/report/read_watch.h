#pragma once
// What the unit's settings were when the technician came and when they left: a watch on the engine's
// configuration exchanges that keeps every read-all and firmware read of the unit, without sending or
// holding up anything. It stands between the engine and the configuration owner and looks at each
// good reply before the owner acts on it.
//
//   report::ReadWatch watch(configuration.owner(), engine, clock);
//   owners.configuration = &watch;                 // the engine talks to the watch
//   watch.asFound(), watch.asLeft(), watch.firmware()
//
// "As found" is the first read-all since the port was opened; "as left" the last read-all after it
// (the All group's Read, the verifying read of its Set, a read for the File menu). A new opening of
// the port begins again at its first read-all.
#include "link/engine.h"
#include "report/report.h"

#include <functional>
#include <optional>
#include <string>

namespace kelvane::report {

class ReadWatch final : public link::TransactionOwner {
  public:
    ReadWatch(link::TransactionOwner& inner, link::TransactionEngine& engine,
              std::function<recording::Timestamp()> clock);

    const std::optional<SettingsRead>& asFound() const { return asFound_; }
    const std::optional<SettingsRead>& asLeft() const { return asLeft_; }
    // The firmware text of the last firmware read since the port was opened.
    const std::optional<std::string>& firmware() const { return firmware_; }
    // When it was read.
    const std::optional<recording::Timestamp>& firmwareRead() const { return firmwareRead_; }

    link::Transaction transaction() override { return inner_.transaction(); }
    void onGood() override;
    void onBadHeader() override { inner_.onBadHeader(); }
    void onBadCrc() override { inner_.onBadCrc(); }
    void onTimeout() override { inner_.onTimeout(); }

  private:
    void startOver(); // a new opening of the port

    link::TransactionOwner& inner_;
    link::TransactionEngine& engine_;
    std::function<recording::Timestamp()> clock_;
    std::uint32_t opening_ = 0;
    std::optional<SettingsRead> asFound_, asLeft_;
    std::optional<std::string> firmware_;
    std::optional<recording::Timestamp> firmwareRead_;
};

} // namespace kelvane::report
