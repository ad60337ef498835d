/*
 * Entry point: answers --help, -h and --version on its own and otherwise hands every argument to
 * the shell's Run.
 */
#include "shell/app.h"

#include <cstdio>
#include <cstring>

namespace {

// The help text is printed as is; its COMn paragraph states the POSIX rule that ResolveDeviceName
// and PortAliasFolder follow.
constexpr const char* kHelp =
    "usage: kelvane [--classic] [Qt options, e.g. -platform xcb]\n"
    "       kelvane --help | --version\n"
    "\n"
    "Service and monitoring tool for the controller of a DC-powered cabinet air conditioner: opens\n"
    "the serial line to the controller (Modbus RTU master), shows its live values and reads and\n"
    "writes its configuration, in one window.\n"
    "\n"
    "Port COMn opens the device that the link $XDG_CONFIG_HOME/kelvane/ports/COMn\n"
    "(~/.config/kelvane/ports/COMn) points to, else /dev/ttyS<n-1>. The user needs to be in the group\n"
    "that owns the serial devices (dialout). kelvane-sim serves a simulated controller.\n"
    "\n"
    "  --classic  the window as it always was: 872 x 646, without menu bar and status bar (the\n"
    "             shortcuts still work)\n"
    "  --help     print this text\n"
    "  --version  print the version\n";

// --help and --version are answered before the window system is touched, so they work without a
// display. 0 when neither was asked for.
int Informational(int argc, char** argv) {
    // The first of these options found decides and later arguments are not looked at; main then
    // exits with status 0 without starting the shell.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("kelvane %s\n", KELVANE_VERSION);
            return 1;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (Informational(argc, argv) != 0) {
        return 0;
    }
    return kelvane::shell::Run(argc, argv);
}
