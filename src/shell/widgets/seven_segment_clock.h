#pragma once
// Digital clock face of seven-segment digits: hh:mm:ss.
#include <QColor>
#include <QPolygonF>
#include <QRectF>
#include <QWidget>

namespace kelvane::widgets {

class SevenSegmentClock : public QWidget {
    Q_OBJECT
  public:
    explicit SevenSegmentClock(QWidget* parent = nullptr);

    void SetHours(int hours);
    void SetMinutes(int minutes);
    void SetSeconds(int seconds);
    int hours() const { return hours_; }
    int minutes() const { return minutes_; }
    int seconds() const { return seconds_; }

    void setSegmentColor(const QColor& colour);
    QColor segmentColor() const { return segment_; }
    void setBackground(const QColor& colour);
    void setSegmentMargin(int pixels);
    void setRaisedBorder(bool raised);

    // The time shown, "hh:mm:ss".
    QString text() const;

    // Which of the segments a..g light for a digit (bit 0 = a ... bit 6 = g).
    static int segmentMask(int digit);
    // Outline of segment 0..6 (a..g) of digit 0..5 of the face, for the current size.
    QPolygonF segmentPolygon(int digit, int segment) const;
    // The colour of an unlit segment: a faint trace of the lit colour on the background.
    QColor unlitColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void setField(int& field, int value);
    QRectF digitRect(int digit) const;
    QRect digitArea(int digit) const;
    double thickness() const;

    int hours_ = 0, minutes_ = 0, seconds_ = 0;
    QColor segment_{255, 0, 0};
    QColor background_{0, 0, 0};
    int margin_ = 2;
    bool raised_ = false;
};

} // namespace kelvane::widgets
