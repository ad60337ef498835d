#include "views/factory/access_codes.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvane::factory {
namespace {

constexpr const char* kScheme = "pbkdf2-sha256";
// The text the code field starts with; a code equal to it would unlock its feature at every start.
constexpr const char* kInitialFieldText = "4860118252";
constexpr std::size_t kMaxFileBytes = 64 * 1024;

std::string toHex(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0F]);
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::optional<std::vector<std::uint8_t>> fromHex(const std::string& text) {
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = hexDigit(text[i]);
        const int lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return out;
}

std::array<std::uint8_t, kHashBytes> derive(const std::string& code, const std::vector<std::uint8_t>& salt,
                                            int iterations) {
    std::array<std::uint8_t, kHashBytes> key{};
    if (PKCS5_PBKDF2_HMAC(code.data(), static_cast<int>(code.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(),
                          static_cast<int>(key.size()), key.data()) != 1) {
        throw std::runtime_error("PBKDF2 failed");
    }
    return key;
}

std::optional<CodeRecord> parseRecord(const std::string& value) {
    // pbkdf2-sha256$iterations$salt$hash
    std::vector<std::string> parts;
    std::stringstream in(value);
    for (std::string part; std::getline(in, part, '$');) {
        parts.push_back(part);
    }
    if (parts.size() != 4 || parts[0] != kScheme || parts[1].empty() || parts[1].size() > 9 ||
        parts[1].find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    CodeRecord r;
    r.iterations = std::stoi(parts[1]);
    auto salt = fromHex(parts[2]);
    auto hash = fromHex(parts[3]);
    if (r.iterations < 1 || r.iterations > kMaxIterations || !salt || salt->empty() || !hash ||
        hash->size() != kHashBytes) {
        return std::nullopt;
    }
    r.salt = std::move(*salt);
    std::copy(hash->begin(), hash->end(), r.hash.begin());
    return r;
}

std::string errnoText() {
    return std::strerror(errno);
}

// Creates the missing folders of `dir`, each owner-only.
bool makeFolders(const std::filesystem::path& dir, std::string& error) {
    std::filesystem::path partial;
    for (const auto& part : dir) {
        partial /= part;
        struct stat st {};
        if (::stat(partial.c_str(), &st) == 0) {
            continue;
        }
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create " + partial.string() + ": " + errnoText();
            return false;
        }
    }
    return true;
}

// Replaces the file at `path` by `text`, never leaving a partial file or a moment with wider
// permissions than owner read and write.
bool writeOwnerOnly(const std::filesystem::path& path, const std::string& text, std::string& error) {
    if (!makeFolders(path.parent_path(), error)) {
        return false;
    }
    std::string temp = path.string() + ".XXXXXX";
    const int fd = ::mkstemp(temp.data()); // created 0600
    if (fd < 0) {
        error = "cannot write in " + path.parent_path().string() + ": " + errnoText();
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    if (!ok) {
        error = "cannot write " + temp + ": " + errnoText();
    }
    ::close(fd);
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path.string() + ": " + errnoText();
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
    }
    return ok;
}

std::filesystem::path configHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* pw = ::getpwuid(::getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    return home ? std::filesystem::path(home) / ".config" : std::filesystem::path();
}

} // namespace

std::string KindName(CodeKind kind) {
    return kind == CodeKind::Vendor ? "vendor" : "service";
}

std::optional<CodeKind> ParseKind(const std::string& name) {
    if (name == "vendor") {
        return CodeKind::Vendor;
    }
    if (name == "service") {
        return CodeKind::Service;
    }
    return std::nullopt;
}

CodeRecord HashCode(const std::string& code, int iterations) {
    CodeRecord r;
    r.iterations = iterations;
    r.salt.resize(kSaltBytes);
    if (RAND_bytes(r.salt.data(), static_cast<int>(r.salt.size())) != 1) {
        throw std::runtime_error("no random salt available");
    }
    r.hash = derive(code, r.salt, iterations);
    return r;
}

bool Matches(const CodeRecord& record, const std::string& text) {
    if (record.iterations < 1 || record.iterations > kMaxIterations || record.salt.empty()) {
        return false;
    }
    const auto key = derive(text, record.salt, record.iterations);
    return CRYPTO_memcmp(key.data(), record.hash.data(), key.size()) == 0;
}

