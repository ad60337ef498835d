/*
 * Draws a round dial instrument whose face is kept apart from its pointer. Every setter that
 * changes the look goes through restyle, which drops the cached face and repaints; a font change
 * drops it too, because the label and caption fonts derive from font(). paintEvent redraws the
 * face into face_ only when that cache is invalid (once per size otherwise), copies it, and draws
 * the pointer and hub on top. SetPosition clamps the value, repaints only the union of the old and
 * new pointer areas, and queues an accessibility value note. dial() derives every radius from the
 * widget size, and pointerAt computes the pointer geometry used by both paintPointer and
 * pointerArea, so the repaint region matches what is drawn.
 */
#include "shell/widgets/angular_gauge.h"

#include "shell/widgets/instrument_accessibility.h"
#include "shell/widgets/instrument_paint.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace kelvane::widgets {

namespace {
// The needle's shadow lies this far to the lower right of the needle.
const QPointF kShadowOffset(1.2, 1.6);
// Pen width of the hub's outline; pointerArea adds half of it to the hub radius because a stroked
// outline reaches half its width beyond the ellipse.
const double kHubOutline = 0.8;
// Pixels around a shape's own box that its antialiased edge may still tint, in logical pixels
// (so at least two device pixels at any pixel ratio).
const int kAntialiasMargin = 2;

QRect grownForAntialiasing(const QRectF& area) {
    return dirtyArea(area, kAntialiasMargin);
}
} // namespace

AngularGauge::AngularGauge(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground, false);
}

// The ends may be given in either order: setRange(100, 0) gives 0..100. The position is clamped
// again so it stays inside the new range. The section ends are left as they are, because paintFace
// clamps them when it draws.
void AngularGauge::setRange(double min, double max) {
    min_ = std::min(min, max);
    max_ = std::max(min, max);
    position_ = clampToRange(position_);
    restyle();
}

// The ends are not checked against each other or against the range; paintFace clamps each band and
// skips empty ones.
void AngularGauge::setSections(double end1, double end2, QColor c1, QColor c2, QColor c3) {
    end1_ = end1;
    end2_ = end2;
    c1_ = c1;
    c2_ = c2;
    c3_ = c3;
    restyle();
}

void AngularGauge::restyle() {
    face_.invalidate();
    update();
}

void AngularGauge::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        face_.invalidate();
    }
    QWidget::changeEvent(event);
}

// Uses strict comparisons, so a boundary value belongs to the next section. With the defaults 33
// and 66, the value 33 gets c2 and 66 gets c3. NaN fails both tests and gets c3.
QColor AngularGauge::sectionColorAt(double value) const {
    if (value < end1_) {
        return c1_;
    }
    if (value < end2_) {
        return c2_;
    }
    return c3_;
}

void AngularGauge::setArc(double startDegrees, double spanDegrees) {
    start_ = startDegrees;
    span_ = spanDegrees;
    restyle();
}

void AngularGauge::setReversed(bool reversed) {
    reversed_ = reversed;
    restyle();
}

// A negative count becomes 0; 0 or 1 lets paintFace choose the step from niceStep.
void AngularGauge::setMajorTicks(int count) {
    majorTicks_ = std::max(0, count);
    restyle();
}

void AngularGauge::setMinorTicks(int perMajor) {
    minorTicks_ = std::max(0, perMajor);
    restyle();
}

void AngularGauge::setArcRadius(int radius) {
    arcRadius_ = radius;
    restyle();
}

void AngularGauge::setPointerStyle(PointerStyle style) {
    pointerStyle_ = style;
    restyle();
}

void AngularGauge::setPointerColor(const QColor& colour) {
    pointerColor_ = colour;
    restyle();
}

void AngularGauge::setDecoration(const QPixmap& picture, const QString& caption) {
    decoration_ = picture;
    decorationCaption_ = caption;
    restyle();
}

// NaN is mapped to the minimum, because std::clamp would pass it through and the equality test in
// SetPosition would then never match.
double AngularGauge::clampToRange(double value) const {
    if (std::isnan(value)) {
        return min_;
    }
    return std::clamp(value, min_, max_);
}

