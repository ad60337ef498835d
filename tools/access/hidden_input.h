#pragma once
// Reading a line from standard input without showing it, where standard input is a terminal.
#include <string>

namespace kelvane::access {

// True when standard input is a terminal (a console on Windows).
bool InputIsTerminal();

// Shows `prompt` on standard error and reads one line with echo off (when standard input is a
// terminal); false at the end of input.
bool ReadHiddenLine(const std::string& prompt, std::string& line);

} // namespace kelvane::access
