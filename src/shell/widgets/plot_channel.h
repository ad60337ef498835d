#pragma once
// One trace of an XY plot: its title, colour, width, layer and points in the order added.
#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <functional>

namespace kelvane::widgets {

class PlotChannel {
  public:
    // `changed` is called after every change so that the owning plot can repaint.
    PlotChannel(QString title, QColor colour, int widthPx, std::function<void()> changed);

    void Clear();
    void AddXY(double x, double y);
    void SetLayer(int layer);

    int layer() const { return layer_; }
    const QList<QPointF>& points() const { return points_; }
    QString title() const { return title_; }
    QColor colour() const { return colour_; }
    int width() const { return width_; }

  private:
    QString title_;
    QColor colour_;
    int width_;
    int layer_ = 100;
    QList<QPointF> points_;
    std::function<void()> changed_;
};

} // namespace kelvane::widgets
