// File → Service Report… in the window: only in the framed window, and its dialog offers the names
// remembered for the unit on the line.
#include "report/visit_names.h"
#include "shell/app.h"
#include "shell/main_window.h"
#include "shell/windows/service_report.h"
#include "support/fakes.h"
#include "support/file_size_limit.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <optional>

#include <fstream>

namespace kelvane {
namespace {

TEST(ServiceReportWindow, FramedWindowOnlyAndTheDialogOffersTheNamesRememberedForTheUnit) {
    // Each remembered unit is keyed by the slave address on the line: the window that takes the
    // classic options has no Service Report at all, and the framed one fills its dialog from the
    // names kept for the current address.
    QTemporaryDir dir;
    // The old value is kept so the end of the test can put it back, or unset it when there was
    // none.
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    // On Unix, Qt's per-user settings live under XDG_CONFIG_HOME, so what the test remembers goes
    // into the temporary folder.
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    shell::PrepareApplication();
    // Addresses 3 and 4 get names, with the same technician for both; address 5 gets none and is
    // tried below.
    report::RememberNames(3, {"Depot North", "Cabinet 3", "Ana Lima"});
    report::RememberNames(4, {"Depot South", "Cabinet 4", "Ana Lima"});

    test::RecordingBoxes boxes;
    // The exit seam ignores its code, so nothing the window does can end the test process.
    shell::TForm1 classic(shell::Seams{&boxes, nullptr, nullptr, [](int) {}}, shell::WindowOptions{true});
    EXPECT_EQ(classic.serviceReport(), nullptr);
    EXPECT_EQ(classic.findChild<QAction*>(QStringLiteral("ServiceReport")), nullptr);

    shell::TForm1 window(shell::Seams{&boxes, nullptr, nullptr, [](int) {}});
    // With the timers stopped, no tick changes the engine state or the pages while the dialog is
    // checked.
    for (int n = 1; n <= 5; ++n) {
        window.timer(n)->stop();
    }
    QAction* action = window.findChild<QAction*>(QStringLiteral("ServiceReport"));
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(window.menu(QStringLiteral("File"))->actions().contains(action));

    // Address 5 expects empty Site and UnitName, but still "Ana Lima" as technician, like the
    // other two.
    for (const auto& [address, site, unit] :
         {std::tuple{3, "Depot North", "Cabinet 3"}, std::tuple{4, "Depot South", "Cabinet 4"},
          std::tuple{5, "", ""}}) {
        // The action reads the address when it fires, so setting it here selects whose names the
        // dialog shows.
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
        for (const char* name : {"Site", "UnitName", "Technician"}) {
            EXPECT_EQ(dialog->findChild<QLineEdit*>(QLatin1String(name))->maxLength(),
                      int(report::kMostNameCharacters));
        }
        // Deleting the dialog makes the next findChild find the one opened by the next trigger,
        // not this one.
        delete dialog;
    }
    if (configHome.isEmpty()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", configHome);
    }
}

// Reads the whole file as raw bytes; a missing file gives an empty string.
std::string Contents(const QString& path) {
    std::ifstream f(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// What the dialog's Write button does, onto a full disk (a file-size limit stands in for it) and
// with notes the report refuses: the window is told why and the last report stays as it was.
TEST(ServiceReportWindow, AFullDiskOrRefusedNotesLeaveTheOldReportAndSayWhy) {
    QTemporaryDir dir;
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    shell::PrepareApplication();
    test::RecordingBoxes boxes;
    shell::TForm1 window(shell::Seams{&boxes, nullptr, nullptr, [](int) {}});
    for (int n = 1; n <= 5; ++n) {
        window.timer(n)->stop();
    }
    // A limit above zero sets a file-size limit that lasts only until the lambda returns; the
    // returned text is the error, and empty means the write succeeded.
    auto write = [&](const QString& path, const std::string& notes, long long limit) {
        shell::ServiceReport::Choices c;
        c.names = {"Depot North", "Cabinet 3", "Ana Lima"};
        c.notes = notes;
        std::optional<QString> error;
#ifndef _WIN32
        std::optional<test::FileSizeLimit> full;
        if (limit > 0) {
            full.emplace(static_cast<rlim_t>(limit));
        }
#endif
        window.serviceReport()->write(path, c, [&](const QString& e) { error = e; });
        // With no port open, the write is expected to run at once and report through the callback
        // before returning.
        EXPECT_TRUE(error.has_value()) << "no port open: written at once";
        return error.value_or(QString());
    };
    for (const char* name : {"visit.pdf", "visit.txt", "visit.md"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QLatin1String(name));
        std::ofstream(path.toStdString()) << "the report of the last visit\n";
#ifndef _WIN32
        // A 1500-byte limit makes the write fail, and the earlier report must still be there byte
        // for byte.
        EXPECT_FALSE(write(path, "Filter cleaned.", 1500).isEmpty());
        EXPECT_EQ(Contents(path), "the report of the last visit\n");
#endif
        const QString tooLong = write(path, std::string(report::kMostNotesBytes + 1, 'x'), 0);
        EXPECT_TRUE(tooLong.contains(QStringLiteral("at most 1000000 bytes (1 MB)")))
            << tooLong.toStdString();
        const QString binary = write(path, std::string("ok\nGIF89a\x01\0", 11), 0);
        EXPECT_TRUE(binary.contains(QStringLiteral("line 2, column 7"))) << binary.toStdString();
        EXPECT_EQ(Contents(path), "the report of the last visit\n");
        // Without a limit and with acceptable notes, the write succeeds and replaces the old
        // report.
        EXPECT_TRUE(write(path, "Filter cleaned.", 0).isEmpty());
        EXPECT_NE(Contents(path), "the report of the last visit\n");
    }
    if (configHome.isEmpty()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", configHome);
    }
}

} // namespace
} // namespace kelvane
