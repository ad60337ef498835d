/*
 * Drawing helpers and a face cache shared by the instrument widgets. polar and dirtyArea turn
 * angles and shapes into points and repaint boxes, niceStep and scaleLabel choose and print scale
 * divisions, and drawBevel and drawInstrumentFace paint frames and faces. Both painters save and
 * restore the QPainter, so the caller's pen and brush survive. FaceCache keeps one pixmap, redraws
 * it through the caller's function only when the device size or pixel ratio changes, and otherwise
 * just copies it.
 */
#include "shell/widgets/instrument_paint.h"

#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QRadialGradient>
#include <QString>
#include <cmath>
#include <numbers>

namespace kelvane::widgets {

QColor thirdOf(const QColor& colour) {
    // Integer division truncates, so (255, 128, 0) gives (85, 42, 0). The new colour takes
    // QColor's default opaque alpha, not the alpha of the input.
    return QColor(colour.red() / 3, colour.green() / 3, colour.blue() / 3);
}

QPointF polar(QPointF centre, double radius, double degrees) {
    const double rad = degrees * std::numbers::pi / 180.0;
    // Screen y grows downwards, so counter-clockwise means subtracting the sine.
    return {centre.x() + radius * std::cos(rad), centre.y() - radius * std::sin(rad)};
}

void drawBevel(QPainter& p, const QRectF& rect, bool raised, double width) {
    p.save();
    const QColor light(235, 235, 235), dark(70, 70, 70);
    // The pen is centred on its line, so the rect is inset by half its width to keep the stroke
    // inside: width 2 on a 0..10 box strokes at 1 and 9.
    const QRectF r = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    p.setBrush(Qt::NoBrush);
    // Raised means light on the left and top and dark on the right and bottom; sunken swaps them.
    p.setPen(QPen(raised ? light : dark, width, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(r.bottomLeft(), r.topLeft());
    p.drawLine(r.topLeft(), r.topRight());
    p.setPen(QPen(raised ? dark : light, width, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(r.topRight(), r.bottomRight());
    p.drawLine(r.bottomRight(), r.bottomLeft());
    p.restore();
}

void drawInstrumentFace(QPainter& p, const QRectF& rect, bool round) {
    p.save();
    p.setPen(Qt::NoPen);
    // The rim is 4.5% of the shorter side and at least 2 px: 100×60 gives 2.7, while 30×30 gives
    // 1.35, raised to 2.
    const double rim = std::max(2.0, std::min(rect.width(), rect.height()) * 0.045);
    QLinearGradient metal(rect.topLeft(), rect.bottomRight());
    metal.setColorAt(0.0, QColor(245, 245, 245));
    metal.setColorAt(0.45, QColor(150, 152, 156));
    metal.setColorAt(1.0, QColor(60, 62, 66));
    p.setBrush(metal);
    const QRectF inner = rect.adjusted(rim, rim, -rim, -rim);
    // The focal point sits a quarter of the height above the centre, so the lighter stop is high
    // on the face. The radius is 0.7 of the longer side.
    QRadialGradient face(inner.center(), std::max(inner.width(), inner.height()) * 0.7,
                         inner.center() - QPointF(0, inner.height() * 0.25));
    face.setColorAt(0.0, QColor(58, 62, 70));
    face.setColorAt(1.0, QColor(18, 20, 24));
    if (round) {
        p.drawEllipse(rect);
        p.setBrush(QColor(30, 30, 30));
        // This dark disc is 0.8 px larger than the face, so a thin dark ring is left between the
        // rim and the face.
        p.drawEllipse(inner.adjusted(-0.8, -0.8, 0.8, 0.8));
        p.setBrush(face);
        p.drawEllipse(inner);
    } else {
        // Corner radius is twice the rim, and the face's corners are 0.6 of that.
        const double radius = rim * 2;
        p.drawRoundedRect(rect, radius, radius);
        p.setBrush(face);
        p.drawRoundedRect(inner, radius * 0.6, radius * 0.6);
    }
    p.restore();
}

QRect dirtyArea(const QRectF& shape, int margin) {
    return shape.toAlignedRect().adjusted(-margin, -margin, margin, margin);
}

// Worked: span 100 with 4 wanted gives raw 25 and magnitude 10, so 2.5 × 10 = 25. Span 37 with 5
// wanted gives raw 7.4, magnitude 1 and step 10. The 1.0001 factor lets exact multiples pass
// despite rounding error.
double niceStep(double span, int wanted) {
    if (span <= 0 || wanted < 1) {
        return 1.0;
    }
    const double raw = span / wanted;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (raw <= m * magnitude * 1.0001) {
            return m * magnitude;
        }
    }
    return 10.0 * magnitude;
}

QString scaleLabel(double value) {
    // Values within 1e-9 of a whole number print as integers, so 5.0000000001 gives "5". Other
    // values use up to 6 significant digits: 1/3 gives "0.333333".
    if (std::abs(value - std::round(value)) < 1e-9) {
        return QString::number(static_cast<long long>(std::llround(value)));
    }
    return QString::number(value, 'g', 6);
}

void FaceCache::paint(QPainter& p, QSize size, const std::function<void(QPainter&)>& draw) {
    // The device painted on, which is not the widget when it renders into an image.
    const QPaintDevice* device = p.paintEngine() != nullptr ? p.paintEngine()->paintDevice() : p.device();
    const qreal dpr = device != nullptr ? device->devicePixelRatioF() : 1.0;
    // Rounding up covers fractional device pixels: 101×51 at ratio 1.5 gives 152×77.
    const QSize pixels(static_cast<int>(std::ceil(size.width() * dpr)),
                       static_cast<int>(std::ceil(size.height() * dpr)));
    // The face is drawn only when there is none, or when the device size or ratio differs; drawn_
    // counts these redraws.
    if (pixmap_.isNull() || pixmap_.size() != pixels || pixmap_.devicePixelRatio() != dpr) {
        pixmap_ = QPixmap(pixels);
        pixmap_.setDevicePixelRatio(dpr);
        // Starting transparent lets whatever lies under the widget show outside round or rounded
        // faces.
        pixmap_.fill(Qt::transparent);
        // This painter ends with the block, so the pixmap is finished before it is copied below.
        QPainter face(&pixmap_);
        face.setRenderHint(QPainter::Antialiasing);
        face.setRenderHint(QPainter::TextAntialiasing);
        face.setRenderHint(QPainter::SmoothPixmapTransform);
        draw(face);
        ++drawn_;
    }
    p.drawPixmap(QPointF(0, 0), pixmap_);
}

} // namespace kelvane::widgets
