#pragma once
// The real-time view wired to an engine on a scripted port, with the RealTimeData page on show
// and the port open.
#include "support/fakes.h"
#include "views/realtime/realtime_view.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvane::test {

struct RealTimeRig : EngineRig {
    RealTimeRig() {
        engine.setOwners({nullptr, &view.commandOwner(), &view.pollOwner(), nullptr});
        engine.state.ServedView = static_cast<std::uint8_t>(link::View::RealTime);
        form.page = ui::Page::RealTimeData;
        view.setWallClock([] { return realtime::WallTime{}; });
        view.setDecimalSeparator('.');
    }

    device::LiveValues live;
    realtime::RealTimeView view{form, boxes, engine, live};
};

// The same, as a test fixture; table-driven tests make a fresh RealTimeRig per case.
class RealTimeFixture : public ::testing::Test, public RealTimeRig {};

} // namespace kelvane::test
