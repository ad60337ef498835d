#pragma once
// The File menu's configuration files: Save Configuration…, Load Configuration… and Compare…,
// on the fields of the Configuration page and the unit on the open line.
//
//   kelvane::shell::AddConfigurationFileActions(window); // once, after the menu bar is built
//
// Save warns when the fields were not filled by a read-all of this unit since the port was opened
// and offers to read first. Load fills the fields only from a file that passes every group's
// checks and sends nothing. Compare lists the fields that differ between a file and the fields or
// a fresh read-all of the unit, and exports the list as text.
#include "configfiles/config_file.h"

#include <QString>

#include <vector>

namespace kelvane::shell {

class TForm1;

enum class CompareWith { Fields, Unit };
// The differences as a table in a window of its own ("Group", "Field", "File" and the other side's
// column), with Export…; `title` heads it.
void ShowDifferences(TForm1& window, const QString& title,
                     const std::vector<configfiles::Difference>& differences, CompareWith other);

// Adds the three actions with their shortcuts (Ctrl+S, Ctrl+O, Ctrl+D) to the File menu.
void AddConfigurationFileActions(TForm1& window);

} // namespace kelvane::shell
