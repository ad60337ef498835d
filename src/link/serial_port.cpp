/*
 * Maps COM names to devices and opens them as SerialPort objects that outlive the device going
 * away. A COM name resolves through the alias folder or else by a fixed rule. The alias is either
 * a regular file holding a network line or, on POSIX, a symbolic link. LineOpener turns the
 * resolved string into a network or serial handle, and Open keeps the locator and opener with the
 * port. When a result shows the device gone, keep drops the handle and marks the port lost;
 * LookForDevice then runs the same locator and opener, reapplying the last settings first.
 */
#include "link/serial_port.h"

#include "link/network_line.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <QStandardPaths>
#endif

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace kelvane::link {
namespace {

// The n of "COM<n>", or 0 when the name has another form.
unsigned ComNumber(const std::string& comName) {
    // Accepts COM followed by one to six digits with no leading zero: "COM3" gives 3, while "COM",
    // "COM03", "COMx" and "COM1234567" give 0, so 0 doubles as "not a COM name". Six digits keep n
    // at most 999999, well inside unsigned.
    constexpr std::string_view prefix = "COM";
    if (comName.size() <= prefix.size() || comName.compare(0, prefix.size(), prefix) != 0 ||
        comName.size() > prefix.size() + 6 || comName[prefix.size()] == '0') {
        return 0;
    }
    unsigned n = 0;
    for (std::size_t i = prefix.size(); i < comName.size(); ++i) {
        const char c = comName[i];
        if (c < '0' || c > '9') {
            return 0;
        }
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    return n;
}

#ifndef _WIN32
std::filesystem::path HomeFolder() {
    // HOME wins when set and non-empty, then the password database entry of the real user; an
    // empty path from both means callers see no alias folder.
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        return pw->pw_dir;
    }
    return {};
}
#endif

// What the alias of a COM name names: the target of its link (a relative target counts from the
// alias folder), or the network line in its file ("" when the file does not hold one); nothing
// when there is no alias.
std::optional<std::string> AliasTarget(const std::string& comName) {
    // On POSIX both folders are the same, so a regular file COMn is read as a network line before
    // any link COMn is considered.
    const std::filesystem::path networkFolder = NetworkAliasFolder();
    if (!networkFolder.empty()) {
        std::error_code ec;
        const std::filesystem::path file = networkFolder / comName;
        // symlink_status does not follow links, so only an entry that is itself a regular file
        // counts here; a symbolic link falls through to the device alias below.
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec))) {
            return NetworkAliasText(file);
        }
    }
#ifdef _WIN32
    return std::nullopt;
#else
    const std::filesystem::path folder = PortAliasFolder();
    if (folder.empty()) {
        return std::nullopt;
    }
    const std::filesystem::path alias = folder / comName;
    std::error_code ec;
    // A missing alias and an error both give nullopt, which sends the caller to the name's own
    // rule.
    if (!std::filesystem::is_symlink(alias, ec)) {
        return std::nullopt;
    }
    std::filesystem::path target = std::filesystem::read_symlink(alias, ec);
    if (ec || target.empty()) {
        return std::nullopt;
    }
    // With alias folder /a/ports, a target ../x becomes /a/ports/../x and, after lexical
    // normalisation, /a/x.
    if (target.is_relative()) {
        target = folder / target;
    }
    return target.lexically_normal().string();
#endif
}

} // namespace

std::string NetworkAliasText(const std::filesystem::path& file) {
    // Files over 300 bytes, or whose size cannot be read, give "" without being opened.
    constexpr std::uintmax_t kMaxSize = 300;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxSize) {
        return {};
    }
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only trailing line breaks and spaces are dropped; leading ones stay and go to
    // ParseNetworkLine as they are.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    const std::optional<NetworkLine> line = ParseNetworkLine(text);
    // The parsed line is written back through NetworkLineText, so the result is the line's own
    // text form rather than the file's bytes.
    return line ? NetworkLineText(*line) : std::string();
}

// Where network aliases are kept: the alias folder, on Windows the ports folder in the tool's
// configuration folder.
std::filesystem::path NetworkAliasFolder() {
#ifdef _WIN32
    // An empty base gives an empty path, which AliasTarget and IsNetworkAliasFile read as no
    // network aliases.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base.isEmpty() ? std::filesystem::path()
                          : std::filesystem::path(base.toStdWString()) / "kelvane" / "ports";
#else
    return PortAliasFolder();
#endif
}

