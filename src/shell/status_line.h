#pragma once
// The status bar's line text: the line's device, settings, counters and round trips, refreshed once
// a second while the line is open.
//
// It looks like a label in the status bar, but a new text repaints only the part of the line that
// differs from the old one ("requests 1234 · good 1234" → "requests 1236 · good 1236" repaints the
// digits and what lies between them), not the whole label nor the status bar around it. Its size
// does not depend on the text: one line of its font as high as a label's, as wide as the status bar
// gives it, so a new text is never measured for the layout and a long text never widens the window.
//
// It never clips: a text may come in several forms, fullest first ("requests 1234 · good 1234 …",
// "req 1234 · good 1234 …", "good 1234/1234 …"), and the line shows the fullest that fits its width,
// the last one shortened with "…" when even that does not; the full text is then its tooltip. A line
// reserves room for a sample text (setReserve) so that the status bar's other parts cannot squeeze
// it below that; a line sized to its text (setSizedToText) asks for its fullest form and gives way
// down to its shortest.
#include <QString>
#include <QStringList>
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

    // The fullest form.
    QString text() const { return forms_.isEmpty() ? QString() : forms_.front(); }
    void setText(const QString& text) { setForms({text}); }
    void setForms(const QStringList& forms);
    // What is drawn at the present width.
    QString shownText() const { return text_; }
    void setReserve(const QString& sample);
    void setSizedToText(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // The form that fits the present width, shortened when none does.
    QString fitting() const;
    void show(const QString& text);

    QStringList forms_;
    QString text_; // as drawn
    QString reserve_;
    bool sizedToText_ = false;
    mutable int lineHeight_ = 0;
};

} // namespace kelvane::shell
