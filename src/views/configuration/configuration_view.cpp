#include "views/configuration/configuration_view.h"

namespace kelvane::configuration {

struct ConfigurationView::Impl {
    struct Idle : link::TransactionOwner {
        link::Transaction transaction() override { return {}; }
        void onGood() override {}
        void onBadHeader() override {}
        void onBadCrc() override {}
        void onTimeout() override {}
    } idle;
};

ConfigurationView::ConfigurationView(ui::Form&, ui::MessageBoxes&, link::TransactionEngine&)
    : impl_(std::make_unique<Impl>()) {}
ConfigurationView::~ConfigurationView() = default;
link::TransactionOwner& ConfigurationView::owner() { return impl_->idle; }
void ConfigurationView::SetClick() {}
void ConfigurationView::Button3Click() {}
void ConfigurationView::Button4Click() {}
void ConfigurationView::Button5Click() {}
void ConfigurationView::Button7Click() {}
void ConfigurationView::Button8Click() {}
void ConfigurationView::Button9Click() {}
void ConfigurationView::Button10Click() {}
void ConfigurationView::Button11Click() {}
void ConfigurationView::Button12Click() {}
void ConfigurationView::Button14Click() {}
void ConfigurationView::Button15Click() {}
void ConfigurationView::Button18Click() {}
void ConfigurationView::Button19Click() {}
void ConfigurationView::Button20Click() {}
void ConfigurationView::Button21Click() {}
void ConfigurationView::Button22Click() {}
void ConfigurationView::Button23Click() {}

} // namespace kelvane::configuration
