#include "shell/app.h"

#include "shell/end_signals.h"

#include "shell/fonts.h"
#include "shell/main_window.h"
#include "views/common/ui.h"

#include <QApplication>
#include <QMessageBox>
#include <QStyleFactory>

#include <exception>

namespace kelvane::shell {

void PrepareApplication() {
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(style);
    }
    InstallFontFallbacks();
    QApplication::setFont(BaseFont());
}

int Run(int argc, char** argv) {
    QApplication app(argc, argv);
    try {
        PrepareApplication();
        // --classic: the window exactly as it always was, without menu bar and status bar.
        WindowOptions options;
        options.classic = QCoreApplication::arguments().contains(QStringLiteral("--classic"));
        options.rememberLine = !options.classic;
        TForm1 window({}, options);
        const EndSignals ends([&window] { window.Button2Click(); }); // as Quit
        window.showMaximized();
        app.exec();
    } catch (const std::exception& e) {
        // An error that escapes start-up gets the default error report before the process ends.
        QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                        QString::fromStdString(ui::ErrorReportText(e.what())), QMessageBox::Ok);
        box.exec();
    }
    return 0;
}

} // namespace kelvane::shell
