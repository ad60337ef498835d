// The pages the window keeps out of sight: the Declaration page never shows, and the FactoryData page
// shows only while the vendor code is in the code field. No input of the keyboard, the mouse wheel,
// an accessibility client or the focus chain makes either current or shows its contents, in the
// framed window and in the classic one; once the code is typed, FactoryData is one tab among the
// others and the same inputs reach it.
#include "shell/app.h"
#include "shell/main_window.h"
#include "support/fakes.h"
#include "views/factory/access_codes.h"

#include <QAccessible>
#include <QApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace kelvane;
using shell::TForm1;

const std::string kVendor = "Kv-Hidden-7730";

class TestCodes final : public factory::AccessCodes {
  public:
    bool isVendorCode(const std::string& text) const override { return text == kVendor; }
    bool isServiceCode(const std::string&) const override { return false; }
};

std::string S(const QString& s) {
    return s.toStdString();
}

// One input as the technician or a screen reader gives it, sent to the running window.
struct Input {
    const char* what;
    std::function<void(TForm1&)> send;
};

QTabBar* Bar(TForm1& w) {
    return w.data()->tabBar();
}

void KeyOnBar(TForm1& w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Bar(w)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Bar(w), key, mods);
}

// A key pressed inside the page on show: it reaches the page control through the page.
void KeyInPage(TForm1& w, Qt::Key key, Qt::KeyboardModifiers mods) {
    QWidget* page = w.data()->currentWidget();
    QTest::keyClick(page, key, mods);
}

// One notch of the wheel with the pointer on the current tab.
void Wheel(TForm1& w, int notches) {
    QTabBar* bar = Bar(w);
    const QPointF at = bar->tabRect(std::max(bar->currentIndex(), 0)).center();
    QWheelEvent event(at, bar->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &event);
}

// Every action an accessibility client can call on each tab of the tab row (a screen reader's
// "select" or "press" on a page tab), one after another.
void AccessibleActions(TForm1& w) {
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(Bar(w));
    ASSERT_NE(bar, nullptr);
    for (int i = 0; i < bar->childCount(); ++i) {
        QAccessibleInterface* tab = bar->child(i);
        if (tab == nullptr || tab->actionInterface() == nullptr) {
            continue;
        }
        for (const QString& action : tab->actionInterface()->actionNames()) {
            tab->actionInterface()->doAction(action);
        }
    }
}

