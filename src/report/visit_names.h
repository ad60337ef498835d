#pragma once
// The names a technician types for a report: the site and the unit's name are remembered per unit
// address, the technician's own name once, in the tool's preferences, so that the next report of the
// same unit offers them again (the window's dialog and kelvane-cli share them). Each is kept to its
// first report::kMostNameCharacters characters.
//
//   report::VisitNames names = report::RememberedNames(1);
//   names.site = "Depot North";
//   report::RememberNames(1, names);
#include <string>

namespace kelvane::report {

struct VisitNames {
    std::string site;
    std::string unitName;
    std::string technician;
};

VisitNames RememberedNames(int unitAddress);
void RememberNames(int unitAddress, const VisitNames& names);

} // namespace kelvane::report
