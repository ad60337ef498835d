#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Test programs that need widgets or the event loop run with one application object. On the
// offscreen platform the screen is a full-HD one (the platform's own is 800 × 600, smaller than the
// window it would show), so that the window opens at its designed size as on a technician's desk.
int main(int argc, char** argv) {
    const QByteArray platform =
        qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM");
    QTemporaryDir config;
    QByteArray chosen = platform;
    if (platform == "offscreen" && config.isValid()) {
        const QString path = config.filePath(QStringLiteral("screens.json"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(R"({"screens": [{"name": "desk", "x": 0, "y": 0, "width": 1920, "height": 1080,
                          "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
            file.close();
            chosen = "offscreen:configfile=" + QFile::encodeName(path);
        }
    }
    qputenv("QT_QPA_PLATFORM", chosen);
    // The tool's preferences (the remembered line, the last folders) go to a folder of this run, never
    // to the user's; a test that needs its own sets XDG_CONFIG_HOME again.
    QTemporaryDir home;
    if (home.isValid()) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
