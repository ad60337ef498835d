/*
 * A row of segments lit from the left in proportion to a position within a range. layout() fits as
 * many segments of at least the set size as the width allows, inside a 3 px margin, and stretches
 * them to fill it. litSegments, SetPosition and paintEvent all read it, so the lit count depends
 * on the current width. SetPosition repaints only the segments that flip and notes an
 * accessibility change only then. paintEvent skips segments outside the dirty region. Idle greys
 * every segment but keeps the position and colour.
 */
#include "shell/widgets/led_bar.h"

#include "shell/widgets/instrument_accessibility.h"
#include "shell/widgets/instrument_paint.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kelvane::widgets {

namespace {
// Gap on every side between the widget edge and the segments.
constexpr double kMargin = 3.0;
}

LedBar::LedBar(QWidget* parent) : QWidget(parent) {}

void LedBar::setRange(double min, double max) {
    // Reversed bounds are accepted, so setRange(100, 0) gives 0..100. The position is then clamped
    // into the new range.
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
    // NaN counts as the minimum.
    const double clamped = std::isnan(value) ? min_ : std::clamp(value, min_, max_);
    if (clamped == position_) {
        return;
    }
    const int litBefore = litSegments();
    position_ = clamped;
    const int lit = litSegments();
    // A move that keeps the lit count draws nothing. With 0..100 over 40 segments, 51 gives 20.4
    // and 52 gives 20.8, which round to 20 and 21.
    if (lit != litBefore) {
        // Only the segments that turn on or off are drawn again.
        const Layout l = layout();
        // Segments from the lower to the higher count minus one change state. Lit 5 → 8 changes 5
        // to 7, and the union of the first and last covers those between.
        QRectF changed = l.segment(std::min(lit, litBefore));
        changed |= l.segment(std::max(lit, litBefore) - 1);
        // The 1 px margin matches the test in paintEvent, so exactly these segments are repainted.
        update(dirtyArea(changed, 1));
        NoteShownValueChanged(this);
    }
}

void LedBar::setIdle(bool idle, const QString& why) {
    // The tooltip is set on every call, even when idle is unchanged, and cleared when not idle.
    setToolTip(idle ? why : QString());
    if (idle != idle_) {
        idle_ = idle;
        update();
    }
}

void LedBar::SetSectionColor1(const QColor& colour) {
    if (colour == section1_) {
        return;
    }
    section1_ = colour;
    update();
}

LedBar::Layout LedBar::layout() const {
    Layout l;
    const double w = width() - 2 * kMargin;
    l.height = height() - 2 * kMargin;
    // A bar too small to hold segments has count 0; it draws none, and litSegments returns 0.
    if (w <= 0 || l.height <= 0) {
        return l;
    }
    l.spacing = spacing_;
    // Worked at the size hint: w = 161 − 6 = 155, spacing 1, size 4, so (155 + 1) / 5 = 31.2 and
    // count is 31. Width then becomes (155 − 30) / 31 ≈ 4.03.
    l.count = std::max(1, static_cast<int>((w + spacing_) / (segmentSize_ + spacing_)));
    // Stretch the segments so that the row fills the bar exactly.
    l.width = (w - spacing_ * (l.count - 1)) / l.count;
    return l;
}

QRectF LedBar::Layout::segment(int i) const {
    return {kMargin + i * (width + spacing), kMargin, width, height};
}

QList<QRectF> LedBar::segmentRects() const {
    const Layout l = layout();
    QList<QRectF> out;
    out.reserve(l.count);
    for (int i = 0; i < l.count; ++i) {
        out.append(l.segment(i));
    }
    return out;
}

int LedBar::litSegments() const {
    const double range = max_ - min_;
    const auto count = static_cast<double>(layout().count);
    if (range <= 0) {
        return 0;
    }
    // Worked: position 50 in 0..100 with 31 segments gives 15.5, which lround rounds away from
    // zero to 16.
    return static_cast<int>(std::lround((position_ - min_) / range * count));
}

QSize LedBar::sizeHint() const {
    return {161, 23};
}

QSize LedBar::minimumSizeHint() const {
    return {20, 8};
}

void LedBar::paintEvent(QPaintEvent* event) {
    const QRect dirty = event->rect();
    QPainter p(this);
    // Without antialiasing, fractional segment edges are filled as whole pixels rather than
    // blended.
    p.setRenderHint(QPainter::Antialiasing, false);
    if (!transparent_) {
        p.fillRect(rect(), background_);
        drawBevel(p, QRectF(rect()), false, 1.0);
    }
    const Layout l = layout();
    const int lit = litSegments();
    const QColor bright = idle_ ? QColor(150, 150, 150) : section1_;
    // When idle, the unlit colour equals the grey lit colour, so the position cannot be seen.
    const QColor dark = idle_ ? bright : thirdOf(section1_);
    const QColor litRim = bright.lighter(130), darkRim = dark.lighter(130);
    for (int i = 0; i < l.count; ++i) {
        const QRectF s = l.segment(i);
        if (!dirtyArea(s, 1).intersects(dirty)) {
            continue;
        }
        p.fillRect(s, i < lit ? bright : dark);
        // A lighter rim at the top edge gives each segment some body.
        p.fillRect(QRectF(s.left(), s.top(), s.width(), 1.0), i < lit ? litRim : darkRim);
    }
}

} // namespace kelvane::widgets
