#pragma once
// The real serial line: one exclusive handle to a serial device, used synchronously, that outlives
// the device's going away.
//
//   auto port = SerialPort::Open("COM3");      // nullptr when the device cannot be opened
//   port->ApplySettings(9600, 8);
//   engine.setPort(port.get());
//   ...                                        // the adapter is pulled: the port is lost, every
//                                              // operation does nothing, nothing is retried
//   port->LookForDevice();                     // about once a second while lost: reopens the
//                                              // device with the same settings when it is back
#include "link/port.h"
#include "link/serial_handle.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kelvane::link {

// Where COM names are given their devices on POSIX systems: $XDG_CONFIG_HOME/kelvane/ports, or
// ~/.config/kelvane/ports when XDG_CONFIG_HOME is unset, empty or relative.
std::filesystem::path PortAliasFolder();

// Where network lines' alias files are kept: the alias folder, on Windows the ports folder of the
// tool's configuration folder ($LOCALAPPDATA/kelvane/ports).
std::filesystem::path NetworkAliasFolder();
// The network line that an alias file holds (one line; a trailing line break and spaces are
// allowed), as it reads back; "" when the file holds anything else, so that the name opens nothing
// rather than some other device.
std::string NetworkAliasText(const std::filesystem::path& file);
// Whether COM<n>'s alias is a file (that should hold a network line) rather than a link.
bool IsNetworkAliasFile(const std::string& comName);

// The device that a COM name opens; "" when the name is not COM<n> with n >= 1 (COM0 is the name
// of "no port chosen" and never opens).
//   Both:    a network line ("rtu-tcp://host:port" or "modbus-tcp://host:port") when the alias
//            folder (on Windows the ports folder of the tool's configuration folder) holds a
//            regular file COMn with that text; "" when such a file holds anything else.
//   Windows: the port COMn itself.
//   POSIX:   the target of the symbolic link COMn in the alias folder when there is one (a relative
//            target counts from the alias folder), else /dev/ttyS<n-1>.
std::string ResolveDeviceName(const std::string& comName);

// Opens whatever a locator names: a network line ("rtu-tcp://host:port", "modbus-tcp://host:port")
// or a serial device path. The first open of a network line waits up to firstWaitMs for its
// connection (0: not at all, the handle connects while it is used); every later open through the
// same opener (a reconnect after the connection dropped) does not wait. `failure`, when given,
// receives the cause of each failed open of a network line.
std::function<std::unique_ptr<SerialHandle>(const std::string&)>
LineOpener(int firstWaitMs, std::shared_ptr<std::string> failure = nullptr);

class SerialPort final : public Port {
  public:
    // Where the device is to be found now: a device path, or "" while there is none.
    using Locator = std::function<std::string()>;
    // Opens a device path for exclusive use; nullptr when it cannot be opened.
    using HandleOpener = std::function<std::unique_ptr<SerialHandle>(const std::string& devicePath)>;

    // Opens the device for reading and writing, exclusively: a device that another program or
    // another handle of this program holds is refused. nullptr when the device cannot be opened.
    // A port opened through a COM alias looks for its device through that alias again after it is
    // lost, so an alias naming a stable path (/dev/serial/by-id/...) finds a device that comes back
    // under another node.
    // `failure`, when given, receives a network line's cause when nullptr is returned.
    static std::unique_ptr<SerialPort> Open(const std::string& comName, std::string* failure = nullptr);
    // The same without waiting for a network line's connection: the port comes back with the
    // connection under way, and reach() says when it is made or has failed. nullptr when the device
    // cannot be opened at once; `failure` then receives a network line's cause.
    static std::unique_ptr<SerialPort> Start(const std::string& comName, std::string* failure = nullptr);
    // The same for a device path, without the COM name rules.
    static std::unique_ptr<SerialPort> OpenDevice(const std::string& devicePath);
    // The same with the device's whereabouts and the handles given (tests use fakes).
    static std::unique_ptr<SerialPort> Open(Locator locate, HandleOpener openHandle);

    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Baud rate and data bits as given, always no parity and one stop bit; the other line settings
    // stay as they are. False when the line refuses them (data bits outside 5 ... 8 included). The
    // settings are kept for a reopen.
    bool ApplySettings(int baudRate, int dataBits);

    // When a call finds the device gone, the handle is released at once: what was to be written is
    // dropped, and from then on every operation does nothing, like a closed port's.
    void write(std::span<const std::uint8_t> bytes) override;
    void purgeInput() override;
    std::size_t queryInput() override;
    std::size_t read(std::span<std::uint8_t> into) override;
    std::size_t purgeInputInto(std::span<std::uint8_t> into) override;
    std::intptr_t arrivalDescriptor() const override;
    // Releases the handle; a lost port stops looking for its device.
    void close() override;

    // Whether the line can be used yet; a port whose connection failed is closed, and failure()
    // says why.
    SerialHandle::Reach reach();
    const std::string& failure() const { return failure_; }

    bool isOpen() const { return handle_ != nullptr; }
    // The device went away while the port was open and has not been found again.
    bool isLost() const { return lost_; }
    // While lost: looks for the device once (where the locator says it is now), opens it and applies
    // the last settings. True when the port is open again. Otherwise does nothing.
    bool LookForDevice();
    // The device in use, or last in use.
    const std::string& devicePath() const { return devicePath_; }
    // Told when the device is lost and when it is found again.
    void setLineListener(LineListener listener) { listener_ = std::move(listener); }

  private:
    SerialPort(Locator locate, HandleOpener openHandle, std::unique_ptr<SerialHandle> handle,
               std::string devicePath);
    // Takes a result of the handle; false (and the port lost) when the device has gone.
    bool keep(const HandleResult& result);

    Locator locate_;
    HandleOpener openHandle_;
    std::unique_ptr<SerialHandle> handle_;
    std::string devicePath_;
    bool lost_ = false;
    std::string failure_;
    std::optional<std::pair<int, int>> settings_; // baud rate, data bits
    LineListener listener_;
};

// Where the device of a COM name is to be found, each time it is asked: through the name's alias when
// the alias existed at the first ask (and nowhere while it is missing: the /dev/ttyS fallback would
// be another device), else by the name's rules.
SerialPort::Locator LocateComName(const std::string& comName);

} // namespace kelvane::link
