#pragma once
// Push switch with a caption and a small LED indicator that toggles on every operator click.
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>

namespace kelvane::widgets {

class LedSwitch : public QWidget {
    Q_OBJECT
  public:
    explicit LedSwitch(QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    QString caption() const { return caption_; }
    void setCaptionFont(const QFont& font);
    void setIndicatorRight(bool right);
    void setActiveColor(const QColor& colour);
    QColor activeColor() const { return active_; }

    void SetActive(bool on);
    bool Active() const { return on_; }
    // The indicator's colour on show: lit colour, or a third of it when dark.
    QColor indicatorColor() const;
    QRectF indicatorRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    // The operator clicked the switch; the indicator has already toggled.
    void clicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void operate();

    QString caption_;
    QFont captionFont_;
    bool indicatorRight_ = false;
    QColor active_{0, 255, 0};
    bool on_ = false;
    bool pressed_ = false;
    bool pressedInside_ = false;
};

} // namespace kelvane::widgets
