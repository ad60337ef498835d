// The frame around the page control: menu bar, status bar, the held size they add to, the classic
// window without them, and the menus' shortcuts.
#include "diagnostics/line_tap.h"
#include "shell/app.h"
#include "shell/live_notice_bar.h"
#include "shell/main_window.h"
#include "support/fakes.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace kelvane;

struct FrameCase {
    const char* name;
    bool classic;
};

// Both windows side by side: the classic one exactly as it always was, the framed one with the page
// control moved down by the menu bar alone and the held height grown by both bars.
TEST(WindowFrame, ClassicAndFramedLayouts) {
    shell::PrepareApplication();
    const FrameCase cases[] = {{"classic", true}, {"framed", false}};
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::RecordingBoxes boxes;
        shell::TForm1 window(shell::Seams{&boxes, nullptr, nullptr, [](int) {}},
                             shell::WindowOptions{c.classic});
        for (int n = 1; n <= 5; ++n) {
            window.timer(n)->stop();
        }
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.form().setWindowSize(872, 646); // what every engine and supervision tick does
        const int menu = c.classic ? 0 : window.menuBar()->height();
        const int status = c.classic ? 0 : window.statusBar()->height();
        // The window manager applies the size asynchronously: wait for it, then look at the layout.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return window.frameGeometry().size() == QSize(872, 646 + menu + status); }, 10000));
        EXPECT_EQ(window.menuBar()->isVisible(), !c.classic);
        EXPECT_EQ(window.statusBar()->isVisible(), !c.classic);
        if (!c.classic) {
            EXPECT_GT(menu, 0);
            EXPECT_GT(status, 0);
        }
        EXPECT_EQ(window.frameGeometry().size(), QSize(872, 646 + menu + status));
        QTabWidget* data = window.data();
        EXPECT_EQ(data->geometry(), QRect(0, 0, 849, 601)); // inside its client, unchanged
        EXPECT_EQ(data->mapTo(&window, QPoint(0, 0)), QPoint(0, menu));
        if (!c.classic) {
            EXPECT_EQ(window.statusBar()->geometry().bottom(), window.height() - 1);
        }
        // The same hold again changes nothing: the size is stable.
        window.form().setWindowSize(872, 646);
        EXPECT_EQ(window.frameGeometry().size(), QSize(872, 646 + menu + status));
    }
}

TEST(WindowFrame, MenusCarryTheirActionsAndShortcutsWorkInTheClassicWindowToo) {
    shell::PrepareApplication();
    for (bool classic : {false, true}) {
        SCOPED_TRACE(classic ? "classic" : "framed");
        test::RecordingBoxes boxes;
        std::vector<int> exits;
        shell::TForm1 window(shell::Seams{&boxes, nullptr, nullptr, [&](int code) { exits.push_back(code); }},
                             shell::WindowOptions{classic});
        for (int n = 1; n <= 5; ++n) {
            window.timer(n)->stop();
        }
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();

        const std::pair<const char*, std::vector<const char*>> menus[] = {
            {"File", {"Save Configuration", "Load Configuration", "Compare", "Quit"}},
            {"View", {"Line Monitor"}},
            {"Tools", {"Ports", "Find Units"}},
            {"Help", {"Help", "About Kelvane"}},
        };
        for (const auto& [title, actions] : menus) {
            QMenu* m = window.menu(QLatin1String(title));
            ASSERT_NE(m, nullptr) << title;
            for (const char* a : actions) {
                bool inMenu = false;
                for (QAction* act : m->actions()) {
                    inMenu = inMenu || act->objectName() == QLatin1String(a);
                }
                EXPECT_TRUE(inMenu) << a;
            }
        }

        // A file action added later sits above Quit.
        auto* open = new QAction(QStringLiteral("Open configuration…"), &window);
        window.addFileAction(open);
        const QList<QAction*> file = window.menu(QStringLiteral("File"))->actions();
        ASSERT_GE(file.size(), 3);
        EXPECT_EQ(file[file.size() - 3], open); // then the separator and Quit
        EXPECT_EQ(file.back()->objectName(), QStringLiteral("Quit"));

        QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
        QWidget* monitor = window.findChild<QWidget*>(QStringLiteral("LineMonitor"));
        ASSERT_NE(monitor, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return monitor->isVisible(); }, 2000));
        monitor->close();
        window.activateWindow();

        QTest::keyClick(&window, Qt::Key_F1);
        EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("HelpWindow")), nullptr);
        window.activateWindow();

        QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(exits, std::vector<int>{0}); // what "Stop Systerm" does
    }
}

