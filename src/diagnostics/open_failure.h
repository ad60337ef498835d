#pragma once
// Why a port would not open, in words a technician can act on: the device is missing (with the path
// tried and, for COMn on Linux, where the aliases live), permission is denied (the group that owns the
// device and the command that adds the user to it when it is a group made for serial lines, else who
// owns the device and a udev rule that gives it to such a group), the device is busy, or the path is not a
// serial device at all (a regular file, a folder, /dev/null); for a network line, why its host did not
// connect, or that its alias file does not hold a line.
//
//   OpenFailure f = DiagnoseOpenFailure("COM3");          // after SerialPort::Open("COM3") failed
//   f.cause == OpenFailureCause::PermissionDenied; f.summary, f.detail
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kelvane::diagnostics {

enum class OpenFailureCause {
    NoPortChosen,
    NoSuchDevice,
    PermissionDenied,
    Busy,
    NotSerial,
    NoConnection, // a network line's host refused, could not be reached or did not answer
    BadAlias,     // the COM name's alias file does not hold a network line
    Unknown
};

struct OpenFailure {
    OpenFailureCause cause = OpenFailureCause::Unknown;
    std::string device;  // the path tried; empty for COM0
    std::string summary; // one line, for the status bar
    std::string detail;  // a few lines, for the box's detail text
};

// What the diagnosis needs to know about a path; the real file system, or a fake in tests.
class DeviceProbe {
  public:
    enum class Type { Missing, Regular, Directory, CharDevice, Other };
    struct Info {
        Type type = Type::Missing;
        unsigned gid = 0;
        std::string groupName; // the owning group's name, when known
        unsigned uid = 0;
        std::string ownerName; // the owning user's name, when known
    };
    // How an open for reading and writing (not made the controlling terminal) went.
    enum class OpenResult { Opened, NoEntry, Denied, Busy, NoDevice, Failed };
    struct OpenInfo {
        OpenResult result = OpenResult::Failed;
        bool isTerminal = false; // the opened file answers terminal requests
        bool locked = false;     // another handle holds the exclusive lock this tool takes
    };
    virtual ~DeviceProbe() = default;
    virtual Info stat(const std::string& path) = 0;
    virtual OpenInfo tryOpen(const std::string& path) = 0;
    virtual std::string userName() = 0;
};

std::unique_ptr<DeviceProbe> SystemProbe();

// `comName` is the name the port list gave ("COM3"); the device is what it resolves to. For a
// network line, `networkCause` is what the connection attempt reported ("connection refused").
OpenFailure DiagnoseOpenFailure(const std::string& comName, const std::string& networkCause = {});
OpenFailure DiagnoseNetworkLine(const std::string& comName, const std::string& line, const std::string& cause,
                                const std::string& aliasFolder);
OpenFailure DiagnoseDevice(const std::string& comName, const std::string& device,
                           const std::string& aliasFolder, DeviceProbe& probe);

// One COM name of the ports folder: where it leads and whether it opens now. A link may lead to any
// device (a pseudo-terminal, an adapter's by-id path) or to nothing (a dangling link); a file names a
// network line, which is not tried.
struct ComNameState {
    std::string name;     // "COM3"
    std::string target;   // the link's target (relative ones as written), or the file's network line
    bool network = false; // a network line's file
    bool opens = false;   // the device opens now
    std::string state;    // "opens", "dangling link: nothing there", "busy", ...
};

// Every COM<n> in `folder` (links and files), in order of n.
std::vector<ComNameState> ListComNames(const std::filesystem::path& folder, DeviceProbe& probe);

} // namespace kelvane::diagnostics
