#pragma once
// Rotary selector knob with its position labels around it and a pointer to the current one.
#include <QColor>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

namespace kelvane::widgets {

class RotarySwitch : public QWidget {
    Q_OBJECT
  public:
    explicit RotarySwitch(QWidget* parent = nullptr);

    void setPositionLabels(const QStringList& labels);
    QStringList positionLabels() const { return labels_; }
    void setPointerColor(const QColor& colour);
    QColor pointerColor() const { return pointerColor_; }
    void setPointerLength(int pixels);
    void setPositionSpacing(double degrees);
    void setBackgroundPicture(const QPixmap& picture);

    // Index into the position labels, clamped to the labels there are.
    void SetPosition(int index);
    int position() const { return position_; }
    QString currentLabel() const;

    // Angle of a position, degrees counter-clockwise from three o'clock; the positions fan out
    // symmetrically about twelve o'clock, index 0 on the left.
    double angleOf(int index) const;
    QPointF knobCentre() const;
    double knobRadius() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QStringList labels_{QStringLiteral("On"), QStringLiteral("Off")};
    QColor pointerColor_{0, 0, 0};
    int pointerLength_ = 0;
    double spacing_ = 60.0;
    int position_ = 0;
    QPixmap background_;
};

} // namespace kelvane::widgets
