/*
 * Lists, writes and removes the network alias files COM1 to COM9 in one folder, each a small
 * regular file whose first line is a network line. Listing reads each file's first line through
 * FirstLine and parses it. Writing and removing first pass CheckNumberAndFolder, then look at what
 * the name holds now through symlink_status, so a link to a device is reported or replaced but
 * never followed. A write goes to a hidden ".COMn.new" beside the alias and is renamed over it.
 * The returned status tells the caller whether to ask and call again with replace.
 */
#include "diagnostics/network_aliases.h"

#include <fstream>
#include <system_error>

namespace kelvane::diagnostics {
namespace fs = std::filesystem;
namespace {

// An alias file is a line and a line break; anything much longer is not one.
constexpr std::uintmax_t kMaxAliasSize = 300;

std::string FirstLine(const fs::path& file) {
    std::error_code ec;
    // On error file_size returns the largest uintmax_t, so the size test alone already refuses it;
    // an oversized or unreadable file gives an empty string.
    if (fs::file_size(file, ec) > kMaxAliasSize || ec) {
        return {};
    }
    std::ifstream in(file, std::ios::binary);
    std::string text;
    std::getline(in, text);
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

fs::path AliasPath(const fs::path& folder, int number) {
    return folder / ("COM" + std::to_string(number));
}

std::optional<AliasResult> CheckNumberAndFolder(const fs::path& folder, int number) {
    // Valid numbers are 1 to kHighestComAlias (9), so 0 and 10 are refused. The function returns
    // nullopt when both checks pass, which lets callers write `if (auto refused = ...)`.
    if (number < 1 || number > kHighestComAlias) {
        return AliasResult{AliasStatus::Failed, {}, "COM names run from COM1 to COM9"};
    }
    if (folder.empty()) {
        return AliasResult{AliasStatus::Failed, {}, "no folder for the COM names (HOME is not set)"};
    }
    return std::nullopt;
}

} // namespace

std::vector<NetworkAlias> ListNetworkAliases(const fs::path& folder) {
    std::vector<NetworkAlias> aliases;
    if (folder.empty()) {
        return aliases;
    }
    for (int n = 1; n <= kHighestComAlias; ++n) {
        const fs::path file = AliasPath(folder, n);
        std::error_code ec;
        // symlink_status keeps a COMn link to a device from being followed, so device links made
        // by AssignComName are skipped. A status error reads as not a regular file and also skips
        // the name.
        if (!fs::is_regular_file(fs::symlink_status(file, ec))) {
            continue;
        }
        NetworkAlias a;
        a.number = n;
        // The raw text is kept even when parsing fails, so the caller can show what a bad file
        // holds.
        a.text = FirstLine(file);
        a.line = link::ParseNetworkLine(a.text);
        aliases.push_back(std::move(a));
    }
    return aliases;
}

AliasResult WriteNetworkAlias(const fs::path& folder, int number, const link::NetworkLine& line,
                              bool replace) {
    if (auto refused = CheckNumberAndFolder(folder, number)) {
        return *refused;
    }
    const std::string text = link::NetworkLineText(line);
    // The text must parse back to the same line; otherwise the file would later be listed as
    // something other than what was asked for.
    if (link::ParseNetworkLine(text) != line) {
        return {AliasStatus::Failed,
                {},
                "not a network line: the host takes letters, digits, '.', '-' and '_' (or an IPv6 "
                "address), the port 1 to 65535"};
    }
    const fs::path alias = AliasPath(folder, number);
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(alias, ec);
    if (fs::is_symlink(st)) {
        if (!replace) {
            // On a read error read_symlink gives an empty path, so current is then empty.
            return {AliasStatus::Taken, fs::read_symlink(alias, ec).string(), {}};
        }
    } else if (fs::is_regular_file(st)) {
        const std::string current = FirstLine(alias);
        // An equal line counts as Unchanged even with replace, and nothing is written.
        if (current == text) {
            return {AliasStatus::Unchanged, current, {}};
        }
        if (!replace) {
            return {AliasStatus::Taken, current, {}};
        }
    } else if (fs::exists(st)) {
        return {AliasStatus::Failed,
                {},
                alias.string() + " exists and is neither a link nor a file; remove it by hand"};
    }
    fs::create_directories(folder, ec);
    if (ec) {
        return {AliasStatus::Failed, {}, "cannot make " + folder.string() + ": " + ec.message()};
    }
    const fs::path fresh = folder / (".COM" + std::to_string(number) + ".new");
    // Removes a temporary left by an earlier write that stopped midway; a missing one is not an
    // error.
    fs::remove(fresh, ec);
    {
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        out << text << '\n';
        out.close();
        // A failed open, write or flush all leave the stream failed, so one check after close
        // covers each of them.
        if (!out) {
            fs::remove(fresh, ec);
            return {AliasStatus::Failed, {}, "cannot write " + fresh.string()};
        }
    }
    // The rename replaces an existing alias file or link in one step; the message is copied first
    // because remove reuses ec.
    fs::rename(fresh, alias, ec);
    if (ec) {
        const std::string why = ec.message();
        fs::remove(fresh, ec);
        return {AliasStatus::Failed, {}, "cannot put " + alias.string() + " in place: " + why};
    }
    return {AliasStatus::Written, text, {}};
}

AliasResult RemoveNetworkAlias(const fs::path& folder, int number) {
    if (auto refused = CheckNumberAndFolder(folder, number)) {
        return *refused;
    }
    const fs::path alias = AliasPath(folder, number);
    std::error_code ec;
    // Only a regular file is removed. A link, or no entry at all, answers Unchanged, so this never
    // deletes a device link.
    if (!fs::is_regular_file(fs::symlink_status(alias, ec))) {
        return {AliasStatus::Unchanged, {}, {}};
    }
    // Either a false return or a set error code counts as failure.
    if (!fs::remove(alias, ec) || ec) {
        return {AliasStatus::Failed, {}, "cannot remove " + alias.string() + ": " + ec.message()};
    }
    return {AliasStatus::Written, {}, {}};
}

} // namespace kelvane::diagnostics
