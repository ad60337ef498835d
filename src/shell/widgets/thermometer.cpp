#include "shell/widgets/thermometer.h"

#include "shell/widgets/instrument_accessibility.h"
#include "shell/widgets/instrument_paint.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace kelvane::widgets {

namespace {
// Layout of the tube for a widget of w x h pixels.
struct TubeLayout {
    double tubeWidth, x, top, scaleTop, scaleBottom, bulbCentreY, bulbRadius;
};

TubeLayout layoutFor(double w, double h, double textHeight) {
    TubeLayout l{};
    l.tubeWidth = std::clamp(w * 0.2, 5.0, 14.0);
    l.bulbRadius = l.tubeWidth * 1.0;
    l.x = std::max(l.bulbRadius + 3, w * 0.32);
    l.top = std::max(3.0, textHeight / 2 + 1);
    l.bulbCentreY = h - l.bulbRadius - 3;
    l.scaleTop = l.top + l.tubeWidth / 2 + 1;
    l.scaleBottom = l.bulbCentreY - l.bulbRadius - 2;
    if (l.scaleBottom <= l.scaleTop) {
        l.scaleBottom = l.scaleTop + 1;
    }
    return l;
}

// Pixels around the column's edges that antialiasing may still tint, in logical pixels (so at
// least two device pixels at any pixel ratio).
const int kAntialiasMargin = 2;
} // namespace

Thermometer::Thermometer(QWidget* parent) : QWidget(parent) {}

void Thermometer::setRange(double min, double max) {
    min_ = std::min(min, max);
    max_ = std::max(min, max);
    position_ = std::clamp(position_, min_, max_);
    restyle();
}

void Thermometer::restyle() {
    face_.invalidate();
    update();
}

void Thermometer::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        face_.invalidate();
    }
    QWidget::changeEvent(event);
}

void Thermometer::setColumnBackground(const QColor& colour) {
    columnBackground_ = colour;
    restyle();
}

void Thermometer::setLiquidColor(const QColor& colour) {
    liquid_ = colour;
    restyle();
}

void Thermometer::SetPosition(double value) {
    const double clamped = std::isnan(value) ? min_ : std::clamp(value, min_, max_);
    if (clamped == position_) {
        return;
    }
    const double old = position_;
    position_ = clamped;
    // Below both tops the column stays filled, above both it stays empty, and the glass highlight
    // over it is the same at every height.
    update(changedArea(old, position_));
    NoteShownValueChanged(this);
}

static double labelHeight(const QWidget& w) {
    QFont f = w.font();
    f.setPixelSize(9);
    return QFontMetricsF(f).height();
}

QRectF Thermometer::tubeRect() const {
    const TubeLayout l = layoutFor(width(), height(), labelHeight(*this));
    return {l.x - l.tubeWidth / 2, l.top, l.tubeWidth, l.bulbCentreY - l.top};
}

QRectF Thermometer::liquidRectAt(double value) const {
    const TubeLayout l = layoutFor(width(), height(), labelHeight(*this));
    const double range = max_ - min_;
    const double fraction = range > 0 ? (std::clamp(value, min_, max_) - min_) / range : 0.0;
    const double y = l.scaleBottom - fraction * (l.scaleBottom - l.scaleTop);
    const double inner = l.tubeWidth * 0.55;
    // The column rises from the bulb; at the minimum only the bulb is filled.
    return {l.x - inner / 2, y, inner, std::max(0.0, l.scaleBottom - y)};
}

QRect Thermometer::changedArea(double from, double to) const {
    const QRectF a = liquidRectAt(from), b = liquidRectAt(to);
    const QRectF strip(a.left(), std::min(a.top(), b.top()), a.width(), std::abs(a.top() - b.top()));
    return dirtyArea(strip, kAntialiasMargin);
}

QSize Thermometer::sizeHint() const {
    return {48, 170};
}

QSize Thermometer::minimumSizeHint() const {
    return {30, 80};
}

