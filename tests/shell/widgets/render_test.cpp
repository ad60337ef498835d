// Rendered images of the widgets, checked for the colours they must show where they must show them.
#include "render_support.h"
#include "shell/widgets/angular_gauge.h"
#include "shell/widgets/instrument_paint.h"
#include "shell/widgets/led_bar.h"
#include "shell/widgets/led_switch.h"
#include "shell/widgets/rotary_switch.h"
#include "shell/widgets/round_lamp.h"
#include "shell/widgets/seven_segment_clock.h"
#include "shell/widgets/thermometer.h"
#include "shell/widgets/xy_plot.h"

#include <QGroupBox>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace kelvane::widgets;
using kelvane::widgets::testing::near;
using kelvane::widgets::testing::pixelAt;
using kelvane::widgets::testing::render;

namespace {

// Pure red serves as the lamp's lit colour and as a section colour. In the band test it is also
// the expected colour above the second section end, a colour that test never sets.
const QColor kRed(255, 0, 0);

// One lamp case. The name becomes the test's name suffix. The two flags configure the lamp, dpr
// sets the render scale, and centre is the colour expected in the middle pixel.
struct LampRender {
    const char* name;
    // Whether the lamp is lit, and whether its unlit colour is derived from the lit colour rather
    // than taken from the inactive colour.
    bool on, autoInactive;
    // Device pixel ratio of the offscreen image, so the same lamp is checked at 1x, 2x and 3x.
    double dpr;
    // Expected colour at the lamp's centre, checked within 10 per channel.
    QColor centre;
};

// Empty fixture whose only job is to carry a LampRender parameter into each TEST_P instance.
class LampImage : public ::testing::TestWithParam<LampRender> {};

// The point (8.5, 8.5) is the middle of the 17 x 17 widget in every case. At 1x it floors to pixel
// 8 of 17, at 2x to 17 of 34, and at 3x to 25 (from 25.5) of 51, so it always lands on the central
// device pixel.
TEST_P(LampImage, CentreShowsTheColourOnShow) {
    const LampRender& c = GetParam();
    RoundLamp lamp;
    lamp.setActiveColor(kRed);
    // The grey only shows when auto-inactive is off. With it on, the expected unlit colour is (85,
    // 0, 0): 255 / 3 = 85, red at a third, whatever grey was set.
    lamp.SetInactiveColor(QColor(128, 128, 128));
    lamp.SetAutoInactiveColor(c.autoInactive);
    lamp.SetActive(c.on);
    // render() resizes the lamp to 17 x 17 itself, so no resize is needed before it.
    const QImage image = render(lamp, {17, 17}, c.dpr);
    EXPECT_TRUE(near(pixelAt(image, {8.5, 8.5}), c.centre, 10));
}

// The name generator returns each case's name, so the names must be unique and made of letters,
// digits and underscores, as gtest requires for parameter names.
INSTANTIATE_TEST_SUITE_P(
    Cases, LampImage,
    ::testing::Values(LampRender{"lit", true, true, 1.0, kRed},
                      LampRender{"unlit_auto", false, true, 1.0, QColor(85, 0, 0)},
                      LampRender{"unlit_explicit_grey", false, false, 1.0, QColor(128, 128, 128)},
                      LampRender{"lit_high_dpi", true, true, 2.0, kRed},
                      LampRender{"unlit_high_dpi", false, true, 3.0, QColor(85, 0, 0)}),
    [](const ::testing::TestParamInfo<LampRender>& p) { return std::string(p.param.name); });

// Lit segments show the section colour and unlit ones show it at a third. The bar's own segment
// rectangles give the sampling points, so the test does not depend on how the widget divides its
// width.
TEST(LedBarImage, LitSegmentsInSectionColourUnlitAtAThird) {
    LedBar bar;
    // With the bar transparent, its background is left unpainted and the magenta canvas shows
    // between segments, which the gap check below relies on.
    bar.setTransparent(true);
    const QColor colour(0, 255, 64);
    bar.SetSectionColor1(colour);
    // Resized before segmentRects() and litSegments() are read, because both are computed from the
    // current size and the same rectangles are used to sample the images rendered at that size.
    bar.resize(161, 23);
    bar.SetPosition(50);
    const QList<QRectF> segments = bar.segmentRects();
    // At least ten segments keep the four sampled indices 0, lit - 1, lit and last distinct, since
    // lit is then at least 5.
    ASSERT_GE(segments.size(), 10);
    // At position 50 half the segments are expected lit, rounded: with 15 segments, 15 / 2 = 7.5
    // and qRound gives 8.
    EXPECT_EQ(bar.litSegments(), qRound(static_cast<double>(segments.size()) / 2.0));

    const QImage image = render(bar, {161, 23});
    const int lit = bar.litSegments();
    // Samples the first and the last lit segment.
    for (int i : {0, lit - 1}) {
        EXPECT_TRUE(near(pixelAt(image, segments[i].center()), colour, 2)) << "segment " << i;
    }
    // Samples the first unlit and the last segment. The expected (0, 85, 21) is the section colour
    // (0, 255, 64) at a third: 255 / 3 = 85 and 64 / 3 = 21.3, rounded to 21.
    for (int i : {lit, static_cast<int>(segments.size()) - 1}) {
        EXPECT_TRUE(near(pixelAt(image, segments[i].center()), QColor(0, 85, 21), 2)) << "segment " << i;
    }
    // Transparent: nothing is painted between the segments.
    const QPointF gap(segments[0].right() + 0.5, segments[0].center().y());
    // Half a pixel past the first segment's right edge falls in the spacing. The check is exact
    // equality with magenta, so not even an antialiased fringe may reach that pixel.
    EXPECT_EQ(pixelAt(image, gap), QColor(255, 0, 255));

    // Full scale and a new section colour: every segment lit in it.
    bar.SetPosition(120);
    // The colour is changed after the position and both changes happen before the next render, so
    // the picture must reflect both.
    bar.SetSectionColor1(kRed);
    const QImage full = render(bar, {161, 23});
    // The segment rectangles taken earlier still apply because the bar keeps its 161 x 23 size.
    EXPECT_TRUE(near(pixelAt(full, segments.last().center()), kRed, 2));
}

// Whether a colour close to `colour` lies on the ray from the centre at the angle, between the radii.
bool onRay(const QImage& image, QPointF centre, double angle, double from, double to, const QColor& colour,
           int tolerance) {
    // Walks outward in half-pixel steps and stops at the first sample that matches. From 15 to 40
    // that is up to 51 samples, which tolerates an antialiased pointer only partly covering some
    // pixels.
    for (double r = from; r <= to; r += 0.5) {
        if (near(pixelAt(image, polar(centre, r, angle)), colour, tolerance)) {
            return true;
        }
    }
    return false;
}

// A value past the maximum must put the pointer on the maximum's angle and nowhere else.
TEST(AngularGaugeImage, PointerAboveMaximumStandsAtTheMaximum) {
    AngularGauge g;
    g.setRange(0, 3000);
    g.setArc(220, 260);
    g.setSections(1000, 2700, QColor(255, 255, 0), QColor(0, 255, 0));
    const QColor pointer(0, 200, 255);
    g.setPointerColor(pointer);
    // 4000 is a third beyond the 3000 maximum, so any value drawn unclamped would leave the
    // pointer off the maximum ray.
    g.SetPosition(4000);
    const QImage image = render(g, {137, 121});
    // The true centre of 137 x 121 is (137 / 2, 121 / 2) = (68.5, 60.5), between pixels.
    const QPointF c(68.5, 60.5);
    // A tolerance of 30 allows the blended edge pixels of the pointer colour to count.
    EXPECT_TRUE(onRay(image, c, g.angleOf(3000), 15, 40, pointer, 30));
    // The minimum and the middle of the scale are checked as well, so a pointer left at its start
    // or drawn at some other value fails.
    EXPECT_FALSE(onRay(image, c, g.angleOf(0), 15, 40, pointer, 30));
    EXPECT_FALSE(onRay(image, c, g.angleOf(1500), 15, 40, pointer, 30));
}

// Each section colour appears along the scale between its ends, and no section colour appears in
// the part of the dial the scale does not cover.
TEST(AngularGaugeImage, ColourBandsAlongTheArc) {
    AngularGauge g;
    g.setRange(0, 100);
    const QColor yellow(255, 255, 0), green(0, 255, 0);
    g.setSections(40, 85, yellow, green);
    g.SetPosition(0);
    const QImage image = render(g, {150, 150});
    const QPointF c(75, 75);
    struct {
        double value;
        QColor colour;
    } bands[] = {{30, yellow}, {62, green}, {93, kRed}}; // between the ticks
    for (const auto& band : bands) {
        // Radii 40 to 75 from the centre of the 150 x 150 image reach its edge, where the band
        // lies somewhere along the ray.
        EXPECT_TRUE(onRay(image, c, g.angleOf(band.value), 40, 75, band.colour, 8)) << band.value;
    }
    // No band colour where the scale does not run (the gap at the bottom of the dial).
    EXPECT_FALSE(onRay(image, c, -90, 40, 74, green, 40));
    EXPECT_FALSE(onRay(image, c, -90, 40, 74, yellow, 40));
}

// The column height is clamped to the range and moves linearly with the value. Geometry is read
// straight from liquidRect() and tubeRect(), which reflect the current size and position without a
// render.
TEST(ThermometerImage, ColumnFollowsTheClampedValue) {
    Thermometer t;
    t.resize(48, 170);
    t.SetPosition(-55);
    // -55 is below the scale's minimum, so the column is expected to be empty: height exactly
    // zero.
    EXPECT_DOUBLE_EQ(t.liquidRect().height(), 0.0);
    const QRectF tube = t.tubeRect();
    // One tube width below the tube's top stays inside the tube, clear of its rounded end.
    const QPointF nearTop(tube.center().x(), tube.top() + tube.width());
    // Taken while the column is empty, so its top is the column's base, and 3 pixels above it is
    // just inside the empty tube. The same point is reused at 80, where it must then be
    // liquid-coloured.
    const QPointF justAboveBulb(tube.center().x(), t.liquidRect().top() - 3);
    QImage image = render(t, {48, 170});
    // Pure blue is the colour the empty tube is expected to show.
    EXPECT_TRUE(near(pixelAt(image, justAboveBulb), QColor(0, 0, 255), 10));
    EXPECT_TRUE(near(pixelAt(image, nearTop), QColor(0, 0, 255), 10));

    t.SetPosition(80);
    image = render(t, {48, 170});
    EXPECT_TRUE(near(pixelAt(image, nearTop), t.liquidColor(), 10));
    EXPECT_TRUE(near(pixelAt(image, justAboveBulb), t.liquidColor(), 10));

    // The column top moves linearly over the scale: 20 lies halfway from -40 to 80.
    const double top80 = t.liquidRect().top();
    t.SetPosition(-40);
    const double topMin = t.liquidRect().top();
    t.SetPosition(20);
    EXPECT_LT(top80, topMin);
    // (20 - -40) / (80 - -40) = 60 / 120 = 0.5, so the top at 20 must be the mean of the tops at
    // -40 and 80, within 0.01 pixels.
    EXPECT_NEAR(t.liquidRect().top(), (top80 + topMin) / 2, 0.01);
}

// Every segment of every digit is checked lit or unlit for the time 10:07:58.
TEST(SevenSegmentClockImage, SegmentsLightForTheDigitsShown) {
    SevenSegmentClock c;
    const QColor lit(128, 255, 0);
    c.setSegmentColor(lit);
    c.setSegmentMargin(4);
    c.setRaisedBorder(true);
    c.SetHours(10);
    c.SetMinutes(7);
    c.SetSeconds(58);
    c.resize(114, 26);
    // At 4x each segment is many device pixels wide, so the sample at its centre is clear of
    // antialiased edges.
    const QImage image = render(c, {114, 26}, 4.0);
    // Samples the centre of a segment polygon's bounding box, which for a bar-shaped segment lies
    // inside the bar.
    const auto segment = [&](int digit, int s) {
        return pixelAt(image, c.segmentPolygon(digit, s).boundingRect().center());
    };
    // Digit by digit, segments a..g: 1 0 : 0 7 : 5 8
    const char* expected[6] = {"0110000", "1111110", "1111110", "1110000", "1011011", "1111111"};
    for (int digit = 0; digit < 6; ++digit) {
        for (int s = 0; s < 7; ++s) {
            // Unlit segments must show the widget's own unlitColor(), not the background, so a
            // segment that is skipped entirely fails.
            const QColor want = expected[digit][s] == '1' ? lit : c.unlitColor();
            EXPECT_TRUE(near(segment(digit, s), want, 12)) << "digit " << digit << " segment " << s;
        }
    }
}

// The pointer must lie along the angle of the selected label index and not along the others.
TEST(RotarySwitchImage, PointerTurnsToTheLabelIndex) {
    RotarySwitch s;
    s.setPositionLabels({QStringLiteral("On"), QStringLiteral("Off"), QStringLiteral("Enable")});
    const QColor pointer(0, 128, 255);
    s.setPointerColor(pointer);
    s.setPointerLength(20);
    s.resize(90, 89);
    s.SetPosition(1);
    const auto pointsAt = [&](const QImage& image, int index) {
        // Radii 6 to 16 stay within the pointer length of 20 and away from the centre, where every
        // direction meets.
        return onRay(image, s.knobCentre(), s.angleOf(index), 6, 16, pointer, 20);
    };
    QImage image = render(s, {90, 89});
    // Position 1 is "Off", the middle of the three labels.
    EXPECT_TRUE(pointsAt(image, 1));
    EXPECT_FALSE(pointsAt(image, 0));
    EXPECT_FALSE(pointsAt(image, 2));
    // Moving to the next label must move the pointer, and the old direction must be empty again.
    s.SetPosition(2);
    image = render(s, {90, 89});
    EXPECT_TRUE(pointsAt(image, 2));
    EXPECT_FALSE(pointsAt(image, 1));
}

// The indicator sits on the right when asked, and its colour is the lit green or that green at a
// third.
TEST(LedSwitchImage, IndicatorLitOrAtAThird) {
    LedSwitch sw;
    sw.setCaption(QStringLiteral("Run/Stop"));
    sw.setIndicatorRight(true);
    sw.resize(120, 25);
    const QRectF led = sw.indicatorRect();
    // In a 120 pixel wide switch, a left edge beyond 60 puts the indicator in the right half.
    EXPECT_GT(led.left(), 60); // on the right
    // Samples a quarter of the indicator's height below its centre.
    const QPointF sample(led.center().x(), led.center().y() + led.height() * 0.25);
    QImage image = render(sw, {120, 25});
    // Unlit: (0, 85, 0) is (0, 255, 0) at a third, since 255 / 3 = 85.
    EXPECT_TRUE(near(pixelAt(image, sample), QColor(0, 85, 0), 6));
    sw.SetActive(true);
    image = render(sw, {120, 25});
    EXPECT_TRUE(near(pixelAt(image, sample), QColor(0, 255, 0), 6));
}

// Two coincident traces are drawn in layer order, so the one on the higher layer covers the other.
// Clearing both leaves only the background.
TEST(XYPlotImage, TracesDrawnByLayerAndGoneWhenCleared) {
    XYPlot plot;
    plot.setBackground(QColor(192, 192, 192));
    // The second argument is the span (see the window test), so x runs from -45 to -45 + 125 = 80
    // and y from 0 to 5500.
    plot.setXAxis(-45, 125, QStringLiteral("Temperature"));
    plot.setYAxis(0, 5500, QStringLiteral("FanRPM"));
    PlotChannel* in = plot.addChannel(QStringLiteral("Intfan"), QColor(255, 0, 0), 2);
    PlotChannel* ex = plot.addChannel(QStringLiteral("Extfan"), QColor(255, 255, 0), 2);
    // Intfan keeps the layer it was created with. The expected yellow on top shows Extfan's 101 is
    // above it.
    ex->SetLayer(101);
    // Both channels get the same two points, a flat line across the whole x range at half the y
    // span, so only the layer order decides which colour shows.
    for (PlotChannel* c : {in, ex}) {
        c->AddXY(-45, 2750);
        c->AddXY(80, 2750);
    }
    plot.resize(633, 409);
    // 17.5 is halfway along the trace: (-45 + 80) / 2.
    const QPointF onTrace = plot.toWidget({17.5, 2750});
    // 1500 lies well below the 2750 line, so the plot background is expected there.
    const QPointF offTrace = plot.toWidget({17.5, 1500});
    // Makes sure the sample points fall inside the plotting area rather than on axes or margins.
    EXPECT_TRUE(plot.plotArea().contains(onTrace));

    QImage image = render(plot, {633, 409});
    EXPECT_TRUE(near(pixelAt(image, onTrace), QColor(255, 255, 0), 10))
        << "Extfan on the higher layer is on top";
    EXPECT_TRUE(near(pixelAt(image, offTrace), QColor(192, 192, 192), 10));

    // 102 lifts Intfan above Extfan's 101, so red must now cover yellow at the same point.
    in->SetLayer(102);
    image = render(plot, {633, 409});
    EXPECT_TRUE(near(pixelAt(image, onTrace), kRed, 10));

    // After both channels are cleared, no trace is drawn and the point on the former trace shows
    // the background.
    in->Clear();
    ex->Clear();
    image = render(plot, {633, 409});
    EXPECT_TRUE(near(pixelAt(image, onTrace), QColor(192, 192, 192), 10));
}

// Points are drawn as an open polyline in the order added, not sorted and not closed.
TEST(XYPlotImage, TraceJoinsPointsInTheOrderAdded) {
    XYPlot plot;
    plot.setXAxis(0, 100, QStringLiteral("x"));
    plot.setYAxis(0, 100, QStringLiteral("y"));
    PlotChannel* c = plot.addChannel(QStringLiteral("c"), QColor(0, 0, 255), 2);
    // Added as (10,90) -> (90,90) -> (50,10): a top bar and the right leg. A trace sorted by x
    // would draw the two legs and no bar; a closed one would add the left leg.
    c->AddXY(10, 90);
    // The segment from (10, 90) to (90, 90) passes (50, 90), the first sample.
    c->AddXY(90, 90);
    // The segment from (90, 90) to (50, 10) passes its midpoint (70, 50), the second sample.
    c->AddXY(50, 10);
    plot.resize(500, 400);
    const QImage image = render(plot, {500, 400});
    // Axes from 0 to 100 make the plot values read directly as percentages of the plot area.
    EXPECT_TRUE(near(pixelAt(image, plot.toWidget({50, 90})), QColor(0, 0, 255), 10));
    EXPECT_TRUE(near(pixelAt(image, plot.toWidget({70, 50})), QColor(0, 0, 255), 10));
    // (30, 50) is the midpoint of the (10, 90)–(50, 10) leg. The wide tolerance of 60 means not
    // even a faint blue may appear there.
    EXPECT_FALSE(near(pixelAt(image, plot.toWidget({30, 50})), QColor(0, 0, 255), 60))
        << "the first and last points are not joined";
}

} // namespace

