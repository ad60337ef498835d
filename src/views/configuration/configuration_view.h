#pragma once
// The configuration view: the Set and Read buttons with their checks, and the engine owner that
// carries out the parameter writes, the read-all and the firmware-version read.
#include "link/engine.h"
#include "views/common/ui.h"

#include <memory>

namespace kelvane::configuration {

class ConfigurationView {
  public:
    ConfigurationView(ui::Form& form, ui::MessageBoxes& boxes, link::TransactionEngine& engine);
    ~ConfigurationView();

    link::TransactionOwner& owner();

    // The decimal separator of typed and shown values; the user's locale's unless set.
    void setDecimalSeparator(char separator);

    void SetClick();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();
    void Button11Click();
    void Button12Click();
    void Button14Click();
    void Button15Click();
    void Button18Click();
    void Button19Click();
    void Button20Click();
    void Button21Click();
    void Button22Click();
    void Button23Click();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kelvane::configuration
