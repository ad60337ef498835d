#pragma once
// Start-up. main() is Run(); an end-to-end test that builds the window in its own process calls
// PrepareApplication() once after creating its QApplication and then constructs a TForm1
// (shell/main_window.h), which brings up the whole system with its timers running.
namespace kelvane::shell {

// Style and fonts of the application; the title stays the executable's name.
void PrepareApplication();

// Creates the application and its main window, shown maximised, and runs the message loop until
// the window is closed. The exit code is always 0.
int Run(int argc, char** argv);

} // namespace kelvane::shell
