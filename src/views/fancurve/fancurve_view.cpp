#include "views/fancurve/fancurve_view.h"

namespace kelvane::fancurve {

struct FanCurveView::Impl {
    struct Idle : link::TransactionOwner {
        link::Transaction transaction() override { return {}; }
        void onGood() override {}
        void onBadHeader() override {}
        void onBadCrc() override {}
        void onTimeout() override {}
    } idle;
};

FanCurveView::FanCurveView(ui::Form&, ui::MessageBoxes&, link::TransactionEngine&)
    : impl_(std::make_unique<Impl>()) {}
FanCurveView::~FanCurveView() = default;
link::TransactionOwner& FanCurveView::owner() { return impl_->idle; }
void FanCurveView::Button16Click() {}
void FanCurveView::Button17Click() {}

} // namespace kelvane::fancurve
