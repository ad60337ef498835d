#include "line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kelvane::sim {

namespace {

speed_t Speed(int baud) {
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B9600;
    }
}

std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

} // namespace

bool OpenPseudoTerminal(int baud, PseudoTerminal& pty, std::string& error) {
    pty.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.master < 0) {
        error = Errno("posix_openpt");
        return false;
    }
    if (grantpt(pty.master) != 0 || unlockpt(pty.master) != 0) {
        error = Errno("grantpt/unlockpt");
        ClosePseudoTerminal(pty);
        return false;
    }
    const char* name = ptsname(pty.master);
    if (name == nullptr) {
        error = Errno("ptsname");
        ClosePseudoTerminal(pty);
        return false;
    }
    pty.path = name;
    pty.keepOpen = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.keepOpen < 0) {
        error = Errno("open " + pty.path);
        ClosePseudoTerminal(pty);
        return false;
    }
    // Raw from the start: no echo back into the line, no line editing, no CR/LF mapping.
    termios tio{};
    tcgetattr(pty.keepOpen, &tio);
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&tio, Speed(baud));
    cfsetospeed(&tio, Speed(baud));
    tcsetattr(pty.keepOpen, TCSANOW, &tio);
    fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    return true;
}

int LineBaud(const PseudoTerminal& pty) {
    termios tio{};
    if (pty.keepOpen < 0 || tcgetattr(pty.keepOpen, &tio) != 0) {
        return 0;
    }
    constexpr int kRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    const speed_t speed = cfgetispeed(&tio);
    for (int rate : kRates) {
        if (Speed(rate) == speed) {
            return rate;
        }
    }
    return 0;
}

void ClosePseudoTerminal(PseudoTerminal& pty) {
    if (pty.keepOpen >= 0) {
        close(pty.keepOpen);
    }
    if (pty.master >= 0) {
        close(pty.master);
    }
    pty.keepOpen = pty.master = -1;
}

std::filesystem::path PortAliasFolder() {
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : "/tmp") / ".config";
    }
    return base / "kelvane" / "ports";
}

bool InstallAlias(const std::filesystem::path& link, const std::string& target, bool force,
                  std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(link.parent_path(), ec);
    if (ec) {
        error = "cannot create " + link.parent_path().string() + ": " + ec.message();
        return false;
    }
    const auto status = fs::symlink_status(link, ec);
    if (fs::exists(status)) {
        if (fs::is_directory(status)) {
            error = link.string() + " is a folder; not replacing it";
            return false;
        }
        std::string points;
        bool replaceable = false;
        if (fs::is_symlink(status)) {
            fs::path dest = fs::read_symlink(link, ec);
            if (dest.is_relative()) {
                dest = link.parent_path() / dest;
            }
            points = dest.string();
            replaceable = points.rfind("/dev/pts/", 0) == 0 || !fs::exists(dest, ec);
        }
        if (!replaceable && !force) {
            error = link.string() + (points.empty() ? " is not a link" : " points to " + points) +
                    ", which is not a pseudo-terminal; use --force to replace it";
            return false;
        }
    }
    // Make the new link beside the old one and move it over, so the name never disappears.
    const fs::path temporary = link.string() + ".new." + std::to_string(getpid());
    fs::remove(temporary, ec);
    fs::create_symlink(target, temporary, ec);
    if (!ec) {
        fs::rename(temporary, link, ec);
    }
    if (ec) {
        const std::string why = ec.message();
        fs::remove(temporary, ec);
        error = "cannot make the link " + link.string() + ": " + why;
        return false;
    }
    return true;
}

void RemoveAlias(const std::filesystem::path& link, const std::string& target) {
    std::error_code ec;
    if (std::filesystem::is_symlink(link, ec) && std::filesystem::read_symlink(link, ec).string() == target) {
        std::filesystem::remove(link, ec);
    }
}

} // namespace kelvane::sim
