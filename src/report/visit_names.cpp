/*
 * Reads and writes a unit's visit names in the tool's QSettings store: the site and the unit name
 * under keys built from the unit address, the technician under one key shared by all units. Each
 * name passes through LimitedName when it is read and again when it is written.
 */
#include "report/visit_names.h"

#include "report/report.h"

#include <QSettings>

namespace kelvane::report {
namespace {

// For address 3 and "site" the key is "report/unit3/site".
QString UnitKey(int unitAddress, const char* name) {
    return QString("report/unit%1/%2").arg(unitAddress).arg(QLatin1String(name));
}

} // namespace

VisitNames RememberedNames(int unitAddress) {
    const QSettings s("kelvane", "kelvane");
    return {LimitedName(s.value(UnitKey(unitAddress, "site")).toString().toStdString()),
            LimitedName(s.value(UnitKey(unitAddress, "unitName")).toString().toStdString()),
            LimitedName(s.value("report/technician").toString().toStdString())};
}

void RememberNames(int unitAddress, const VisitNames& names) {
    QSettings s("kelvane", "kelvane");
    s.setValue(UnitKey(unitAddress, "site"), QString::fromStdString(LimitedName(names.site)));
    s.setValue(UnitKey(unitAddress, "unitName"), QString::fromStdString(LimitedName(names.unitName)));
    s.setValue("report/technician", QString::fromStdString(LimitedName(names.technician)));
}

} // namespace kelvane::report
