#pragma once
// The real serial line: one exclusive handle to a serial device, used synchronously.
#include "link/port.h"

#include <filesystem>
#include <memory>
#include <string>

class QSerialPort;

namespace kelvane::link {

// Where COM names are given their devices on POSIX systems: $XDG_CONFIG_HOME/kelvane/ports, or
// ~/.config/kelvane/ports when XDG_CONFIG_HOME is unset, empty or relative.
std::filesystem::path PortAliasFolder();

// The device that a COM name opens; "" when the name is not COM<n> with n >= 1 (COM0 is the name
// of "no port chosen" and never opens).
//   Windows: the port COMn itself.
//   POSIX:   the target of the symbolic link COMn in the alias folder when there is one (a relative
//            target counts from the alias folder), else /dev/ttyS<n-1>.
std::string ResolveDeviceName(const std::string& comName);

class SerialPort final : public Port {
  public:
    // Opens the device for reading and writing, exclusively: a device that another program or
    // another handle of this program holds is refused. nullptr when the device cannot be opened.
    static std::unique_ptr<SerialPort> Open(const std::string& comName);
    // The same for a device path, without the COM name rules.
    static std::unique_ptr<SerialPort> OpenDevice(const std::string& devicePath);

    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Baud rate and data bits as given, always no parity and one stop bit; the other line settings
    // stay as they are. False when the line refuses them (data bits outside 5 ... 8 included).
    bool ApplySettings(int baudRate, int dataBits);

    void write(std::span<const std::uint8_t> bytes) override;
    void purgeInput() override;
    std::size_t queryInput() override;
    std::size_t read(std::span<std::uint8_t> into) override;
    void close() override;

    bool isOpen() const;
    const std::string& devicePath() const { return devicePath_; }

  private:
    SerialPort(std::unique_ptr<QSerialPort> port, std::string devicePath);
    std::size_t queuedInDriver() const;
    void pullQueued();

    std::unique_ptr<QSerialPort> port_;
    std::string devicePath_;
};

} // namespace kelvane::link
