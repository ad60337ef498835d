// The status bar's line text: it looks like a label, a new text repaints only what differs, and what
// is on screen after any run of partial repaints is what a full repaint would draw.
#include "shell/status_line.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPaintEvent>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using kelvane::shell::StatusLine;

const QString kCounters = QStringLiteral(
    "COM1 → /dev/ttyS0 · 9600 8N1   requests %1 · good %2 · timeouts %3 · bad CRC 0 · bad header 0 · "
    "exceptions 0   round trip %4 ms, median 47 ms");

QString Counters(int requests, int good, int timeouts, int trip) {
    return kCounters.arg(requests).arg(good).arg(timeouts).arg(trip);
}

// Texts one after the other, as the line shows them: counters that move with the same width, a
// counter that gains a digit, a shorter text, a whole other text, nothing, kerning pairs,
// non-Latin characters, and two changes that move what lies between them.
const QString kSequence[] = {
    Counters(1234, 1234, 0, 47),
    Counters(1236, 1236, 0, 47),
    Counters(1238, 1237, 1, 47),
    Counters(9998, 9997, 1, 52),
    Counters(10000, 9999, 1, 52),
    Counters(10002, 10001, 1, 9),
    QStringLiteral("connecting …"),
    QStringLiteral("COM3: Permission denied (is the user in the group dialout?)"),
    QString(),
    QStringLiteral("AVAVAV To Ty Wa"),
    QStringLiteral("AVAWAV To Ty Wa"),
    QStringLiteral("AVAWAV Tö Tÿ Wä ΑΒΓ 中文"),
    QStringLiteral("swap i then some words W"),
    QStringLiteral("swap W then some words i"), // as wide as before, but what lies between moves
    Counters(1, 1, 0, 47),
};

// Records the region of every paint event a widget gets.
class PaintSpy : public QObject {
  public:
    explicit PaintSpy(QWidget* w) { w->installEventFilter(this); }
    QRegion painted;
    int events = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(e)->region();
            ++events;
        }
        return false;
    }
    void reset() {
        painted = QRegion();
        events = 0;
    }
};

QImage OnScreen(QWidget* w) {
    const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(w->window()->winId(), at.x(), at.y(), w->width(), w->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage Rendered(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A label in the same place draws exactly the same pixels, and a line is as high as a label. (A
// text too long for its room is drawn shortened, where a label would cut it off: the line is as wide
// as the longest text here.)
TEST(StatusLine, LooksLikeALabel) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* line = new StatusLine(&host);
    auto* label = new QLabel(&host);
    layout->addWidget(line);
    layout->addWidget(label);
    int widest = 0;
    for (const QString& text : kSequence) {
        widest = std::max(widest, line->fontMetrics().horizontalAdvance(text));
    }
    host.resize(std::max(900, widest + 40), 80);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(line->sizeHint().height(), QLabel(QStringLiteral("0")).sizeHint().height());
    for (const QString& text : kSequence) {
        SCOPED_TRACE(text.toStdString());
        line->setText(text);
        label->setText(text);
        label->resize(line->size());
        EXPECT_EQ(Rendered(line), Rendered(label));
        EXPECT_EQ(line->text(), text);
    }
}

// After each new text the window shows what a full repaint of the line draws: the partial repaints
// leave nothing of an old text behind, and the repainted part of a counter's change is a small part
// of the line.
TEST(StatusLine, PartialRepaintsLeaveTheWholeLineRight) {
    QMainWindow window;
    window.setCentralWidget(new QWidget(&window));
    auto* line = new StatusLine(&window);
    window.statusBar()->addWidget(line, 1);
    window.statusBar()->setSizeGripEnabled(false);
    window.resize(872, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PaintSpy linePaints(line);
    PaintSpy barPaints(window.statusBar());
    for (const QString& text : kSequence) {
        SCOPED_TRACE(text.toStdString());
        QApplication::processEvents();
        linePaints.reset();
        barPaints.reset();
        line->setText(text);
        QApplication::processEvents();
        EXPECT_EQ(OnScreen(line), Rendered(line));
        // The status bar paints its background under the line's changed part, and nothing else.
        EXPECT_EQ(barPaints.painted.translated(-line->pos()) - linePaints.painted, QRegion())
            << "a new text repainted more of the status bar than the line's change";
    }

    // Counters that move without changing their width: the digits that change, and what lies
    // between digits close together, but not the unchanged words between far-apart counters.
    const QString before = Counters(2000, 2000, 0, 47);
    line->setText(before);
    QApplication::processEvents();
    linePaints.reset();
    barPaints.reset();
    line->setText(Counters(2002, 2002, 0, 48));
    QApplication::processEvents();
    EXPECT_EQ(barPaints.painted.translated(-line->pos()) - linePaints.painted, QRegion());
    const QFontMetrics fm = line->fontMetrics();
    const auto x = [&](const QString& part, int offset = 0) {
        return fm.horizontalAdvance(before.left(before.indexOf(part) + offset));
    };
    const QRect r = linePaints.painted.boundingRect();
    EXPECT_LE(r.left(), x(QStringLiteral("2000"), 3)); // the first digit that changes: "2000" → "2002"
    EXPECT_GE(r.right(), x(QStringLiteral("47 ms,"), 2) - 1);
    const int y = line->height() / 2;
    for (const char* unchanged :
         {"timeouts", "bad CRC", "bad header", "exceptions", "round trip", "median"}) {
        const QString word = QString::fromLatin1(unchanged);
        EXPECT_FALSE(linePaints.painted.contains(QPoint(x(word, int(word.size() / 2)), y)))
            << unchanged << " was repainted";
    }

    // The same text again repaints nothing.
    linePaints.reset();
    line->setText(Counters(2002, 2002, 0, 48));
    QApplication::processEvents();
    EXPECT_EQ(linePaints.events, 0);
}

// Screen readers read the line as static text.
TEST(StatusLine, ReadsAsStaticText) {
    StatusLine line;
    line.setText(Counters(5, 5, 0, 47));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&line);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::StaticText);
    EXPECT_EQ(a->text(QAccessible::Name), Counters(5, 5, 0, 47));
}

} // namespace
