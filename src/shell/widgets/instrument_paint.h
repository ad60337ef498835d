#pragma once
// Drawing helpers shared by the instrument widgets: colour arithmetic, bezels, glass and scales.
#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

#include <functional>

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

// The pixels a shape drawn within `shape` may touch: its pixel-aligned box grown by `margin`
// logical pixels, which antialiasing may still tint. What a partial repaint marks dirty.
QRect dirtyArea(const QRectF& shape, int margin);

// A pleasing step for scale labels between min and max with about `wanted` steps.
double niceStep(double span, int wanted);

// Text for a scale label: no decimals for whole numbers, otherwise as few as needed.
QString scaleLabel(double value);

// The static part of an instrument (bezel, scale, ticks, labels, colour bands), drawn once for a
// size and pixel ratio and then copied, so that a moving pointer or column repaints only itself.
class FaceCache {
  public:
    // Forget the face: its look changed.
    void invalidate() { pixmap_ = QPixmap(); }
    // Copies the face, `size` in device-independent pixels, onto p at the origin; `draw` makes it
    // first when there is none yet for this size and p's pixel ratio. `draw` gets a painter with
    // antialiasing on, over a transparent surface.
    void paint(QPainter& p, QSize size, const std::function<void(QPainter&)>& draw);
    // How often the face was drawn (not copied).
    int drawn() const { return drawn_; }

  private:
    QPixmap pixmap_;
    int drawn_ = 0;
};

} // namespace kelvane::widgets
