#pragma once
// The File menu's configuration files: Save Configuration…, Load Configuration… and Compare…,
// on the fields of the Configuration page and the unit on the open line.
//
//   QMenu* file = window.menuBar()->addMenu("&File");
//   kelvane::shell::AddConfigurationFileActions(*file, window);
//
// Save warns when the fields were not filled by a read-all of this unit since the port was opened
// and offers to read first. Load fills the fields only from a file that passes every group's
// checks and sends nothing. Compare lists the fields that differ between a file and the fields or
// a fresh read-all of the unit, and exports the list as text.
class QMenu;

namespace kelvane::shell {

class TForm1;

// Adds the three actions with their shortcuts (Ctrl+S, Ctrl+O, Ctrl+D) to `menu`.
void AddConfigurationFileActions(QMenu& menu, TForm1& window);

} // namespace kelvane::shell
