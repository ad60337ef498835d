/*
 * Shows hh:mm:ss as six seven-segment digits in three pairs with two colons, all drawn as polygons
 * scaled to the widget. digitRect is the single layout source; thickness, segmentPolygon and
 * digitArea derive from it. The three setters clamp to 0..99 and invalidate only the digits whose
 * value changed. paintEvent then skips digits and colon dots outside the dirty rectangle. The
 * background's opacity decides whether the widget declares itself opaque to Qt.
 */
#include "shell/widgets/seven_segment_clock.h"

#include "shell/widgets/instrument_accessibility.h"
#include "shell/widgets/instrument_paint.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <array>

namespace kelvane::widgets {

namespace {
// Horizontal layout in units of one digit width: six digits in three pairs with two colons.
constexpr double kPairGap = 0.25;
constexpr double kColon = 0.6;
// 6 + 0.75 + 1.2 = 7.95 digit widths across the face.
constexpr double kTotalUnits = 6 + 3 * kPairGap + 2 * kColon;
constexpr double kBorder = 2.0;
} // namespace

// The attribute starts on because the default background is opaque black; setBackground keeps it
// in step with later colours.
SevenSegmentClock::SevenSegmentClock(QWidget* parent) : QWidget(parent) {
    // The face fills the whole widget, so nothing beneath it needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent, background_.alpha() == 255);
}

// The pixels a digit's segments can touch, antialiased edges included.
QRect SevenSegmentClock::digitArea(int digit) const {
    return dirtyArea(digitRect(digit), 1);
}

void SevenSegmentClock::setField(int& field, int value) {
    // Values are clamped to 0..99 because each field has exactly two digits: 123 shows as 99 and
    // -5 as 0. Hours are not limited to 23.
    value = std::clamp(value, 0, 99);
    if (field == value) {
        return;
    }
    // Only the digits that change are drawn again: a tick of the seconds repaints one or two.
    const int first = &field == &hours_ ? 0 : &field == &minutes_ ? 2 : 4;
    const int before = field;
    field = value;
    // Going from 19 to 20 changes both digits, so both are invalidated; going from 20 to 21
    // changes only the units digit.
    if (before / 10 != value / 10) {
        update(digitArea(first));
    }
    if (before % 10 != value % 10) {
        update(digitArea(first + 1));
    }
    NoteShownValueChanged(this);
}

void SevenSegmentClock::SetHours(int hours) {
    setField(hours_, hours);
}

void SevenSegmentClock::SetMinutes(int minutes) {
    setField(minutes_, minutes);
}

void SevenSegmentClock::SetSeconds(int seconds) {
    setField(seconds_, seconds);
}

void SevenSegmentClock::setSegmentColor(const QColor& colour) {
    segment_ = colour;
    update();
}

void SevenSegmentClock::setBackground(const QColor& colour) {
    background_ = colour;
    // With any transparency the parent must be drawn beneath, so the opaque-paint attribute is set
    // only when alpha is 255.
    setAttribute(Qt::WA_OpaquePaintEvent, background_.alpha() == 255);
    update();
}

void SevenSegmentClock::setSegmentMargin(int pixels) {
    margin_ = std::max(0, pixels);
    update();
}

void SevenSegmentClock::setRaisedBorder(bool raised) {
    raised_ = raised;
    update();
}

QString SevenSegmentClock::text() const {
    return QStringLiteral("%1:%2:%3")
        .arg(hours_, 2, 10, QLatin1Char('0'))
        .arg(minutes_, 2, 10, QLatin1Char('0'))
        .arg(seconds_, 2, 10, QLatin1Char('0'));
}

int SevenSegmentClock::segmentMask(int digit) {
    static constexpr std::array<int, 10> masks = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    // Any value outside 0..9 gives mask 0, so paintEvent draws all seven segments of that digit
    // unlit.
    return digit >= 0 && digit <= 9 ? masks[static_cast<std::size_t>(digit)] : 0;
}

QColor SevenSegmentClock::unlitColor() const {
    // Moves 3/20 (15%) of the way from background to segment colour in integer arithmetic: red 255
    // on black gives 38. Alpha is not mixed, so the result is opaque.
    const auto mix = [](int bg, int fg) { return bg + (fg - bg) * 3 / 20; };
    return QColor(mix(background_.red(), segment_.red()), mix(background_.green(), segment_.green()),
                  mix(background_.blue(), segment_.blue()));
}

QRectF SevenSegmentClock::digitRect(int digit) const {
    // The margin keeps the digits clear of the border at the sides; above and below half of it.
    const double border = raised_ ? kBorder : 0.0;
    const double dx = border + margin_, dy = border + margin_ / 2.0;
    const QRectF inner = QRectF(rect()).adjusted(dx, dy, -dx, -dy);
    const double dh = std::max(1.0, inner.height());
    // The digit width is the smaller of an even share of the inner width and 0.6 of the height,
    // and at least 1. At 114x26 with margin 2 and no border, inner is 110x24, so the width is
    // min(13.84, 14.4) = 13.84 and the face is centred.
    const double dw = std::max(1.0, std::min(inner.width() / kTotalUnits, dh * 0.6));
    const double left = inner.left() + (inner.width() - dw * kTotalUnits) / 2;
    const int pair = digit / 2;
    // In digit widths, digit 1 starts at 1.25, digit 2 at 2.85 (after a 0.6 colon gap) and digit 5
    // at 6.95, so the face ends exactly at 7.95.
    const double x = left + dw * (digit + pair * (kPairGap + kColon) + (digit % 2) * kPairGap);
    return {x, inner.top(), dw, dh};
}

double SevenSegmentClock::thickness() const {
    const QRectF d = digitRect(0);
    // All digits share one size, so digit 0 serves for every digit. At 13.84x24 the thickness is
    // min(2.77, 2.88) = 2.77, and never below 1.2.
    return std::max(1.2, std::min(d.width() * 0.2, d.height() * 0.12));
}

QPolygonF SevenSegmentClock::segmentPolygon(int digit, int segment) const {
    const QRectF d = digitRect(digit);
    const double t = thickness();
    // g trims each segment so the pointed ends of neighbouring segments do not touch.
    const double g = t * 0.15;
    const auto horizontal = [&](double yc) {
        const double x1 = d.left() + t / 2 + g, x2 = d.right() - t / 2 - g;
        return QPolygonF({{x1, yc},
                          {x1 + t / 2, yc - t / 2},
                          {x2 - t / 2, yc - t / 2},
                          {x2, yc},
                          {x2 - t / 2, yc + t / 2},
                          {x1 + t / 2, yc + t / 2}});
    };
    const auto vertical = [&](double xc, double y1, double y2) {
        return QPolygonF({{xc, y1},
                          {xc + t / 2, y1 + t / 2},
                          {xc + t / 2, y2 - t / 2},
                          {xc, y2},
                          {xc - t / 2, y2 - t / 2},
                          {xc - t / 2, y1 + t / 2}});
    };
    // Segment numbering: 0 top, 1 upper right, 2 lower right, 3 bottom, 4 lower left, 5 upper
    // left, 6 middle.
    const double top = d.top() + t / 2, mid = d.center().y(), bottom = d.bottom() - t / 2;
    const double leftX = d.left() + t / 2, rightX = d.right() - t / 2;
    switch (segment) {
    case 0:
        return horizontal(top);
    case 1:
        return vertical(rightX, top + g, mid - g);
    case 2:
        return vertical(rightX, mid + g, bottom - g);
    case 3:
        return horizontal(bottom);
    case 4:
        return vertical(leftX, mid + g, bottom - g);
    case 5:
        return vertical(leftX, top + g, mid - g);
    case 6:
        return horizontal(mid);
    default:
        // A segment index outside 0..6 gives an empty polygon, which draws nothing.
        return {};
    }
}

QSize SevenSegmentClock::sizeHint() const {
    return {114, 26};
}

QSize SevenSegmentClock::minimumSizeHint() const {
    return {50, 12};
}

void SevenSegmentClock::paintEvent(QPaintEvent* event) {
    const QRect dirty = event->rect();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), background_);
    if (raised_) {
        drawBevel(p, QRectF(rect()), true, kBorder);
    }
    const int values[6] = {hours_ / 10,   hours_ % 10,   minutes_ / 10,
                           minutes_ % 10, seconds_ / 10, seconds_ % 10};
    const QColor unlit = unlitColor();
    p.setPen(Qt::NoPen);
    for (int digit = 0; digit < 6; ++digit) {
        // Digits are tested against the bounding rectangle of the dirty region, using the same
        // area that setField invalidates.
        if (!digitArea(digit).intersects(dirty)) {
            continue; // clipped away: drawing it would cost as much as a visible one
        }
        const int mask = segmentMask(values[digit]);
        for (int s = 0; s < 7; ++s) {
            // Every segment is drawn; bit s of the mask picks the lit colour or the faint unlit
            // colour.
            p.setBrush((mask >> s) & 1 ? segment_ : unlit);
            p.drawPolygon(segmentPolygon(digit, s));
        }
    }
    // Colons between the pairs.
    const double t = thickness();
    p.setBrush(segment_);
    for (int pair = 1; pair <= 2; ++pair) {
        const QRectF before = digitRect(pair * 2 - 1);
        // Each colon sits midway between the last digit of one pair and the first digit of the
        // next.
        const double x = before.right() + (digitRect(pair * 2).left() - before.right()) / 2;
        for (double f : {0.3, 0.7}) {
            const QPointF centre(x, before.top() + before.height() * f);
            const double radius = t * 0.55;
            const QRectF dot(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
            // Dots are skipped by the same dirty test as digits, so a seconds tick does not redraw
            // the colons.
            if (dirtyArea(dot, 1).intersects(dirty)) {
                p.drawEllipse(centre, radius, radius);
            }
        }
    }
}

} // namespace kelvane::widgets
