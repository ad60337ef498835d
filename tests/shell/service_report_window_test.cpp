// File → Service Report… in the window: only in the framed window, and its dialog offers the names
// remembered for the unit on the line.
#include "report/visit_names.h"
#include "shell/app.h"
#include "shell/main_window.h"
#include "shell/windows/service_report.h"
#include "support/fakes.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace kelvane {
namespace {

TEST(ServiceReportWindow, FramedWindowOnlyAndTheDialogOffersTheNamesRememberedForTheUnit) {
    QTemporaryDir dir;
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    shell::PrepareApplication();
    report::RememberNames(3, {"Depot North", "Cabinet 3", "Ana Lima"});
    report::RememberNames(4, {"Depot South", "Cabinet 4", "Ana Lima"});

    test::RecordingBoxes boxes;
    shell::TForm1 classic(shell::Seams{&boxes, nullptr, nullptr, [](int) {}}, shell::WindowOptions{true});
    EXPECT_EQ(classic.serviceReport(), nullptr);
    EXPECT_EQ(classic.findChild<QAction*>(QStringLiteral("ServiceReport")), nullptr);

    shell::TForm1 window(shell::Seams{&boxes, nullptr, nullptr, [](int) {}});
    for (int n = 1; n <= 5; ++n) {
        window.timer(n)->stop();
    }
    QAction* action = window.findChild<QAction*>(QStringLiteral("ServiceReport"));
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(window.menu(QStringLiteral("File"))->actions().contains(action));

    for (const auto& [address, site, unit] :
         {std::tuple{3, "Depot North", "Cabinet 3"}, std::tuple{4, "Depot South", "Cabinet 4"},
          std::tuple{5, "", ""}}) {
        window.engine().state.SlaveAddress = static_cast<std::uint8_t>(address);
        action->trigger();
        auto* dialog = window.findChild<QDialog*>(QStringLiteral("ServiceReportDialog"));
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("Site"))->text(), QString(site)) << address;
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("UnitName"))->text(), QString(unit))
            << address;
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("Technician"))->text(),
                  QStringLiteral("Ana Lima"));
        EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("Paper"))->count(), 2);
        delete dialog;
    }
    if (configHome.isEmpty()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", configHome);
    }
}

} // namespace
} // namespace kelvane
