// The Declaration page: DrawIntfan and DrawExtfan read a fan's parameter block through the engine
// and draw its speed curve.
#include "support/fakes.h"
#include "views/fancurve/fancurve_view.h"

#include <gtest/gtest.h>

#include <array>

namespace kelvane::fancurve {
namespace {

using Points = std::vector<std::pair<double, double>>;

// Registers 0 ... 10 of a fan block: StepRev, MaxRev, MinRev, then StepTemp, MaxTemp, MinTemp,
// StopTemp, DeltTemp in 0.1 C, then three unused registers.
struct Block {
    // The speeds are unsigned registers; the temperatures are signed tenths of a degree, so
    // StopTemp -50 stands for -5.0 C.
    std::uint16_t StepRev, MaxRev, MinRev;
    std::int16_t StepTemp, MaxTemp, MinTemp, StopTemp, DeltTemp;
};

// Builds a reply of slave, function, byte count, the eleven registers high byte first, then the
// checksum from WithCrc. The defaults, slave 1 and function 3, match the request the view sends;
// the failure test passes other values to get a reply that must be ignored.
std::vector<std::uint8_t> Reply(const Block& b, std::uint8_t slave = 1, std::uint8_t function = 3) {
    // The three unused registers hold non-zero patterns, and no expected point depends on them.
    const std::array<std::uint16_t, 11> regs{
        b.StepRev,
        b.MaxRev,
        b.MinRev,
        static_cast<std::uint16_t>(b.StepTemp),
        static_cast<std::uint16_t>(b.MaxTemp),
        static_cast<std::uint16_t>(b.MinTemp),
        static_cast<std::uint16_t>(b.StopTemp),
        static_cast<std::uint16_t>(b.DeltTemp),
        0xAAAA,
        0x5555,
        0xFFFF,
    };
    // 22 is the byte count: eleven registers of two bytes each.
    std::vector<std::uint8_t> bytes{slave, function, 22};
    for (std::uint16_t r : regs) {
        bytes.push_back(static_cast<std::uint8_t>(r >> 8));
        bytes.push_back(static_cast<std::uint8_t>(r & 0xFF));
    }
    return test::WithCrc(bytes);
}

// MinRev 2501, StopTemp -5.0 and DeltTemp 3.0: the loop spans -5.0 to -2.0 C.
const Block kExample{300, 3000, 2501, 20, 350, 250, -50, 30};
// Traced from kExample: the loop starts at (StopTemp/10, MinRev) = (-5, 2501) and drops to half of
// MinRev, 2501/2 = 1250. An up-arrow sits at -5 with wings 1 C and 50 rpm off (1300). A down-arrow
// (1200) sits at -5 + 3.0 = -2. The ramp then runs (MinTemp 25, MinRev), (MaxTemp 35, MaxRev
// 3000), (35 + StepTemp 2 = 37, 3000), (37, 3000 + StepRev 300 = 3300), and ends at 80.
const Points kExamplePoints{
    {-5, 2501}, {-5, 1250}, {-6, 1300}, {-5, 1250}, {-4, 1300}, {-5, 1250}, {-5, 0},    {-2, 0},
    {-2, 1250}, {-2, 2501}, {-2, 1250}, {-3, 1200}, {-2, 1250}, {-1, 1200}, {-2, 1250}, {-2, 2501},
    {-5, 2501}, {25, 2501}, {35, 3000}, {37, 3000}, {37, 3300}, {80, 3300},
};

// The size is asserted first so the indexed loop stays in range. Temperatures get a tolerance
// because tenths such as -3.7 are not exact doubles; speeds are compared exactly.
void ExpectPoints(const Points& got, const Points& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("point " + std::to_string(i + 1));
        EXPECT_NEAR(got[i].first, want[i].first, 1e-5);
        EXPECT_EQ(got[i].second, want[i].second);
    }
}

// EngineRig supplies the engine, host, port, form and boxes that the fixture and its tests use.
class FanCurve : public ::testing::Test, public test::EngineRig {
  protected:
    // The view is registered as the fan-curve owner, so the engine hands it the replies. Then one
    // tick enters the view, leaving the idle state that idle() checks.
    FanCurve() {
        engine.setOwners({.fanCurve = &view.owner()});
        engine.state.WriteKind = 20;
        host.view = link::View::FanCurve;
        engine.Timer2Timer(); // entry to the Declaration view
    }

