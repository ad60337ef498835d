/*
 * Plots channels as polylines inside framed axes, with optional grid lines and a legend on the
 * right. The plot owns each channel and gives it a callback that repaints the plot, so changes to
 * a channel's data show without further calls. plotArea reserves margins from the label font and
 * the legend width. toWidget maps data to pixels within that area. paintEvent draws background,
 * ticks and grid, axis titles, traces in layer order clipped to the area, the frame, and finally
 * the legend.
 */
#include "shell/widgets/xy_plot.h"

#include "shell/widgets/instrument_paint.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kelvane::widgets {

namespace {
constexpr double kTickLength = 4.0;
constexpr double kLegendSwatch = 18.0;
} // namespace

XYPlot::XYPlot(QWidget* parent) : QWidget(parent) {
    x_.title = QStringLiteral("X");
    y_.title = QStringLiteral("Y");
}

XYPlot::~XYPlot() = default;

PlotChannel* XYPlot::addChannel(const QString& title, const QColor& colour, int widthPx) {
    // The channel lives in its own heap object, so the returned pointer stays valid as more
    // channels are added, for as long as the plot exists.
    channels_.push_back(std::make_unique<PlotChannel>(title, colour, widthPx, [this] { update(); }));
    update();
    return channels_.back().get();
}

PlotChannel* XYPlot::GetChannel(int index) const {
    // An index outside 0..channelCount()-1 gives nullptr.
    if (index < 0 || index >= channelCount()) {
        return nullptr;
    }
    return channels_[static_cast<std::size_t>(index)].get();
}

std::vector<const PlotChannel*> XYPlot::drawingOrder() const {
    std::vector<const PlotChannel*> order;
    for (const auto& c : channels_) {
        order.push_back(c.get());
    }
    // Lower layers come first and are drawn first, so higher layers cover them. stable_sort keeps
    // list order within a layer, so channels all on the default layer draw in the order added.
    std::stable_sort(order.begin(), order.end(),
                     [](const PlotChannel* a, const PlotChannel* b) { return a->layer() < b->layer(); });
    return order;
}

void XYPlot::setBackground(const QColor& colour) {
    background_ = colour;
    update();
}

void XYPlot::setXAxis(double min, double span, const QString& title) {
    x_.min = min;
    x_.span = span;
    x_.title = title;
    update();
}

void XYPlot::setYAxis(double min, double span, const QString& title) {
    y_.min = min;
    y_.span = span;
    y_.title = title;
    update();
}

void XYPlot::setGridLines(bool x, bool y) {
    x_.grid = x;
    y_.grid = y;
    update();
}

void XYPlot::setLegendVisible(bool visible) {
    legend_ = visible;
    update();
}

static QFont labelFont(const QWidget& w) {
    QFont f = w.font();
    f.setPixelSize(11);
    return f;
}

static double legendWidth(const QWidget& w, const std::vector<std::unique_ptr<PlotChannel>>& channels,
                          bool shown) {
    // A hidden legend, or one with no channels, takes no width, and the plot area extends to the
    // right margin.
    if (!shown || channels.empty()) {
        return 0.0;
    }
    const QFontMetricsF fm(labelFont(w));
    double widest = 0;
    for (const auto& c : channels) {
        widest = std::max(widest, fm.horizontalAdvance(c->title()));
    }
    return widest + kLegendSwatch + 20;
}

QRectF XYPlot::plotArea() const {
    const QFontMetricsF fm(labelFont(*this));
    // The left margin holds the rotated y title, a tick label as wide as "-00000", and the tick
    // itself.
    const double left = fm.height() + 6 + fm.horizontalAdvance(QStringLiteral("-00000")) + kTickLength;
    // The bottom margin holds two text rows, tick labels and the x title, plus the ticks.
    const double bottom = fm.height() * 2 + kTickLength + 8;
    const double right = 10 + legendWidth(*this, channels_, legend_);
    const double top = fm.height() / 2 + 6;
    return QRectF(left, top, std::max(1.0, width() - left - right), std::max(1.0, height() - top - bottom));
}

QPointF XYPlot::toWidget(QPointF point) const {
    const QRectF a = plotArea();
    // A zero span is treated as 1 to avoid dividing by zero. A negative span reverses the axis.
    // With x min 0, span 10 and an area from 50 px that is 500 px wide, x = 5 maps to 300.
    const double xs = x_.span != 0 ? x_.span : 1.0;
    const double ys = y_.span != 0 ? y_.span : 1.0;
    // Widget y grows downward, so data y is measured up from the bottom of the area.
    return {a.left() + (point.x() - x_.min) / xs * a.width(),
            a.bottom() - (point.y() - y_.min) / ys * a.height()};
}

QSize XYPlot::sizeHint() const {
    return {633, 409};
}

QSize XYPlot::minimumSizeHint() const {
    return {200, 140};
}

void XYPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(rect(), background_);
    const QFont f = labelFont(*this);
    p.setFont(f);
    const QFontMetricsF fm(f);
    const QRectF area = plotArea();
    const QColor ink(0, 0, 0);
    const QColor gridColour(100, 100, 100);

    // Grid lines and tick labels at round steps.
    const auto ticks = [](const PlotAxis& axis, double pixels, double perTick) {
        std::vector<double> values;
        // Ordering the ends lets a negative span produce ticks too.
        const double lo = std::min(axis.min, axis.min + axis.span);
        const double hi = std::max(axis.min, axis.min + axis.span);
        // The tick count asked of niceStep is the available pixels divided by the spacing per
        // tick, and at least 2.
        const double step = niceStep(hi - lo, std::max(2, static_cast<int>(pixels / perTick)));
        // The first tick is the first multiple of step at or above lo. The small tolerances stop
        // rounding error from dropping a tick that lies exactly on either end.
        for (double v = std::ceil(lo / step - 1e-9) * step; v <= hi + step * 1e-9; v += step) {
            // Accumulated error can leave a value such as 1e-17 where 0 belongs; snapping it gives
            // a clean "0" label.
            values.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
        }
        return values;
    };
    for (double v : ticks(x_, area.width(), 60)) {
        // Only the x coordinate is used; the y value passed has no effect on it.
        const double x = toWidget({v, y_.min}).x();
        if (x_.grid) {
            p.setPen(QPen(gridColour, 1.0, Qt::DotLine));
            p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        }
        p.setPen(QPen(ink, 1.0));
        p.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + kTickLength));
        p.drawText(QRectF(x - 30, area.bottom() + kTickLength + 1, 60, fm.height()),
                   Qt::AlignHCenter | Qt::AlignTop, scaleLabel(v));
    }
    for (double v : ticks(y_, area.height(), 40)) {
        const double y = toWidget({x_.min, v}).y();
        if (y_.grid) {
            p.setPen(QPen(gridColour, 1.0, Qt::DotLine));
            p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        }
        p.setPen(QPen(ink, 1.0));
        p.drawLine(QPointF(area.left() - kTickLength, y), QPointF(area.left(), y));
        p.drawText(QRectF(0, y - fm.height() / 2, area.left() - kTickLength - 2, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, scaleLabel(v));
    }

    // Axis titles.
    QFont titleFont = f;
    titleFont.setBold(true);
    p.setFont(titleFont);
    p.setPen(ink);
    p.drawText(
        QRectF(area.left(), area.bottom() + kTickLength + fm.height() + 3, area.width(), fm.height() + 2),
        Qt::AlignHCenter | Qt::AlignTop, x_.title);
    p.save();
    // Rotating by -90 degrees about a point 2 px from the left edge, level with the area's middle,
    // makes the y title read bottom to top along the area.
    p.translate(2, area.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-area.height() / 2, 0, area.height(), fm.height() + 2), Qt::AlignHCenter | Qt::AlignTop,
               y_.title);
    p.restore();

    // Traces, lower layers first, clipped to the area inside the axes.
    p.save();
    // A little slack so that traces lying on an axis still show their full width.
    p.setClipRect(area.adjusted(-2, -2, 2, 2));
    for (const PlotChannel* c : drawingOrder()) {
        // A polyline needs at least two points, so channels with fewer are skipped.
        if (c->points().size() < 2) {
            continue;
        }
        QPolygonF line;
        for (const QPointF& pt : c->points()) {
            line << toWidget(pt);
        }
        // A width of 0 or less still draws a 1 px trace.
        p.setPen(QPen(c->colour(), std::max(1, c->width()), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(line);
    }
    // Restoring removes the clip before the frame and legend, which lie on and beyond the area
    // edge.
    p.restore();

    // The frame is drawn after the traces so it lies on top of any trace running along an axis.
    p.setPen(QPen(ink, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(area);

    // Legend: the channel titles in list order with their trace colours.
    if (legend_ && !channels_.empty()) {
        p.setFont(f);
        // The box starts 8 px right of the area, so its width is the reserved legend width minus
        // that offset.
        const double w = legendWidth(*this, channels_, legend_) - 8;
        const double rowH = fm.height() + 4;
        const QRectF box(area.right() + 8, area.top(), w, rowH * static_cast<double>(channels_.size()) + 6);
        p.setPen(QPen(ink, 1.0));
        p.setBrush(background_.lighter(110));
        p.drawRect(box);
        // The legend rows follow list order, not layer order.
        for (std::size_t i = 0; i < channels_.size(); ++i) {
            const PlotChannel& c = *channels_[i];
            const double y = box.top() + 3 + rowH * static_cast<double>(i) + rowH / 2;
            // The swatch line is at least 2 px thick so thin traces still show a visible colour.
            p.setPen(QPen(c.colour(), std::max(2, c.width()), Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(box.left() + 5, y), QPointF(box.left() + 5 + kLegendSwatch, y));
            p.setPen(ink);
            p.drawText(QRectF(box.left() + 9 + kLegendSwatch, y - rowH / 2, w - kLegendSwatch - 10, rowH),
                       Qt::AlignLeft | Qt::AlignVCenter, c.title());
        }
    }
}

} // namespace kelvane::widgets
