#include "views/factory/factory_view.h"

namespace kelvane::factory {

namespace {
struct NoCodes final : AccessCodes {
    bool isVendorCode(const std::string&) const override { return false; }
    bool isServiceCode(const std::string&) const override { return false; }
};
} // namespace

std::unique_ptr<AccessCodes> LoadAccessCodes() { return std::make_unique<NoCodes>(); }

struct FactoryView::Impl {};

FactoryView::FactoryView(ui::Form&, const device::LiveValues&, const std::uint8_t&, const AccessCodes&,
                         const link::EngineState&)
    : impl_(std::make_unique<Impl>()) {}
FactoryView::~FactoryView() = default;
void FactoryView::VendorGate() {}
void FactoryView::Timer5Timer() {}

} // namespace kelvane::factory