std::string FormatAccessFile(const AccessFile& file) {
    std::string out = "# Kelvane access codes, written by kelvane-access. Only salted hashes are kept:\n"
                      "# <kind>=pbkdf2-sha256$<iterations>$<salt>$<hash>\n";
    for (CodeKind kind : {CodeKind::Vendor, CodeKind::Service}) {
        if (const auto& r = file[kind]) {
            out += KindName(kind) + "=" + kScheme + "$" + std::to_string(r->iterations) + "$" +
                   toHex(r->salt.data(), r->salt.size()) + "$" + toHex(r->hash.data(), r->hash.size()) + "\n";
        }
    }
    return out;
}

AccessFile ParseAccessFile(const std::string& text) {
    AccessFile file;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const auto eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) {
            continue;
        }
        const auto kind = ParseKind(line.substr(0, eq));
        if (!kind) {
            continue;
        }
        if (auto r = parseRecord(line.substr(eq + 1))) {
            file[*kind] = std::move(r);
        }
    }
    return file;
}

AccessPaths DefaultAccessPaths() {
    AccessPaths p;
    const auto home = configHome();
    if (!home.empty()) {
        p.user = home / "kelvane" / "access.conf";
    }
    p.system = "/etc/kelvane/access.conf";
    return p;
}

AccessFile ReadAccessFile(const std::filesystem::path& path) {
    if (path.empty()) {
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    std::string text(kMaxFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > kMaxFileBytes) {
        return {};
    }
    text.resize(got);
    return ParseAccessFile(text);
}

std::unique_ptr<AccessCodes> LoadAccessCodes(const AccessPaths& paths) {
    AccessFile merged = ReadAccessFile(paths.system);
    const AccessFile user = ReadAccessFile(paths.user);
    for (CodeKind kind : {CodeKind::Vendor, CodeKind::Service}) {
        if (user[kind]) {
            merged[kind] = user[kind];
        }
    }
    return std::make_unique<HashedAccessCodes>(std::move(merged));
}

std::unique_ptr<AccessCodes> LoadAccessCodes() {
    return LoadAccessCodes(DefaultAccessPaths());
}

bool HashedAccessCodes::isVendorCode(const std::string& text) const {
    return file_.vendor && Matches(*file_.vendor, text);
}

bool HashedAccessCodes::isServiceCode(const std::string& text) const {
    return file_.service && Matches(*file_.service, text);
}

ToolResult SetCode(const std::filesystem::path& path, CodeKind kind, const std::string& code,
                   int iterations) {
    if (code.empty()) {
        return {false, "The code is empty; nothing was changed."};
    }
    if (code.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        return {false, "The code cannot hold line breaks or NUL characters; nothing was changed."};
    }
    if (code == kInitialFieldText) {
        return {false, "The code field shows this text at every start; choose another code."};
    }
    if (iterations < 1 || iterations > kMaxIterations) {
        return {false, "Iteration count out of range; nothing was changed."};
    }
    AccessFile file = ReadAccessFile(path);
    const CodeKind other = kind == CodeKind::Vendor ? CodeKind::Service : CodeKind::Vendor;
    if (file[other] && Matches(*file[other], code)) {
        return {false, "The vendor and service codes must differ; nothing was changed."};
    }
    file[kind] = HashCode(code, iterations);
    std::string error;
    if (!writeOwnerOnly(path, FormatAccessFile(file), error)) {
        return {false, error};
    }
    return {true, "The " + KindName(kind) + " code is set in " + path.string() + "."};
}

ToolResult ClearCode(const std::filesystem::path& path, CodeKind kind) {
    AccessFile file = ReadAccessFile(path);
    if (!file[kind]) {
        return {true, "No " + KindName(kind) + " code is set in " + path.string() + "."};
    }
    file[kind].reset();
    if (!file.vendor && !file.service) {
        if (::unlink(path.c_str()) != 0) {
            return {false, "cannot remove " + path.string() + ": " + errnoText()};
        }
        return {true, "The " + KindName(kind) + " code is cleared; " + path.string() + " is removed."};
    }
    std::string error;
    if (!writeOwnerOnly(path, FormatAccessFile(file), error)) {
        return {false, error};
    }
    return {true, "The " + KindName(kind) + " code is cleared in " + path.string() + "."};
}

} // namespace kelvane::factory
