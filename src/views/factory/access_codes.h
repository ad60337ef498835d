#pragma once
// The vendor and service codes as this machine stores them: never in the clear, only a random salt
// and a slow salted hash (PBKDF2-HMAC-SHA256) per code, in the file kelvane/access.conf under the
// user's configuration folder or under /etc. The file is written by the kelvane-access tool.
#include "views/factory/factory_view.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::factory {

enum class CodeKind { Vendor, Service };

// The name of a kind in the file and on the tool's command line: "vendor", "service".
std::string KindName(CodeKind kind);
std::optional<CodeKind> ParseKind(const std::string& name);

inline constexpr int kDefaultIterations = 200000;
// A file asking for more is refused: every change of the code field would stall the window.
inline constexpr int kMaxIterations = 5000000;
inline constexpr std::size_t kSaltBytes = 16;
inline constexpr std::size_t kHashBytes = 32;

// One stored code: what PBKDF2-HMAC-SHA256 made of it with this salt and iteration count.
struct CodeRecord {
    int iterations = kDefaultIterations;
    std::vector<std::uint8_t> salt;
    std::array<std::uint8_t, kHashBytes> hash{};
};

// A fresh record for `code` with a random salt.
CodeRecord HashCode(const std::string& code, int iterations = kDefaultIterations);
// The whole text against the record, exactly: no trimming, no case folding.
bool Matches(const CodeRecord& record, const std::string& text);

struct AccessFile {
    std::optional<CodeRecord> vendor;
    std::optional<CodeRecord> service;

    std::optional<CodeRecord>& operator[](CodeKind kind) {
        return kind == CodeKind::Vendor ? vendor : service;
    }
    const std::optional<CodeRecord>& operator[](CodeKind kind) const {
        return kind == CodeKind::Vendor ? vendor : service;
    }
};

// The text of the file, and back. Lines that do not parse are ignored, so a damaged entry leaves
// its code unconfigured.
std::string FormatAccessFile(const AccessFile& file);
AccessFile ParseAccessFile(const std::string& text);

// Where the files live: the user's ($XDG_CONFIG_HOME, else ~/.config) and the system-wide one.
struct AccessPaths {
    std::filesystem::path user;
    std::filesystem::path system;
};
AccessPaths DefaultAccessPaths();

// A missing or unreadable file reads as one with no codes.
AccessFile ReadAccessFile(const std::filesystem::path& path);

// Each code from the user's file when it holds one, else from the system-wide file.
std::unique_ptr<AccessCodes> LoadAccessCodes(const AccessPaths& paths);

// The codes held by a file's records; a code without a record never matches.
class HashedAccessCodes final : public AccessCodes {
  public:
    explicit HashedAccessCodes(AccessFile file) : file_(std::move(file)) {}
    bool isVendorCode(const std::string& text) const override;
    bool isServiceCode(const std::string& text) const override;

  private:
    AccessFile file_;
};

// What the kelvane-access tool does to a file. Both keep every other entry, replace the file
// atomically, create missing folders owner-only (0700) and leave the file owner-only (0600).
struct ToolResult {
    bool ok = false;
    std::string message; // for the operator; never contains a code
};
ToolResult SetCode(const std::filesystem::path& path, CodeKind kind, const std::string& code,
                   int iterations = kDefaultIterations);
ToolResult ClearCode(const std::filesystem::path& path, CodeKind kind);

} // namespace kelvane::factory
