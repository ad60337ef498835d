/*
 * A panel that draws a value as fixed-point text followed by units. Every setter that affects the
 * text goes through refresh(). refresh() rebuilds the text with format(), compares it with shown_,
 * and repaints and notes an accessibility change only when it differs. Colour setters only
 * repaint. paintEvent shrinks a bold font until shown_ fits and caches the pixel size in fit_.
 */
#include "shell/widgets/numeric_readout.h"

#include "shell/widgets/instrument_accessibility.h"
#include "shell/widgets/instrument_paint.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kelvane::widgets {

NumericReadout::NumericReadout(QWidget* parent) : QWidget(parent) {
    // Seeded with the default text, "0.0", so the first refresh that gives the same text sends
    // nothing.
    shown_ = text();
    // The panel fills the whole widget, so nothing beneath it needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent, background_.alpha() == 255);
}

QString NumericReadout::format(double value, int precision, const QString& units, double valueMin,
                               double valueMax) {
    // Both limits at zero disable clamping. If either is non-zero, both apply: setValueMax(50)
    // with the minimum left at 0 clamps to 0..50, so negatives show as "0.0".
    if (valueMin != 0.0 || valueMax != 0.0) {
        value = std::max(valueMin, std::min(value, valueMax));
    }
    // A negative precision counts as 0. Worked: 23.456 with 1 decimal and "℃" gives "23.5℃".
    return QString::number(value, 'f', std::max(0, precision)).trimmed() + units;
}

QString NumericReadout::text() const {
    return format(value_, precision_, units_, valueMin_, valueMax_);
}

void NumericReadout::refresh() {
    const QString now = text();
    if (now == shown_) {
        return;
    }
    shown_ = now;
    update();
    NoteShownValueChanged(this);
}

void NumericReadout::setPrecision(int decimals) {
    precision_ = std::clamp(decimals, 0, 15);
    refresh();
}

void NumericReadout::setUnitsText(const QString& units) {
    units_ = units;
    refresh();
}

void NumericReadout::setValueMin(double min) {
    valueMin_ = min;
    refresh();
}

void NumericReadout::setValueMax(double max) {
    valueMax_ = max;
    refresh();
}

void NumericReadout::setTextColor(const QColor& colour) {
    textColor_ = colour;
    update();
}

void NumericReadout::setBackground(const QColor& colour) {
    background_ = colour;
    setAttribute(Qt::WA_OpaquePaintEvent, background_.alpha() == 255);
    update();
}

void NumericReadout::SetValue(double value) {
    value_ = value;
    refresh();
}

QSize NumericReadout::sizeHint() const {
    return {80, 22};
}

QSize NumericReadout::minimumSizeHint() const {
    return {30, 14};
}

void NumericReadout::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(background_);
    p.drawRect(r);
    drawBevel(p, r, false, 1.0);

    QFont f = font();
    f.setBold(true);
    const QRectF inner = r.adjusted(3, 1, -3, -1);
    // Shrink until the text fits the panel; the size found is kept for this text, face and size.
    if (fit_.text != shown_ || fit_.size != size() || fit_.font != f) {
        // Worked for 80×22: the inner box is 74×20, so the search starts at 16 px and steps down
        // by 1.
        int pixels = std::max(6, static_cast<int>(inner.height() * 0.8));
        QFont trial = f;
        trial.setPixelSize(pixels);
        // The loop stops at 6 px even if the text is still wider than the box.
        while (pixels > 6 && QFontMetricsF(trial).horizontalAdvance(shown_) > inner.width()) {
            trial.setPixelSize(--pixels);
        }
        fit_ = {shown_, size(), f, pixels};
    }
    f.setPixelSize(fit_.pixels);
    p.setFont(f);
    p.setPen(textColor_);
    p.drawText(inner, Qt::AlignCenter, shown_);
}

} // namespace kelvane::widgets