// An unchanged value repaints nothing and notes nothing. The old angle must be read before
// position_ changes; otherwise the old pointer's pixels would not be repainted and it would stay
// on screen.
void AngularGauge::SetPosition(double value) {
    const double clamped = clampToRange(value);
    if (clamped == position_) {
        return;
    }
    const double oldAngle = pointerAngle();
    position_ = clamped;
    // The face under the pointer is the same everywhere: only where the old and the new pointer lie
    // changes.
    update(pointerArea(oldAngle) + pointerArea(pointerAngle()));
    NoteShownValueChanged(this);
}

// Example with the defaults (start 225, span 270, range 0..100): 0 gives 225, 50 gives 225 − 135 =
// 90 (twelve o'clock) and 100 gives −45, moving clockwise. An empty range puts every value at the
// start, or at start − span when the dial is reversed.
double AngularGauge::angleOf(double value) const {
    const double range = max_ - min_;
    double fraction = range > 0 ? (clampToRange(value) - min_) / range : 0.0;
    if (reversed_) {
        fraction = 1.0 - fraction;
    }
    return start_ - span_ * fraction;
}

double AngularGauge::pointerAngle() const {
    return angleOf(position_);
}

QSize AngularGauge::sizeHint() const {
    return {137, 121};
}

QSize AngularGauge::minimumSizeHint() const {
    return {60, 60};
}

// Sizes follow the smaller side. At 137×121: outer = 60, r = 54.6, bandRadius ≈ 45.86, bandWidth ≈
// 6.01, and arcLine ≈ 48.87, the band's outer edge.
AngularGauge::Dial AngularGauge::dial() const {
    Dial d;
    d.outer = std::min(width(), height()) / 2.0 - 0.5;
    d.c = QPointF(width() / 2.0, height() / 2.0);
    d.r = d.outer * 0.91; // inside the rim
    d.bandRadius = d.r * 0.84;
    d.bandWidth = std::max(2.0, d.r * 0.11);
    d.arcLine = d.bandRadius + d.bandWidth / 2;
    return d;
}

