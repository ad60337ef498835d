#pragma once
#include "link/engine.h"
#include "views/common/ui.h"

namespace kelvane::ui {

// The engine's view of the main window: page on show, Timer2, window size, link bar.
class FormEngineHost final : public link::EngineHost {
  public:
    explicit FormEngineHost(Form& form) : form_(form) {}
    link::View pageOnShow() override;
    // While held, the engine serves the Configuration page's exchanges whatever page is on show (a
    // read of the unit's settings for the framed window's service report); the page's own view
    // comes back when released.
    void holdConfiguration(bool held) { configurationHeld_ = held; }
    bool configurationHeld() const { return configurationHeld_; }
    void setEngineInterval(int ms) override { form_.setTimerInterval(TimerId::Timer2, ms); }
    void holdWindowSize() override { form_.setWindowSize(872, 646); }
    void advanceLinkBar() override;

  private:
    Form& form_;
    bool configurationHeld_ = false;
};

} // namespace kelvane::ui
