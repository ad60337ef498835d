/*
 * Draws a round indicator lamp: a bezel ring, a coloured dome shaded toward its rim, and a glass
 * highlight. displayedColor chooses the colour. When lit it is the active colour; when unlit it is
 * either thirdOf the active colour, if the automatic option is set, or the explicit inactive
 * colour. Each setter reads the displayed colour before changing its field and hands it to
 * changed. changed repaints and calls NoteShownValueChanged only if the colour on show differs.
 */
#include "shell/widgets/round_lamp.h"

#include "shell/widgets/instrument_accessibility.h"
#include "shell/widgets/instrument_paint.h"

#include <QPainter>
#include <QRadialGradient>
#include <algorithm>

namespace kelvane::widgets {

RoundLamp::RoundLamp(QWidget* parent) : QWidget(parent) {}

QColor RoundLamp::displayedColor() const {
    if (on_) {
        return active_;
    }
    // With autoInactive_ set, which is the default, inactive_ is ignored. SetInactiveColor then
    // neither repaints nor notifies until automatic mode is turned off.
    return autoInactive_ ? thirdOf(active_) : inactive_;
}

void RoundLamp::changed(const QColor& before) {
    // Changes that leave the visible colour unchanged, such as a new active colour while off with
    // an explicit inactive colour, cause no repaint and no notification.
    if (displayedColor() != before) {
        update();
        NoteShownValueChanged(this);
    }
}

void RoundLamp::setActiveColor(const QColor& colour) {
    const QColor before = displayedColor();
    active_ = colour;
    changed(before);
}

void RoundLamp::SetActive(bool on) {
    const QColor before = displayedColor();
    on_ = on;
    changed(before);
}

void RoundLamp::SetInactiveColor(const QColor& colour) {
    const QColor before = displayedColor();
    inactive_ = colour;
    changed(before);
}

void RoundLamp::SetAutoInactiveColor(bool on) {
    const QColor before = displayedColor();
    autoInactive_ = on;
    changed(before);
}

QSize RoundLamp::sizeHint() const {
    return {17, 17};
}

QSize RoundLamp::minimumSizeHint() const {
    return {9, 9};
}

void RoundLamp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Using the smaller side keeps the lamp round and centred in a non-square widget.
    const double d = std::min(width(), height());
    const QPointF c(width() / 2.0, height() / 2.0);
    // At the 17x17 size hint the bezel radius is 8.25 and the dome radius is 6.6.
    const double outer = d / 2.0 - 0.25;
    const QColor colour = displayedColor();

    // Bezel ring.
    QRadialGradient bezel(c - QPointF(outer * 0.4, outer * 0.4), outer * 2);
    bezel.setColorAt(0.0, QColor(230, 230, 230));
    bezel.setColorAt(1.0, QColor(50, 50, 50));
    p.setPen(Qt::NoPen);
    p.setBrush(bezel);
    p.drawEllipse(c, outer, outer);

    // Coloured dome: flat at the middle, shading off to the rim.
    const double dome = outer * 0.8;
    QRadialGradient body(c, dome);
    body.setColorAt(0.0, colour);
    body.setColorAt(0.45, colour);
    // The middle 45% of the dome is flat colour, fading to half brightness at the rim.
    body.setColorAt(1.0, colour.darker(200));
    p.setBrush(body);
    p.drawEllipse(c, dome, dome);

    // Glass reflection in the upper left, clear of the centre.
    const QPointF hl = c + QPointF(-dome * 0.32, -dome * 0.38);
    // The highlight is an ellipse wider than it is tall (0.42 by 0.32 of the dome), fading to
    // transparent.
    QRadialGradient shine(hl, dome * 0.42);
    shine.setColorAt(0.0, QColor(255, 255, 255, 210));
    shine.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(shine);
    p.drawEllipse(hl, dome * 0.42, dome * 0.32);
}

} // namespace kelvane::widgets