// The face: bezel, colour bands, scale line, ticks, labels, picture and caption.
void AngularGauge::paintFace(QPainter& p) const {
    const Dial d = dial();
    const double outer = d.outer, r = d.r, bandRadius = d.bandRadius, bandWidth = d.bandWidth,
                 arcLine = d.arcLine;
    const QPointF c = d.c;
    const QColor ink(238, 238, 238);
    drawInstrumentFace(p, QRectF(c.x() - outer, c.y() - outer, 2 * outer, 2 * outer), true);

    // Colour bands along the outer edge of the scale.
    const QRectF bandRect(c.x() - bandRadius, c.y() - bandRadius, 2 * bandRadius, 2 * bandRadius);
    const struct {
        double from, to;
        QColor colour;
    } bands[] = {{min_, end1_, c1_}, {end1_, end2_, c2_}, {end2_, max_, c3_}};
    for (const auto& band : bands) {
        const double from = std::clamp(band.from, min_, max_);
        const double to = std::clamp(band.to, min_, max_);
        if (to <= from) {
            continue;
        }
        const double a1 = angleOf(from), a2 = angleOf(to);
        p.setPen(QPen(band.colour, bandWidth, Qt::SolidLine, Qt::FlatCap));
        // drawArc takes sixteenths of a degree. The span a2 − a1 is negative for a clockwise
        // scale, and Qt draws a negative span clockwise.
        p.drawArc(bandRect, static_cast<int>(std::lround(a1 * 16)),
                  static_cast<int>(std::lround((a2 - a1) * 16)));
    }

    // Scale line, ticks and labels.
    const double range = max_ - min_;
    double step;
    // With a tick count, the range is split into count − 1 steps; for example, 6 ticks over 0..100
    // gives a step of 20.
    if (majorTicks_ >= 2) {
        step = range / (majorTicks_ - 1);
    } else {
        step = niceStep(range, 5);
    }
    // An empty range or a NaN makes the step zero or non-finite; step 1 keeps range / step finite,
    // giving a single tick at the minimum.
    if (!(step > 0)) {
        step = 1.0;
    }
    p.setPen(QPen(ink, std::max(1.0, r * 0.018)));
    const QRectF lineRect(c.x() - arcLine, c.y() - arcLine, 2 * arcLine, 2 * arcLine);
    p.drawArc(lineRect, static_cast<int>(std::lround(angleOf(min_) * 16)),
              static_cast<int>(std::lround((angleOf(max_) - angleOf(min_)) * 16)));

    QFont labelFont = font();
    labelFont.setPixelSize(std::max(7, static_cast<int>(std::lround(r * 0.17))));
    labelFont.setBold(true);
    p.setFont(labelFont);
    const QFontMetricsF fm(labelFont);
    // Major ticks start r·0.05 inside the band's inner edge and minor ticks start at that edge, so
    // major ticks are longer; both end at arcLine. Labels sit 0.85 line heights further in.
    const double majorIn = bandRadius - bandWidth / 2 - r * 0.05;
    const double minorIn = bandRadius - bandWidth / 2;
    const double labelRadius = majorIn - fm.height() * 0.85;
    // The epsilon keeps a tick lost to rounding: 0.3 / 0.1 is 2.9999999999999996, which would
    // floor to 2 and drop the last label.
    const int majorCount = static_cast<int>(std::floor(range / step + 1e-9));
    for (int i = 0; i <= majorCount; ++i) {
        const double v = min_ + i * step;
        const double a = angleOf(v);
        p.setPen(QPen(ink, std::max(1.2, r * 0.028), Qt::SolidLine, Qt::FlatCap));
        p.drawLine(polar(c, majorIn, a), polar(c, arcLine, a));
        // Minor ticks are drawn only between majors, never past the last one; with step 20 and 4
        // minors they fall at +4, +8, +12 and +16.
        if (minorTicks_ > 0 && i < majorCount) {
            p.setPen(QPen(ink, std::max(0.8, r * 0.013), Qt::SolidLine, Qt::FlatCap));
            for (int m = 1; m <= minorTicks_; ++m) {
                const double mv = v + step * m / (minorTicks_ + 1);
                const double ma = angleOf(mv);
                p.drawLine(polar(c, minorIn, ma), polar(c, arcLine, ma));
            }
        }
        p.setPen(ink);
        const QString label = scaleLabel(v);
        const QPointF at = polar(c, labelRadius, a);
        const double tw = fm.horizontalAdvance(label);
        p.drawText(QRectF(at.x() - tw / 2 - 2, at.y() - fm.height() / 2, tw + 4, fm.height()),
                   Qt::AlignCenter, label);
    }

    // Optional picture and caption in the lower part of the dial.
    if (!decoration_.isNull()) {
        // The picture is fitted into a square of 0.42·r, keeping its aspect ratio, and centred
        // 0.42·r below the centre.
        const double box = r * 0.42;
        QSizeF size = decoration_.size().scaled(QSizeF(box, box).toSize(), Qt::KeepAspectRatio);
        const QPointF pc(c.x(), c.y() + r * 0.42);
        p.drawPixmap(
            QRectF(pc.x() - size.width() / 2, pc.y() - size.height() / 2, size.width(), size.height()),
            decoration_, QRectF(decoration_.rect()));
    }
    if (!decorationCaption_.isEmpty()) {
        QFont capFont = font();
        capFont.setPixelSize(std::max(7, static_cast<int>(std::lround(r * 0.15))));
        p.setFont(capFont);
        p.setPen(ink);
        p.drawText(QRectF(c.x() - r * 0.6, c.y() + r * 0.66, r * 1.2, r * 0.25), Qt::AlignCenter,
                   decorationCaption_);
    }
}

