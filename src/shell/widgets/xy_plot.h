#pragma once
// XY line plot with titled axes, grid lines and a legend of its channels.
#include <QColor>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

#include "shell/widgets/plot_channel.h"

namespace kelvane::widgets {

struct PlotAxis {
    double min = 0.0;
    double span = 100.0;
    QString title;
    bool grid = true;
};

class XYPlot : public QWidget {
    Q_OBJECT
  public:
    explicit XYPlot(QWidget* parent = nullptr);
    ~XYPlot() override;

    // Adds a channel at the end of the channel list; the plot owns it.
    PlotChannel* addChannel(const QString& title, const QColor& colour, int widthPx);
    // The channel at that index of the channel list, or nullptr outside it.
    PlotChannel* GetChannel(int index) const;
    int channelCount() const { return static_cast<int>(channels_.size()); }
    // Channels in drawing order: lower layers first, equal layers in list order.
    std::vector<const PlotChannel*> drawingOrder() const;

    void setBackground(const QColor& colour);
    void setXAxis(double min, double span, const QString& title);
    void setYAxis(double min, double span, const QString& title);
    void setGridLines(bool x, bool y);
    void setLegendVisible(bool visible);
    const PlotAxis& xAxis() const { return x_; }
    const PlotAxis& yAxis() const { return y_; }

    // The area inside the axes and the widget position of a data point in it.
    QRectF plotArea() const;
    QPointF toWidget(QPointF point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<std::unique_ptr<PlotChannel>> channels_;
    QColor background_{192, 192, 192};
    PlotAxis x_, y_;
    bool legend_ = true;
};

} // namespace kelvane::widgets