namespace {

// The regions a shown widget is asked to paint.
class PaintRecorder : public QObject {
  public:
    // Installs itself as an event filter on the widget as soon as it is constructed, so all of the
    // widget's later events pass through eventFilter.
    explicit PaintRecorder(QWidget& w) { w.installEventFilter(this); }
    // Returns false for every event, so the widget still receives and handles its paint events.
    bool eventFilter(QObject*, QEvent* e) override {
        if (listening && e->type() == QEvent::Paint) {
            // Accumulates the union of every paint region received while listening, in widget
            // coordinates.
            painted += static_cast<QPaintEvent*>(e)->region();
            ++paints;
        }
        return false;
    }
    bool listening = false; // off while the test renders the widget itself
    // Union of the paint regions seen while listening.
    QRegion painted;
    // Number of paint events seen while listening. The test waits for it to leave zero.
    int paints = 0;
};

// One partial-repaint case: how to build the widget, what change to apply, and the scale of the
// compared images.
struct PartialRepaint {
    const char* name;
    // Returns a new widget with no parent, already sized. The test takes ownership and reads the
    // size from it.
    std::function<QWidget*()> make; // the widget in its first state
    // Changes the widget's value once. It runs while the recorder listens, and the paint it causes
    // is what gets recorded.
    std::function<void(QWidget&)> change;
    // Device pixel ratio of the images compared.
    double dpr;
};

// gtest calls this to describe the parameter in failure messages, instead of dumping its bytes.
void PrintTo(const PartialRepaint& c, std::ostream* os) {
    *os << c.name << " at " << c.dpr << "x";
}

// An instrument that repaints only part of itself when its value changes: the picture with only
// that part drawn again over the old one must be exactly the picture drawn afresh. So the part
// covers every pixel that changes, and whatever the paint leaves out there is drawn the same.
class PartialRepaintImage : public ::testing::TestWithParam<PartialRepaint> {};

// Equal images, or where they differ, in device pixels.
::testing::AssertionResult sameImage(const QImage& actual, const QImage& expected) {
    // Images of different sizes are reported without comparing pixels.
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << "sizes differ";
    }
    // Grows to the bounding box of all differing pixels. Uniting a null rectangle with the first 1
    // x 1 rectangle gives that rectangle.
    QRect differ;
    int count = 0;
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            // Compares raw pixel values exactly, with no tolerance.
            if (actual.pixel(x, y) != expected.pixel(x, y)) {
                differ |= QRect(x, y, 1, 1);
                ++count;
            }
        }
    }
    if (count == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << count << " device pixels differ, within (" << differ.x() << ", "
                                         << differ.y() << ") " << differ.width() << " x " << differ.height();
}

