#include "views/factory/factory_view.h"

namespace kelvane::factory {

struct FactoryView::Impl {};

FactoryView::FactoryView(ui::Form&, const device::LiveValues&, const std::uint8_t&, const AccessCodes&)
    : impl_(std::make_unique<Impl>()) {}
FactoryView::~FactoryView() = default;
void FactoryView::VendorGate() {}
void FactoryView::Timer5Timer() {}

} // namespace kelvane::factory
