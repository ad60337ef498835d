/*
 * Builds the default error report's text and runs handlers so that a conversion error ends in that
 * report rather than escaping.
 */
#include "views/common/ui.h"

namespace kelvane::ui {

std::string ErrorReportText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.')) {
        return message + ".";
    }
    return message;
}

void Guarded(MessageBoxes& boxes, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const ConversionError& e) {
        boxes.showError(ErrorReportText(e.what()));
    }
}

} // namespace kelvane::ui
