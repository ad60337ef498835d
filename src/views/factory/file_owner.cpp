/*
 * Reports, as the end of a sentence, why a path could be changed by someone other than the
 * expected owner. On Windows it never objects; on POSIX it checks the entry's own mode bits first
 * and its owner second.
 */
#include "views/factory/file_owner.h"

#ifdef _WIN32

namespace kelvane::factory {

// The profile and ProgramData folders carry their own access lists; there are no mode bits to read.
std::optional<std::string> OthersMayChange(const std::filesystem::path&, FileOwner) {
    return std::nullopt;
}

} // namespace kelvane::factory

#else

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvane::factory {

std::optional<std::string> OthersMayChange(const std::filesystem::path& path, FileOwner owner) {
    struct stat st {};
    // Any lstat failure, a missing path included, yields a reason, so an entry that cannot be
    // examined is never passed as safe from others.
    if (::lstat(path.c_str(), &st) != 0) {
        return std::string("cannot be examined: ") + std::strerror(errno);
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return std::string("is writable by group or others");
    }
    // For System the expected owner is uid 0. For example, a file owned by uid 1000 and checked
    // under System gives "is owned by user 1000, not by root".
    const uid_t expected = owner == FileOwner::User ? ::getuid() : 0;
    if (st.st_uid != expected) {
        return "is owned by user " + std::to_string(st.st_uid) + ", not by " +
               (owner == FileOwner::User ? "you (user " + std::to_string(expected) + ")"
                                         : std::string("root"));
    }
    return std::nullopt;
}

} // namespace kelvane::factory

#endif
