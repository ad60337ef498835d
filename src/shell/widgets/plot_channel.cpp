/*
 * A titled, coloured series of points with a layer. Clearing a non-empty list, adding a point or
 * changing the layer each call the optional changed callback, so the owner can redraw.
 */
#include "shell/widgets/plot_channel.h"

#include <utility>

namespace kelvane::widgets {

PlotChannel::PlotChannel(QString title, QColor colour, int widthPx, std::function<void()> changed)
    : title_(std::move(title)), colour_(colour), width_(widthPx), changed_(std::move(changed)) {}

void PlotChannel::Clear() {
    // Clearing an empty series does nothing, and no callback is made.
    if (points_.isEmpty()) {
        return;
    }
    points_.clear();
    if (changed_) {
        changed_();
    }
}

void PlotChannel::AddXY(double x, double y) {
    // Every point is appended as given, with no check for duplicates or order.
    points_.append(QPointF(x, y));
    if (changed_) {
        changed_();
    }
}

void PlotChannel::SetLayer(int layer) {
    if (layer == layer_) {
        return;
    }
    layer_ = layer;
    if (changed_) {
        changed_();
    }
}

} // namespace kelvane::widgets
