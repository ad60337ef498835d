/*
 * Makes the serial line and its name: a raw pseudo-terminal whose device side stays open, a
 * symbolic link in the port-alias folder that points to it, and a lock file beside the link, held
 * with flock while the name is served. PortClaim ties these together in order. It takes the lock
 * before it installs the link, and on release it removes or restores the link before it drops the
 * lock, so no other simulator can replace the link while the lock is held. InstallAlias and
 * RemoveAlias both change a link by renaming a temporary link over the name, so the name never
 * goes missing.
 */
#include "line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kelvane::sim {

namespace {

// Maps a baud number to its termios constant; any rate that is not listed, 9600 among them, gives
// B9600.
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

// Must be called right after the failing call, before anything else can change errno.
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
    // Both calls must succeed before the device side named by ptsname can be opened.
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
    // This handle is also the one through which termios is set here and through which LineBaud
    // later reads back the speed the tool chose.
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
    // cfmakeraw leaves these alone: CLOCAL ignores the modem-control lines and CREAD turns the
    // receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&tio, Speed(baud));
    cfsetospeed(&tio, Speed(baud));
    tcsetattr(pty.keepOpen, TCSANOW, &tio);
    // Only the master is made non-blocking, since the simulator's poll loop reads and writes it.
    fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    return true;
}

int LineBaud(const PseudoTerminal& pty) {
    termios tio{};
    // Reads the input speed from the device side and looks it up in the table. A speed outside the
    // table, or a line with no device handle, gives 0.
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
    // Setting both to -1 makes a second call do nothing, which the failure paths of
    // OpenPseudoTerminal rely on.
    pty.keepOpen = pty.master = -1;
}

std::filesystem::path PortAliasFolder() {
    std::filesystem::path base;
    // XDG_CONFIG_HOME counts only when it starts with '/'. Without HOME the base becomes
    // /tmp/.config.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : "/tmp") / ".config";
    }
    return base / "kelvane" / "ports";
}

namespace {

bool IsPseudoTerminal(const std::string& path) {
    // Only a path that begins with /dev/pts/ counts. An empty string, as for a plain file or an
    // unreadable link, does not.
    return path.rfind("/dev/pts/", 0) == 0;
}

} // namespace

bool InstallAlias(const std::filesystem::path& link, const std::string& target, bool force,
                  std::string& error, std::string* replaced) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(link.parent_path(), ec);
    if (ec) {
        error = "cannot create " + link.parent_path().string() + ": " + ec.message();
        return false;
    }
    std::string displaced;
    // symlink_status does not follow the link, so a dangling link to an unplugged device still
    // exists here and is judged by where it points.
    const auto status = fs::symlink_status(link, ec);
    if (fs::exists(status)) {
        if (fs::is_directory(status)) {
            error = link.string() + " is a folder; not replacing it";
            return false;
        }
        std::string points;
        if (fs::is_symlink(status)) {
            fs::path dest = fs::read_symlink(link, ec);
            // A relative link is joined to the link's folder before the test, because the text
            // read back is relative to that folder.
            if (dest.is_relative()) {
                dest = link.parent_path() / dest;
            }
            points = dest.string();
        }
        // A link to a real device stays even while the device is unplugged: it is someone's alias.
        if (!IsPseudoTerminal(points)) {
            if (!force) {
                error = link.string() + (points.empty() ? " is not a link" : " points to " + points) +
                        ", which is not a pseudo-terminal; use --force to replace it";
                return false;
            }
            if (fs::is_symlink(status)) {
                // The link's own text, not the joined path, is kept, so RemoveAlias can put back
                // exactly the same link.
                displaced = fs::read_symlink(link, ec).string();
            }
        }
    }
    // Make the new link beside the old one and move it over, so the name never disappears.
    const fs::path temporary = link.string() + ".new." + std::to_string(getpid());
    // A temporary link left behind by an earlier process with the same pid would make
    // create_symlink fail.
    fs::remove(temporary, ec);
    fs::create_symlink(target, temporary, ec);
    if (!ec) {
        // rename replaces the existing name in one step, so readers see either the old link or the
        // new one.
        fs::rename(temporary, link, ec);
    }
    if (ec) {
        // The message is saved first because the cleanup call below reuses ec.
        const std::string why = ec.message();
        fs::remove(temporary, ec);
        error = "cannot make the link " + link.string() + ": " + why;
        return false;
    }
    if (replaced != nullptr) {
        *replaced = displaced;
    }
    return true;
}