// While closed after a failed open the status bar says why; the box keeps its exact text and caption
// and says the cause under it, in view without pressing anything.
TEST(WindowFrame, FailedOpenShowsItsCause) {
    shell::PrepareApplication();
    test::RecordingBoxes boxes;
    shell::TForm1 window(shell::Seams{&boxes, nullptr, nullptr, [](int) {}});
    for (int n = 1; n <= 5; ++n) {
        window.timer(n)->stop();
    }
    window.Button1Click(); // no port chosen: COM0
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Open Port Error!!");
    EXPECT_EQ(boxes.shown[0].caption, "Comm Error");
    EXPECT_NE(boxes.shown[0].explanation.find("Port Num:"), std::string::npos) << boxes.shown[0].explanation;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window.lineStatusText().contains(QStringLiteral("No port chosen")); }, 2000))
        << window.lineStatusText().toStdString();
}

// With the port closed the framed window's live pages carry a bar with the first steps over dimmed
// instruments, and the status bar says the same; the classic window has neither.
TEST(WindowFrame, ClosedPortSaysWhatToDoFirst) {
    shell::PrepareApplication();
    for (const bool classic : {false, true}) {
        SCOPED_TRACE(classic ? "classic" : "framed");
        test::RecordingBoxes boxes;
        shell::TForm1 window(shell::Seams{&boxes, nullptr, nullptr, [](int) {}},
                             shell::WindowOptions{classic});
        for (int n = 1; n <= 5; ++n) {
            window.timer(n)->stop();
        }
        QWidget* realtime = window.findChild<QWidget*>(QStringLiteral("TabSheet2"));
        QWidget* factory = window.findChild<QWidget*>(QStringLiteral("TabSheet3"));
        auto* bar = realtime->findChild<QLabel*>(QStringLiteral("NotCurrentBar"));
        auto* veil = realtime->findChild<QWidget*>(QStringLiteral("NotCurrentVeil"));
        if (classic) {
            EXPECT_EQ(bar, nullptr);
            EXPECT_EQ(veil, nullptr);
            EXPECT_EQ(factory->findChild<QLabel*>(QStringLiteral("NotCurrentBar")), nullptr);
            EXPECT_EQ(window.liveNotice(), nullptr);
            continue;
        }
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(veil, nullptr);
        EXPECT_TRUE(bar->isVisibleTo(realtime));
        EXPECT_TRUE(veil->isVisibleTo(realtime));
        EXPECT_TRUE(
            bar->text().startsWith(QStringLiteral("Port closed: values are not current.\nChoose the port and "
                                                  "click Open.")))
            << bar->text().toStdString();
        EXPECT_TRUE(bar->text().contains(QStringLiteral("kelvane-sim --port COM1")));
        EXPECT_EQ(factory->findChild<QLabel*>(QStringLiteral("NotCurrentBar"))->text(), bar->text());
        EXPECT_TRUE(window.lineStatusText().startsWith(QStringLiteral("Choose the port and click Open.")))
            << window.lineStatusText().toStdString();
        // The bar and veil lie over the page's instruments, the bar on top, across the page.
        EXPECT_EQ(bar->width(), realtime->width());
        EXPECT_EQ(veil->geometry(), realtime->rect());
        const QObjectList& stack = realtime->children();
        EXPECT_GT(stack.indexOf(bar), stack.indexOf(veil));
    }
}

} // namespace
