/*
 * Turns a port that would not open into a cause, a one-line summary and a few lines of advice.
 * DiagnoseOpenFailure resolves the COM name. It sends network lines to DiagnoseNetworkLine and
 * alias files without a line to a BadAlias answer. Otherwise it probes the device through a
 * DeviceProbe: first its type through stat, then a real open through tryOpen, and the first answer
 * that explains the failure is returned. PosixProbe does the probing with stat, open, tcgetattr
 * and flock; on Windows there is no probe and the answer is Unknown. ListComNames uses the same
 * probe to report, for each COMn in the ports folder, where it leads and whether it opens.
 */
#include "diagnostics/open_failure.h"

#include "link/network_line.h"
#include "link/serial_port.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <string_view>

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace kelvane::diagnostics {
namespace {

// The groups that exist to give users the serial lines (Debian's dialout, other systems' uucp, tty
// and serial): joining one gives nothing else.
bool IsSerialGroup(const std::string& name) {
    // The match is exact and case-sensitive. An empty name (group unknown) never matches, so a
    // device with only a gid gets the udev advice.
    static constexpr std::string_view kGroups[] = {"dialout", "uucp", "tty", "serial"};
    return std::find(std::begin(kGroups), std::end(kGroups), name) != std::end(kGroups);
}

#ifndef _WIN32
class PosixProbe final : public DeviceProbe {
  public:
    Info stat(const std::string& path) override {
        Info info;
        struct stat st {};
        // stat follows links, so a COM link is judged by the device it reaches. Any failure, not
        // only a missing path, leaves the type Missing.
        if (::stat(path.c_str(), &st) != 0) {
            return info;
        }
        // Block devices, fifos and sockets all become Other.
        info.type = S_ISREG(st.st_mode)   ? Type::Regular
                    : S_ISDIR(st.st_mode) ? Type::Directory
                    : S_ISCHR(st.st_mode) ? Type::CharDevice
                                          : Type::Other;
        info.gid = st.st_gid;
        // With no group entry for the gid the name stays empty, and callers print the number
        // instead.
        if (const group* g = ::getgrgid(st.st_gid); g != nullptr && g->gr_name != nullptr) {
            info.groupName = g->gr_name;
        }
        info.uid = st.st_uid;
        if (const passwd* pw = ::getpwuid(st.st_uid); pw != nullptr && pw->pw_name != nullptr) {
            info.ownerName = pw->pw_name;
        }
        return info;
    }

    OpenInfo tryOpen(const std::string& path) override {
        OpenInfo info;
        // O_NONBLOCK keeps the open from waiting on a modem line, and O_NOCTTY keeps the tested
        // line from becoming this process's controlling terminal.
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // Missing path, no permission, busy and no hardware get their own results; every other
            // errno is Failed.
            switch (errno) {
            case ENOENT:
                info.result = OpenResult::NoEntry;
                break;
            case EACCES:
            case EPERM:
                info.result = OpenResult::Denied;
                break;
            case EBUSY:
                info.result = OpenResult::Busy;
                break;
            case ENXIO:
            case ENODEV:
            case EIO:
                info.result = OpenResult::NoDevice;
                break;
            default:
                info.result = OpenResult::Failed;
                break;
            }
            return info;
        }
        info.result = OpenResult::Opened;
        termios tio{};
        // A device that opens but answers no terminal request (/dev/null, for one) is later
        // reported as not a serial line.
        info.isTerminal = ::tcgetattr(fd, &tio) == 0;
        // A non-blocking exclusive flock tests whether another handle holds the lock; only
        // EWOULDBLOCK sets locked. A lock taken here is dropped by the close.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            info.locked = errno == EWOULDBLOCK;
        }
        ::close(fd);
        return info;
    }

    std::string userName() override {
        if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_name != nullptr) {
            return pw->pw_name;
        }
        // With no passwd entry the literal "$USER" goes into the printed command, where a shell
        // expands it.
        return "$USER";
    }
};
#endif

OpenFailure Make(OpenFailureCause cause, const std::string& device, std::string summary, std::string detail) {
    return {cause, device, std::move(summary), std::move(detail)};
}

bool IsComName(const std::string& name) {
    // This checks only the "COM" prefix plus at least one character: "COM" is false and "COMX" is
    // true. ListComNames adds the digit checks.
    return name.size() > 3 && name.compare(0, 3, "COM") == 0;
}

} // namespace

std::unique_ptr<DeviceProbe> SystemProbe() {
#ifndef _WIN32
    return std::make_unique<PosixProbe>();
#else
    // DiagnoseOpenFailure turns this null probe into an Unknown answer.
    return nullptr;
#endif
}