// The picture before the change, with only the recorded paint region redrawn over it, must equal a
// full fresh rendering after the change, down to each device pixel.
TEST_P(PartialRepaintImage, RepaintedPartMakesTheWholeNewPicture) {
    const PartialRepaint& c = GetParam();
    // The unique_ptr owns the parentless widget built by make and deletes it at the end of the
    // test.
    std::unique_ptr<QWidget> w(c.make());
    const QSize size = w->size();
    // The widget is shown so that the change triggers real paint events through the window system.
    w->show();
    // Fails the case if the window is not exposed, since no paint events would follow.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->repaint(); // drawn whole now, so that nothing from showing it is left to paint
    // Created after the initial repaint and left deaf until the change, so only the paint caused
    // by the change is recorded.
    PaintRecorder recorder(*w);
    // The baseline image, rendered offscreen at the case's scale.
    const QImage before = render(*w, size, c.dpr);

    recorder.listening = true;
    c.change(*w);
    // Waits up to 5000 ms for the first paint event. Listening stops right after it, so paints
    // that arrive later are not recorded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.paints > 0; }, 5000));
    recorder.listening = false;
    // The change must have caused a nonempty paint.
    ASSERT_FALSE(recorder.painted.isEmpty());
    // A partial repaint is expected: the recorded region must not cover the whole widget.
    EXPECT_NE(recorder.painted.boundingRect(), QRect(QPoint(), size)) << "the whole widget was repainted";

    // Copies the baseline, keeping its device pixel ratio, so the painter below works in widget
    // coordinates just like the recorded region.
    QImage patched = before;
    {
        // As on the screen, what lies under the repainted part is drawn first: here the bare canvas,
        // so that the antialiased edges of a face that is not opaque are not laid twice.
        QPainter canvas(&patched);
        // Source mode replaces the pixels with opaque magenta instead of blending over the old
        // picture.
        canvas.setCompositionMode(QPainter::CompositionMode_Source);
        // Each rectangle of the region is cleared, so the region's exact shape is used, not just
        // its bounding box.
        for (const QRect& part : recorder.painted) {
            canvas.fillRect(part, QColor(255, 0, 255));
        }
    }
    // render() puts the region's top left corner at the offset given.
    w->render(&patched, recorder.painted.boundingRect().topLeft(), recorder.painted, QWidget::DrawChildren);
    // The reference: the whole widget drawn afresh after the change.
    const QImage fresh = render(*w, size, c.dpr);
    // Guards against a case whose change has no visible effect, which would make the comparison
    // pass trivially.
    ASSERT_NE(fresh, before) << "the change changed nothing";
    const QRect r = recorder.painted.boundingRect();
    // On failure, the message gives the bounding box of the repainted region next to the bounding
    // box of the differing pixels from sameImage.
    EXPECT_TRUE(sameImage(patched, fresh))
        << "repainted within (" << r.x() << ", " << r.y() << ") " << r.width() << " x " << r.height();
}

