#pragma once
// The factory view: the vendor-code gate and the factory display refresh.
#include "device/live_values.h"
#include "link/engine.h"
#include "views/common/ui.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace kelvane::factory {

// The two codes that unlock hidden features, as configured on this machine. Checking a text is slow
// (a salted hash) and is done on a worker thread, so both calls must be safe to make from one.
class AccessCodes {
  public:
    virtual ~AccessCodes() = default;
    virtual bool isVendorCode(const std::string& text) const = 0;
    virtual bool isServiceCode(const std::string& text) const = 0;
};

// The codes configured for this user (or system-wide); none configured hides both features.
std::unique_ptr<AccessCodes> LoadAccessCodes();

class FactoryView {
  public:
    // lampPhase is the supervision tick's LampPhase flag; engine gives the link watchdog
    // (LinkAliveCount) that decides whether the refresh shows values or clears them.
    FactoryView(ui::Form& form, const device::LiveValues& live, const std::uint8_t& lampPhase,
                const AccessCodes& codes, const link::EngineState& engine);
    ~FactoryView();

    // The first step of every Timer1Timer. A new text of Edit21 hides both features and starts its
    // check on a worker thread; the verdict is shown from the first tick after the check has ended,
    // unless the text has changed again meanwhile. The tick never waits for a check.
    void VendorGate();
    void Timer5Timer();

    // Waits until no check of the code field's text is running or waiting, at most `timeout`; true
    // when none is. The window never needs it; tests wait for a check with it instead of sleeping.
    bool waitForCodeCheck(std::chrono::milliseconds timeout);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kelvane::factory
