#pragma once
// The window's fonts. The faces the layout was designed with are rarely installed, so each has a
// list of look-alikes; the Chinese texts fall back to a CJK face.
#include <QFont>

namespace kelvane::shell {

// Registers the look-alike faces once per process.
void InstallFontFallbacks();

// "MS Sans Serif", 13 px: the window's base font.
QFont BaseFont();

} // namespace kelvane::shell
