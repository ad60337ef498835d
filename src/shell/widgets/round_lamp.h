#pragma once
// Round indicator lamp under a glass dome.
#include <QColor>
#include <QWidget>

namespace kelvane::widgets {

class RoundLamp : public QWidget {
    Q_OBJECT
  public:
    explicit RoundLamp(QWidget* parent = nullptr);

    void setActiveColor(const QColor& colour);
    QColor activeColor() const { return active_; }

    void SetActive(bool on);
    bool Active() const { return on_; }
    void SetInactiveColor(const QColor& colour);
    QColor inactiveColor() const { return inactive_; }
    void SetAutoInactiveColor(bool on);
    bool autoInactiveColor() const { return autoInactive_; }

    // The colour on show: the lit colour, or the unlit one (derived or explicit).
    QColor displayedColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void changed(const QColor& before);

    QColor active_{0, 255, 0};
    QColor inactive_{0, 85, 0};
    bool autoInactive_ = true;
    bool on_ = false;
};

} // namespace kelvane::widgets
