// The tap on a real engine and the real poll cycle, fed recorded exchanges: what each counts and how
// the monitor names each frame.
#include "device/live_values.h"
#include "diagnostics/line_tap.h"
#include "support/fakes.h"
#include "views/realtime/realtime_view.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kelvane::test {
namespace {

using diagnostics::FrameOutcome;
using diagnostics::LineCounters;
using Bytes = std::vector<std::uint8_t>;

// A tap whose clocks follow the engine's ticks: each tick comes Timer2's interval after the last.
template <class Line> struct TapRigOn {
    TapRigOn()
        : tap({[this] { return std::int64_t{1'700'000'000'000} + now; }, [this] { return double(now); }}) {
        engine.setPort(&tapped);
        engine.state.SlaveAddress = 1;
        form.button("Button1").value = "Close";
        engine.setOwners(observed.owners());
        engine.Timer2Timer(); // the first tick only switches to the real-time view
    }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            now += host.intervalMs;
            engine.Timer2Timer();
        }
    }

    std::int64_t now = 0;
    FakeForm form;
    RecordingBoxes boxes;
    FakeHost host;
    Line port;
    link::TransactionEngine engine{host};
    device::LiveValues live;
    realtime::RealTimeView view{form, boxes, engine, live};
    diagnostics::LineTap tap;
    diagnostics::TappedPort tapped{port, tap};
    diagnostics::ObservedOwners observed{{nullptr, &view.commandOwner(), &view.pollOwner(), nullptr}, tap};
};

using TapRig = TapRigOn<ScriptedPort>;

// Poll step 0 reads 16 coils: 01 01 00 00 00 10, answered by 01 01 02 lo hi CRC (7 bytes).
const Bytes kGood = WithCrc({0x01, 0x01, 0x02, 0x05, 0x00});

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes BadCrc() {
    Bytes b = kGood;
    b.back() ^= 0xFF;
    return b;
}

struct Exchange {
    const char* name;
    std::vector<Bytes> pieces; // arriving one engine tick apart after the request
    LineCounters counted;      // requests is always 1
    FrameOutcome outcome;      // of the reply frame (and the request)
    const char* says;          // part of the reply frame's text
};

TEST(LineTap, RecordedExchangesAreCountedAndNamed) {
    const Exchange cases[] = {
        {"good", {kGood}, {.good = 1}, FrameOutcome::Good, "reply to poll step 0, coils 0-15"},
        {"split",
         {Bytes(kGood.begin(), kGood.begin() + 3), Bytes(kGood.begin() + 3, kGood.end())},
         {.good = 1},
         FrameOutcome::Good,
         "reply to poll step 0"},
        {"foreign",
         {WithCrc({0x02, 0x01, 0x02, 0x05, 0x00})},
         {.badHeader = 1},
         FrameOutcome::BadHeader,
         "from 2, function 01"},
        {"noise", {Cat({0xFF}, kGood)}, {.badHeader = 1}, FrameOutcome::BadHeader, "from 255"},
        {"bad CRC", {BadCrc()}, {.badCrc = 1}, FrameOutcome::BadCrc, "reply to poll step 0"},
        {"exception",
         {WithCrc({0x01, 0x81, 0x02})},
         {.exceptions = 1},
         FrameOutcome::Exception,
         "exception 02 to poll step 0"},
        {"truncated",
         {Bytes(kGood.begin(), kGood.begin() + 5)},
         {.timeouts = 1},
         FrameOutcome::Timeout,
         "reply to poll step 0"},
        {"silent", {}, {.timeouts = 1}, FrameOutcome::Timeout, "no reply"},
        {"flood",
         {Bytes(1500, 0x55)},
         {.timeouts = 1, .purgedBytes = 1500},
         FrameOutcome::Timeout,
         "no reply"},
    };
    for (const Exchange& c : cases) {
        SCOPED_TRACE(c.name);
        TapRig rig;
        rig.tick(); // poll step 0 goes out
        ASSERT_EQ(rig.port.writes.size(), 1u);
        for (const Bytes& piece : c.pieces) {
            rig.port.arrive(piece);
            rig.tick();
        }
        // The step ends by its outcome or by its attempt limit; after that the next step goes out.
        for (int i = 0; i < 110 && rig.port.writes.size() < 2; ++i) {
            rig.tick();
        }
        ASSERT_EQ(rig.port.writes.size(), 2u) << "the poll cycle went on";

        LineCounters expected = c.counted;
        expected.requests = 2; // this exchange and the next step's request
        EXPECT_EQ(rig.tap.counters(), expected)
            << "good " << rig.tap.counters().good << " hdr " << rig.tap.counters().badHeader << " crc "
            << rig.tap.counters().badCrc << " to " << rig.tap.counters().timeouts << " exc "
            << rig.tap.counters().exceptions << " purged " << rig.tap.counters().purgedBytes;

        const diagnostics::FrameRing& ring = rig.tap.ring();
        ASSERT_GE(ring.size(), 2u);
        const diagnostics::LineFrame request = ring.at(0);
        EXPECT_EQ(request.direction, diagnostics::Direction::Out);
        EXPECT_EQ(request.text(), "poll step 0, coils 0-15");
        EXPECT_EQ(request.kind, diagnostics::FrameKind::Poll);
        EXPECT_EQ(request.outcome, c.outcome);
        // The reply frame: the last inbound frame of the exchange with this outcome.
        std::optional<diagnostics::LineFrame> reply;
        for (std::size_t i = 1; i < ring.size() && ring.at(i).direction == diagnostics::Direction::In; ++i) {
            if (ring.at(i).outcome == c.outcome) {
                reply = ring.at(i);
            }
        }
        ASSERT_TRUE(reply.has_value());
        EXPECT_NE(reply->text().find(c.says), std::string::npos) << reply->text();
        // The bytes shown are those that arrived (a flood shows as purged, not as the reply).
        if (c.outcome != FrameOutcome::Timeout || c.pieces.empty() || c.counted.purgedBytes == 0) {
            Bytes all;
            for (const Bytes& p : c.pieces) {
                all = Cat(all, p);
            }
            EXPECT_EQ(Bytes(reply->bytes.begin(), reply->bytes.end()), all);
        }
    }
}

