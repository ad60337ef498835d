#pragma once
// The vendor and service codes as this machine stores them: never in the clear, only a random salt
// and a slow salted hash (PBKDF2-HMAC-SHA256) per code, in the file kelvane/access.conf under the
// user's configuration folder or the system-wide one. The file is written by the kelvane-access tool.
//
// A file is trusted only when nobody but its owner can have put it there: it must be a regular file,
// not a link, owned by the user (the user's file) or by root (the system-wide file), and neither it
// nor its folder may be writable by group or others; the folder must not be a link either. The
// window ignores any other file as if it were absent, and the tool refuses to touch it.
#include "views/factory/factory_view.h"
#include "views/factory/file_owner.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::factory {

enum class CodeKind { Vendor, Service };

// The name of a kind in the file and on the tool's command line: "vendor", "service".
std::string KindName(CodeKind kind);
std::optional<CodeKind> ParseKind(const std::string& name);

inline constexpr int kDefaultIterations = 200000;
// A line of the file with a count outside this range is a bad line: fewer make the hash cheap to
// guess, more keep the check of every new text of the code field running for seconds.
inline constexpr int kMinIterations = 100000;
inline constexpr int kMaxIterations = 1000000;
// The longest code the tool stores, in characters.
inline constexpr std::size_t kMaxCodeLength = 64;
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

// Why `code` (UTF-8) cannot be stored, as a message that never repeats it, or nullopt: empty, not
// valid UTF-8, holding a control character (below 0x20, or 0x7F) or longer than kMaxCodeLength
// characters, all of which nobody can type into the code field; or the field's own start-up text.
std::optional<std::string> CodeProblem(const std::string& code);
// True for a code of nothing but blanks: the field would look empty, so the tool asks again.
bool IsAllBlank(const std::string& code);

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

// Where the files live: kelvane/access.conf in the user's configuration folder ($XDG_CONFIG_HOME when
// it is an absolute path, else ~/.config; on Windows the local application data folder), and the
// system-wide /etc/kelvane/access.conf (on Windows in the ProgramData folder).
struct AccessPaths {
    std::filesystem::path user;
    std::filesystem::path system;
};
AccessPaths DefaultAccessPaths();

// Why the file at `path`, which must belong to `owner`, is not to be trusted (see the top of this
// header), as a sentence naming the file or its folder; nullopt when it is trusted or absent.
std::optional<std::string> AccessFileProblem(const std::filesystem::path& path, FileOwner owner);

// The file's codes. A missing, unreadable or untrusted file reads as one with no codes; why an
// existing file is not trusted goes to `warnings` as one line, without any code, salt or hash.
AccessFile ReadAccessFile(const std::filesystem::path& path, FileOwner owner, std::ostream& warnings);

// Each code from the user's file when it holds one, else from the system-wide file (root's).
std::unique_ptr<AccessCodes> LoadAccessCodes(const AccessPaths& paths, std::ostream& warnings);

// The codes held by a file's records; a code without a record never matches.
class HashedAccessCodes final : public AccessCodes {
  public:
    explicit HashedAccessCodes(AccessFile file) : file_(std::move(file)) {}
    bool isVendorCode(const std::string& text) const override;
    bool isServiceCode(const std::string& text) const override;

  private:
    AccessFile file_;
};

// What the kelvane-access tool does to a file that must belong to `owner`. Both keep every other
// entry, replace the file atomically, create missing folders owner-only (0700) and leave the file
// owner-only (0600). A file or folder that is not to be trusted is refused and left as it is.
struct ToolResult {
    bool ok = false;
    std::string message; // for the operator; never contains a code
};
ToolResult SetCode(const std::filesystem::path& path, CodeKind kind, const std::string& code,
                   int iterations = kDefaultIterations, FileOwner owner = FileOwner::User);
ToolResult ClearCode(const std::filesystem::path& path, CodeKind kind, FileOwner owner = FileOwner::User);

} // namespace kelvane::factory