// The face: glass tube and bulb, the empty bore, and the scale beside the tube.
void Thermometer::paintFace(QPainter& p) const {
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    const QFontMetricsF fm(f);
    const TubeLayout l = layoutFor(width(), height(), fm.height());

    // Glass tube with the column background, joined to the bulb.
    QPainterPath glass;
    glass.addRoundedRect(QRectF(l.x - l.tubeWidth / 2, l.top, l.tubeWidth, l.bulbCentreY - l.top),
                         l.tubeWidth / 2, l.tubeWidth / 2);
    glass.addEllipse(QPointF(l.x, l.bulbCentreY), l.bulbRadius, l.bulbRadius);
    glass.setFillRule(Qt::WindingFill);
    p.setPen(QPen(QColor(60, 60, 60), 1.0));
    p.setBrush(QColor(235, 238, 240));
    p.drawPath(glass.simplified());

    const double inner = l.tubeWidth * 0.55;
    const QRectF bore(l.x - inner / 2, l.top + (l.tubeWidth - inner) / 2, inner, l.bulbCentreY - l.top);
    p.setPen(Qt::NoPen);
    p.setBrush(columnBackground_);
    p.drawRoundedRect(bore, inner / 2, inner / 2);

    // Scale on the right of the tube, clear of the column and its highlight.
    const double range = max_ - min_;
    const double step = niceStep(range, std::max(2, static_cast<int>((l.scaleBottom - l.scaleTop) / 22)));
    const double x0 = l.x + l.tubeWidth / 2 + 2;
    p.setPen(QPen(QColor(20, 20, 20), 1.0));
    p.drawLine(QPointF(x0 + 5, l.scaleTop), QPointF(x0 + 5, l.scaleBottom));
    const auto yOf = [&](double v) {
        return l.scaleBottom - (v - min_) / range * (l.scaleBottom - l.scaleTop);
    };
    if (range > 0) {
        const double first = std::ceil(min_ / step - 1e-9) * step;
        for (double v = first; v <= max_ + 1e-9; v += step) {
            const double y = yOf(v);
            p.drawLine(QPointF(x0, y), QPointF(x0 + 5, y));
            p.drawText(QRectF(x0 + 7, y - fm.height() / 2, width() - x0 - 7, fm.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, scaleLabel(v));
            const double half = v + step / 2;
            if (half < max_) {
                p.drawLine(QPointF(x0 + 2, yOf(half)), QPointF(x0 + 5, yOf(half)));
            }
        }
    }
}

void Thermometer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    face_.paint(p, size(), [this](QPainter& face) { paintFace(face); });
    const TubeLayout l = layoutFor(width(), height(), labelHeight(*this));

    // Liquid: the bulb always, the column up to the value.
    p.setPen(Qt::NoPen);
    const QRectF column = liquidRect();
    p.setBrush(liquid_);
    p.drawRect(QRectF(column.left(), column.top(), column.width(), l.bulbCentreY - column.top()));
    QRadialGradient bulb(QPointF(l.x - l.bulbRadius * 0.3, l.bulbCentreY - l.bulbRadius * 0.3), l.bulbRadius);
    bulb.setColorAt(0.0, liquid_.lighter(150));
    bulb.setColorAt(1.0, liquid_.darker(130));
    p.setBrush(bulb);
    p.drawEllipse(QPointF(l.x, l.bulbCentreY), l.bulbRadius * 0.78, l.bulbRadius * 0.78);

    // Glass highlight along the left of the tube.
    QLinearGradient shine(l.x - l.tubeWidth / 2, 0, l.x + l.tubeWidth / 2, 0);
    shine.setColorAt(0.0, QColor(255, 255, 255, 0));
    shine.setColorAt(0.25, QColor(255, 255, 255, 120));
    shine.setColorAt(0.45, QColor(255, 255, 255, 0));
    p.setBrush(shine);
    p.drawRoundedRect(QRectF(l.x - l.tubeWidth / 2, l.top, l.tubeWidth, l.scaleBottom - l.top),
                      l.tubeWidth / 2, l.tubeWidth / 2);
}

} // namespace kelvane::widgets
