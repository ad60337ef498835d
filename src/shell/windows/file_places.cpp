/*
 * Keeps one start folder per kind of file in QSettings under "<kind>/folder". A folder that is
 * kept and still exists wins; otherwise the documents location is used, then the home folder.
 */
#include "shell/windows/file_places.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace kelvane::shell {
namespace {

QString Key(const char* kind) {
    return QString::fromLatin1(kind) + QStringLiteral("/folder");
}

} // namespace

QString StartFolder(const char* kind) {
    const QString kept =
        QSettings(QStringLiteral("kelvane"), QStringLiteral("kelvane")).value(Key(kind)).toString();
    // A kept folder that has since been deleted, or is not a directory, is ignored.
    if (!kept.isEmpty() && QFileInfo(kept).isDir()) {
        return kept;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) {
        return documents;
    }
    return QDir::homePath();
}

void RememberFolder(const char* kind, const QString& filePath) {
    // Stores the directory of the chosen file, not the file itself.
    QSettings(QStringLiteral("kelvane"), QStringLiteral("kelvane"))
        .setValue(Key(kind), QFileInfo(filePath).absolutePath());
}

QString NotSavedText(const QString& path, const QString& error) {
    return QStringLiteral("Not saved: %1: %2").arg(QDir::toNativeSeparators(path), error);
}

} // namespace kelvane::shell
