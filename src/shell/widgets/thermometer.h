#pragma once
// Liquid-column thermometer with a bulb and a scale beside the column.
#include "shell/widgets/instrument_paint.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

namespace kelvane::widgets {

class Thermometer : public QWidget {
    Q_OBJECT
  public:
    explicit Thermometer(QWidget* parent = nullptr);

    void setRange(double min, double max);
    double minimum() const { return min_; }
    double maximum() const { return max_; }
    void setColumnBackground(const QColor& colour);
    void setLiquidColor(const QColor& colour);
    QColor liquidColor() const { return liquid_; }

    void SetPosition(double value);
    // How often the face was drawn; a moving value only copies it.
    int facesDrawn() const { return face_.drawn(); }
    double position() const { return position_; }

    // Geometry of the column for the current size: the whole tube and the filled part.
    QRectF tubeRect() const;
    QRectF liquidRect() const { return liquidRectAt(position_); }
    // The filled part of the column at a value (clamped to the range).
    QRectF liquidRectAt(double value) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // The pixels that change when the value moves from one value to another: the column's width,
    // antialiasing included, between the two tops of the liquid.
    QRect changedArea(double from, double to) const;
    void paintFace(QPainter& p) const;
    void restyle(); // the look changed: a new face, then repaint
    FaceCache face_;
    double min_ = -40.0, max_ = 80.0;
    double position_ = 0.0;
    QColor columnBackground_{0, 0, 255};
    QColor liquid_{230, 30, 30};
};

} // namespace kelvane::widgets
