// Renders an instrument panel with every widget configured as on the window's pages and saves it
// as PNG in the build folder, for looking at the widgets by eye.
#include "render_support.h"
#include "shell/widgets/angular_gauge.h"
#include "shell/widgets/led_bar.h"
#include "shell/widgets/led_switch.h"
#include "shell/widgets/numeric_readout.h"
#include "shell/widgets/odometer.h"
#include "shell/widgets/rotary_switch.h"
#include "shell/widgets/round_lamp.h"
#include "shell/widgets/seven_segment_clock.h"
#include "shell/widgets/thermometer.h"
#include "shell/widgets/xy_plot.h"

#include <QDir>
#include <QPalette>
#include <gtest/gtest.h>

using namespace kelvane::widgets;
using kelvane::widgets::testing::render;

namespace {

// `KELVANE_BUILD_DIR` comes from the build. Files are named `widgets-<name>.png` and are
// overwritten on every run.
QString outputPath(const QString& name) {
    return QDir(QStringLiteral(KELVANE_BUILD_DIR)).filePath(QStringLiteral("widgets-%1.png").arg(name));
}

void expectSaved(QWidget& w, QSize size, const QString& name, double dpr = 2.0) {
    // The flags make the render include the panel's own palette fill and all its child widgets,
    // not only the widget passed in.
    const QImage image = render(w, size, dpr, QWidget::DrawWindowBackground | QWidget::DrawChildren);
    // Stops the helper at once if the file cannot be written, and reports the path in the failure.
    ASSERT_TRUE(image.save(outputPath(name))) << outputPath(name).toStdString();
    // The panel paints over every pixel: the magenta fill never shows.
    EXPECT_NE(image.pixelColor(image.width() / 2, image.height() / 2), QColor(255, 0, 255));
}

} // namespace