const std::vector<Input>& Inputs() {
    static const std::vector<Input> inputs = {
        {"Right arrow on the tab bar", [](TForm1& w) { KeyOnBar(w, Qt::Key_Right); }},
        {"Left arrow on the tab bar", [](TForm1& w) { KeyOnBar(w, Qt::Key_Left); }},
        {"Home on the tab bar", [](TForm1& w) { KeyOnBar(w, Qt::Key_Home); }},
        {"End on the tab bar", [](TForm1& w) { KeyOnBar(w, Qt::Key_End); }},
        {"Ctrl+Tab on the tab bar", [](TForm1& w) { KeyOnBar(w, Qt::Key_Tab, Qt::ControlModifier); }},
        {"Ctrl+Shift+Tab on the tab bar",
         [](TForm1& w) { KeyOnBar(w, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"Ctrl+PageDown on the tab bar",
         [](TForm1& w) { KeyOnBar(w, Qt::Key_PageDown, Qt::ControlModifier); }},
        {"Ctrl+PageUp on the tab bar", [](TForm1& w) { KeyOnBar(w, Qt::Key_PageUp, Qt::ControlModifier); }},
        {"Ctrl+Tab in the page", [](TForm1& w) { KeyInPage(w, Qt::Key_Tab, Qt::ControlModifier); }},
        {"Ctrl+Shift+Tab in the page",
         [](TForm1& w) { KeyInPage(w, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"Ctrl+PageDown in the page", [](TForm1& w) { KeyInPage(w, Qt::Key_PageDown, Qt::ControlModifier); }},
        {"Ctrl+PageUp in the page", [](TForm1& w) { KeyInPage(w, Qt::Key_PageUp, Qt::ControlModifier); }},
        {"wheel down over the tab bar", [](TForm1& w) { Wheel(w, -1); }},
        {"wheel up over the tab bar", [](TForm1& w) { Wheel(w, 1); }},
        {"tab bar's current index set to each index",
         [](TForm1& w) {
             for (int i = -1; i <= 4; ++i) {
                 Bar(w)->setCurrentIndex(i);
             }
         }},
        {"page control's current index set to each index",
         [](TForm1& w) {
             for (int i = -1; i <= 4; ++i) {
                 w.data()->setCurrentIndex(i);
             }
         }},
        {"accessibility actions on each tab", AccessibleActions},
    };
    return inputs;
}

class HiddenPagesTest : public ::testing::TestWithParam<bool> {
  protected:
    static void SetUpTestSuite() { shell::PrepareApplication(); }

    HiddenPagesTest()
        : window(shell::Seams{&boxes, nullptr, &codes, [](int) {}}, shell::WindowOptions{GetParam()}) {
        for (int n = 1; n <= 5; ++n) {
            window.timer(n)->stop(); // every tick by hand
        }
        window.Timer1Timer(); // the first supervision tick: the gate closes
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        QObject::connect(window.data(), &QTabWidget::currentChanged, [this] { noteCurrent(); });
        noteCurrent();
    }

    QWidget* page(const char* name) { return window.findChild<QWidget*>(QLatin1String(name)); }

    // The vendor code typed and checked: the gate opens at the next tick.
    void openGate() {
        window.data()->setCurrentIndex(0);
        window.form().edit("Edit21").setText(kVendor);
        window.Timer1Timer();
        ASSERT_TRUE(window.factory().waitForCodeCheck(std::chrono::seconds(10)));
        window.Timer1Timer();
        ASSERT_TRUE(window.form().isTabVisible(ui::Page::FactoryData));
    }

    // Every page that became current, and whether any hidden page or its contents were seen.
    void noteCurrent() {
        if (const QWidget* current = window.data()->currentWidget()) {
            reached.insert(S(current->objectName()));
        }
        check();
    }
    void check() {
        for (const char* name : hidden) {
            QWidget* p = page(name);
            ASSERT_NE(p, nullptr) << name;
            if (window.data()->currentWidget() == p) {
                seen.insert(std::string(name) + " current");
            }
            if (p->isVisible()) {
                seen.insert(std::string(name) + " on screen");
            }
            const QWidget* focus = QApplication::focusWidget();
            if (focus != nullptr && p->isAncestorOf(focus)) {
                seen.insert(std::string(name) + " focus on " + S(focus->objectName()));
            }
        }
    }

    // Each input, several times over, from each page that the tab row shows.
    void driveEveryInput(const std::vector<const char*>& starts) {
        for (const Input& input : Inputs()) {
            SCOPED_TRACE(input.what);
            reached.clear();
            seen.clear();
            for (const char* start : starts) {
                window.data()->setCurrentWidget(page(start));
                ASSERT_EQ(window.data()->currentWidget(), page(start));
                reached.clear();
                for (int repeat = 0; repeat < 5; ++repeat) {
                    input.send(window);
                    QCoreApplication::processEvents();
                    noteCurrent();
                    ASSERT_NE(window.data()->currentWidget(), nullptr);
                }
                EXPECT_TRUE(seen.empty()) << "from " << start << ": " << *seen.begin();
                everReached.insert(reached.begin(), reached.end());
            }
            EXPECT_TRUE(seen.empty());
        }
    }

    // Tab, then Shift+Tab, through every control of the window twice over.
    void walkFocusChain() {
        const int controls = static_cast<int>(window.findChildren<QWidget*>().size());
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            for (const char* start : {"Configuration", "TabSheet2"}) {
                window.data()->setCurrentWidget(page(start));
                Bar(window)->setFocus(Qt::TabFocusReason);
                seen.clear();
                int moves = 0;
                QWidget* before = QApplication::focusWidget();
                for (int press = 0; press < controls; ++press) {
                    QWidget* focus = QApplication::focusWidget();
                    QTest::keyClick(focus != nullptr ? focus : &window, key);
                    check();
                    moves += QApplication::focusWidget() != before ? 1 : 0;
                    before = QApplication::focusWidget();
                }
                EXPECT_GT(moves, 10) << "the focus chain was walked";
                EXPECT_TRUE(seen.empty()) << start << ": " << *seen.begin();
            }
        }
    }

    test::RecordingBoxes boxes;
    TestCodes codes;
    TForm1 window;
    std::vector<const char*> hidden{"TabSheet1", "TabSheet3"};
    std::set<std::string> reached, everReached, seen;
};

TEST_P(HiddenPagesTest, NoInputReachesAHiddenPage) {
    ASSERT_FALSE(window.form().isTabVisible(ui::Page::FactoryData));
    ASSERT_FALSE(window.form().isTabVisible(ui::Page::Declaration));
    driveEveryInput({"Configuration", "TabSheet2"});
    // The inputs do move between the pages that show: they were not lost on the way.
    EXPECT_EQ(everReached, (std::set<std::string>{"Configuration", "TabSheet2"}));
    walkFocusChain();
}

TEST_P(HiddenPagesTest, WithTheVendorCodeFactoryDataIsReachedAndDeclarationStillNot) {
    openGate();
    hidden = {"TabSheet1"};
    driveEveryInput({"Configuration", "TabSheet2", "TabSheet3"});
    EXPECT_EQ(everReached, (std::set<std::string>{"Configuration", "TabSheet2", "TabSheet3"}));
    walkFocusChain();

    // The code taken away again: FactoryData is gone at the next tick, and out of reach.
    window.data()->setCurrentIndex(0);
    window.form().edit("Edit21").setText("4860118252");
    window.Timer1Timer();
    ASSERT_FALSE(window.form().isTabVisible(ui::Page::FactoryData));
    hidden = {"TabSheet1", "TabSheet3"};
    everReached.clear();
    driveEveryInput({"Configuration", "TabSheet2"});
    EXPECT_EQ(everReached, (std::set<std::string>{"Configuration", "TabSheet2"}));
}

INSTANTIATE_TEST_SUITE_P(BothWindows, HiddenPagesTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& which) {
                             return which.param ? std::string("Classic") : std::string("Framed");
                         });

} // namespace
