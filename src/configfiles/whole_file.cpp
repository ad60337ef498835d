#include "configfiles/whole_file.h"

#include <QSaveFile>
#include <QString>

namespace kelvane::configfiles {

bool WriteWhole(const std::string& path, const QByteArray& bytes, std::string& error) {
    // The bytes go to a new file in the same folder, and only then does it take the old one's name.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString().toStdString();
        return false;
    }
    // The last bytes stay in the file's buffer until the flush: a disk that fills up then is an
    // error too, not a short file under the old name.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        error = file.errorString().toStdString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString().toStdString();
        return false;
    }
    return true;
}

} // namespace kelvane::configfiles