// A clock set up like the one in the window, at 114 x 26, with the given time. The caller owns it.
SevenSegmentClock* WindowClock(int h, int m, int s) {
    auto* c = new SevenSegmentClock;
    c->setSegmentColor(QColor(128, 255, 0));
    c->setSegmentMargin(4);
    c->setRaisedBorder(true);
    c->SetHours(h);
    c->SetMinutes(m);
    c->SetSeconds(s);
    c->resize(114, 26);
    return c;
}

// A 161 x 23 transparent bar over 0 to 100 with one pixel between segments, at the given position.
// The caller owns it.
LedBar* LinkBar(double position) {
    auto* b = new LedBar;
    b->setRange(0, 100);
    b->setSegmentSpacing(1);
    b->SetSectionColor1(QColor(0, 255, 64));
    b->setTransparent(true);
    b->SetPosition(position);
    b->resize(161, 23);
    return b;
}

// A fan-speed dial as the window has it: 137 x 121, so the centre falls between pixels.
AngularGauge* FanGauge(double position, PointerStyle style = PointerStyle::Needle, bool reversed = false) {
    // The dial from the window: range 0 to 3000, yellow up to 1000 and green up to 2700, the given
    // pointer style and direction, and an arc radius of 30. The caller owns it.
    auto* g = new AngularGauge;
    g->setRange(0, 3000);
    g->setSections(1000, 2700, QColor(255, 255, 0), QColor(0, 255, 0));
    g->setArc(220, 260);
    g->setArcRadius(30);
    g->setPointerStyle(style);
    g->setReversed(reversed);
    g->SetPosition(position);
    g->resize(137, 121);
    return g;
}

