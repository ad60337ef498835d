#pragma once
// Mechanical counter: a row of digit drums, whole digits and optional tenths.
#include <QWidget>

namespace kelvane::widgets {

class Odometer : public QWidget {
    Q_OBJECT
  public:
    explicit Odometer(QWidget* parent = nullptr);

    void setDigits(int digits, int tenths = 0);
    int digits() const { return digits_; }
    int tenths() const { return tenths_; }

    // Negative values show as 0; values too large for the drums roll over like a real counter.
    void SetValue(double value);
    double value() const { return value_; }
    // The digits on the drums, e.g. "0012", or "0012.3" with one tenths digit.
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int digits_ = 4;
    int tenths_ = 0;
    double value_ = 0.0;
};

} // namespace kelvane::widgets
