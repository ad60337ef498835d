#pragma once
// Rendering helpers for the widget tests: grab a widget offscreen and compare pixel colours.
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace kelvane::widgets::testing {

// The widget painted at the given size and device pixel ratio, on magenta and without the
// window background, so that whatever the widget leaves unpainted shows as magenta.
inline QImage render(QWidget& w, QSize size, double dpr = 1.0,
                     QWidget::RenderFlags flags = QWidget::DrawChildren) {
    w.resize(size);
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(QColor(255, 0, 255)); // magenta shows through wherever the widget paints nothing
    w.render(&image, {}, {}, flags);
    return image;
}

// Colour of the pixel under a point given in widget coordinates.
inline QColor pixelAt(const QImage& image, QPointF at) {
    const double dpr = image.devicePixelRatio();
    return image.pixelColor(static_cast<int>(std::floor(at.x() * dpr)),
                            static_cast<int>(std::floor(at.y() * dpr)));
}

inline ::testing::AssertionResult near(const QColor& actual, const QColor& expected, int tolerance = 12) {
    const int d =
        std::max({std::abs(actual.red() - expected.red()), std::abs(actual.green() - expected.green()),
                  std::abs(actual.blue() - expected.blue())});
    if (d <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "colour " << actual.name().toStdString() << " is not within "
                                         << tolerance << " of " << expected.name().toStdString();
}

} // namespace kelvane::widgets::testing