OpenFailure DiagnoseOpenFailure(const std::string& comName, const std::string& networkCause) {
    const std::string device = link::ResolveDeviceName(comName);
    const std::string folder = link::NetworkAliasFolder().string();
    // A network line is diagnosed from the connection's report alone, without touching the file
    // system.
    if (link::HasNetworkScheme(device)) {
        return DiagnoseNetworkLine(comName, device, networkCause, folder);
    }
    // An empty device together with an existing alias file means the file is there but gave no
    // network line.
    if (device.empty() && link::IsNetworkAliasFile(comName)) {
        const std::string file = (link::NetworkAliasFolder() / comName).string();
        return Make(OpenFailureCause::BadAlias, "", comName + ": its alias file holds no network line",
                    file + " does not hold a network line: one line rtu-tcp://HOST:PORT or "
                           "modbus-tcp://HOST:PORT (Tools → Ports edits it).");
    }
    std::unique_ptr<DeviceProbe> probe = SystemProbe();
    if (!probe) {
        return Make(OpenFailureCause::Unknown, device, comName + ": the port did not open", "");
    }
    // The ports folder (links) is passed rather than the network folder, so the alias hint names
    // where COM links live.
    return DiagnoseDevice(comName, device, link::PortAliasFolder().string(), *probe);
}

OpenFailure DiagnoseNetworkLine(const std::string& comName, const std::string& line, const std::string& cause,
                                const std::string& aliasFolder) {
    const std::string why = cause.empty() ? "no connection" : cause;
    std::string detail = "No connection to " + line + ": " + why + ".";
    detail += "\nThe serial device server or gateway must be on, reachable from this computer and "
              "listening on that port.";
    if (!aliasFolder.empty()) {
        detail += "\n" + comName + " names it in " + aliasFolder + " (Tools → Ports edits it).";
    }
    return Make(OpenFailureCause::NoConnection, line, comName + " → " + line + ": " + why, detail);
}

OpenFailure DiagnoseDevice(const std::string& comName, const std::string& device,
                           const std::string& aliasFolder, DeviceProbe& probe) {
    if (device.empty()) {
        return Make(OpenFailureCause::NoPortChosen, device, "No port chosen (" + comName + ")",
                    "Choose a port under \"Port Num:\" before Open.");
    }
    const std::string where = comName + " → " + device;
    // The hint is added only for COM names with a known folder; a path such as /dev/ttyUSB0 chosen
    // directly gets none.
    const std::string aliasHint = IsComName(comName) && !aliasFolder.empty()
                                      ? "\nCOM names are given their devices by links in " + aliasFolder +
                                            " (Tools → Ports assigns them)."
                                      : "";

    const DeviceProbe::Info info = probe.stat(device);
    // Regular files, folders and other non-character entries are answered from stat without being
    // opened. Only a character device goes on to tryOpen.
    switch (info.type) {
    case DeviceProbe::Type::Missing:
        return Make(OpenFailureCause::NoSuchDevice, device, where + ": no such device",
                    "No device at " + device + "." + aliasHint);
    case DeviceProbe::Type::Regular:
        return Make(OpenFailureCause::NotSerial, device, where + ": not a serial device (a regular file)",
                    device + " is a regular file, not a serial device." + aliasHint);
    case DeviceProbe::Type::Directory:
        return Make(OpenFailureCause::NotSerial, device, where + ": not a serial device (a folder)",
                    device + " is a folder, not a serial device." + aliasHint);
    case DeviceProbe::Type::Other:
        return Make(OpenFailureCause::NotSerial, device, where + ": not a serial device",
                    device + " is not a serial device." + aliasHint);
    case DeviceProbe::Type::CharDevice:
        break;
    }

    // The open can still report NoEntry if the device vanished between stat and open.
    const DeviceProbe::OpenInfo opened = probe.tryOpen(device);
    switch (opened.result) {
    case DeviceProbe::OpenResult::NoEntry:
        return Make(OpenFailureCause::NoSuchDevice, device, where + ": no such device",
                    "No device at " + device + "." + aliasHint);
    case DeviceProbe::OpenResult::NoDevice:
        return Make(OpenFailureCause::NoSuchDevice, device, where + ": no such device (nothing behind it)",
                    device + " exists but no hardware answers behind it." + aliasHint);
    case DeviceProbe::OpenResult::Denied: {
        // The group is shown by name or by gid, but IsSerialGroup tests only the name, so an
        // unnamed group always takes the udev branch.
        const std::string group = info.groupName.empty() ? std::to_string(info.gid) : info.groupName;
        if (IsSerialGroup(info.groupName)) {
            return Make(
                OpenFailureCause::PermissionDenied, device,
                where + ": permission denied (group " + group + ")",
                "Permission denied on " + device + ", which belongs to the group " + group +
                    ".\nAdd the user to that group, then log out and in again:\n    sudo usermod -aG " +
                    group + " " + probe.userName());
        }
        // A group that gives more than serial lines (root, disk, plugdev, ...): no user should join it.
        const std::string owner = info.ownerName.empty() ? std::to_string(info.uid) : info.ownerName;
        // The last path component is the rule's KERNEL match: "/dev/ttyACM0" gives "ttyACM0".
        const std::string kernelName = std::filesystem::path(device).filename().string();
        return Make(OpenFailureCause::PermissionDenied, device,
                    where + ": permission denied (owner " + owner + ", group " + group + ")",
                    "Permission denied on " + device + ", which belongs to the user " + owner +
                        " and the group " + group +
                        ", a group that is not meant for serial lines.\nGive the device to the group "
                        "dialout with a udev rule (as root), then plug it in again:\n    echo 'KERNEL==\"" +
                        kernelName +
                        "\", GROUP=\"dialout\", MODE=\"0660\"' > /etc/udev/rules.d/"
                        "70-kelvane-serial.rules\nand add the user to dialout, then log out and in "
                        "again:\n    sudo usermod -aG dialout " +
                        probe.userName());
    }
    case DeviceProbe::OpenResult::Busy:
        return Make(OpenFailureCause::Busy, device, where + ": busy",
                    device + " is held by another program or another Kelvane.");
    case DeviceProbe::OpenResult::Failed:
        // Failed covers every errno the probe did not map, so there is no advice to give.
        return Make(OpenFailureCause::Unknown, device, where + ": the device refused to open", "");
    case DeviceProbe::OpenResult::Opened:
        break;
    }
    // A character device that opened but is not a terminal is reported as not serial rather than
    // busy.
    if (!opened.isTerminal) {
        return Make(OpenFailureCause::NotSerial, device, where + ": not a serial device",
                    device + " is a device, but not a serial line." + aliasHint);
    }
    // A working serial device that would not open for us: another holder has it.
    return Make(OpenFailureCause::Busy, device, where + ": busy",
                device + " is held by another program or another Kelvane" +
                    (opened.locked ? " (its exclusive lock is taken)." : "."));
}

} // namespace kelvane::diagnostics

