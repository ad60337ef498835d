// Renders each page of the main window to a PNG in the build folder, for a look at the layout.
#include "shell/app.h"
#include "shell/main_window.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using kelvane::shell::TForm1;

struct PageShot {
    const char* page;
    const char* file;
};

TEST(PageRendering, EveryPageRendersToPng) {
    kelvane::shell::PrepareApplication();
    TForm1 window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A few supervision ticks and one refresh: clock, link bar, window size, reset displays.
    int supervision = 0;
    int refresh = 0;
    QObject::connect(window.timer(1), &QTimer::timeout, &window, [&] { ++supervision; });
    QObject::connect(window.timer(4), &QTimer::timeout, &window, [&] { ++refresh; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return supervision >= 3 && refresh >= 1; }, 20000));
    for (int n = 1; n <= 5; ++n) {
        window.timer(n)->stop(); // then a still picture: nothing changes while the pages are drawn
    }
    window.form().setTabVisible(kelvane::ui::Page::FactoryData, true); // as before the first gate tick
    window.resize(872, 646);

    const QString dir = QStringLiteral(KELVANE_BUILD_DIR "/screenshots");
    QDir().mkpath(dir);
    const PageShot shots[] = {{"Configuration", "configuration.png"},
                              {"TabSheet2", "realtime.png"},
                              {"TabSheet1", "declaration.png"},
                              {"TabSheet3", "factory.png"}};
    for (const PageShot& shot : shots) {
        SCOPED_TRACE(shot.page);
        QWidget* page = window.data()->findChild<QWidget*>(QLatin1String(shot.page));
        ASSERT_NE(page, nullptr);
        QPixmap pixmap;
        if (window.data()->isTabVisible(window.data()->indexOf(page))) {
            window.data()->setCurrentWidget(page);
            ASSERT_TRUE(QTest::qWaitFor([&] { return page->isVisible(); }, 20000));
            pixmap = window.grab();
        } else {
            // The Declaration page has no tab; draw it on its own at the size of the others.
            page->resize(window.data()->currentWidget()->size());
            pixmap = page->grab();
        }
        const QString path = dir + QLatin1Char('/') + QLatin1String(shot.file);
        ASSERT_TRUE(pixmap.save(path)) << path.toStdString();

        // The picture has content: the page is not one flat colour.
        const QImage image = QImage(path);
        ASSERT_FALSE(image.isNull());
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 7) {
            for (int x = 0; x < image.width(); x += 7) {
                colours.insert(image.pixel(x, y));
            }
        }
        EXPECT_GT(colours.size(), 20);
    }
    window.data()->setCurrentIndex(0);
}

} // namespace
