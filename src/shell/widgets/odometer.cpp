/*
 * A counter that draws a value as a row of digit cells: whole digits light on dark, tenths red on
 * light. text() builds the digit string from the value and the digit counts. SetValue compares the
 * string before and after, so only a change in the digits shown repaints and notes a change.
 * paintEvent removes the point and draws one character per cell.
 */
#include "shell/widgets/odometer.h"

#include "shell/widgets/instrument_accessibility.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kelvane::widgets {

Odometer::Odometer(QWidget* parent) : QWidget(parent) {}

void Odometer::setDigits(int digits, int tenths) {
    // Whole digits are limited to 1..12 and tenths to 0..3.
    digits_ = std::clamp(digits, 1, 12);
    tenths_ = std::clamp(tenths, 0, 3);
    update();
}

void Odometer::SetValue(double value) {
    if (std::isnan(value) || value < 0) {
        value = 0.0;
    }
    const QString before = text();
    value_ = value;
    if (text() != before) {
        update();
        NoteShownValueChanged(this);
    }
}

QString Odometer::text() const {
    const int total = digits_ + tenths_;
    // Scaling by 10^tenths and flooring truncates rather than rounds. The 1e-6 lets a product a
    // hair below a whole number still floor to it, so 12.3 with one tenth gives 123.
    const double scaled = std::floor(value_ * std::pow(10.0, tenths_) + 1e-6);
    // The drums roll over like a mechanical counter once the value outgrows them.
    const double modulus = std::pow(10.0, total);
    // Keeping the remainder rolls over: with 4 digits, 12345 shows 2345. At most 15 digits, so the
    // count fits a long long.
    const auto counted = static_cast<long long>(std::fmod(scaled, modulus));
    // Worked: 123 with 4 digits and 1 tenth pads to "00123", and the point after the fourth digit
    // gives "0012.3".
    QString all = QString::number(counted).rightJustified(total, QLatin1Char('0'));
    if (tenths_ > 0) {
        all.insert(digits_, QLatin1Char('.'));
    }
    return all;
}

QSize Odometer::sizeHint() const {
    return {(digits_ + tenths_) * 13 + 6, 24};
}

QSize Odometer::minimumSizeHint() const {
    return {(digits_ + tenths_) * 8 + 4, 14};
}

void Odometer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(40, 40, 40), 1.0));
    p.setBrush(QColor(70, 72, 76));
    p.drawRoundedRect(frame, 2, 2);

    const int total = digits_ + tenths_;
    const double pad = 2.0, gap = 1.0;
    // The frame minus padding and gaps is shared evenly among the cells.
    const double cellW = (frame.width() - 2 * pad - gap * (total - 1)) / total;
    const double cellH = frame.height() - 2 * pad;
    QFont f = font();
    f.setBold(true);
    f.setStyleHint(QFont::Monospace);
    // Text size is 78% of cell height or 135% of cell width, whichever is smaller, and at least 6
    // px.
    f.setPixelSize(std::max(6, static_cast<int>(std::min(cellH * 0.78, cellW * 1.35))));
    p.setFont(f);

    // Without the point, character i belongs to cell i.
    const QString shown = QString(text()).remove(QLatin1Char('.'));
    for (int i = 0; i < total; ++i) {
        const QRectF cell(frame.left() + pad + i * (cellW + gap), frame.top() + pad, cellW, cellH);
        const bool tenth = i >= digits_;
        // A drum: darker at top and bottom edges, as if curving away.
        QLinearGradient drum(cell.topLeft(), cell.bottomLeft());
        const QColor body = tenth ? QColor(245, 245, 240) : QColor(24, 24, 24);
        // darker(100) leaves a colour unchanged, so whole-digit drums get only the darker(120) at
        // their edges.
        drum.setColorAt(0.0, body.darker(tenth ? 170 : 100).darker(120));
        drum.setColorAt(0.5, tenth ? body : QColor(60, 60, 60));
        drum.setColorAt(1.0, body.darker(tenth ? 170 : 100).darker(120));
        p.setPen(Qt::NoPen);
        p.setBrush(drum);
        p.drawRect(cell);
        p.setPen(tenth ? QColor(200, 0, 0) : QColor(250, 250, 250));
        p.drawText(cell, Qt::AlignCenter, shown.mid(i, 1));
    }
}

} // namespace kelvane::widgets