bool IsNetworkAliasFile(const std::string& comName) {
    const std::filesystem::path folder = NetworkAliasFolder();
    std::error_code ec;
    // True only for a valid COM name whose folder entry is itself a regular file, not a link to
    // one.
    return ComNumber(comName) != 0 && !folder.empty() &&
           std::filesystem::is_regular_file(std::filesystem::symlink_status(folder / comName, ec));
}

std::function<std::unique_ptr<SerialHandle>(const std::string&)>
LineOpener(int firstWaitMs, std::shared_ptr<std::string> failure) {
    // The flag is shared by every copy of the returned function, so once any handle has opened,
    // later network opens through this opener, such as LookForDevice's reopens, pass 0 and do not
    // wait.
    auto opened = std::make_shared<bool>(false);
    return [opened, firstWaitMs, failure](const std::string& path) -> std::unique_ptr<SerialHandle> {
        std::unique_ptr<SerialHandle> handle;
        // A string with a network scheme that does not parse opens nothing instead of being tried
        // as a device path.
        if (HasNetworkScheme(path)) {
            if (const std::optional<NetworkLine> line = ParseNetworkLine(path)) {
                // failure.get() is null when the caller gave no failure string.
                handle = OpenNetworkHandle(*line, *opened ? 0 : firstWaitMs, failure.get());
            }
        } else {
            handle = OpenSerialHandle(path);
        }
        if (handle) {
            *opened = true;
        }
        return handle;
    };
}

std::filesystem::path PortAliasFolder() {
#ifdef _WIN32
    return {};
#else
    std::filesystem::path base;
    // XDG_CONFIG_HOME counts only when absolute; otherwise the home folder's .config is used, and
    // no home folder means no alias folder.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const std::filesystem::path home = HomeFolder();
        if (home.empty()) {
            return {};
        }
        base = home / ".config";
    }
    return base / "kelvane" / "ports";
#endif
}

std::string ResolveDeviceName(const std::string& comName) {
    // On POSIX, COM3 without an alias becomes /dev/ttyS2: COM numbers start at 1, ttyS numbers at
    // 0.
    const unsigned n = ComNumber(comName);
    if (n == 0) {
        return {};
    }
    // An existing alias wins even when its text is "" (a file not holding a network line), so such
    // a name opens nothing.
    if (std::optional<std::string> target = AliasTarget(comName)) {
        return *target;
    }
#ifdef _WIN32
    return comName;
#else
    return "/dev/ttyS" + std::to_string(n - 1);
#endif
}

SerialPort::SerialPort(Locator locate, HandleOpener openHandle, std::unique_ptr<SerialHandle> handle,
                       std::string devicePath)
    : locate_(std::move(locate)), openHandle_(std::move(openHandle)), handle_(std::move(handle)),
      devicePath_(std::move(devicePath)) {}

SerialPort::~SerialPort() {
    close();
}

SerialPort::Locator LocateComName(const std::string& comName) {
    // Whether the alias exists is decided once, here; an aliased name then looks only through its
    // alias and gives "" while the alias is missing, which Open and LookForDevice treat as not
    // found.
    if (AliasTarget(comName)) {
        return [comName] { return AliasTarget(comName).value_or(std::string()); };
    }
    return [comName] { return ResolveDeviceName(comName); };
}

namespace {

std::unique_ptr<SerialPort> OpenComName(const std::string& comName, int firstWaitMs, std::string* failure) {
    // The opener writes network failures into this shared string; it is copied out only when no
    // port results.
    auto why = std::make_shared<std::string>();
    std::unique_ptr<SerialPort> port = SerialPort::Open(LocateComName(comName), LineOpener(firstWaitMs, why));
    if (!port && failure != nullptr) {
        *failure = *why;
    }
    return port;
}

} // namespace

std::unique_ptr<SerialPort> SerialPort::Open(const std::string& comName, std::string* failure) {
    // Open waits up to kNetworkConnectTimeoutMs for a network line's first connection, while Start
    // passes 0.
    return OpenComName(comName, kNetworkConnectTimeoutMs, failure);
}

std::unique_ptr<SerialPort> SerialPort::Start(const std::string& comName, std::string* failure) {
    return OpenComName(comName, 0, failure);
}

SerialHandle::Reach SerialPort::reach() {
    if (!handle_) {
        return SerialHandle::Reach::Failed;
    }
    const SerialHandle::Reach now = handle_->reach();
    // A failed connection keeps the handle's failure text and then closes, which also clears
    // lost_, so the port never looks for its device afterwards.
    if (now == SerialHandle::Reach::Failed) {
        failure_ = handle_->failure();
        close();
    }
    return now;
}

