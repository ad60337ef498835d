// kelvane-access: stores the vendor or the service code as a salted slow hash, or removes it.
//
//   kelvane-access [--system] set vendor|service
//   kelvane-access [--system] clear vendor|service
//
// The new code is read without echo from the terminal (asked twice), or as one line from standard
// input when that is not a terminal. The code itself is never printed.
#include "views/factory/access_codes.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

using kelvane::factory::CodeKind;

int usage() {
    std::cerr << "usage: kelvane-access [--system] set|clear vendor|service\n"
                 "  set    reads the new code (without echo on a terminal) and stores its salted hash\n"
                 "  clear  removes the stored code\n"
                 "  --system  works on /etc/kelvane/access.conf instead of the user's file\n";
    return 2;
}

// One line from the terminal with echo off; false on end of input.
bool readHidden(const std::string& prompt, std::string& line) {
    std::cerr << prompt << std::flush;
    termios saved{};
    const bool tty = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (tty) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    }
    return got;
}

bool readCode(std::string& code) {
    if (!::isatty(STDIN_FILENO)) {
        if (!std::getline(std::cin, code)) {
            return false;
        }
        if (!code.empty() && code.back() == '\r') {
            code.pop_back();
        }
        return true;
    }
    std::string again;
    if (!readHidden("New code: ", code) || !readHidden("Repeat the code: ", again)) {
        return false;
    }
    if (code != again) {
        std::cerr << "The two entries differ; nothing was changed.\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int arg = 1;
    bool system = false;
    if (arg < argc && std::string(argv[arg]) == "--system") {
        system = true;
        ++arg;
    }
    if (argc - arg != 2) {
        return usage();
    }
    const std::string action = argv[arg];
    const auto kind = kelvane::factory::ParseKind(argv[arg + 1]);
    if (!kind || (action != "set" && action != "clear")) {
        return usage();
    }

    const auto paths = kelvane::factory::DefaultAccessPaths();
    const auto path = system ? paths.system : paths.user;
    if (path.empty()) {
        std::cerr << "kelvane-access: no configuration folder (neither XDG_CONFIG_HOME nor HOME is set)\n";
        return 1;
    }

    kelvane::factory::ToolResult result;
    if (action == "set") {
        std::string code;
        if (!readCode(code)) {
            std::cerr << "kelvane-access: no code read; nothing was changed.\n";
            return 1;
        }
        result = kelvane::factory::SetCode(path, *kind, code);
        code.assign(code.size(), '\0');
    } else {
        result = kelvane::factory::ClearCode(path, *kind);
    }
    (result.ok ? std::cout : std::cerr) << (result.ok ? "" : "kelvane-access: ") << result.message << "\n";
    return result.ok ? 0 : 1;
}
