#pragma once
// Help where values are typed on the Configuration page: every configuration entry's tooltip gives
// its unit, the values it takes (its Set's check within its register's size) and its holding
// register; the tab order runs through each group's fields and then its buttons, group by group in
// reading order (top to bottom, left to right).
//
//   kelvane::shell::AddConfigurationHelp(window); // once, after the window is built
class QWidget;

namespace kelvane::shell {

class TForm1;

void AddConfigurationHelp(TForm1& window);

} // namespace kelvane::shell