std::unique_ptr<SerialPort> SerialPort::OpenDevice(const std::string& devicePath) {
    // The fixed path is its own locator, so a lost port looks for the same path again.
    return Open([devicePath] { return devicePath; }, LineOpener(kNetworkConnectTimeoutMs));
}

std::unique_ptr<SerialPort> SerialPort::Open(Locator locate, HandleOpener openHandle) {
    std::string devicePath = locate();
    if (devicePath.empty()) {
        return nullptr;
    }
    // The locator and opener move into the port only after a handle opens, for LookForDevice's
    // later use.
    std::unique_ptr<SerialHandle> handle = openHandle(devicePath);
    if (!handle) {
        return nullptr;
    }
    return std::unique_ptr<SerialPort>(
        new SerialPort(std::move(locate), std::move(openHandle), std::move(handle), std::move(devicePath)));
}

bool SerialPort::keep(const HandleResult& result) {
    if (!result.gone) {
        return true;
    }
    // Failure and flood details come from the handle, so they are read before it is reset.
    LineEvent lost{LineEvent::Kind::Lost, handle_->failure(), handle_->floodBytes() > 0,
                   handle_->floodBytes(), handle_->floodSample()};
    handle_.reset(); // every call on it from now on would fail the same way
    // lost_ is set before the listener runs, so a listener asking isLost sees true.
    lost_ = true;
    if (listener_) {
        listener_(lost);
    }
    return false;
}

bool SerialPort::ApplySettings(int baudRate, int dataBits) {
    // Data bits 5 to 8 and a positive baud rate are checked before the handle sees them.
    if (!isOpen() || dataBits < 5 || dataBits > 8 || baudRate <= 0) {
        return false;
    }
    if (!handle_->applySettings(baudRate, dataBits)) {
        return false;
    }
    // Settings are stored only after the handle accepts them, so a reopen replays the last
    // accepted pair.
    settings_ = {baudRate, dataBits};
    return true;
}

void SerialPort::write(std::span<const std::uint8_t> bytes) {
    if (isOpen() && !bytes.empty()) {
        // keep's result is not needed here; a gone device only marks the port lost.
        keep(handle_->write(bytes));
    }
}

void SerialPort::purgeInput() {
    if (isOpen()) {
        keep(handle_->purgeInput());
    }
}

std::size_t SerialPort::queryInput() {
    if (!isOpen()) {
        return 0;
    }
    const HandleResult queued = handle_->queued();
    // A gone device reports 0 queued bytes, whatever the result carried.
    return keep(queued) ? queued.bytes : 0;
}

std::size_t SerialPort::read(std::span<std::uint8_t> into) {
    if (!isOpen() || into.empty()) {
        return 0;
    }
    const HandleResult got = handle_->read(into);
    // Clamping to the span keeps a handle that reports more than it was given from making callers
    // read past into.
    return keep(got) ? std::min(got.bytes, into.size()) : 0;
}

std::size_t SerialPort::purgeInputInto(std::span<std::uint8_t> into) {
    if (!isOpen()) {
        return 0;
    }
    const HandleResult got = handle_->purgeInputInto(into);
    return keep(got) ? std::min(got.bytes, into.size()) : 0;
}

std::intptr_t SerialPort::arrivalDescriptor() const {
    if (!isOpen()) {
        return kNoArrivals; // closed, or lost until the device is found again
    }
    const std::intptr_t descriptor = handle_->arrivalDescriptor();
    // Callers can tell an open port without a descriptor (kUnwatched) from one with no handle
    // (kNoArrivals).
    return descriptor >= 0 ? descriptor : kUnwatched;
}

void SerialPort::close() {
    handle_.reset(); // closing the handle releases its locks
    // Clearing lost_ makes LookForDevice return false, so a closed port is never reopened.
    lost_ = false;
}

bool SerialPort::LookForDevice() {
    if (!lost_) {
        return false;
    }
    // The locator is asked on every call, so a device that returns at another path is found there.
    std::string devicePath = locate_();
    if (devicePath.empty()) {
        return false;
    }
    std::unique_ptr<SerialHandle> handle = openHandle_(devicePath);
    // Saved settings are applied before the new handle is adopted; if they fail, the handle is
    // dropped here and the port stays lost for the next call.
    if (!handle || (settings_ && !handle->applySettings(settings_->first, settings_->second))) {
        return false;
    }
    handle_ = std::move(handle);
    devicePath_ = std::move(devicePath);
    lost_ = false;
    if (listener_) {
        // The Back event carries no failure text and no flood data.
        listener_({LineEvent::Kind::Back, {}, false, 0, {}});
    }
    return true;
}

} // namespace kelvane::link
