#pragma once
// Shared state of the real-time view's parts: the poll cycle, the control commands, the refresh,
// the supervision tick and the operator controls.
#include "device/poll_cycle.h"
#include "views/realtime/realtime_view.h"

#include <string>

namespace kelvane::realtime {

// Reads the unit's state in seven requests (PollStep 0 ... 6).
class PollCycle final : public link::TransactionOwner {
  public:
    explicit PollCycle(RealTimeView::Impl& view) : view_(view) {}
    link::Transaction transaction() override;
    void onGood() override;
    void onBadHeader() override;
    void onBadCrc() override;
    void onTimeout() override;

  private:
    void next();
    // Notes a step's outcome; at step 6 a cycle whose reading steps all got a good answer goes to
    // the observer.
    void noteOutcome(std::uint8_t step, bool good);
    RealTimeView::Impl& view_;
    device::PollAssembler cycle_;
};

// The queued control command (ControlCommand 1 ... 4).
class ControlCommands final : public link::TransactionOwner {
  public:
    explicit ControlCommands(RealTimeView::Impl& view) : view_(view) {}
    link::Transaction transaction() override;
    void onGood() override;
    void onBadHeader() override;
    void onBadCrc() override {} // wait on: the step ends by its timeout
    void onTimeout() override;

  private:
    RealTimeView::Impl& view_;
};

struct RealTimeView::Impl {
    Impl(RealTimeView& self, ui::Form& form, ui::MessageBoxes& boxes, link::TransactionEngine& engine,
         device::LiveValues& live);

    // The port counts as open while Button1 does not offer "Open".
    bool portOpen();
    // The poll cycle starts again from its first request.
    void restart();
    void refuse(const std::string& text, const std::string& caption) { boxes.show(text, caption); }

    RealTimeView& self;
    ui::Form& form;
    ui::MessageBoxes& boxes;
    link::TransactionEngine& engine;
    device::LiveValues& live;
    WallClock clock;
    RealTimeObserver* observer = nullptr;
    bool linkShownAlive = false; // as the supervision tick last found it
    char decimalSeparator;
    PollCycle poll{*this};
    ControlCommands commands{*this};
};

} // namespace kelvane::realtime
