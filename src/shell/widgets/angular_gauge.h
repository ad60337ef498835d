#pragma once
// Round dial instrument: an arc scale with colour bands, ticks, labels and a pointer on a hub.
#include "shell/widgets/instrument_paint.h"

#include <QColor>
#include <QLineF>
#include <QPixmap>
#include <QPolygonF>
#include <QRegion>
#include <QString>
#include <QWidget>

namespace kelvane::widgets {

enum class PointerStyle { Needle, ArrowLine };

class AngularGauge : public QWidget {
    Q_OBJECT
  public:
    explicit AngularGauge(QWidget* parent = nullptr);

    void setRange(double min, double max);
    double minimum() const { return min_; }
    double maximum() const { return max_; }

    // Section 1 runs from the minimum to end1, section 2 from end1 to end2, section 3 to the maximum.
    void setSections(double end1, double end2, QColor c1 = QColor(0, 255, 0), QColor c2 = QColor(255, 255, 0),
                     QColor c3 = QColor(255, 0, 0));
    // The colour of the band at a scale value.
    QColor sectionColorAt(double value) const;

    // Arc start in degrees counter-clockwise from three o'clock; the scale runs clockwise over span.
    void setArc(double startDegrees, double spanDegrees);
    void setReversed(bool reversed);
    void setMajorTicks(int count);
    void setMinorTicks(int perMajor);
    // Designed arc radius in pixels: only a hint for the proportions, the dial scales with the widget.
    void setArcRadius(int radius);
    void setPointerStyle(PointerStyle style);
    void setPointerColor(const QColor& colour);
    // Optional picture drawn inside the dial below the hub, with a caption under it.
    void setDecoration(const QPixmap& picture, const QString& caption = {});

    void SetPosition(double value);
    // How often the face was drawn; a moving value only copies it.
    int facesDrawn() const { return face_.drawn(); }
    double position() const { return position_; }
    // Angle of the pointer, degrees counter-clockwise from three o'clock.
    double pointerAngle() const;
    // Angle of a scale value (clamped to the range).
    double angleOf(double value) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    double clampToRange(double value) const;

    double min_ = 0.0, max_ = 100.0;
    double position_ = 0.0;
    double end1_ = 33.0, end2_ = 66.0;
    QColor c1_{0, 255, 0}, c2_{255, 255, 0}, c3_{255, 0, 0};
    double start_ = 225.0, span_ = 270.0;
    bool reversed_ = false;
    int majorTicks_ = 0; // 0: a round step chosen from the range
    int minorTicks_ = 4;
    int arcRadius_ = 0;
    PointerStyle pointerStyle_ = PointerStyle::Needle;
    QColor pointerColor_{255, 96, 32};
    struct Dial {
        QPointF c;
        double outer, r, bandRadius, bandWidth, arcLine;
    };
    Dial dial() const;
    // The pointer and hub at an angle: the needle (and its shadow), or the arrow's shaft and head.
    struct Pointer {
        QPolygonF needle;
        QLineF shaft;
        double shaftWidth = 0;
        QPolygonF head;
        QPointF hubCentre;
        double hubRadius = 0;
    };
    Pointer pointerAt(double angle) const;
    // The pixels that the pointer at an angle and the hub may touch, antialiasing included: what a
    // move of the pointer repaints, from the old angle and the new.
    QRegion pointerArea(double angle) const;
    void paintFace(QPainter& p) const;
    void paintPointer(QPainter& p, const Pointer& pointer) const;
    void restyle(); // the look changed: a new face, then repaint
    FaceCache face_;
    QPixmap decoration_;
    QString decorationCaption_;
};

} // namespace kelvane::widgets