    // A click, the send tick, the reply, the tick that reads it.
    void drawWith(void (FanCurveView::*click)(), const std::vector<std::uint8_t>& reply) {
        (view.*click)();
        // The first tick sends the request; the reply arrives between ticks and the second tick
        // reads it.
        engine.Timer2Timer();
        port.arrive(reply);
        engine.Timer2Timer();
    }
    test::FakeChannel& channel(int i) { return form.plot("iXYPlot1").channels[i]; }
    // This is the engine's rest state for this view: no write pending, WriteKind back at 20 and a
    // request due.
    bool idle() const {
        return engine.state.WritePending == 0 && engine.state.WriteKind == 20 &&
               engine.state.RequestDue == 1;
    }

    FanCurveView view{form, boxes, engine};
};

TEST_F(FanCurve, DrawIntfanReadsRegistersZeroToTenAndDrawsTheCurve) {
    view.Button16Click();
    engine.Timer2Timer();
    ASSERT_EQ(port.writes.size(), 1U);
    // Slave 1, function 3, start register 0, count 0x0B = 11, the eleven registers of Block.
    EXPECT_EQ(port.writes[0], test::WithCrc({1, 3, 0x00, 0x00, 0x00, 0x0B}));
    EXPECT_EQ(host.intervalMs, 200);

    port.arrive(Reply(kExample));
    engine.Timer2Timer();
    ExpectPoints(channel(0).points, kExamplePoints);
    EXPECT_TRUE(channel(1).points.empty());
    EXPECT_TRUE(idle());
    // A good reply sets LinkAliveCount to 30 and advances barSteps once.
    EXPECT_EQ(engine.state.LinkAliveCount, 30);
    EXPECT_EQ(host.barSteps, 1);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(FanCurve, TheCurveFollowsTheBlockValues) {
    struct Case {
        const char* name;
        Block block;
        std::vector<std::pair<std::size_t, std::pair<double, double>>> points; // 1-based
    };
    // Each case checks only a few points of the 22, numbered from 1.
    const Case cases[] = {
        // Mid 30: the up-arrow wings fall below zero.
        {"MinRev 60",
         {100, 2000, 60, 10, 300, 200, 100, 50},
         {{2, {10, 30}}, {3, {9, 80}}, {5, {11, 80}}, {12, {14, -20}}, {14, {16, -20}}, {16, {15, 60}}}},
        // No step: the last three points stay at MaxRev.
        {"StepRev 0",
         {0, 2800, 1000, 25, 400, 200, 50, 30},
         {{19, {40, 2800}}, {20, {42.5, 2800}}, {21, {42.5, 2800}}, {22, {80, 2800}}}},
        // Temperatures keep their tenths; an odd MinRev halves down.
        {"tenths",
         {50, 3500, 1501, 15, 287, -123, -37, 21},
         {{1, {-3.7, 1501}},
          {2, {-3.7, 750}},
          {8, {-1.6, 0}},
          {18, {-12.3, 1501}},
          {19, {28.7, 3500}},
          {21, {30.2, 3550}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drawWith(&FanCurveView::Button16Click, Reply(c.block));
        const Points& got = channel(0).points;
        // Every draw gives 22 points whatever the block holds; the size is asserted before got[n -
        // 1] is indexed.
        ASSERT_EQ(got.size(), 22U);
        for (const auto& [n, want] : c.points) {
            SCOPED_TRACE("point " + std::to_string(n));
            EXPECT_NEAR(got[n - 1].first, want.first, 1e-4);
            EXPECT_EQ(got[n - 1].second, want.second);
        }
    }
}

TEST_F(FanCurve, BothCurvesStayWithTheLaterOneOnTop) {
    const Block ext{200, 4000, 1800, 30, 400, 300, 150, 40};
    drawWith(&FanCurveView::Button16Click, Reply(kExample));
    EXPECT_EQ(channel(0).layer, 101);
    EXPECT_EQ(channel(1).layer, 100);

    view.Button17Click();
    engine.Timer2Timer();
    ASSERT_EQ(port.writes.size(), 2U);
    // The external fan's block starts at register 0x0B = 11, right after the internal fan's eleven
    // registers.
    EXPECT_EQ(port.writes[1], test::WithCrc({1, 3, 0x00, 0x0B, 0x00, 0x0B}));
    port.arrive(Reply(ext));
    engine.Timer2Timer();

    ExpectPoints(channel(0).points, kExamplePoints);
    ASSERT_EQ(channel(1).points.size(), 22U);
    // ext has StopTemp 150, so the curve starts at (15, MinRev 1800) and ends at (80, MaxRev 4000
    // + StepRev 200).
    EXPECT_EQ(channel(1).points.front(), (std::pair<double, double>{15, 1800}));
    EXPECT_EQ(channel(1).points.back(), (std::pair<double, double>{80, 4200}));
    EXPECT_EQ(channel(1).layer, 101);
    EXPECT_EQ(channel(0).layer, 100);

    // A new draw of the internal fan clears its old curve at the click.
    view.Button16Click();
    EXPECT_TRUE(channel(0).points.empty());
    EXPECT_EQ(channel(1).points.size(), 22U);
}

// Both refused clicks show the same caption, even the one from Button17. That read never starts,
// so channel 1 is not cleared and WriteKind stays 1.
TEST_F(FanCurve, AClickWhileAReadIsPendingIsRefusedAndTheReadCompletes) {
    view.Button16Click();
    engine.Timer2Timer();
    view.Button17Click();
    view.Button16Click();
    ASSERT_EQ(boxes.shown.size(), 2U);
    for (const auto& box : boxes.shown) {
        EXPECT_EQ(box.text, "Systerm Busy,Please Wait");
        EXPECT_EQ(box.caption, "Set Intfan!");
    }
    EXPECT_EQ(channel(1).clears, 0);
    EXPECT_EQ(channel(0).layer, 101);
    EXPECT_EQ(engine.state.WriteKind, 1);

    port.arrive(Reply(kExample));
    engine.Timer2Timer();
    ExpectPoints(channel(0).points, kExamplePoints);
    EXPECT_TRUE(channel(1).points.empty());
    EXPECT_EQ(port.writes.size(), 1U);
    EXPECT_TRUE(idle());
}

// A Button1 label of "Open" marks the port as closed. The click is refused before channel 0 is
// cleared, and the next tick writes nothing.
TEST_F(FanCurve, ClosedPortRefusesTheClick) {
    form.button("Button1").value = "Open";
    channel(0).points = {{1, 2}};
    view.Button16Click();
    ASSERT_EQ(boxes.shown.size(), 1U);
    EXPECT_EQ(boxes.shown[0].text, "ComPort Not Open!!");
    EXPECT_EQ(boxes.shown[0].caption, "Comm Error");
    EXPECT_EQ(engine.state.WritePending, 0);
    EXPECT_EQ(channel(0).points.size(), 1U);
    engine.Timer2Timer();
    EXPECT_TRUE(port.writes.empty());
}

// A reply from another unit or function ends the read on the next tick. A bad CRC, an exception
// reply or silence ends it only after 101 wait ticks.
TEST_F(FanCurve, FailedReadsEndSilentlyWithTheChannelEmpty) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> reply;
        int ticksBeforeEnd; // wait ticks after which the read is over
    };
    std::vector<std::uint8_t> badCrc = Reply(kExample);
    // Byte 26 lies past the 3 header and 22 register bytes, in the checksum that WithCrc appended.
    badCrc[26] ^= 0x01;
    std::vector<std::uint8_t> exception = test::WithCrc({1, 0x83, 0x02});
    const Case cases[] = {
        {"another unit", Reply(kExample, 2), 1},
        {"another function", Reply(kExample, 1, 4), 1},
        {"bad CRC", badCrc, 101},
        {"exception reply", exception, 101},
        {"no reply", {}, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both counters are zeroed before each case, so the checks below show that a failed read
        // sets neither.
        engine.state.LinkAliveCount = 0;
        host.barSteps = 0;
        view.Button16Click();
        engine.Timer2Timer();
        port.arrive(c.reply);
        // The read must still be pending through the first ticksBeforeEnd - 1 wait ticks.
        for (int i = 1; i < c.ticksBeforeEnd; ++i) {
            engine.Timer2Timer();
            ASSERT_EQ(engine.state.WritePending, 1) << "ended early at wait tick " << i;
        }
        engine.Timer2Timer();
        EXPECT_TRUE(idle());
        EXPECT_TRUE(channel(0).points.empty());
        EXPECT_EQ(engine.state.LinkAliveCount, 0);
        EXPECT_EQ(host.barSteps, 0);
        EXPECT_TRUE(boxes.shown.empty());
    }
}

} // namespace
} // namespace kelvane::fancurve
