/*
 * Draws a rotary selector: a knob near the bottom of the widget, a tick and a label for each
 * position fanned above it, and a pointer to the current position. Each setter stores its value
 * and schedules a repaint. SetPosition also clamps to the label range and skips both the repaint
 * and NoteShownValueChanged when the index does not change. angleOf, knobRadius and knobCentre
 * derive all geometry from the label count, the spacing and the current size. paintEvent uses them
 * on every paint, so a resize needs no extra bookkeeping.
 */
#include "shell/widgets/rotary_switch.h"

#include "shell/widgets/instrument_accessibility.h"
#include "shell/widgets/instrument_paint.h"

#include <QConicalGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelvane::widgets {

RotarySwitch::RotarySwitch(QWidget* parent) : QWidget(parent) {}

void RotarySwitch::setPositionLabels(const QStringList& labels) {
    labels_ = labels;
    // Keeps the current index valid for the new list, e.g. position 4 with three new labels
    // becomes 2; an empty list gives 0.
    position_ = labels_.isEmpty() ? 0 : std::clamp(position_, 0, static_cast<int>(labels_.size()) - 1);
    update();
}

void RotarySwitch::setPointerColor(const QColor& colour) {
    pointerColor_ = colour;
    update();
}

void RotarySwitch::setPointerLength(int pixels) {
    pointerLength_ = std::max(0, pixels);
    update();
}

void RotarySwitch::setPositionSpacing(double degrees) {
    spacing_ = degrees;
    update();
}

void RotarySwitch::setBackgroundPicture(const QPixmap& picture) {
    background_ = picture;
    update();
}

void RotarySwitch::SetPosition(int index) {
    // With three labels, index 7 clamps to 2 and -1 to 0; with no labels every index becomes 0.
    const int clamped = labels_.isEmpty() ? 0 : std::clamp(index, 0, static_cast<int>(labels_.size()) - 1);
    // An index that clamps to the current one, such as 9 while already on the last position,
    // changes nothing, so there is no repaint and no notification.
    if (clamped == position_) {
        return;
    }
    position_ = clamped;
    update();
    NoteShownValueChanged(this);
}

QString RotarySwitch::currentLabel() const {
    // value() returns an empty string when position_ has no label, which is the case for an empty
    // list.
    return labels_.value(position_);
}

double RotarySwitch::angleOf(int index) const {
    // The middle index lands at 90 degrees. Two labels at 60 degrees spacing give middle 0.5, so
    // index 0 is at 120 and index 1 at 60; three labels give 150, 90 and 30.
    const double middle = (static_cast<double>(labels_.size()) - 1) / 2.0;
    return 90.0 + spacing_ * (middle - index);
}

double RotarySwitch::knobRadius() const {
    // The radius is the smaller of 26% of the width and 28% of the height, and at least 4; at
    // 90x89 that is min(23.4, 24.92) = 23.4.
    return std::max(4.0, std::min(width() * 0.26, height() * 0.28));
}

QPointF RotarySwitch::knobCentre() const {
    // The knob sits at the bottom, lifted by at least 3 px, which leaves the space above for
    // labels; at 90x89 the centre y is 89 - 23.4 - 7.12 = 58.48.
    return {width() / 2.0, height() - knobRadius() - std::max(3.0, height() * 0.08)};
}

QSize RotarySwitch::sizeHint() const {
    return {90, 89};
}

QSize RotarySwitch::minimumSizeHint() const {
    return {40, 40};
}

void RotarySwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!background_.isNull()) {
        p.drawPixmap(QRectF(rect()), background_, QRectF(background_.rect()));
    }
    const QPointF c = knobCentre();
    const double r = knobRadius();

    // Position marks and labels around the knob.
    QFont f = font();
    // The font size is 11% of the smaller side, at least 7 px; at 90x89 that is 9 px.
    f.setPixelSize(std::max(7, static_cast<int>(std::min(width(), height()) * 0.11)));
    f.setBold(true);
    p.setFont(f);
    const QFontMetricsF fm(f);
    for (int i = 0; i < labels_.size(); ++i) {
        const double a = angleOf(i);
        const bool current = i == position_;
        p.setPen(QPen(current ? pointerColor_ : QColor(40, 40, 40), current ? 2.0 : 1.2, Qt::SolidLine,
                      Qt::RoundCap));
        p.drawLine(polar(c, r + 1.5, a), polar(c, r + 5, a));
        const QString label = labels_[i];
        const double tw = fm.horizontalAdvance(label) + 2;
        // The label's box sits just beyond the tick, its near edge facing the knob.
        const double rad = a * std::numbers::pi / 180;
        // Half the extent of the label box along the ray at angle a. Straight up (90 degrees) it
        // is half the text height; at 0 degrees it is half the width. The box's near edge
        // therefore stays about 6 px beyond the knob edge at any angle.
        const double reach = std::abs(std::cos(rad)) * tw / 2 + std::abs(std::sin(rad)) * fm.height() / 2;
        const QPointF at = polar(c, r + 6 + reach, a);
        QRectF box(at.x() - tw / 2, at.y() - fm.height() / 2, tw, fm.height());
        // Keep every label inside the widget.
        box.moveLeft(std::clamp(box.left(), 0.0, std::max(0.0, width() - box.width())));
        box.moveTop(std::clamp(box.top(), 0.0, std::max(0.0, height() - box.height())));
        p.setPen(current ? QColor(0, 0, 0) : QColor(70, 70, 70));
        p.drawText(box, Qt::AlignCenter, label);
    }

    // Knob skirt and ribbed body.
    p.setPen(QPen(QColor(30, 30, 30), 1.0));
    QRadialGradient skirt(c - QPointF(r * 0.3, r * 0.3), r * 1.6);
    skirt.setColorAt(0.0, QColor(120, 122, 128));
    skirt.setColorAt(1.0, QColor(20, 20, 24));
    p.setBrush(skirt);
    p.drawEllipse(c, r, r);
    // The metal body covers 82% of the skirt radius, so the dark skirt shows as a ring around it.
    const double body = r * 0.82;
    QConicalGradient metal(c, 45);
    metal.setColorAt(0.0, QColor(250, 250, 250));
    metal.setColorAt(0.25, QColor(150, 152, 158));
    metal.setColorAt(0.5, QColor(235, 235, 238));
    metal.setColorAt(0.75, QColor(130, 132, 138));
    metal.setColorAt(1.0, QColor(250, 250, 250));
    p.setPen(QPen(QColor(60, 60, 60), 0.8));
    p.setBrush(metal);
    p.drawEllipse(c, body, body);
    p.setPen(QPen(QColor(0, 0, 0, 60), 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, body * 0.72, body * 0.72);

    // Pointer from the centre to the current label.
    if (!labels_.isEmpty()) {
        // A pointer length of 0 means 85% of the body radius. A positive length is capped at 95%
        // so the pointer stays on the knob face; with a body of 19.2, a length of 30 becomes 18.2.
        const double length =
            pointerLength_ > 0 ? std::min<double>(pointerLength_, body * 0.95) : body * 0.85;
        const double a = angleOf(position_);
        p.setPen(QPen(pointerColor_, std::max(2.0, r * 0.14), Qt::SolidLine, Qt::RoundCap));
        // The pointer starts at 15% of the body radius, leaving the centre of the knob clear.
        p.drawLine(polar(c, body * 0.15, a), polar(c, length, a));
    }
}

} // namespace kelvane::widgets
