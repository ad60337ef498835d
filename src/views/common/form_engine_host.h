#pragma once
#include "link/engine.h"
#include "views/common/ui.h"

namespace kelvane::ui {

// The engine's view of the main window: page on show, Timer2, window size, link bar.
class FormEngineHost final : public link::EngineHost {
public:
    explicit FormEngineHost(Form& form) : form_(form) {}
    link::View pageOnShow() override;
    void setEngineInterval(int ms) override { form_.setTimerInterval(TimerId::Timer2, ms); }
    void holdWindowSize() override { form_.setWindowSize(872, 646); }
    void advanceLinkBar() override;

private:
    Form& form_;
};

} // namespace kelvane::ui
