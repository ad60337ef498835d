#pragma once
// The real-time view wired to an engine on a scripted port, with the RealTimeData page on show
// and the port open.
#include "support/fakes.h"
#include "views/realtime/realtime_view.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvane::test {

struct RealTimeRig {
    RealTimeRig() {
        engine.setPort(&port);
        engine.setOwners({nullptr, &view.commandOwner(), &view.pollOwner(), nullptr});
        engine.state.ServedView = static_cast<std::uint8_t>(link::View::RealTime);
        engine.state.SlaveAddress = 1;
        form.page = ui::Page::RealTimeData;
        form.button("Button1").value = "Close";
        view.setWallClock([] { return realtime::WallTime{}; });
        view.setDecimalSeparator('.');
    }

    void tick() { engine.Timer2Timer(); }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            tick();
        }
    }
    // Sends whatever is due, then lets `reply` arrive and runs the wait tick that reads it.
    void exchange(const std::vector<std::uint8_t>& reply) {
        tick();
        port.arrive(reply);
        tick();
    }
    std::vector<std::uint8_t> lastWrite() const {
        return port.writes.empty() ? std::vector<std::uint8_t>{} : port.writes.back();
    }

    FakeForm form;
    RecordingBoxes boxes;
    FakeHost host;
    link::TransactionEngine engine{host};
    ScriptedPort port;
    device::LiveValues live;
    realtime::RealTimeView view{form, boxes, engine, live};
};

// The same, as a test fixture; table-driven tests make a fresh RealTimeRig per case.
class RealTimeFixture : public ::testing::Test, public RealTimeRig {};

} // namespace kelvane::test
