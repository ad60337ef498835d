/*
 * Builds the real-time view around an Impl that it owns through a unique pointer; the Impl holds
 * the poll cycle and control command owners, which both refer back to it. The setters replace the
 * clock, observer and separator in place.
 */
#include "views/realtime/realtime_view.h"

#include "views/realtime/realtime_impl.h"

#include <QTime>

namespace kelvane::realtime {
namespace {

// The default clock, and the one put back when an empty clock is set.
WallTime LocalTime() {
    const QTime now = QTime::currentTime();
    return {now.hour(), now.minute(), now.second()};
}

} // namespace

RealTimeView::Impl::Impl(RealTimeView& self_, ui::Form& form_, ui::MessageBoxes& boxes_,
                         link::TransactionEngine& engine_, device::LiveValues& live_)
    : self(self_), form(form_), boxes(boxes_), engine(engine_), live(live_), clock(LocalTime),
      decimalSeparator(LocaleDecimalSeparator()) {}

// Port state is read from the button's caption, so changing that caption's text changes this
// result.
bool RealTimeView::Impl::portOpen() {
    return form.button("Button1").caption() != "Open";
}

// ControlCommand 0 drops any queued command; RequestDue 1 has the next request sent for step 0.
void RealTimeView::Impl::restart() {
    engine.state.ControlCommand = 0;
    engine.state.PollStep = 0;
    engine.state.RequestDue = 1;
}

RealTimeView::RealTimeView(ui::Form& form, ui::MessageBoxes& boxes, link::TransactionEngine& engine,
                           device::LiveValues& live)
    : impl_(std::make_unique<Impl>(*this, form, boxes, engine, live)) {}

// Defaulted here, where Impl is complete, because unique_ptr must see the full type to delete it.
RealTimeView::~RealTimeView() = default;

link::TransactionOwner& RealTimeView::pollOwner() {
    return impl_->poll;
}
link::TransactionOwner& RealTimeView::commandOwner() {
    return impl_->commands;
}

// An empty function is replaced by LocalTime, so the stored clock is never empty.
void RealTimeView::setWallClock(WallClock clock) {
    impl_->clock = clock ? std::move(clock) : WallClock(LocalTime);
}
void RealTimeView::setObserver(RealTimeObserver* observer) {
    impl_->observer = observer;
}
void RealTimeView::setDecimalSeparator(char separator) {
    impl_->decimalSeparator = separator;
}

} // namespace kelvane::realtime
