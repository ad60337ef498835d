#pragma once
// Who may change a file or a folder, as the operating system keeps it. On POSIX systems that is the
// owner and the permission bits; on Windows access is kept in lists that already make the user's
// profile private, so there nothing is objected to here.
#include <filesystem>
#include <optional>
#include <string>

namespace kelvane::factory {

// Whom a file must belong to: the user running this program, or the administrator (root).
enum class FileOwner { User, System };

// Why someone other than `owner` could change `path` (a link is examined, not followed), as the end
// of a sentence ("is writable by group or others"); nullopt when nobody else can.
std::optional<std::string> OthersMayChange(const std::filesystem::path& path, FileOwner owner);

} // namespace kelvane::factory