// A 56 x 166 thermometer over -40 to 80 at the given value. The caller owns it.
Thermometer* IndoorThermometer(double position) {
    auto* t = new Thermometer;
    t->setRange(-40, 80);
    t->SetPosition(position);
    t->resize(56, 166);
    return t;
}

// A dial on a group box frame, as in the window: the box under the dial's corners is drawn
// again wherever the dial repaints.
QGroupBox* GaugeInAGroup(double position) {
    // The returned widget is the group box, with the dial as its child at (15, 16). The box owns
    // the dial, and the test owns the box.
    auto* box = new QGroupBox(QStringLiteral("Fan  Information "));
    AngularGauge* g = FanGauge(position);
    g->setParent(box);
    g->move(15, 16);
    box->resize(170, 150);
    return box;
}

// Works on either a bare dial or a box that contains one, so the gauge cases share a single change
// function.
void MoveGauge(QWidget& w, double value) {
    auto* g = qobject_cast<AngularGauge*>(&w);
    if (g == nullptr) {
        // Finds the first AngularGauge anywhere below the widget, which in GaugeInAGroup is the
        // only one.
        g = w.findChild<AngularGauge*>();
    }
    // An ASSERT in a void helper only returns from the helper. The test then fails here without
    // moving any gauge.
    ASSERT_NE(g, nullptr);
    g->SetPosition(value);
}

