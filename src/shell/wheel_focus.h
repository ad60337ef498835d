#pragma once
// The framed window's pages scroll under the mouse wheel. A list box or number field under the
// pointer takes the wheel only while it has keyboard focus (clicked or tabbed into); otherwise the
// wheel passes on and scrolls the page, so that scrolling never changes a setting on the way.
//
//   WheelOnlyWithFocus(client);   // every list box and spin box under `client`
class QWidget;

namespace kelvane::shell {

void WheelOnlyWithFocus(QWidget* root);

} // namespace kelvane::shell
