// What the display elements show for the values the views give them: clamping, formatting,
// lamp colours, the clock's fields, and that every change reaches the screen.
#include "render_support.h"
#include "shell/widgets/angular_gauge.h"
#include "shell/widgets/led_bar.h"
#include "shell/widgets/numeric_readout.h"
#include "shell/widgets/odometer.h"
#include "shell/widgets/rotary_switch.h"
#include "shell/widgets/round_lamp.h"
#include "shell/widgets/seven_segment_clock.h"
#include "shell/widgets/thermometer.h"
#include "shell/widgets/xy_plot.h"

#include <QApplication>
#include <QEvent>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using namespace kelvane::widgets;

namespace {

// Names the cases of a table after their `name` field.
struct CaseName {
    // The returned string becomes the suffix of each instantiated test's name, so every `name` in
    // a table must be unique and made only of letters, digits and underscores, as GoogleTest
    // requires.
    template <class T> std::string operator()(const ::testing::TestParamInfo<T>& p) const {
        return p.param.name;
    }
};

// One table row: the value handed to `SetPosition` and the position the widget is expected to
// report after clamping.
struct ClampCase {
    const char* name;
    double value;
    double expected;
};

class GaugeClamp : public ::testing::TestWithParam<ClampCase> {};

// Range 0 to 3000 on an arc that starts at 220 degrees and spans 260. For the clamped value 1500
// the pointer stands at 220 - 260 * 1500 / 3000 = 90 degrees; for 3000 it stands at -40. The angle
// falls as the value grows.
TEST_P(GaugeClamp, FanGaugeHoldsItsRange) {
    AngularGauge g;
    g.setRange(0, 3000);
    g.setArc(220, 260);
    g.SetPosition(GetParam().value);
    EXPECT_DOUBLE_EQ(g.position(), GetParam().expected);
    // The pointer stands where the clamped value belongs on the arc.
    EXPECT_DOUBLE_EQ(g.pointerAngle(), 220 - 260 * GetParam().expected / 3000);
}

// Values beyond the top clamp to 3000, however far out (1e9). A NaN is expected to land on the
// minimum 0, not to pass through as NaN.
INSTANTIATE_TEST_SUITE_P(
    Values, GaugeClamp,
    ::testing::Values(ClampCase{"inside", 1500, 1500}, ClampCase{"above_max", 3500, 3000},
                      ClampCase{"far_above", 1e9, 3000}, ClampCase{"below_min", -10, 0},
                      ClampCase{"not_a_number", std::numeric_limits<double>::quiet_NaN(), 0}),
    CaseName());

class ThermometerClamp : public ::testing::TestWithParam<ClampCase> {};

// There is no `setRange` call, so the -40 to 80 bounds are the thermometer's own. The `at_min` row
// shows the bound itself is kept, not moved.
TEST_P(ThermometerClamp, FixedRangeMinus40To80) {
    Thermometer t;
    t.SetPosition(GetParam().value);
    EXPECT_DOUBLE_EQ(t.position(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, ThermometerClamp,
                         ::testing::Values(ClampCase{"below", -55, -40}, ClampCase{"above", 95.5, 80},
                                           ClampCase{"inside", 23.5, 23.5}, ClampCase{"at_min", -40, -40}),
                         CaseName());

class LedBarClamp : public ::testing::TestWithParam<ClampCase> {};

// The bar is given the 161 by 23 size it has on the panel before the value is set. The rows imply
// a 0 to 100 range: 120 reads back as 100.
TEST_P(LedBarClamp, ReadsBackTheClampedPosition) {
    LedBar bar;
    bar.resize(161, 23);
    bar.SetPosition(GetParam().value);
    EXPECT_DOUBLE_EQ(bar.GetPosition(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, LedBarClamp,
                         ::testing::Values(ClampCase{"above", 120, 100}, ClampCase{"below", -1, 0},
                                           ClampCase{"inside", 5, 5}),
                         CaseName());

// From start 90 spanning 270, the value 50 lands at 90 - 270 = -180. When reversed, the value runs
// from the far end: 25 gives 90 - 270 * (50 - 25) / 50 = -45.
TEST(AngularGauge, ArcRunsClockwiseFromStartAndReversedScaleRunsBack) {
    AngularGauge g;
    g.setRange(0, 50);
    g.setArc(90, 270);
    EXPECT_DOUBLE_EQ(g.angleOf(0), 90);
    EXPECT_DOUBLE_EQ(g.angleOf(50), -180);
    g.setReversed(true);
    EXPECT_DOUBLE_EQ(g.angleOf(50), 90);
    EXPECT_DOUBLE_EQ(g.angleOf(0), -180);
    EXPECT_DOUBLE_EQ(g.angleOf(25), -45);
}

// Only two colours are passed, so values from the second bound (30) up to the maximum take red.
// Each bound belongs to the section above it: 5 is green, not yellow, and 30 is red.
TEST(AngularGauge, SectionColoursAndRedThirdSectionByDefault) {
    AngularGauge g;
    g.setRange(0, 35);
    const QColor yellow(255, 255, 0), green(0, 255, 0);
    g.setSections(5, 30, yellow, green);
    EXPECT_EQ(g.sectionColorAt(0), yellow);
    EXPECT_EQ(g.sectionColorAt(4.9), yellow);
    EXPECT_EQ(g.sectionColorAt(5), green);
    EXPECT_EQ(g.sectionColorAt(29.9), green);
    EXPECT_EQ(g.sectionColorAt(30), QColor(255, 0, 0));
    EXPECT_EQ(g.sectionColorAt(35), QColor(255, 0, 0));
}

// When `valueMin` and `valueMax` are both 0, no clamping applies: 65535 shows unchanged.
struct ReadoutCase {
    const char* name;
    int precision;
    const char* units;
    double valueMin, valueMax;
    double value;
    const char* shown;
};

class Readout : public ::testing::TestWithParam<ReadoutCase> {};

// The text is the fixed-point value followed directly by the units, with no space. Rounding is to
// nearest: 23.46 at one decimal gives 23.5, and -12.34 gives -12.3.
TEST_P(Readout, FormatsFixedPointWithUnits) {
    const ReadoutCase& c = GetParam();
    NumericReadout r;
    r.setPrecision(c.precision);
    r.setUnitsText(QString::fromUtf8(c.units));
    r.setValueMin(c.valueMin);
    r.setValueMax(c.valueMax);
    r.SetValue(c.value);
    EXPECT_EQ(r.text().toStdString(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Values, Readout,
    ::testing::Values(ReadoutCase{"run_time_hours", 0, "H", 0, 0, 12, "12H"},
                      ReadoutCase{"dc_current", 3, "A", 0, 0, 0.5, "0.500A"},
                      ReadoutCase{"humidity_above_max", 1, "%RH", 0, 100, 120, "100.0%RH"},
                      ReadoutCase{"humidity_below_zero", 1, "%RH", 0, 100, -3, "0.0%RH"},
                      ReadoutCase{"temperature_rounds", 1, "\u2103", 0, 0, 23.46, "23.5\u2103"},
                      ReadoutCase{"negative_temperature", 1, "\u2103", 0, 0, -12.34, "-12.3\u2103"},
                      ReadoutCase{"no_limits_no_clamp", 0, "Hour", 0, 0, 65535, "65535Hour"},
                      ReadoutCase{"no_units", 0, "", 0, 0, 7, "7"},
                      ReadoutCase{"only_min_set_clamps_to_min_and_zero", 1, "V", 10, 0, 48, "10.0V"}),
    CaseName());

// Before any value is set the readout shows zero at its default of one decimal. Changing the
// precision afterwards rebuilds the text at once.
TEST(Readout, ShowsZeroInItsFormatBeforeAnyValue) {
    NumericReadout r;
    r.setUnitsText(QStringLiteral("W"));
    EXPECT_EQ(r.text(), QStringLiteral("0.0W"));
    r.setPrecision(3);
    EXPECT_EQ(r.text(), QStringLiteral("0.000W"));
}

struct OdometerCase {
    const char* name;
    int digits, tenths;
    double value;
    const char* shown;
};

class OdometerDigits : public ::testing::TestWithParam<OdometerCase> {};

// `setDigits` takes the number of whole drums and of tenths drums. The rows show truncation, not
// rounding: 1850.9 shows 1850, and 123.45 shows 0123.4. A value too wide keeps only its low digits
// (12345 shows 2345), and a negative value shows all zeros. The `tenths_exact_decimal` row expects
// 0.3 to show 0000.3, with no digit lost to binary representation.
TEST_P(OdometerDigits, ShowsTheValueOnItsDrums) {
    const OdometerCase& c = GetParam();
    Odometer o;
    o.setDigits(c.digits, c.tenths);
    o.SetValue(c.value);
    EXPECT_EQ(o.text().toStdString(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Values, OdometerDigits,
                         ::testing::Values(OdometerCase{"negative_shows_zero", 4, 0, -3, "0000"},
                                           OdometerCase{"padded", 4, 0, 12, "0012"},
                                           OdometerCase{"whole_digits_only", 4, 0, 1850.9, "1850"},
                                           OdometerCase{"tenths_drum", 4, 1, 123.45, "0123.4"},
                                           OdometerCase{"tenths_exact_decimal", 4, 1, 0.3, "0000.3"},
                                           OdometerCase{"rolls_over", 4, 0, 12345, "2345"}),
                         CaseName());

struct LampCase {
    const char* name;
    QColor active;
    bool on, autoInactive;
    QColor inactive;
    QColor shown;
};

class LampColour : public ::testing::TestWithParam<LampCase> {};

// Each row sets the active colour, the unlit colour, the automatic flag and the state, and checks
// the colour on show. With the automatic flag, the unlit colour is the lit colour with each
// component divided by 3 in integer division: 255 gives 85, and (100, 200, 50) gives (33, 66, 16).
// Without the flag, the unlit colour is taken as given. A lit lamp shows its active colour
// whatever the unlit settings.
TEST_P(LampColour, ShowsLitOrUnlitColour) {
    const LampCase& c = GetParam();
    RoundLamp lamp;
    lamp.setActiveColor(c.active);
    lamp.SetInactiveColor(c.inactive);
    lamp.SetAutoInactiveColor(c.autoInactive);
    lamp.SetActive(c.on);
    EXPECT_EQ(lamp.displayedColor(), c.shown);
    EXPECT_EQ(lamp.Active(), c.on);
}

const QColor kRed(255, 0, 0), kGrey(128, 128, 128), kAlarmUnlit(128, 64, 64);

INSTANTIATE_TEST_SUITE_P(
    Values, LampColour,
    ::testing::Values(
        LampCase{"unlit_red_auto", kRed, false, true, kGrey, QColor(85, 0, 0)},
        LampCase{"unlit_red_explicit_grey", kRed, false, false, kGrey, kGrey},
        LampCase{"lit_red_ignores_unlit_colours", kRed, true, false, kGrey, kRed},
        LampCase{"alarm_lamp_unlit", kRed, false, false, kAlarmUnlit, kAlarmUnlit},
        LampCase{"integer_division", QColor(100, 200, 50), false, true, kGrey, QColor(33, 66, 16)},
        LampCase{"default_green_unlit", QColor(0, 255, 0), false, true, kGrey, QColor(0, 85, 0)}),
    CaseName());

// A new lamp is lit green (0, 255, 0), with the automatic unlit colour turned on, so it starts
// showing 255 / 3 = 85 green.
TEST(RoundLamp, StartsUnlitGreenWithAutomaticUnlitColour) {
    RoundLamp lamp;
    EXPECT_FALSE(lamp.Active());
    EXPECT_TRUE(lamp.autoInactiveColor());
    EXPECT_EQ(lamp.displayedColor(), QColor(0, 85, 0));
    lamp.SetActive(true);
    EXPECT_EQ(lamp.displayedColor(), QColor(0, 255, 0));
}

// Each field is two digits with a leading zero. Each setter changes only its own field: setting
// the hours after the seconds leaves the 05 in place.
TEST(SevenSegmentClock, ShowsItsThreeFieldsIndependently) {
    SevenSegmentClock c;
    EXPECT_EQ(c.text(), QStringLiteral("00:00:00"));
    c.SetHours(9);
    c.SetSeconds(5);
    EXPECT_EQ(c.text(), QStringLiteral("09:00:05"));
    c.SetMinutes(59);
    c.SetHours(23);
    EXPECT_EQ(c.text(), QStringLiteral("23:59:05"));
}

// Positions are spread evenly about 90 degrees, the first one counterclockwise. With three labels
// and 60-degree spacing they fall at 90 + 60, 90 and 90 - 60. With two labels and 90-degree
// spacing they fall at 90 + 45 and 90 - 45. The position is clamped to the label indices: 7
// becomes 2, and -1 becomes 0.
TEST(RotarySwitch, PositionsFanOutAboutTwelveAndClampToTheLabels) {
    RotarySwitch s;
    s.setPositionLabels({QStringLiteral("On"), QStringLiteral("Off"), QStringLiteral("Enable")});
    s.setPositionSpacing(60);
    EXPECT_DOUBLE_EQ(s.angleOf(0), 150);
    EXPECT_DOUBLE_EQ(s.angleOf(1), 90);
    EXPECT_DOUBLE_EQ(s.angleOf(2), 30);
    s.SetPosition(1);
    EXPECT_EQ(s.currentLabel(), QStringLiteral("Off"));
    s.SetPosition(7);
    EXPECT_EQ(s.position(), 2);
    s.SetPosition(-1);
    EXPECT_EQ(s.position(), 0);
    s.setPositionLabels({QStringLiteral("On"), QStringLiteral("Off")});
    s.setPositionSpacing(90);
    EXPECT_DOUBLE_EQ(s.angleOf(0), 135);
    EXPECT_DOUBLE_EQ(s.angleOf(1), 45);
}

// Channels are numbered in the order they were added. Any index outside that range, negative
// included, gives `nullptr` rather than failing. A new channel starts on layer 100.
TEST(XYPlot, GetChannelByListIndexAndNothingOutside) {
    XYPlot plot;
    PlotChannel* in = plot.addChannel(QStringLiteral("Intfan"), QColor(255, 0, 0), 2);
    PlotChannel* ex = plot.addChannel(QStringLiteral("Extfan"), QColor(255, 255, 0), 2);
    EXPECT_EQ(plot.GetChannel(0), in);
    EXPECT_EQ(plot.GetChannel(1), ex);
    EXPECT_EQ(plot.GetChannel(2), nullptr);
    EXPECT_EQ(plot.GetChannel(-1), nullptr);
    EXPECT_EQ(in->layer(), 100);
}

// Points are kept as added, duplicates included, and are never sorted by x. `Clear` removes them
// all.
TEST(XYPlot, ChannelKeepsPointsInOrderUntilCleared) {
    XYPlot plot;
    PlotChannel* c = plot.addChannel(QStringLiteral("Intfan"), QColor(255, 0, 0), 2);
    c->AddXY(30, 1000);
    c->AddXY(-45, 0); // out of x order: the trace still follows the order added
    c->AddXY(30, 1000);
    ASSERT_EQ(c->points().size(), 3);
    EXPECT_EQ(c->points()[1], QPointF(-45, 0));
    c->Clear();
    EXPECT_TRUE(c->points().isEmpty());
}

// The drawing order sorts by layer from low to high, so a higher layer is drawn later. Equal
// layers keep the order of `addChannel`. Here c stays on 100, b moves to 101 and a to 102, which
// reverses the list.
TEST(XYPlot, HigherLayersDrawLaterAndEqualLayersKeepListOrder) {
    XYPlot plot;
    PlotChannel* a = plot.addChannel(QStringLiteral("a"), Qt::red, 1);
    PlotChannel* b = plot.addChannel(QStringLiteral("b"), Qt::yellow, 1);
    PlotChannel* c = plot.addChannel(QStringLiteral("c"), Qt::blue, 1);
    EXPECT_EQ(plot.drawingOrder(), (std::vector<const PlotChannel*>{a, b, c}));
    a->SetLayer(102);
    b->SetLayer(101);
    EXPECT_EQ(plot.drawingOrder(), (std::vector<const PlotChannel*>{c, b, a}));
}

// Counts the paint events a shown widget receives.
class PaintCounter : public QObject {
  public:
    int paints = 0;
    // Returns false, so every event still reaches the widget; the filter only counts paints.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

// `make` builds the widget with a starting value. `sameValue` makes calls that must leave the
// picture unchanged. `newValue` must change it.
struct RepaintCase {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
    std::function<void(QWidget&)> sameValue;
    std::function<void(QWidget&)> newValue;
};

class Repaint : public ::testing::TestWithParam<RepaintCase> {};

// The widget is shown and its first paints are processed before the filter is installed, so only
// paints caused by the later calls are counted.
TEST_P(Repaint, OnlyWhenTheShownValueChanges) {
    const RepaintCase& c = GetParam();
    std::unique_ptr<QWidget> w = c.make();
    w->show();
    QApplication::processEvents();
    PaintCounter counter;
    w->installEventFilter(&counter);

    c.sameValue(*w);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0) << "repainted without a change";

    c.newValue(*w);
    QApplication::processEvents();
    EXPECT_GE(counter.paints, 1) << "a change did not reach the screen";
}

// Sizes the widget to its `sizeHint` before the setup runs, so it has an area to paint once shown.
// The widget is returned through the `QWidget` base for the table.
template <class W> std::function<std::unique_ptr<QWidget>()> make(std::function<void(W&)> setup) {
    return [setup] {
        auto w = std::make_unique<W>();
        w->resize(w->sizeHint());
        setup(*w);
        return std::unique_ptr<QWidget>(std::move(w));
    };
}

// The `static_cast` is valid only because each row pairs `act<W>` with `make<W>` of the same `W`.
template <class W> std::function<void(QWidget&)> act(std::function<void(W&)> f) {
    return [f](QWidget& w) { f(static_cast<W&>(w)); };
}

// In `gauge_clamped_again` the case expects 500 and 700 both to clamp to the same top position, so
// neither call repaints; 50 does. In `readout`, 23.46 and 23.5 both show 23.5 at one decimal. In
// `odometer`, -3 and 0 both show zeros.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Repaint,
    ::testing::Values(
        RepaintCase{"gauge", make<AngularGauge>([](auto& g) { g.SetPosition(10); }),
                    act<AngularGauge>([](auto& g) { g.SetPosition(10); }),
                    act<AngularGauge>([](auto& g) { g.SetPosition(11); })},
        RepaintCase{"gauge_clamped_again", make<AngularGauge>([](auto& g) { g.SetPosition(500); }),
                    act<AngularGauge>([](auto& g) { g.SetPosition(700); }),
                    act<AngularGauge>([](auto& g) { g.SetPosition(50); })},
        RepaintCase{"thermometer", make<Thermometer>([](auto& th) { th.SetPosition(20); }),
                    act<Thermometer>([](auto& th) { th.SetPosition(20); }),
                    act<Thermometer>([](auto& th) { th.SetPosition(-20); })},
        RepaintCase{"led_bar", make<LedBar>([](auto& b) { b.SetPosition(5); }), act<LedBar>([](auto& b) {
                        // The case expects green already to be the bar's first section colour, so
                        // neither this call nor the repeated position changes the picture.
                        b.SetPosition(5);
                        b.SetSectionColor1(QColor(0, 255, 0));
                    }),
                    act<LedBar>([](auto& b) { b.SetSectionColor1(QColor(255, 0, 0)); })},
        RepaintCase{"readout", make<NumericReadout>([](auto& r) { r.SetValue(23.46); }),
                    act<NumericReadout>([](auto& r) { r.SetValue(23.5); }),
                    act<NumericReadout>([](auto& r) { r.SetValue(23.6); })},
        RepaintCase{"odometer", make<Odometer>([](auto& o) { o.SetValue(-3); }),
                    act<Odometer>([](auto& o) { o.SetValue(0); }),
                    act<Odometer>([](auto& o) { o.SetValue(1); })},
        RepaintCase{"lamp", make<RoundLamp>([](auto& l) { l.setActiveColor(QColor(255, 0, 0)); }),
                    act<RoundLamp>([](auto& l) {
                        l.SetActive(false);
                        // The automatic flag is on, so the explicit unlit colour is not used and
                        // the lamp looks the same.
                        l.SetInactiveColor(QColor(1, 2, 3)); // not on show while automatic
                    }),
                    act<RoundLamp>([](auto& l) { l.SetActive(true); })},
        RepaintCase{"clock", make<SevenSegmentClock>([](auto& c) { c.SetHours(12); }),
                    act<SevenSegmentClock>([](auto& c) {
                        c.SetHours(12);
                        // The minutes are already 0 from construction, and the hours repeat the
                        // setup value.
                        c.SetMinutes(0);
                    }),
                    act<SevenSegmentClock>([](auto& c) { c.SetSeconds(1); })},
        RepaintCase{"rotary", make<RotarySwitch>([](auto& s) { s.SetPosition(1); }),
                    act<RotarySwitch>([](auto& s) { s.SetPosition(1); }),
                    act<RotarySwitch>([](auto& s) { s.SetPosition(0); })},
        RepaintCase{"plot_channel",
                    make<XYPlot>([](auto& p) { p.addChannel(QStringLiteral("Intfan"), Qt::red, 2); }),
                    act<XYPlot>([](auto& p) {
                        // Clearing a channel with no points and setting the layer to the 100 it
                        // starts on change nothing drawn.
                        p.GetChannel(0)->Clear();
                        p.GetChannel(0)->SetLayer(100);
                    }),
                    act<XYPlot>([](auto& p) { p.GetChannel(0)->AddXY(1, 2); })}),
    CaseName());

// Gauges and thermometers draw their face once per size and pixel ratio; a new value repaints
// only the pointer or column over the kept face, and the image is the one a fresh widget shows.
struct FaceCase {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
    std::function<void(QWidget&, double)> set;
    // Reads the widget's count of how many times its face has been drawn.
    std::function<int(const QWidget&)> facesDrawn;
    // Changes the widget's look, which must cause the face to be drawn again at the next render.
    std::function<void(QWidget&)> restyle;
};

class FaceCache : public ::testing::TestWithParam<FaceCase> {};

// Four values rendered at one size must draw the face only once. A fresh widget set straight to
// the last value (7.0) must give a pixel-identical image, so the pointer over the kept face
// matches a full draw. Each new pixel ratio, size or look then adds exactly one face. The restyled
// render reuses the previous size, so only the new look accounts for the fourth face.
TEST_P(FaceCache, DrawnOncePerSizeAndRatioWhileTheValueMoves) {
    const FaceCase& c = GetParam();
    std::unique_ptr<QWidget> moving = c.make();
    const QSize size = moving->sizeHint();
    for (const double v : {0.0, 12.5, 30.0, 7.0}) {
        c.set(*moving, v);
        kelvane::widgets::testing::render(*moving, size);
    }
    EXPECT_EQ(c.facesDrawn(*moving), 1);

    std::unique_ptr<QWidget> fresh = c.make();
    c.set(*fresh, 7.0);
    EXPECT_EQ(kelvane::widgets::testing::render(*moving, size),
              kelvane::widgets::testing::render(*fresh, size));

    kelvane::widgets::testing::render(*moving, size, 2.0); // another pixel ratio: a face of its own
    EXPECT_EQ(c.facesDrawn(*moving), 2);
    kelvane::widgets::testing::render(*moving, size + QSize(10, 10)); // another size
    EXPECT_EQ(c.facesDrawn(*moving), 3);
    c.restyle(*moving); // a new look
    kelvane::widgets::testing::render(*moving, size + QSize(10, 10));
    EXPECT_EQ(c.facesDrawn(*moving), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FaceCache,
    ::testing::Values(
        FaceCase{"gauge", [] { return std::unique_ptr<QWidget>(std::make_unique<AngularGauge>()); },
                 [](QWidget& w, double v) { static_cast<AngularGauge&>(w).SetPosition(v); },
                 [](const QWidget& w) { return static_cast<const AngularGauge&>(w).facesDrawn(); },
                 [](QWidget& w) { static_cast<AngularGauge&>(w).setRange(0, 50); }},
        FaceCase{"thermometer", [] { return std::unique_ptr<QWidget>(std::make_unique<Thermometer>()); },
                 [](QWidget& w, double v) { static_cast<Thermometer&>(w).SetPosition(v); },
                 [](const QWidget& w) { return static_cast<const Thermometer&>(w).facesDrawn(); },
                 [](QWidget& w) { static_cast<Thermometer&>(w).setColumnBackground(Qt::black); }}),
    CaseName());

} // namespace
