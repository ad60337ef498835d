#include "shell/widgets/led_bar.h"

#include "shell/widgets/instrument_accessibility.h"
#include "shell/widgets/instrument_paint.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kelvane::widgets {

namespace {
constexpr double kMargin = 3.0;
}

LedBar::LedBar(QWidget* parent) : QWidget(parent) {}

void LedBar::setRange(double min, double max) {
    min_ = std::min(min, max);
    max_ = std::max(min, max);
    position_ = std::clamp(position_, min_, max_);
    update();
}

void LedBar::setSegmentSpacing(int pixels) {
    spacing_ = std::max(0, pixels);
    update();
}

void LedBar::setSegmentSize(int pixels) {
    segmentSize_ = std::max(1, pixels);
    update();
}

void LedBar::setBackground(const QColor& colour) {
    background_ = colour;
    update();
}

void LedBar::setTransparent(bool transparent) {
    transparent_ = transparent;
    update();
}

void LedBar::SetPosition(double value) {
    const double clamped = std::isnan(value) ? min_ : std::clamp(value, min_, max_);
    if (clamped == position_) {
        return;
    }
    const int litBefore = litSegments();
    position_ = clamped;
    if (litSegments() != litBefore) {
        update();
        NoteShownValueChanged(this);
    }
}

void LedBar::SetSectionColor1(const QColor& colour) {
    if (colour == section1_) {
        return;
    }
    section1_ = colour;
    update();
}

QList<QRectF> LedBar::segmentRects() const {
    QList<QRectF> out;
    const double w = width() - 2 * kMargin;
    const double h = height() - 2 * kMargin;
    if (w <= 0 || h <= 0) {
        return out;
    }
    const int count = std::max(1, static_cast<int>((w + spacing_) / (segmentSize_ + spacing_)));
    // Stretch the segments so that the row fills the bar exactly.
    const double segW = (w - spacing_ * (count - 1)) / count;
    for (int i = 0; i < count; ++i) {
        out.append(QRectF(kMargin + i * (segW + spacing_), kMargin, segW, h));
    }
    return out;
}

int LedBar::litSegments() const {
    const double range = max_ - min_;
    const auto count = static_cast<double>(segmentRects().size());
    if (range <= 0) {
        return 0;
    }
    return static_cast<int>(std::lround((position_ - min_) / range * count));
}

QSize LedBar::sizeHint() const {
    return {161, 23};
}

QSize LedBar::minimumSizeHint() const {
    return {20, 8};
}

void LedBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    if (!transparent_) {
        p.fillRect(rect(), background_);
        drawBevel(p, QRectF(rect()), false, 1.0);
    }
    const QList<QRectF> segments = segmentRects();
    const int lit = litSegments();
    const QColor dark = thirdOf(section1_);
    for (int i = 0; i < segments.size(); ++i) {
        const QColor colour = i < lit ? section1_ : dark;
        const QRectF s = segments[i];
        p.fillRect(s, colour);
        // A lighter rim at the top edge gives each segment some body.
        p.fillRect(QRectF(s.left(), s.top(), s.width(), 1.0), colour.lighter(130));
    }
}

} // namespace kelvane::widgets
