#include "shell/status_line.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <vector>

namespace kelvane::shell {
namespace {

// Characters before the first difference (and after the last) that are repainted as well: a
// changed character can change the kerning with its neighbour, and a pair of UTF-16 units is one
// character.
constexpr qsizetype kBackOff = 2;

// Unchanged characters that part two runs of changes; closer runs are repainted as one.
constexpr qsizetype kMergeGap = 4;

// Pixels around the span for glyphs that reach beyond their advance and for rounding.
int Slack(const QFontMetrics& metrics) {
    return std::max(2, metrics.height() / 4);
}

// What screen readers see: static text whose name is the line, as for a label.
class StatusLineAccessible final : public QAccessibleWidget {
  public:
    explicit StatusLineAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            return static_cast<const StatusLine*>(widget())->text(); // the full text, whatever fits
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (className == QLatin1String(StatusLine::staticMetaObject.className()) && object->isWidgetType()) {
        return new StatusLineAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

} // namespace

std::vector<TextSpan> ChangedSpans(const QFontMetrics& metrics, const QString& before, const QString& after) {
    if (before == after) {
        return {};
    }
    const int slack = Slack(metrics);
    const qsizetype n = before.size();
    const int width = metrics.horizontalAdvance(before);
    if (after.size() == n && metrics.horizontalAdvance(after) == width) {
        // Counters that move without changing their width: each run of changed characters apart,
        // as long as the unchanged characters around it stand where they stood.
        std::vector<TextSpan> spans;
        qsizetype k = 0;
        while (k < n) {
            if (before[k] == after[k]) {
                ++k;
                continue;
            }
            const qsizetype start = k;
            qsizetype end = k;
            // A run ends where kMergeGap characters in a row are unchanged.
            for (qsizetype same = 0; k < n && same < kMergeGap; ++k) {
                if (before[k] == after[k]) {
                    ++same;
                } else {
                    same = 0;
                    end = k + 1;
                }
            }
            const qsizetype from = std::max<qsizetype>(0, start - kBackOff);
            const qsizetype to = std::min(n, end + kBackOff);
            const int x0 = metrics.horizontalAdvance(before.left(from));
            const int x1 = metrics.horizontalAdvance(before.left(to));
            if (x0 != metrics.horizontalAdvance(after.left(from)) ||
                x1 != metrics.horizontalAdvance(after.left(to))) {
                spans.clear();
                break; // the characters between moved: the whole difference at once, below
            }
            spans.push_back({std::max(0, x0 - slack), x1 + slack});
        }
        if (!spans.empty()) {
            return spans;
        }
    }
    const qsizetype shorter = std::min(n, after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix]) {
        ++prefix;
    }
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && before[n - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    prefix = std::max<qsizetype>(0, prefix - kBackOff);
    suffix = std::max<qsizetype>(0, suffix - kBackOff);
    TextSpan span;
    span.from = std::max(0, metrics.horizontalAdvance(before.left(prefix)) - slack);
    const int widthAfter = metrics.horizontalAdvance(after);
    if (width == widthAfter) {
        // The rest stands where it stood: up to where the common end begins.
        span.to = width - metrics.horizontalAdvance(before.right(suffix)) + slack;
    } else {
        span.to = std::max(width, widthAfter) + slack;
    }
    return {span};
}

StatusLine::StatusLine(QWidget* parent) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

void StatusLine::setForms(const QStringList& forms) {
    if (forms == forms_) {
        return;
    }
    const bool sizeChanges =
        sizedToText_ && (forms.value(0) != forms_.value(0) ||
                         forms.value(forms.size() - 1) != forms_.value(forms_.size() - 1));
    forms_ = forms;
    show(fitting());
    setToolTip(text_ != text() ? text() : QString());
    if (sizeChanges) {
        updateGeometry();
    }
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void StatusLine::setReserve(const QString& sample) {
    reserve_ = sample;
    updateGeometry();
}

void StatusLine::setSizedToText(bool on) {
    sizedToText_ = on;
    updateGeometry();
}

QString StatusLine::fitting() const {
    const int room = contentsRect().width();
    const QFontMetrics metrics = fontMetrics();
    for (const QString& form : forms_) {
        if (metrics.horizontalAdvance(form) <= room) {
            return form;
        }
    }
    return forms_.isEmpty() ? QString() : metrics.elidedText(forms_.back(), Qt::ElideRight, room);
}

void StatusLine::show(const QString& text) {
    if (text == text_) {
        return;
    }
    const std::vector<TextSpan> spans = ChangedSpans(fontMetrics(), text_, text);
    text_ = text;
    const QRect r = contentsRect();
    for (const TextSpan& span : spans) {
        update(QRect(r.left() + span.from, r.top(), span.to - span.from, r.height()) & r);
    }
}

void StatusLine::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QString shown = fitting();
    if (shown != text_) {
        text_ = shown;
        setToolTip(text_ != text() ? text() : QString());
        update();
    }
}

QSize StatusLine::sizeHint() const {
    if (lineHeight_ == 0) {
        // As high as a label of one line in this font.
        QLabel probe(QStringLiteral("0"));
        probe.setFont(font());
        probe.setContentsMargins(contentsMargins());
        lineHeight_ = probe.sizeHint().height();
    }
    const int margins = contentsMargins().left() + contentsMargins().right();
    if (sizedToText_ && !forms_.isEmpty()) {
        return {fontMetrics().horizontalAdvance(forms_.front()) + margins, lineHeight_};
    }
    return {reserve_.isEmpty() ? 0 : fontMetrics().horizontalAdvance(reserve_) + margins, lineHeight_};
}

QSize StatusLine::minimumSizeHint() const {
    const QSize hint = sizeHint();
    if (sizedToText_ && !forms_.isEmpty()) {
        const int margins = contentsMargins().left() + contentsMargins().right();
        return {fontMetrics().horizontalAdvance(forms_.back()) + margins, hint.height()};
    }
    return hint;
}

void StatusLine::paintEvent(QPaintEvent*) {
    // Drawn as a label draws plain text: the style's item text, left and centred vertically.
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextForceLeftToRight, palette(), isEnabled(),
                          text_, foregroundRole());
}

void StatusLine::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        lineHeight_ = 0; // QWidget's own handling asks the layout for the new size
    }
    QWidget::changeEvent(event);
}

} // namespace kelvane::shell
