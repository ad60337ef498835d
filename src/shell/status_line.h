#pragma once
// The status bar's line text: the line's device, settings, counters and round trips, refreshed once
// a second while the line is open.
//
// It looks like a label in the status bar, but a new text repaints only the part of the line that
// differs from the old one ("requests 1234 · good 1234" → "requests 1236 · good 1236" repaints the
// digits and what lies between them), not the whole label nor the status bar around it. Its size
// does not depend on the text: one line of its font as high as a label's, as wide as the status bar
// gives it, so a new text is never measured for the layout and a long text never widens the window.
#include <QString>
#include <QWidget>

#include <vector>

class QFontMetrics;

namespace kelvane::shell {

// A horizontal span of the drawn text, from its left edge.
struct TextSpan {
    int from = 0;
    int to = 0;
};

// The spans that can differ in pixels when `before` is replaced by `after`: one for each run of
// changed characters when the characters between the runs keep their places; otherwise one from
// shortly before the first difference to shortly after the last, or to the end of the longer text
// when the rest moves. None when the texts are equal. They allow for kerning and for glyphs that
// reach beyond their advance.
std::vector<TextSpan> ChangedSpans(const QFontMetrics& metrics, const QString& before, const QString& after);

class StatusLine final : public QWidget {
    Q_OBJECT

  public:
    explicit StatusLine(QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QString text_;
    mutable int lineHeight_ = 0;
};

} // namespace kelvane::shell