// A line that takes bytes in only when it is asked, as a network line does: what the other side sent
// waits in the socket until a query or a read; a purge drops what was taken in and nothing more. Its
// other side answers each request at once, before the engine's purge that follows the write.
class SocketLine : public ScriptedPort {
  public:
    void write(std::span<const std::uint8_t> bytes) override {
        ScriptedPort::write(bytes);
        socket = answer;
    }
    std::size_t queryInput() override {
        takeIn();
        return ScriptedPort::queryInput();
    }
    std::size_t read(std::span<std::uint8_t> into) override {
        takeIn();
        return ScriptedPort::read(into);
    }
    std::size_t purgeInputInto(std::span<std::uint8_t> into) override {
        const std::size_t n = std::min(into.size(), input.size());
        std::copy_n(input.begin(), n, into.begin());
        purgeInput();
        return n;
    }

    Bytes answer = kGood;
    Bytes socket;

  private:
    void takeIn() {
        arrive(socket);
        socket.clear();
    }
};

TEST(LineTap, ReplyAlreadyInTheSocketAtThePurgeIsNotLost) {
    TapRigOn<SocketLine> rig;
    rig.port.arrive({0xEE, 0xEE}); // taken in before the request: the purge drops these
    rig.tick();                    // poll step 0 goes out and is answered at once
    ASSERT_EQ(rig.port.writes.size(), 1u);
    for (int i = 0; i < 5 && rig.tap.counters().good == 0; ++i) {
        rig.tick();
    }
    EXPECT_EQ(rig.tap.counters().good, 1u);
    EXPECT_EQ(rig.tap.counters().timeouts, 0u);
    EXPECT_EQ(rig.tap.counters().purgedBytes, 2u) << "only what came before the request is purged";
    EXPECT_EQ(rig.live.poll.IntFanOn, 1) << "the reply reached the poll cycle";
}

TEST(LineTap, RoundTripsAndTheirMedianOverTheLastHundred) {
    TapRig rig;
    for (int i = 0; i < 1000 && rig.tap.counters().good < 110; ++i) {
        if (rig.engine.state.RequestDue == 1) {
            rig.tick();
            continue;
        }
        // Every step answered correctly by its expected length; good replies of any content will do.
        const auto& info = link::Info(static_cast<link::TransactionId>(rig.engine.state.PollStep));
        Bytes reply{0x01, static_cast<std::uint8_t>(info.function),
                    static_cast<std::uint8_t>(info.expectedLength - 5)};
        reply.resize(info.expectedLength - 2, 0);
        rig.port.arrive(WithCrc(reply));
        rig.tick();
    }
    ASSERT_GE(rig.tap.counters().good, 100u);
    // Poll requests are looked at 50 ms after the send: every round trip is 50 ms of line time.
    EXPECT_EQ(rig.tap.lastRoundTripMs(), 50.0);
    EXPECT_EQ(rig.tap.medianRoundTripMs(), 50.0);
    rig.tap.resetCounters();
    EXPECT_EQ(rig.tap.counters(), LineCounters{});
    EXPECT_FALSE(rig.tap.medianRoundTripMs().has_value());
}

TEST(LineTap, MedianOfAnEvenAndAnOddNumberOfRoundTrips) {
    double now = 0;
    diagnostics::LineTap tap({[] { return std::int64_t{0}; }, [&] { return now; }});
    const double trips[] = {30, 10, 20, 40};
    for (double t : trips) {
        tap.written(Bytes{1, 1, 0, 0, 0, 16, 0, 0});
        now += t;
        tap.judged(link::Outcome::Good);
    }
    EXPECT_EQ(tap.medianRoundTripMs(), 25.0);
    EXPECT_EQ(tap.lastRoundTripMs(), 40.0);
    tap.written(Bytes{1, 1, 0, 0, 0, 16, 0, 0});
    now += 1000;
    tap.judged(link::Outcome::Good);
    EXPECT_EQ(tap.medianRoundTripMs(), 30.0);
}

} // namespace
} // namespace kelvane::test
