#pragma once
// Drawing helpers shared by the instrument widgets: colour arithmetic, bezels, glass and scales.
#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

namespace kelvane::widgets {

// The unlit shade of an LED colour: each RGB component divided by 3 (integer division).
QColor thirdOf(const QColor& colour);

// A point on a circle, angle in degrees counter-clockwise from three o'clock.
QPointF polar(QPointF centre, double radius, double degrees);

// A raised or sunken frame with a light and a dark edge, drawn just inside rect.
void drawBevel(QPainter& p, const QRectF& rect, bool raised, double width = 1.0);

// A dark instrument face with a brushed metal rim filling rect (a circle when round).
void drawInstrumentFace(QPainter& p, const QRectF& rect, bool round);

// A pleasing step for scale labels between min and max with about `wanted` steps.
double niceStep(double span, int wanted);

// Text for a scale label: no decimals for whole numbers, otherwise as few as needed.
QString scaleLabel(double value);

} // namespace kelvane::widgets
