/*
 * A toggle button drawn as a raised panel with a caption and a small LED that is lit while on.
 * Press, move and release track whether the left-button press is still over the widget and draw it
 * sunken while it is. A release inside, or a Space press, goes through operate(). operate() flips
 * the state, notes the accessibility change and then emits clicked. SetActive changes the state
 * from code without emitting clicked.
 */
#include "shell/widgets/led_switch.h"

#include "shell/widgets/instrument_accessibility.h"
#include "shell/widgets/instrument_paint.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace kelvane::widgets {

// The caption font is copied from the widget font at construction; a later setFont leaves it
// alone. StrongFocus lets the switch take focus, which Space needs.
LedSwitch::LedSwitch(QWidget* parent) : QWidget(parent), captionFont_(font()) {
    setFocusPolicy(Qt::StrongFocus);
}

void LedSwitch::setCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void LedSwitch::setCaptionFont(const QFont& font) {
    captionFont_ = font;
    update();
}

void LedSwitch::setIndicatorRight(bool right) {
    indicatorRight_ = right;
    update();
}

void LedSwitch::setActiveColor(const QColor& colour) {
    active_ = colour;
    update();
}

void LedSwitch::SetActive(bool on) {
    // No repaint or change event when the state is unchanged.
    if (on == on_) {
        return;
    }
    on_ = on;
    update();
    NoteShownValueChanged(this);
}

QColor LedSwitch::indicatorColor() const {
    return on_ ? active_ : thirdOf(active_);
}

QRectF LedSwitch::indicatorRect() const {
    // Worked for 100×25: height 10.5, width 16, margin 6.25. The LED sits at x 6.25, or at 77.75
    // when on the right, with y 7.25.
    const double h = std::clamp(height() * 0.42, 4.0, 12.0);
    const double w = std::clamp(width() * 0.16, 6.0, 18.0);
    const double margin = std::max(4.0, height() * 0.25);
    const double x = indicatorRight_ ? width() - margin - w : margin;
    return {x, (height() - h) / 2, w, h};
}

void LedSwitch::operate() {
    // The state flips before clicked is emitted, so handlers read the new Active().
    on_ = !on_;
    update();
    NoteShownValueChanged(this);
    emit clicked();
}

void LedSwitch::mousePressEvent(QMouseEvent* event) {
    // Only the left button starts a press; others go to QWidget.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    pressedInside_ = true;
    update();
}

void LedSwitch::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_) {
        const bool inside = rect().contains(event->position().toPoint());
        // Repaints only when the pointer crosses the widget edge during a press.
        if (inside != pressedInside_) {
            pressedInside_ = inside;
            update();
        }
    }
}

void LedSwitch::mouseReleaseEvent(QMouseEvent* event) {
    // A release without a press of our own is passed on untouched.
    if (event->button() != Qt::LeftButton || !pressed_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    pressed_ = false;
    pressedInside_ = false;
    update();
    // Releasing outside the widget cancels: the press ends without toggling.
    if (rect().contains(event->position().toPoint())) {
        operate();
    }
}

void LedSwitch::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is ignored, so holding Space toggles once; the toggle happens on the key press.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        operate();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Losing focus mid-press drops the press, so the switch stops looking sunken. The later release is
// then passed on rather than toggling.
void LedSwitch::focusOutEvent(QFocusEvent* event) {
    pressed_ = false;
    pressedInside_ = false;
    update();
    QWidget::focusOutEvent(event);
}

QSize LedSwitch::sizeHint() const {
    const QFontMetrics fm(captionFont_);
    // The width is the caption's advance plus 40, at least 80; the height is the font height plus
    // 10, at least 25.
    return {std::max(80, fm.horizontalAdvance(caption_) + 40), std::max(25, fm.height() + 10)};
}

QSize LedSwitch::minimumSizeHint() const {
    return {30, 16};
}

void LedSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Sunken only while pressed with the pointer inside. The gradient is inverted, and the LED and
    // caption shift by 1 px.
    const bool sunken = pressed_ && pressedInside_;
    const QRectF face(rect());
    QLinearGradient body(face.topLeft(), face.bottomLeft());
    body.setColorAt(0.0, sunken ? QColor(190, 190, 190) : QColor(236, 236, 236));
    body.setColorAt(1.0, sunken ? QColor(220, 220, 220) : QColor(176, 176, 176));
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawRect(face);
    drawBevel(p, face, !sunken, 1.5);

    // The LED window.
    const QRectF led = indicatorRect().translated(sunken ? 1 : 0, sunken ? 1 : 0);
    p.setPen(QPen(QColor(40, 40, 40), 1.0));
    p.setBrush(indicatorColor());
    p.drawRoundedRect(led, 1.5, 1.5);
    QLinearGradient gloss(led.topLeft(), led.bottomLeft());
    gloss.setColorAt(0.0, QColor(255, 255, 255, 150));
    gloss.setColorAt(0.45, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(gloss);
    p.drawRoundedRect(led.adjusted(1, 1, -1, -1), 1, 1);

    // Caption beside the LED.
    QRectF textArea = face.adjusted(4, 2, -4, -2);
    // The caption takes the side away from the LED, with a 3 px gap.
    if (indicatorRight_) {
        textArea.setRight(led.left() - 3);
    } else {
        textArea.setLeft(led.right() + 3);
    }
    p.setFont(captionFont_);
    p.setPen(isEnabled() ? QColor(0, 0, 0) : QColor(120, 120, 120));
    p.drawText(textArea.translated(sunken ? 1 : 0, sunken ? 1 : 0), Qt::AlignCenter, caption_);

    if (hasFocus()) {
        p.setPen(QPen(QColor(0, 0, 0), 1.0, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // The 3.5 inset puts the 1 px dotted line on pixel centres.
        p.drawRect(face.adjusted(3.5, 3.5, -3.5, -3.5));
    }
}

} // namespace kelvane::widgets
