#include "report/visit_names.h"

#include <QSettings>

namespace kelvane::report {
namespace {

QString UnitKey(int unitAddress, const char* name) {
    return QString("report/unit%1/%2").arg(unitAddress).arg(QLatin1String(name));
}

} // namespace

VisitNames RememberedNames(int unitAddress) {
    const QSettings s("kelvane", "kelvane");
    return {s.value(UnitKey(unitAddress, "site")).toString().toStdString(),
            s.value(UnitKey(unitAddress, "unitName")).toString().toStdString(),
            s.value("report/technician").toString().toStdString()};
}

void RememberNames(int unitAddress, const VisitNames& names) {
    QSettings s("kelvane", "kelvane");
    s.setValue(UnitKey(unitAddress, "site"), QString::fromStdString(names.site));
    s.setValue(UnitKey(unitAddress, "unitName"), QString::fromStdString(names.unitName));
    s.setValue("report/technician", QString::fromStdString(names.technician));
}

} // namespace kelvane::report