namespace kelvane::diagnostics {

std::vector<ComNameState> ListComNames(const std::filesystem::path& folder, DeviceProbe& probe) {
    namespace fs = std::filesystem;
    // Each state is paired with its number so the sort is numeric: COM10 comes after COM9, not
    // after COM1 as string order would put it.
    std::vector<std::pair<unsigned long, ComNameState>> found;
    std::error_code ec;
    // With the error-code form, a missing or unreadable folder gives no entries and an empty list.
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        // Accepts "COM" followed by one to six digits with no leading zero: COM1 and COM12 pass,
        // while COM0, COM01, COM1a and ".COM3.new" are skipped. The length cap also keeps stoul
        // within range.
        if (!IsComName(name) || name[3] == '0' ||
            !std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            name.size() > 9) {
            continue;
        }
        ComNameState c;
        c.name = name;
        // symlink_status classifies the entry itself, so a link is told apart from a file before
        // anything is followed.
        const fs::file_status own = fs::symlink_status(e.path(), ec);
        if (fs::is_symlink(own)) {
            const fs::path target = fs::read_symlink(e.path(), ec);
            c.target = target.string();
            // A relative target is resolved against the folder, as the link itself resolves, and
            // then normalised lexically before probing.
            const std::string device =
                (target.is_relative() ? folder / target : target).lexically_normal().string();
            const DeviceProbe::Info info = probe.stat(device);
            if (info.type == DeviceProbe::Type::Missing) {
                c.state = "dangling link: nothing there";
            } else if (info.type != DeviceProbe::Type::CharDevice) {
                c.state = "not a serial device";
            } else {
                const DeviceProbe::OpenInfo opened = probe.tryOpen(device);
                switch (opened.result) {
                case DeviceProbe::OpenResult::Opened:
                    // A name counts as opening only when the device is a terminal and no other
                    // handle holds its lock.
                    c.opens = opened.isTerminal && !opened.locked;
                    c.state = !opened.isTerminal ? "not a serial device"
                              : opened.locked    ? "held by another program or this Kelvane"
                                                 : "opens";
                    break;
                case DeviceProbe::OpenResult::NoEntry:
                    c.state = "dangling link: nothing there";
                    break;
                case DeviceProbe::OpenResult::Denied:
                    c.state = "permission denied";
                    break;
                case DeviceProbe::OpenResult::Busy:
                    c.state = "held by another program or this Kelvane";
                    break;
                case DeviceProbe::OpenResult::NoDevice:
                    c.state = "no hardware behind it";
                    break;
                case DeviceProbe::OpenResult::Failed:
                    c.state = "does not open";
                    break;
                }
            }
        } else if (fs::is_regular_file(own)) {
            // A network file's line is shown but not connected to; an empty text from
            // NetworkAliasText marks the file as holding no line.
            c.network = true;
            c.target = link::NetworkAliasText(e.path());
            c.state = c.target.empty() ? "not a network line" : "network line (connects at Open)";
        } else {
            c.state = "neither a link nor a network line";
        }
        // The name passed the digit checks, so stoul has only digits to read.
        found.emplace_back(std::stoul(name.substr(3)), std::move(c));
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ComNameState> names;
    for (auto& [n, c] : found) {
        names.push_back(std::move(c));
    }
    return names;
}

} // namespace kelvane::diagnostics
