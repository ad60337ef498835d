/*
 * Collects the serial devices Qt reports and ties each one to the names that lead to it, and makes
 * COM names as links. ListSerialDevices copies each QSerialPortInfo into a SerialDevice. On Linux
 * it then calls AttachNames, which matches by-id entries and COM1 to COM9 links to devices by
 * comparing fully resolved paths; on Windows a device's own name is its only COM name.
 * AssignComName creates or replaces the link COMn. Without replace it refuses when the name
 * already leads elsewhere or holds a network line.
 */
#include "diagnostics/serial_devices.h"

#include "link/serial_port.h"

#include <QSerialPortInfo>

#include <system_error>

namespace kelvane::diagnostics {
namespace fs = std::filesystem;

namespace {

// The file a path finally leads to, or the path itself when it leads nowhere.
fs::path Canonical(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::canonical(p, ec);
    // canonical fails on a dangling link or a missing path, so that path is compared by its
    // normalised self instead.
    return ec ? p.lexically_normal() : c;
}

} // namespace

std::vector<SerialDevice> ListSerialDevices() {
    std::vector<SerialDevice> out;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialDevice d;
        d.device = info.systemLocation().toStdString();
        d.description = info.description().toStdString();
        d.manufacturer = info.manufacturer().toStdString();
        d.serialNumber = info.serialNumber().toStdString();
        // The ids are set only when Qt reports them; otherwise they stay -1.
        if (info.hasVendorIdentifier()) {
            d.vendorId = info.vendorIdentifier();
        }
        if (info.hasProductIdentifier()) {
            d.productId = info.productIdentifier();
        }
        out.push_back(std::move(d));
    }
#ifdef _WIN32
    for (SerialDevice& d : out) {
        d.comNames.push_back(d.device);
    }
#else
    AttachNames(out, "/dev/serial/by-id", link::PortAliasFolder());
#endif
    return out;
}

void AttachNames(std::vector<SerialDevice>& devices, const fs::path& byIdFolder,
                 const fs::path& aliasFolder) {
    std::error_code ec;
    if (fs::is_directory(byIdFolder, ec)) {
        for (const fs::directory_entry& e : fs::directory_iterator(byIdFolder, ec)) {
            const fs::path target = Canonical(e.path());
            for (SerialDevice& d : devices) {
                // Only the first matching by-id entry is kept, and directory order is unspecified,
                // so which of several entries wins is not fixed.
                if (d.byIdPath.empty() && Canonical(d.device) == target) {
                    d.byIdPath = e.path().string();
                }
            }
        }
    }
    for (int n = 1; n <= kHighestComAlias; ++n) {
        const std::string name = "COM" + std::to_string(n);
        const fs::path alias = aliasFolder / name;
        // Only links count, so network alias files are skipped here. A status error also reads as
        // no link.
        if (aliasFolder.empty() || !fs::is_symlink(alias, ec)) {
            continue;
        }
        const fs::path target = Canonical(alias);
        for (SerialDevice& d : devices) {
            // A device can collect several COM names, in number order, when more than one link
            // resolves to it.
            if (Canonical(d.device) == target) {
                d.comNames.push_back(name);
            }
        }
    }
}

AliasResult AssignComName(const fs::path& folder, int number, const std::string& target, bool replace) {
    if (number < 1 || number > kHighestComAlias) {
        return {AliasStatus::Failed, {}, "COM names run from COM1 to COM9"};
    }
    if (folder.empty()) {
        return {AliasStatus::Failed, {}, "no folder for the COM names (HOME is not set)"};
    }
    const fs::path alias = folder / ("COM" + std::to_string(number));
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(alias, ec);
    // A regular file counts as a network alias only when NetworkAliasText returns a line; any
    // other regular file falls through to the "not a link" failure.
    const std::string networkLine = fs::is_regular_file(st) ? link::NetworkAliasText(alias) : std::string();
    if (!networkLine.empty()) { // a network line's alias file: ours to replace when asked
        if (!replace) {
            return {AliasStatus::Taken, networkLine, {}};
        }
    } else if (fs::exists(st)) {
        if (!fs::is_symlink(st)) {
            return {AliasStatus::Failed, {}, alias.string() + " exists and is not a link; remove it by hand"};
        }
        const fs::path current = fs::read_symlink(alias, ec);
        // Targets are compared as written, not resolved, so "/dev/ttyUSB0" and the same device's
        // by-id path differ and answer Taken.
        if (!ec && current == fs::path(target)) {
            return {AliasStatus::Unchanged, current.string(), {}};
        }
        if (!replace) {
            return {AliasStatus::Taken, current.string(), {}};
        }
    }
    fs::create_directories(folder, ec);
    if (ec) {
        return {AliasStatus::Failed, {}, "cannot make " + folder.string() + ": " + ec.message()};
    }
    // The new link is made beside the old one and renamed over it, so COMn never goes missing.
    const fs::path fresh = folder / (".COM" + std::to_string(number) + ".new");
    // Clears a temporary left by an earlier attempt, since create_symlink fails if the name
    // exists.
    fs::remove(fresh, ec);
    // The target is not checked; a link to a missing device is made all the same and later listed
    // as dangling.
    fs::create_symlink(target, fresh, ec);
    if (ec) {
        return {AliasStatus::Failed, {}, "cannot make the link: " + ec.message()};
    }
    // The rename replaces an existing COMn in one step, so the name never goes missing in between.
    fs::rename(fresh, alias, ec);
    if (ec) {
        const std::string why = ec.message();
        fs::remove(fresh, ec);
        return {AliasStatus::Failed, {}, "cannot put the link in place: " + why};
    }
    return {AliasStatus::Written, target, {}};
}

} // namespace kelvane::diagnostics
