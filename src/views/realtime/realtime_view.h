#pragma once
// The real-time view: poll cycle and control commands (engine owners), the one-second display
// refresh, link supervision with alarm lamps and clock, and the operator controls.
#include "device/live_values.h"
#include "link/engine.h"
#include "views/common/ui.h"

#include <cstdint>
#include <memory>

namespace kelvane::realtime {

class RealTimeView {
public:
    RealTimeView(ui::Form& form, ui::MessageBoxes& boxes, link::TransactionEngine& engine,
                 device::LiveValues& live);
    ~RealTimeView();

    link::TransactionOwner& pollOwner();
    link::TransactionOwner& commandOwner();

    // Timer1Timer after the vendor-code gate: clock, window size, link bar and reset, alarm lamps.
    void Supervise();
    void Timer3Timer();
    void Timer4Timer();

    void iSwitchLed1Click();
    void iSwitchLed2Click();
    void iSwitchLed3Click();
    void Button6Click();

    // Flipped by every supervision tick; the factory refresh reads it too.
    std::uint8_t LampPhase = 0;
    std::uint32_t CoilValue = 0;
    std::int16_t DebugTemperature = 0;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kelvane::realtime
