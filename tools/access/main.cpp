// kelvane-access: stores the vendor or the service code as a salted slow hash, or removes it.
//
//   kelvane-access [--system] set vendor|service
//   kelvane-access [--system] clear vendor|service
//
// The new code is read without echo from the terminal (asked twice), or as one line from standard
// input when that is not a terminal. The code itself is never printed.
#include "hidden_input.h"
#include "views/factory/access_codes.h"

#include <iostream>
#include <string>

namespace {

using kelvane::factory::CodeKind;

int usage() {
    std::cerr
        << "usage: kelvane-access [--system] set|clear vendor|service\n"
           "  set    reads the new code (without echo on a terminal) and stores its salted hash\n"
           "  clear  removes the stored code\n"
           "  --system  works on the system-wide file (/etc/kelvane/access.conf) instead of the user's\n";
    return 2;
}

bool readLine(std::string& line) {
    if (!std::getline(std::cin, line)) {
        return false;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

constexpr const char* kBlankWarning =
    "kelvane-access: warning: this code is nothing but blanks; the code field will look empty when it is "
    "typed.\n";

// The new code: asked twice on a terminal, one line otherwise. A code of nothing but blanks is
// confirmed by a second entry in both cases.
bool readCode(std::string& code) {
    if (!kelvane::access::InputIsTerminal()) {
        if (!readLine(code)) {
            std::cerr << "kelvane-access: no code read; nothing was changed.\n";
            return false;
        }
        if (kelvane::factory::IsAllBlank(code)) {
            std::cerr << kBlankWarning << "Give the code a second time to confirm it.\n";
            std::string again;
            if (!readLine(again) || again != code) {
                std::cerr << "kelvane-access: the blank code was not confirmed; nothing was changed.\n";
                return false;
            }
        }
        return true;
    }
    if (!kelvane::access::ReadHiddenLine("New code: ", code)) {
        std::cerr << "kelvane-access: no code read; nothing was changed.\n";
        return false;
    }
    if (auto problem = kelvane::factory::CodeProblem(code)) {
        std::cerr << "kelvane-access: " << *problem << "\n";
        return false;
    }
    if (kelvane::factory::IsAllBlank(code)) {
        std::cerr << kBlankWarning;
    }
    std::string again;
    if (!kelvane::access::ReadHiddenLine("Repeat the code: ", again) || code != again) {
        std::cerr << "kelvane-access: the two entries differ; nothing was changed.\n";
        return false;
    }
    return true;
}

// --help and --version: true when one of them was asked for and answered.
bool informational(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--version") {
            std::cout << "kelvane-access " << KELVANE_VERSION << "\n";
            return true;
        }
        if (a == "--help" || a == "-h") {
            std::cout << "usage: kelvane-access [--system] set|clear vendor|service\n"
                         "       kelvane-access --help | --version\n"
                         "Stores the vendor or the service code of this machine as a salted slow hash, or\n"
                         "removes it. The new code is read without echo from the terminal (asked twice), or\n"
                         "as one line from standard input when that is not a terminal.\n"
                         "  set       reads the new code and stores its salted hash\n"
                         "  clear     removes the stored code\n"
                         "  --system  works on /etc/kelvane/access.conf instead of the user's file\n";
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (informational(argc, argv)) {
        return 0;
    }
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
    const auto owner = system ? kelvane::factory::FileOwner::System : kelvane::factory::FileOwner::User;
    if (path.empty()) {
        std::cerr << "kelvane-access: no configuration folder (neither XDG_CONFIG_HOME nor HOME is set)\n";
        return 1;
    }
    // An untrusted file is refused before a code is asked for.
    if (auto problem = kelvane::factory::AccessFileProblem(path, owner)) {
        std::cerr << "kelvane-access: " << path.string() << ": " << *problem << "; nothing was changed.\n";
        return 1;
    }

    kelvane::factory::ToolResult result;
    if (action == "set") {
        std::string code;
        if (!readCode(code)) {
            return 1;
        }
        result = kelvane::factory::SetCode(path, *kind, code, kelvane::factory::kDefaultIterations, owner);
        code.assign(code.size(), '\0');
    } else {
        result = kelvane::factory::ClearCode(path, *kind, owner);
    }
    (result.ok ? std::cout : std::cerr) << (result.ok ? "" : "kelvane-access: ") << result.message << "\n";
    return result.ok ? 0 : 1;
}
