/*
 * Answers the engine's questions about the main window: which exchange view the page on show
 * needs, and a step of the link bar.
 */
#include "views/common/form_engine_host.h"

namespace kelvane::ui {

link::View FormEngineHost::pageOnShow() {
    if (configurationHeld_) {
        return link::View::Configuration;
    }
    switch (form_.activePage()) {
    case Page::Configuration:
        return link::View::Configuration;
    case Page::RealTimeData:
    case Page::FactoryData:
        return link::View::RealTime;
    case Page::Declaration:
        return link::View::FanCurve;
    }
    // Reached only for a Page value outside its enumerators.
    return link::View::Configuration;
}

void FormEngineHost::advanceLinkBar() {
    // Each call moves the bar one step from wherever it stands.
    LedBar& bar = form_.ledBar("iLedBar1");
    bar.SetPosition(bar.GetPosition() + 1.0);
}

} // namespace kelvane::ui
