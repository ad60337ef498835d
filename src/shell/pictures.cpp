/*
 * Paints the real-time page's decorative pictures with QPainter instead of loading image files.
 * Each function fills a pixmap with transparency, then draws its shapes scaled to the requested
 * size, so anything outside the shapes shows the page behind.
 */
#include "shell/pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace kelvane::shell {

namespace {
QPixmap Transparent(QSize size) {
    // A new QPixmap's contents are undefined until filled.
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    return pm;
}
} // namespace

QPixmap FanPicture(int side) {
    QPixmap pm = Transparent({side, side});
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double c = side / 2.0;
    // Drawing about the centre lets the blade loop turn the painter around the hub.
    p.translate(c, c);
    for (int blade = 0; blade < 5; ++blade) {
        QPainterPath path;
        path.moveTo(0, 0);
        path.cubicTo(c * 0.25, -c * 0.35, c * 0.85, -c * 0.45, c * 0.9, -c * 0.05);
        path.cubicTo(c * 0.7, c * 0.15, c * 0.35, c * 0.1, 0, 0);
        QLinearGradient g(0, -c * 0.4, c * 0.9, 0);
        g.setColorAt(0, QColor(120, 170, 220));
        g.setColorAt(1, QColor(40, 80, 140));
        p.setBrush(g);
        p.setPen(QPen(QColor(20, 40, 80), 0.8));
        p.drawPath(path);
        // Five turns of 72 degrees space the blades evenly round the full circle.
        p.rotate(72);
    }
    // The hub is drawn after the blades so it covers where their paths meet at the centre.
    QRadialGradient hub(0, 0, c * 0.22);
    hub.setColorAt(0, QColor(230, 230, 230));
    hub.setColorAt(1, QColor(90, 90, 90));
    p.setBrush(hub);
    p.drawEllipse(QPointF(0, 0), c * 0.2, c * 0.2);
    return pm;
}

QPixmap CompressorPicture(QSize size) {
    QPixmap pm = Transparent(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height();
    QLinearGradient body(0, 0, w, 0);
    // Alpha 120 keeps the body translucent over the page.
    body.setColorAt(0, QColor(60, 70, 80, 120));
    body.setColorAt(0.45, QColor(170, 180, 190, 120));
    body.setColorAt(1, QColor(50, 60, 70, 120));
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(w * 0.12, h * 0.12, w * 0.76, h * 0.8), w * 0.3, h * 0.12);
    p.setBrush(QColor(40, 40, 40, 110));
    p.drawRect(QRectF(w * 0.05, h * 0.86, w * 0.9, h * 0.08));
    return pm;
}

QPixmap SwitchPlatePicture(QSize size) {
    QPixmap pm = Transparent(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(235, 238, 240, 200));
    g.setColorAt(1, QColor(150, 158, 165, 200));
    p.setBrush(g);
    p.setPen(QPen(QColor(90, 90, 90, 200), 1));
    // The one-pixel inset keeps the outline's pen inside the pixmap instead of clipped at its
    // edges.
    p.drawRoundedRect(QRectF(1, 1, size.width() - 2, size.height() - 2), 8, 8);
    return pm;
}

} // namespace kelvane::shell
