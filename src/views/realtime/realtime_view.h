#pragma once
// The real-time view: poll cycle and control commands (engine owners), the one-second display
// refresh, link supervision with alarm lamps and clock, and the operator controls.
#include "device/live_values.h"
#include "link/engine.h"
#include "views/common/ui.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kelvane::realtime {

// Control command codes (ControlCommand).
inline constexpr std::uint8_t CmdDebugTemperature = 1;
inline constexpr std::uint8_t CmdRunStop = 2;
inline constexpr std::uint8_t CmdReCover = 3;
inline constexpr std::uint8_t CmdReCheck = 4;

// The value sent for a debug temperature outside -40 <= t < 100: the unit goes back to its own sensors.
inline constexpr std::int16_t kRealtimeTemperature = 1100;

// The local time of day as the clock shows it.
struct WallTime {
    int hour = 0; // 0 ... 23
    int minute = 0;
    int second = 0;
};
using WallClock = std::function<WallTime()>;

// The debug temperature typed into Edit11, in tenths of a degree: blanks and control characters
// around it are ignored, the decimal separator is `decimalSeparator` ('.' is accepted as well when
// the text has no other), the number is held in single precision and truncated toward zero after
// scaling; anything outside -40 <= t < 100 gives 1100. Text that is not a number throws
// ui::ConversionError.
std::int16_t ConvertDebugTemperature(const std::string& text, char decimalSeparator);
// The decimal separator of the user's locale.
char LocaleDecimalSeparator();

// Told what the real-time view learns, without taking part in it: an observer never sends, never
// changes what the page shows and never holds up a tick (whatever takes time goes elsewhere).
class RealTimeObserver {
  public:
    virtual ~RealTimeObserver() = default;
    // A poll cycle ended in which every step that reads values got a good answer; called from the
    // engine tick right after the last step's decode.
    virtual void cycleCompleted(const device::CycleReading& reading) = 0;
    // The supervision tick found the link lost (LinkAliveCount at 0) or alive again.
    virtual void linkChanged(bool alive) = 0;
    // The link ran out while the page on show does not poll (`page`: "Configuration page"): the
    // polling paused, no fault of the line. linkChanged(true) follows when replies come again.
    virtual void pollingPaused(const std::string& page) {
        (void)page;
        linkChanged(false);
    }
};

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

    // The clock the supervision tick shows; the local wall clock unless replaced.
    void setWallClock(WallClock clock);
    // Who hears of completed poll cycles and of the link's changes; nullptr for nobody.
    void setObserver(RealTimeObserver* observer);
    // The decimal separator Button6Click expects; the user's locale unless replaced.
    void setDecimalSeparator(char separator);

    // Flipped by every supervision tick; the factory refresh reads it too.
    std::uint8_t LampPhase = 0;
    std::uint32_t CoilValue = 0;
    std::int16_t DebugTemperature = 0;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

} // namespace kelvane::realtime