void RemoveAlias(const std::filesystem::path& link, const std::string& target, const std::string& restore) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A link that is missing, or that now points elsewhere, belongs to someone else and is left
    // alone.
    if (!fs::is_symlink(link, ec) || fs::read_symlink(link, ec).string() != target) {
        return;
    }
    if (restore.empty()) {
        fs::remove(link, ec);
        return;
    }
    // Same swap as in InstallAlias, with a different suffix.
    const fs::path temporary = link.string() + ".old." + std::to_string(getpid());
    fs::remove(temporary, ec);
    fs::create_symlink(restore, temporary, ec);
    if (!ec) {
        fs::rename(temporary, link, ec);
    }
    if (ec) {
        fs::remove(temporary, ec);
    }
}

std::filesystem::path LockPath(const std::filesystem::path& link) {
    return link.string() + ".lock";
}

int LockPortName(const std::filesystem::path& link, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(link.parent_path(), ec);
    const std::string path = LockPath(link).string();
    // A lock file unlinked by its leaving owner between our open and our flock is no lock: try again
    // until the file we hold is the one on disk.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // O_NOFOLLOW refuses a lock path that has been made a symbolic link.
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            error = Errno("cannot open " + path);
            return -1;
        }
        // When another process holds the lock, the pid that process wrote is read back for the
        // message; trailing newline and spaces are trimmed.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            char text[32] = {};
            const ssize_t n = pread(fd, text, sizeof text - 1, 0);
            close(fd);
            std::string pid = n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
            while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) {
                pid.pop_back();
            }
            error = link.filename().string() + " is served by a running simulator" +
                    (pid.empty() ? std::string() : " (pid " + pid + ")") + "; choose another --port";
            return -1;
        }
        struct stat held {};
        struct stat onDisk {};
        // Same device and inode means the file we hold is still the one at the path; otherwise it
        // was unlinked and replaced, and we loop.
        if (fstat(fd, &held) == 0 && lstat(path.c_str(), &onDisk) == 0 && held.st_dev == onDisk.st_dev &&
            held.st_ino == onDisk.st_ino) {
            const std::string pid = std::to_string(getpid()) + "\n";
            // Truncating first keeps a shorter pid from leaving digits of a longer one behind.
            if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0) {
                error = Errno("cannot write " + path);
                close(fd);
                return -1;
            }
            return fd;
        }
        close(fd);
    }
    // Reached only after five opens in a row that each found a different file on disk.
    error = "cannot take " + path + ": it keeps changing";
    return -1;
}

void UnlockPortName(const std::filesystem::path& link, int fd) {
    if (fd < 0) {
        return;
    }
    // The file is unlinked while the flock is still held, so a simulator waiting on it finds the
    // inode changed and opens a fresh file.
    unlink(LockPath(link).c_str());
    close(fd);
}

bool PortClaim::take(const std::filesystem::path& link, const std::string& pty, bool force,
                     std::string& error) {
    // Any earlier claim is released first, so one PortClaim can take names one after another.
    release();
    lock_ = LockPortName(link, error);
    if (lock_ < 0) {
        return false;
    }
    // link_ and pty_ are set before InstallAlias so that release on failure unlocks the right lock
    // path; linked_ is still false there, so that release leaves the link alone.
    link_ = link;
    pty_ = pty;
    if (!InstallAlias(link, pty, force, error, &displaced_)) {
        release();
        return false;
    }
    linked_ = true;
    return true;
}

void PortClaim::release() {
    if (linked_) {
        RemoveAlias(link_, pty_, displaced_);
        linked_ = false;
    }
    // UnlockPortName ignores -1, so calling release twice, or from the destructor after an
    // explicit release, does nothing more.
    UnlockPortName(link_, lock_);
    lock_ = -1;
}

} // namespace kelvane::sim
