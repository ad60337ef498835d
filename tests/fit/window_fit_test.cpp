// The framed window on a real X server whose screen, or scale, leaves less room than the designed
// size: it opens within the screen's available area, and on every page the control in the
// bottom-right corner can be scrolled into view and clicked, and reached with the Tab key.
// The launcher (on_screen.py) gives the screen's size and QT_SCALE_FACTOR.
#include "shell/app.h"
#include "shell/main_window.h"
#include "support/fakes.h"
#include "views/common/ui.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace kelvane;

// Notes the presses that reach one widget.
class PressWatch final : public QObject {
  public:
    explicit PressWatch(QWidget* target) : target_(target) { target->installEventFilter(this); }
    ~PressWatch() override { target_->removeEventFilter(this); }
    int presses = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == target_ && event->type() == QEvent::MouseButtonPress) {
            ++presses;
        }
        return false;
    }

  private:
    QWidget* target_;
};

// The widget of a page that lies furthest to the bottom right, as a technician would look for it:
// a control or instrument that takes clicks (not a group frame nor a picture that lets clicks through).
QWidget* BottomRight(QWidget* page, bool focusable) {
    QWidget* best = nullptr;
    int bestCorner = -1;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(page) || qobject_cast<QGroupBox*>(w) ||
            w->testAttribute(Qt::WA_TransparentForMouseEvents) || !w->findChildren<QWidget*>().isEmpty()) {
            if (!(qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractButton*>(w))) {
                continue; // containers; a combo box and a button count as one control with their parts
            }
        }
        if (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parentWidget())) {
            continue;
        }
        if (focusable && !(w->focusPolicy() & Qt::TabFocus)) {
            continue;
        }
        const QPoint corner = w->mapTo(page, QPoint(w->width(), w->height()));
        if (corner.x() + corner.y() > bestCorner) {
            bestCorner = corner.x() + corner.y();
            best = w;
        }
    }
    return best;
}

// Whether `w` lies wholly inside the part of the scroll area that shows, and on the screen.
bool InView(QWidget* w, QScrollArea* scroll) {
    const QRect shown(scroll->viewport()->mapToGlobal(QPoint(0, 0)), scroll->viewport()->size());
    const QRect rect(w->mapToGlobal(QPoint(0, 0)), w->size());
    return shown.contains(rect) && w->screen()->geometry().contains(rect);
}

TEST(WindowFit, OpensWithinTheScreenAndEveryPageCornerCanBeReached) {
    shell::PrepareApplication();
    test::RecordingBoxes boxes;
    shell::TForm1 window(shell::Seams{&boxes, nullptr, nullptr, [](int) {}});
    // The ticks' hold is made by hand below; the vendor gate would hide the FactoryData tab.
    for (int n = 1; n <= 5; ++n) {
        window.timer(n)->stop();
    }
    window.showMaximized(); // as the program opens it
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QRect area = window.screen()->availableGeometry();
    const QSize designed(872, 646 + window.menuBar()->height() + window.statusBar()->height());
    const bool fits = designed.width() <= area.width() && designed.height() <= area.height();
    RecordProperty("screen",
                   QStringLiteral("%1x%2 logical").arg(area.width()).arg(area.height()).toStdString());
    // What every engine and supervision tick does: each leaves the window within the screen, and
    // where the designed size fits, held at it as it always was.
    for (int tick = 0; tick < 3; ++tick) {
        window.form().setWindowSize(872, 646);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return area.contains(window.frameGeometry()) &&
                       (!fits || window.frameGeometry().size() == designed);
            },
            5000))
            << "tick " << tick << ": window " << window.frameGeometry().width() << "x"
            << window.frameGeometry().height() << " at " << window.frameGeometry().x() << ","
            << window.frameGeometry().y() << " on " << area.width() << "x" << area.height()
            << (fits ? ", designed size fits" : "");
    }
    EXPECT_TRUE(
        area.contains(QRect(window.statusBar()->mapToGlobal(QPoint(0, 0)), window.statusBar()->size())));

    auto* scroll = qobject_cast<QScrollArea*>(window.centralWidget());
    ASSERT_NE(scroll, nullptr);
    QTabWidget* data = window.data();
    window.form().setTabVisible(ui::Page::FactoryData, true); // as the vendor code shows it
    for (int index : {0, 1, 2}) {
        data->setCurrentIndex(index);
        QWidget* page = data->widget(index);
        SCOPED_TRACE(page->objectName().toStdString());

        // By mouse: the scroll bars to their ends (again while the page's layout settles), then a
        // click on the corner control.
        QWidget* corner = BottomRight(page, false);
        ASSERT_NE(corner, nullptr);
        SCOPED_TRACE(corner->objectName().toStdString());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                return InView(corner, scroll);
            },
            3000));
        PressWatch watch(corner);
        const QPoint centre = corner->mapTo(&window, corner->rect().center());
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, centre);
        EXPECT_EQ(watch.presses, 1);
        // The screen as the technician sees it, scrolled to the corner, for a look.
        const QString dir = QStringLiteral(KELVANE_BUILD_DIR "/screenshots");
        QDir().mkpath(dir);
        window.screen()->grabWindow(0).save(QStringLiteral("%1/fit-%2x%3-%4-%5.png")
                                                .arg(dir)
                                                .arg(window.screen()->geometry().width())
                                                .arg(window.screen()->geometry().height())
                                                .arg(qgetenv("QT_SCALE_FACTOR").constData())
                                                .arg(page->objectName()));

        // By keyboard: from the top-left, Tab until the last control of the page has the focus.
        QWidget* last = BottomRight(page, true);
        if (last == nullptr) {
            continue; // a page of instruments only
        }
        scroll->horizontalScrollBar()->setValue(0);
        scroll->verticalScrollBar()->setValue(0);
        data->tabBar()->setFocus(Qt::OtherFocusReason);
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == data->tabBar(); }, 3000))
            << "the window never became active";
        for (int presses = 0; presses < 400 && QApplication::focusWidget() != last; ++presses) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
        }
        ASSERT_EQ(QApplication::focusWidget(), last) << last->objectName().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return InView(last, scroll); }, 3000))
            << "the focus is out of view";
    }

    // The manual opens within the screen too.
    window.data()->setCurrentIndex(1);
    window.showHelp();
    auto* help = window.findChild<QWidget*>(QStringLiteral("HelpWindow"));
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
    EXPECT_TRUE(QTest::qWaitFor([&] { return area.contains(help->frameGeometry()); }, 5000))
        << "help " << help->frameGeometry().width() << "x" << help->frameGeometry().height() << " at "
        << help->frameGeometry().x() << "," << help->frameGeometry().y();
    help->grab().save(QStringLiteral(KELVANE_BUILD_DIR "/screenshots/fit-help-%1.png")
                          .arg(qgetenv("QT_SCALE_FACTOR").constData()));
}

} // namespace
