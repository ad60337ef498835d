#pragma once
// The serial devices of this machine and the COM names they carry. On Linux a COM name is a link
// COMn in the alias folder (link/serial_port.h, PortAliasFolder) that points at the device; the
// stable target is the device's /dev/serial/by-id path where it has one, so the name follows the
// adapter when it comes back under another ttyUSB number.
//
//   for (const SerialDevice& d : ListSerialDevices()) ... d.device, d.byIdPath, d.comNames
//   AliasResult r = AssignComName(folder, 3, d.stableTarget(), /*replace=*/false);
//   if (r.status == AliasStatus::Taken) ask, then AssignComName(..., true)
#include <filesystem>
#include <string>
#include <vector>

namespace kelvane::diagnostics {

struct SerialDevice {
    std::string device; // /dev/ttyUSB0 (COM3 on Windows)
    std::string description;
    std::string manufacturer;
    std::string serialNumber;
    int vendorId = -1; // -1 when unknown
    int productId = -1;
    std::string byIdPath;              // /dev/serial/by-id/... or empty
    std::vector<std::string> comNames; // COM names that lead to this device
    const std::string& stableTarget() const { return byIdPath.empty() ? device : byIdPath; }
};

// Every serial device the system reports, with its by-id path and COM names.
std::vector<SerialDevice> ListSerialDevices();

// Fills in byIdPath and comNames from the by-id folder and the alias folder.
void AttachNames(std::vector<SerialDevice>& devices, const std::filesystem::path& byIdFolder,
                 const std::filesystem::path& aliasFolder);

enum class AliasStatus { Written, Unchanged, Taken, Failed };
struct AliasResult {
    AliasStatus status = AliasStatus::Failed;
    std::string current; // Taken: where COMn points now
    std::string message; // Failed: why
};

inline constexpr int kHighestComAlias = 9;

// Makes COM<number> in `folder` a link to `target`. An existing COM<number> that leads elsewhere is
// replaced only with `replace`; without it the answer is Taken with its current target.
AliasResult AssignComName(const std::filesystem::path& folder, int number, const std::string& target,
                          bool replace);

} // namespace kelvane::diagnostics
