#include "views/realtime/realtime_view.h"

namespace kelvane::realtime {

struct RealTimeView::Impl {
    struct Idle : link::TransactionOwner {
        link::Transaction transaction() override { return {}; }
        void onGood() override {}
        void onBadHeader() override {}
        void onBadCrc() override {}
        void onTimeout() override {}
    } idle;
};

RealTimeView::RealTimeView(ui::Form&, ui::MessageBoxes&, link::TransactionEngine&, device::LiveValues&)
    : impl_(std::make_unique<Impl>()) {}
RealTimeView::~RealTimeView() = default;
link::TransactionOwner& RealTimeView::pollOwner() { return impl_->idle; }
link::TransactionOwner& RealTimeView::commandOwner() { return impl_->idle; }
void RealTimeView::Supervise() {}
void RealTimeView::Timer3Timer() {}
void RealTimeView::Timer4Timer() {}
void RealTimeView::iSwitchLed1Click() {}
void RealTimeView::iSwitchLed2Click() {}
void RealTimeView::iSwitchLed3Click() {}
void RealTimeView::Button6Click() {}

} // namespace kelvane::realtime