// Cases cover digits changing in each field of the clock, the bar both stepping on and falling
// back, the pointer moving a little or across most of the arc in each style and direction, the
// dial on a group box, and the column rising, falling, emptying and filling, each at one of 1x, 2x
// or 3x.
INSTANTIATE_TEST_SUITE_P(
    Cases, PartialRepaintImage,
    ::testing::Values(
        PartialRepaint{"ClockOneSecond", [] { return WindowClock(10, 7, 58); },
                       [](QWidget& w) { static_cast<SevenSegmentClock&>(w).SetSeconds(59); }, 1.0},
        PartialRepaint{"ClockMinuteTurnsAt2x", [] { return WindowClock(10, 7, 59); },
                       [](QWidget& w) {
                           auto& c = static_cast<SevenSegmentClock&>(w);
                           // 10:07:59 to 10:08:00 changes three digits at once: the minutes units
                           // and both seconds digits.
                           c.SetMinutes(8);
                           c.SetSeconds(0);
                       },
                       2.0},
        PartialRepaint{"ClockHoursAt3x", [] { return WindowClock(19, 59, 59); },
                       [](QWidget& w) { static_cast<SevenSegmentClock&>(w).SetHours(20); }, 3.0},
        PartialRepaint{"LinkBarStepsOn", [] { return LinkBar(50); },
                       [](QWidget& w) { static_cast<LedBar&>(w).SetPosition(60); }, 1.0},
        PartialRepaint{"LinkBarStartsAgainAt2x", [] { return LinkBar(100); },
                       [](QWidget& w) { static_cast<LedBar&>(w).SetPosition(3); }, 2.0},
        PartialRepaint{"NeedleSmallMove", [] { return FanGauge(1450); },
                       [](QWidget& w) { MoveGauge(w, 1480); }, 1.0},
        PartialRepaint{"NeedleSweepsMinToMaxAt2x", [] { return FanGauge(0); },
                       [](QWidget& w) { MoveGauge(w, 3000); }, 2.0},
        PartialRepaint{"NeedleFallsAcrossTheTopAt3x", [] { return FanGauge(2200); },
                       [](QWidget& w) { MoveGauge(w, 700); }, 3.0},
        PartialRepaint{"ArrowPointerAt3x", [] { return FanGauge(400, PointerStyle::ArrowLine); },
                       [](QWidget& w) { MoveGauge(w, 2650); }, 3.0},
        PartialRepaint{"ArrowPointerSmallMove", [] { return FanGauge(1500, PointerStyle::ArrowLine); },
                       [](QWidget& w) { MoveGauge(w, 1520); }, 1.0},
        PartialRepaint{"ReversedGaugeAt2x", [] { return FanGauge(300, PointerStyle::ArrowLine, true); },
                       [](QWidget& w) { MoveGauge(w, 2900); }, 2.0},
        PartialRepaint{"ReversedNeedle", [] { return FanGauge(2500, PointerStyle::Needle, true); },
                       [](QWidget& w) { MoveGauge(w, 1100); }, 1.0},
        PartialRepaint{"GaugeOnItsGroupBox", [] { return GaugeInAGroup(800); },
                       [](QWidget& w) { MoveGauge(w, 2300); }, 1.0},
        PartialRepaint{"GaugeOnItsGroupBoxAt2x", [] { return GaugeInAGroup(2900); },
                       [](QWidget& w) { MoveGauge(w, 100); }, 2.0},
        PartialRepaint{"ColumnRises", [] { return IndoorThermometer(21.5); },
                       [](QWidget& w) { static_cast<Thermometer&>(w).SetPosition(24); }, 1.0},
        PartialRepaint{"ColumnFallsAt2x", [] { return IndoorThermometer(60); },
                       [](QWidget& w) { static_cast<Thermometer&>(w).SetPosition(-12.3); }, 2.0},
        PartialRepaint{"ColumnEmptiesAt3x", [] { return IndoorThermometer(35); },
                       [](QWidget& w) { static_cast<Thermometer&>(w).SetPosition(-40); }, 3.0},
        PartialRepaint{"ColumnFillsFromEmptyAt2x", [] { return IndoorThermometer(-40); },
                       [](QWidget& w) { static_cast<Thermometer&>(w).SetPosition(80); }, 2.0}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
