#pragma once
// Horizontal LED bar graph: a row of segments lit from the left up to the position.
#include <QColor>
#include <QList>
#include <QRectF>
#include <QWidget>

namespace kelvane::widgets {

class LedBar : public QWidget {
    Q_OBJECT
  public:
    explicit LedBar(QWidget* parent = nullptr);

    void setRange(double min, double max);
    double minimum() const { return min_; }
    double maximum() const { return max_; }
    void setSegmentSpacing(int pixels);
    void setSegmentSize(int pixels);
    void setBackground(const QColor& colour);
    void setTransparent(bool transparent);

    void SetPosition(double value);
    double GetPosition() const { return position_; }
    // The bar has a single section: lit segments in this colour, unlit ones at a third of it.
    void SetSectionColor1(const QColor& colour);
    QColor sectionColor1() const { return section1_; }
    // A bar that shows nothing of the link while nothing is asked of the unit: every segment grey,
    // whatever the position and colour say, with `why` as its tooltip. The position and colour set
    // meanwhile are kept and shown again when it ends.
    void setIdle(bool idle, const QString& why = {});
    bool idle() const { return idle_; }

    // Segment layout for the current size, left to right, and how many of them are lit.
    QList<QRectF> segmentRects() const;
    int litSegments() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Where the segments lie for the current size.
    struct Layout {
        int count = 0;
        double width = 0, height = 0, spacing = 0;
        QRectF segment(int i) const;
    };
    Layout layout() const;

    double min_ = 0.0, max_ = 100.0;
    double position_ = 0.0;
    int spacing_ = 1;
    int segmentSize_ = 4;
    QColor background_{0, 0, 0};
    bool transparent_ = false;
    QColor section1_{0, 255, 0};
    bool idle_ = false;
};

} // namespace kelvane::widgets
