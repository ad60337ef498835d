#pragma once
// Where the file dialogs of the framed window start, and what a failed save says.
//
//     const QString path = QFileDialog::getSaveFileName(this, "Save", StartFolder("configfiles") +
//     "/unit.cfg"); RememberFolder("configfiles", path); QMessageBox::warning(this, "Save",
//     NotSavedText(path, file.errorString()));
//
// Each kind of file has its own folder, kept in the tool's preferences once a file was chosen; the
// first time, the dialog starts in the user's documents folder (the home folder where there is none),
// never in the folder the program was started from.
#include <QString>

namespace kelvane::shell {

QString StartFolder(const char* kind);
void RememberFolder(const char* kind, const QString& filePath);
// "Not saved: /home/ana/unit.cfg: Permission denied"
QString NotSavedText(const QString& path, const QString& error);

} // namespace kelvane::shell