// The event's region is not consulted, but the painter is clipped to it, so after SetPosition only
// the two pointer areas are actually redrawn.
void AngularGauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Everything but the pointer and hub comes from the face drawn once for this size.
    face_.paint(p, size(), [this](QPainter& face) { paintFace(face); });

    paintPointer(p, pointerAt(pointerAngle()));
}

// The needle is a four-point kite: tip just inside arcLine, sides at half-width at right angles,
// tail 0.18·r behind the centre. The arrow's shaft stops 0.8 of the head's length short of the
// tip, so its round cap lies inside the head triangle.
AngularGauge::Pointer AngularGauge::pointerAt(double a) const {
    const Dial d = dial();
    const double r = d.r;
    const QPointF c = d.c;
    const double tip = d.arcLine - r * 0.02;
    Pointer ptr;
    if (pointerStyle_ == PointerStyle::Needle) {
        const double half = std::max(1.2, r * 0.045);
        ptr.needle << polar(c, tip, a) << polar(c, half, a + 90) << polar(c, r * 0.18, a + 180)
                   << polar(c, half, a - 90);
    } else {
        ptr.shaftWidth = std::max(1.5, r * 0.035);
        const double head = std::max(4.0, r * 0.16);
        ptr.shaft = QLineF(polar(c, r * 0.12, a + 180), polar(c, tip - head * 0.8, a));
        const QPointF base = polar(c, tip - head, a);
        ptr.head << polar(c, tip, a) << base + (polar(QPointF(), head * 0.4, a + 90))
                 << base + (polar(QPointF(), head * 0.4, a - 90));
    }
    ptr.hubCentre = c;
    ptr.hubRadius = std::max(3.0, r * 0.11);
    return ptr;
}

// The shadow goes first so the needle covers it, and the hub goes last over the pointer's root.
void AngularGauge::paintPointer(QPainter& p, const Pointer& ptr) const {
    p.setPen(Qt::NoPen);
    if (pointerStyle_ == PointerStyle::Needle) {
        p.setBrush(QColor(0, 0, 0, 90));
        p.drawPolygon(ptr.needle.translated(kShadowOffset));
        p.setBrush(pointerColor_);
        p.drawPolygon(ptr.needle);
    } else {
        p.setPen(QPen(pointerColor_, ptr.shaftWidth, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(ptr.shaft);
        p.setPen(Qt::NoPen);
        p.setBrush(pointerColor_);
        p.drawPolygon(ptr.head);
    }
    const QPointF c = ptr.hubCentre;
    const double hub = ptr.hubRadius;
    QRadialGradient hubShade(c - QPointF(hub * 0.35, hub * 0.35), hub * 1.3);
    hubShade.setColorAt(0.0, QColor(250, 250, 250));
    hubShade.setColorAt(0.6, QColor(140, 142, 148));
    hubShade.setColorAt(1.0, QColor(50, 50, 56));
    p.setBrush(hubShade);
    p.setPen(QPen(QColor(20, 20, 20), kHubOutline));
    p.drawEllipse(c, hub, hub);
}

// Must cover everything paintPointer draws at this angle, including the shadow, the round caps and
// the outline; any pixel left out would keep a trace of the old pointer after a move.
QRegion AngularGauge::pointerArea(double angle) const {
    const Pointer ptr = pointerAt(angle);
    QRegion area;
    if (pointerStyle_ == PointerStyle::Needle) {
        area += grownForAntialiasing(ptr.needle.boundingRect() |
                                     ptr.needle.translated(kShadowOffset).boundingRect());
    } else {
        // The round caps reach half the line's width beyond its ends, in every direction.
        const double cap = ptr.shaftWidth / 2;
        area += grownForAntialiasing(
            QRectF(ptr.shaft.p1(), ptr.shaft.p2()).normalized().adjusted(-cap, -cap, cap, cap));
        area += grownForAntialiasing(ptr.head.boundingRect());
    }
    const double hub = ptr.hubRadius + kHubOutline / 2;
    area += grownForAntialiasing(QRectF(ptr.hubCentre - QPointF(hub, hub), QSizeF(2 * hub, 2 * hub)));
    return area;
}

} // namespace kelvane::widgets
