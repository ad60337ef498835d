#pragma once
// The fan-curve view on the Declaration page: the Draw buttons and the engine owner of the reads.
#include "link/engine.h"
#include "views/common/ui.h"

#include <memory>

namespace kelvane::fancurve {

class FanCurveView {
public:
    FanCurveView(ui::Form& form, ui::MessageBoxes& boxes, link::TransactionEngine& engine);
    ~FanCurveView();

    link::TransactionOwner& owner();

    void Button16Click();
    void Button17Click();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kelvane::fancurve