TEST(Gallery, InstrumentPanelRendersToPng) {
    QWidget panel;
    panel.setAutoFillBackground(true);
    QPalette pal = panel.palette();
    pal.setColor(QPalette::Window, QColor(192, 220, 192));
    panel.setPalette(pal);

    // Same range and arc as the fan gauge in the clamp tests. Here it is given three section
    // colours and a value inside its range.
    auto* fan = new AngularGauge(&panel);
    fan->setGeometry(10, 10, 137, 121);
    fan->setRange(0, 3000);
    fan->setSections(1000, 2700, QColor(255, 255, 0), QColor(0, 255, 0), QColor(255, 0, 0));
    fan->setArc(220, 260);
    fan->setArcRadius(30);
    fan->SetPosition(1850);

    // No `setArc` call, so this gauge uses its default arc.
    auto* comp = new AngularGauge(&panel);
    comp->setGeometry(160, 14, 129, 113);
    comp->setRange(0, 35);
    comp->setMajorTicks(6);
    comp->setSections(5, 30, QColor(255, 0, 0), QColor(0, 255, 0), QColor(255, 0, 0));
    comp->setPointerStyle(PointerStyle::ArrowLine);
    comp->SetPosition(22.5);

    auto* amps = new AngularGauge(&panel);
    amps->setGeometry(300, 14, 115, 113);
    amps->setRange(0, 50);
    // Reversed over a 270-degree arc starting at 90, as in the angle test, so 12 of 50 stands near
    // the far end.
    amps->setReversed(true);
    amps->setArc(90, 270);
    amps->setSections(5, 40, QColor(0, 255, 128), QColor(0, 255, 0), QColor(255, 0, 0));
    amps->setPointerStyle(PointerStyle::ArrowLine);
    amps->SetPosition(12);

    for (int i = 0; i < 2; ++i) {
        auto* t = new Thermometer(&panel);
        t->setGeometry(430 + i * 55, 10, 48, 170);
        t->SetPosition(i == 0 ? 23.5 : -12);
    }

    auto* odo = new Odometer(&panel);
    odo->setGeometry(20, 140, 60, 22);
    odo->SetValue(1850);
    auto* odo2 = new Odometer(&panel);
    // One tenths drum, so 123.4 shows as 0123.4.
    odo2->setDigits(4, 1);
    odo2->setGeometry(90, 140, 75, 22);
    odo2->SetValue(123.4);

    auto* readout = new NumericReadout(&panel);
    readout->setGeometry(20, 170, 80, 22);
    readout->setUnitsText(QStringLiteral("℃"));
    readout->SetValue(23.46);
    auto* current = new NumericReadout(&panel);
    current->setGeometry(110, 170, 80, 22);
    current->setPrecision(3);
    current->setUnitsText(QStringLiteral("A"));
    current->SetValue(0.5);

    const QColor red(255, 0, 0);
    // Lamps 0 and 1 keep the green default with the automatic unlit colour, and lamps 2 and 3 are
    // red with an explicit unlit colour. Even indices are lit, so each scheme is shown both lit
    // and unlit.
    for (int i = 0; i < 4; ++i) {
        auto* lamp = new RoundLamp(&panel);
        lamp->setGeometry(200 + i * 22, 172, 17, 17);
        if (i >= 2) {
            lamp->setActiveColor(red);
            lamp->SetAutoInactiveColor(false);
            lamp->SetInactiveColor(QColor(128, 64, 64));
        }
        lamp->SetActive(i % 2 == 0);
    }
    auto* bigLamp = new RoundLamp(&panel);
    bigLamp->setGeometry(300, 160, 32, 32);
    bigLamp->SetActive(true);

    auto* bar = new LedBar(&panel);
    bar->setGeometry(20, 200, 161, 23);
    bar->setBackground(QColor(96, 173, 219));
    bar->setTransparent(true);
    bar->SetSectionColor1(QColor(0, 255, 64));
    bar->SetPosition(60);

    auto* clock = new SevenSegmentClock(&panel);
    clock->setGeometry(200, 200, 114, 26);
    clock->setSegmentColor(QColor(128, 255, 0));
    clock->setSegmentMargin(4);
    clock->setRaisedBorder(true);
    clock->SetHours(12);
    clock->SetMinutes(34);
    clock->SetSeconds(56);

    auto* rotary = new RotarySwitch(&panel);
    rotary->setGeometry(330, 190, 90, 89);
    rotary->setPositionLabels({QStringLiteral("On"), QStringLiteral("Off"), QStringLiteral("Enable")});
    rotary->setPointerColor(QColor(0, 128, 255));
    rotary->setPointerLength(20);
    rotary->SetPosition(2);
    auto* rotary2 = new RotarySwitch(&panel);
    rotary2->setGeometry(430, 190, 90, 89);
    rotary2->setPointerColor(QColor(0, 128, 255));
    rotary2->setPositionSpacing(90);
    rotary2->SetPosition(1);

    QFont narrow(QStringLiteral("Arial Narrow"));
    narrow.setPixelSize(13);
    narrow.setBold(true);
    for (int i = 0; i < 2; ++i) {
        auto* sw = new LedSwitch(&panel);
        sw->setGeometry(20, 235 + i * 30, 120, 25);
        sw->setCaption(i == 0 ? QStringLiteral("Run/Stop") : QStringLiteral("ReCheck"));
        sw->setCaptionFont(narrow);
        sw->setIndicatorRight(true);
        sw->SetActive(i == 0);
    }

    expectSaved(panel, {540, 290}, QStringLiteral("panel"));
    // Close-ups of the small elements at a high pixel ratio, as on a high-DPI screen.
    clock->setParent(nullptr);
    expectSaved(*clock, {114, 26}, QStringLiteral("clock"), 6.0);
    delete clock;
    bar->setParent(nullptr);
    expectSaved(*bar, {161, 23}, QStringLiteral("ledbar"), 5.0);
    delete bar;

    XYPlot plot;
    plot.setXAxis(-45, 125, QStringLiteral("Temperature"));
    plot.setYAxis(0, 5500, QStringLiteral("FanRPM"));
    PlotChannel* in = plot.addChannel(QStringLiteral("Intfan"), QColor(255, 0, 0), 2);
    PlotChannel* ex = plot.addChannel(QStringLiteral("Extfan"), QColor(255, 255, 0), 2);
    // Moves "Extfan" above "Intfan"'s starting layer of 100, so its trace is drawn on top.
    ex->SetLayer(101);
    // Each point of "Extfan" is shifted 5 along x and scaled by 1.4 in y, so the two traces stay
    // apart.
    for (auto [x, y] : {std::pair{-45.0, 0.0}, {20.0, 0.0}, {25.0, 1200.0}, {45.0, 3000.0}, {80.0, 3000.0}}) {
        in->AddXY(x, y);
        ex->AddXY(x + 5, y * 1.4);
    }
    expectSaved(plot, {633, 409}, QStringLiteral("plot"));
}
