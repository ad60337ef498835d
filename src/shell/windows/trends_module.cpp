/*
 * Finds and loads the trends module the first time a trends window is asked for, and wraps its
 * entry point in a factory. TrendsModuleFiles builds the candidate paths from the program's own
 * folder. TrendsModule returns a closure holding those paths and a shared, initially empty entry
 * pointer; the first call fills that pointer through Load, and later calls go straight to the
 * entry. A failed load leaves the pointer empty, so the next request tries again.
 */
#include "shell/windows/trends_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <memory>

namespace kelvane::shell {
namespace {

// Only the first candidate that exists is tried. If it yields no entry, the later candidates are
// not consulted and the loader's own reason is returned. When no candidate exists, the message
// names the first file and each distinct folder.
TrendsEntry Load(const QStringList& files, QString& error) {
    for (const QString& file : files) {
        if (!QFileInfo::exists(file)) {
            continue;
        }
        QLibrary library(file);
        // The window's code must stay mapped while anything of it lives (the line tap's listener, the
        // window itself until the process ends).
        library.setLoadHints(QLibrary::PreventUnloadHint);
        const auto entry = reinterpret_cast<TrendsEntry>(library.resolve(KELVANE_TRENDS_ENTRY_NAME));
        if (entry == nullptr) {
            error = library.errorString();
        }
        return entry;
    }
    QStringList folders;
    for (const QString& file : files) {
        folders << QDir::toNativeSeparators(QFileInfo(file).absolutePath());
    }
    folders.removeDuplicates();
    error =
        QStringLiteral("%1 not found in %2")
            .arg(files.isEmpty() ? QStringLiteral("the trends module") : QFileInfo(files.first()).fileName(),
                 folders.join(QStringLiteral(" or ")));
    return nullptr;
}

} // namespace

QStringList TrendsModuleFiles() {
    const QString dir = QCoreApplication::applicationDirPath();
    const QString name = QStringLiteral(KELVANE_TRENDS_FILE);
    QStringList files{QDir::cleanPath(dir + QLatin1Char('/') + name),
                      QDir::cleanPath(dir + QStringLiteral("/" KELVANE_TRENDS_RELATIVE_DIR "/") + name)};
    // cleanPath can make both candidates equal when the relative folder resolves to the program's
    // folder; that file is then tried once.
    files.removeDuplicates();
    return files;
}

TrendsFactory TrendsModule(QStringList files) {
    // Shared among copies of the factory, so a load through one copy serves all of them.
    auto entry = std::make_shared<TrendsEntry>(nullptr);
    return
        [files = std::move(files), entry](TrendsData& data, QWidget* parent, QString& error) -> TrendsView* {
            if (*entry == nullptr) {
                *entry = Load(files, error);
                if (*entry == nullptr) {
                    return nullptr;
                }
            }
            return (*entry)(&data, parent);
        };
}

} // namespace kelvane::shell
