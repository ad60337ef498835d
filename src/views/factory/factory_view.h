#pragma once
// The factory view: the vendor-code gate and the factory display refresh.
#include "device/live_values.h"
#include "link/engine.h"
#include "views/common/ui.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kelvane::factory {

// The two codes that unlock hidden features, as configured on this machine.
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

    // The first step of every Timer1Timer.
    void VendorGate();
    void Timer5Timer();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kelvane::factory
