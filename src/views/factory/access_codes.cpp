/*
 * Stores the vendor and service access codes as PBKDF2-HMAC-SHA256 records (iteration count,
 * random salt, hash) in a text file of kind=record lines, and checks typed text against them.
 * libcrypto is loaded on first use. Loading merges a system file with a user file, and a user
 * record wins for its kind. A file or folder that fails the ownership checks is ignored with a
 * warning. SetCode and ClearCode validate, re-read the file, change one kind and replace the whole
 * file with owner-only permissions; ClearCode removes the file when no kind is left.
 */
#include "views/factory/access_codes.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QDir>
#include <QFileDevice>
#include <QLibrary>
#include <QSaveFile>
#include <QStandardPaths>
#include <QString>

#include <fstream>
#include <iostream>
#include <ostream>
#include <sstream>
#include <system_error>

namespace kelvane::factory {
namespace {

// This is the first field of every written record; parseRecord drops a record that names any other
// scheme.
constexpr const char* kScheme = "pbkdf2-sha256";
// The text the code field starts with; a code equal to it would unlock its feature at every start.
constexpr const char* kInitialFieldText = "4860118252";
// A file larger than this is not parsed at all.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

// Output is lower case, high nibble first: the byte 0x3A gives "3a".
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

// -1 marks a character that is not a hex digit. Both cases are accepted here, though toHex writes
// only lower case.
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

// An odd length or any non-hex character rejects the whole text. An empty text gives an empty
// vector, which parseRecord then rejects as an empty salt or a hash of the wrong size.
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

// libcrypto is loaded the first time a code is hashed or checked, not with the program: most
// sessions never check a code, and a window that maps it at start keeps about 1.4 MB of it resident.
// It is looked for by the loader's usual rules, like a library the program links.
struct Crypto {
    // Each pointer has the type of the OpenSSL function with the same name, so calls through it
    // are type-checked as if the library were linked.
    decltype(&PKCS5_PBKDF2_HMAC) pbkdf2 = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&RAND_bytes) randomBytes = nullptr;
    decltype(&CRYPTO_memcmp) equal = nullptr;
    std::string error; // why it could not be loaded; empty when loaded
};

// The static is built once, on the first call, and that includes a failed load. Every later call
// then throws with the same reason; the load is not retried.
const Crypto& LoadedCrypto() {
    static const Crypto crypto = [] {
        Crypto c;
#ifdef _WIN32
        // On Windows the library file name is given whole. Elsewhere QLibrary adds the platform's
        // prefix and suffix and asks for major version 3.
        QLibrary library(QStringLiteral("libcrypto-3-x64"));
#else
        QLibrary library(QStringLiteral("crypto"), 3);
#endif
        if (!library.load()) {
            c.error = library.errorString().toStdString();
            return c;
        }
        c.pbkdf2 = reinterpret_cast<decltype(c.pbkdf2)>(library.resolve("PKCS5_PBKDF2_HMAC"));
        c.sha256 = reinterpret_cast<decltype(c.sha256)>(library.resolve("EVP_sha256"));
        c.randomBytes = reinterpret_cast<decltype(c.randomBytes)>(library.resolve("RAND_bytes"));
        c.equal = reinterpret_cast<decltype(c.equal)>(library.resolve("CRYPTO_memcmp"));
        // Any symbol that cannot be found counts as a failed load, with QLibrary's last error as
        // the reason.
        if (!c.pbkdf2 || !c.sha256 || !c.randomBytes || !c.equal) {
            c.error = library.errorString().toStdString();
        }
        return c; // the library stays loaded for the rest of the process
    }();
    if (!crypto.error.empty()) {
        throw std::runtime_error("libcrypto is not available: " + crypto.error);
    }
    return crypto;
}

// Produces exactly kHashBytes of key. Sizes are cast to int because the OpenSSL call takes int. A
// return other than 1 throws, just as a failed load does.
std::array<std::uint8_t, kHashBytes> derive(const std::string& code, const std::vector<std::uint8_t>& salt,
                                            int iterations) {
    const Crypto& crypto = LoadedCrypto();
    std::array<std::uint8_t, kHashBytes> key{};
    if (crypto.pbkdf2(code.data(), static_cast<int>(code.size()), salt.data(), static_cast<int>(salt.size()),
                      iterations, crypto.sha256(), static_cast<int>(key.size()), key.data()) != 1) {
        throw std::runtime_error("PBKDF2 failed");
    }
    return key;
}

// The text is split on '$' and needs exactly four fields. The count may have at most nine digits,
// so stoi stays within int. It must then lie within kMinIterations to kMaxIterations, the salt
// must be non-empty hex, and the hash must be exactly kHashBytes. Any failure drops the record.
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
    if (r.iterations < kMinIterations || r.iterations > kMaxIterations || !salt || salt->empty() || !hash ||
        hash->size() != kHashBytes) {
        return std::nullopt;
    }
    r.salt = std::move(*salt);
    std::copy(hash->begin(), hash->end(), r.hash.begin());
    return r;
}

// The path goes through UTF-16, so non-ASCII names reach Qt as the same characters.
QString qtPath(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

// The problem of one entry (the file or its folder) that must belong to `owner`, or nullopt.
std::optional<std::string> entryProblem(const std::filesystem::path& path, bool folder, FileOwner owner) {
    const std::string name = folder ? "its folder " + path.string() : std::string("the file");
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path, ec);
    if (ec) {
        return name + " cannot be examined: " + ec.message();
    }
    if (std::filesystem::is_symlink(status)) {
        return name + " is a symbolic link";
    }
    if (folder ? !std::filesystem::is_directory(status) : !std::filesystem::is_regular_file(status)) {
        return name + (folder ? " is not a folder" : " is not a regular file");
    }
    if (auto why = OthersMayChange(path, owner)) {
        return name + " " + *why;
    }
    return std::nullopt;
}

// Whether anything is at `path`, a dangling link included.
bool present(const std::filesystem::path& path) {
    // exists on symlink_status is true for a link whose target is missing. An error leaves the
    // status not-found, so the entry counts as absent.
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// A bare file name has no parent, so its folder is the current one.
std::filesystem::path folderOf(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// Creates the missing folders of `dir`, each owner-only.
bool makeFolders(const std::filesystem::path& dir, std::string& error) {
    std::filesystem::path partial;
    for (const auto& part : dir) {
        partial /= part;
        if (present(partial)) {
            continue;
        }
        if (!QDir().mkdir(qtPath(partial),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) &&
            !present(partial)) {
            error = "cannot create the folder " + partial.string();
            return false;
        }
    }
    return true;
}

// Refuses a file or a folder that is not to be trusted; creates the folder when it is missing.
bool prepareToWrite(const std::filesystem::path& path, FileOwner owner, std::string& error) {
    const std::filesystem::path dir = folderOf(path);
    if (!present(dir) && !makeFolders(dir, error)) {
        return false;
    }
    std::optional<std::string> problem = entryProblem(dir, true, owner);
    if (!problem && present(path)) {
        problem = entryProblem(path, false, owner);
    }
    if (problem) {
        error = path.string() + ": " + *problem + "; nothing was changed.";
        return false;
    }
    return true;
}

// Replaces the file at `path` by `text`, never leaving a partial file or a moment when the text is
// readable by anyone but the owner.
bool writeOwnerOnly(const std::filesystem::path& path, const std::string& text, std::string& error) {
    QSaveFile out(qtPath(path));
    const bool ok =
        out.open(QIODevice::WriteOnly) &&
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
        out.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) &&
        out.flush(); // the last bytes reach the disk here: a full one fails the write
    if (!ok) {
        error = "cannot write " + path.string() + ": " + out.errorString().toStdString();
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        error = "cannot replace " + path.string() + ": " + out.errorString().toStdString();
        return false;
    }
    return true;
}

std::filesystem::path configHome() {
#ifndef _WIN32
    // An XDG_CONFIG_HOME that is not an absolute path is ignored, as the base directory rules say.
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(xdg)) {
        if (qEnvironmentVariableIsEmpty("HOME")) {
            return {}; // Qt would answer with the root folder
        }
        return std::filesystem::path((QDir::homePath() + "/.config").toStdU16String());
    }
#endif
    // Reached on Windows, and elsewhere when XDG_CONFIG_HOME is absolute. An empty answer from Qt
    // leaves the user path empty.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base.isEmpty() ? std::filesystem::path() : std::filesystem::path(base.toStdU16String());
}

std::filesystem::path systemFolder() {
#ifdef _WIN32
    // On Windows, the last of Qt's generic config locations is taken as the system-wide folder.
    const QStringList all = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    return all.isEmpty() ? std::filesystem::path() : std::filesystem::path(all.last().toStdU16String());
#else
    return "/etc";
#endif
}

// The number of characters of UTF-8 text; nullopt when the text is not valid UTF-8.
std::optional<std::size_t> characterCount(const std::string& text) {
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    const QString decoded = QString::fromUtf8(bytes);
    if (decoded.toUtf8() != bytes) {
        return std::nullopt; // a malformed sequence came back as a replacement character
    }
    return static_cast<std::size_t>(decoded.toUcs4().size());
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

// Each call draws a fresh salt of kSaltBytes, so hashing the same code twice gives different
// records, and Matches accepts the code against either.
CodeRecord HashCode(const std::string& code, int iterations) {
    CodeRecord r;
    r.iterations = iterations;
    r.salt.resize(kSaltBytes);
    if (LoadedCrypto().randomBytes(r.salt.data(), static_cast<int>(r.salt.size())) != 1) {
        throw std::runtime_error("no random salt available");
    }
    r.hash = derive(code, r.salt, iterations);
    return r;
}

// A record whose iteration count or salt derive cannot use is refused without hashing; the lower
// bound here is 1, not kMinIterations. CRYPTO_memcmp returns 0 for equal bytes, and its running
// time does not depend on where they differ.
bool Matches(const CodeRecord& record, const std::string& text) {
    if (record.iterations < 1 || record.iterations > kMaxIterations || record.salt.empty()) {
        return false;
    }
    const auto key = derive(text, record.salt, record.iterations);
    return LoadedCrypto().equal(key.data(), record.hash.data(), key.size()) == 0;
}

// Vendor is always written before service. A kind with no record writes no line, so a file holding
// neither kind has only the two comment lines.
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

// Lines are read one at a time with any trailing CR removed. Comment lines, lines without '=',
// unknown kinds and invalid records are skipped. A later valid line for a kind replaces an earlier
// one.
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

// The checks run in order: empty, a control byte (below 0x20, or DEL), invalid UTF-8, more than
// kMaxCodeLength characters, and then the field's initial text. Bytes of 0x80 and above pass the
// control check and are judged by the UTF-8 decoding.
std::optional<std::string> CodeProblem(const std::string& code) {
    if (code.empty()) {
        return "The code is empty; nothing was changed.";
    }
    for (const char c : code) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return "The code holds a control character, which nobody can type into the code field; nothing "
                   "was changed.";
        }
    }
    const auto length = characterCount(code);
    if (!length) {
        return "The code is not valid UTF-8 text; nothing was changed.";
    }
    if (*length > kMaxCodeLength) {
        return "The code is longer than " + std::to_string(kMaxCodeLength) +
               " characters; nothing was changed.";
    }
    if (code == kInitialFieldText) {
        return "The code field shows this text at every start; choose another code.";
    }
    return std::nullopt;
}

// True only for a non-empty code made of whitespace alone, such as "   "; an empty code gives
// false.
bool IsAllBlank(const std::string& code) {
    return !code.empty() &&
           QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size())).trimmed().isEmpty();
}

// Either path stays empty when its folder cannot be found, and the readers treat an empty path as
// no file.
AccessPaths DefaultAccessPaths() {
    AccessPaths p;
    const auto home = configHome();
    if (!home.empty()) {
        p.user = home / "kelvane" / "access.conf";
    }
    const auto system = systemFolder();
    if (!system.empty()) {
        p.system = system / "kelvane" / "access.conf";
    }
    return p;
}

// An empty or missing path has no problem. The file is checked before its folder, and the first
// problem found is returned.
std::optional<std::string> AccessFileProblem(const std::filesystem::path& path, FileOwner owner) {
    if (path.empty() || !present(path)) {
        return std::nullopt;
    }
    if (auto problem = entryProblem(path, false, owner)) {
        return problem;
    }
    return entryProblem(folderOf(path), true, owner);
}

// Every failure gives an empty AccessFile: a missing file, an ownership problem (the only case
// that warns), a file that cannot be opened, or one over kMaxFileBytes. Reading one byte beyond
// the limit tells a file of exactly the limit from a longer one.
AccessFile ReadAccessFile(const std::filesystem::path& path, FileOwner owner, std::ostream& warnings) {
    if (path.empty() || !present(path)) {
        return {};
    }
    if (auto problem = AccessFileProblem(path, owner)) {
        warnings << "kelvane: ignoring " << path.string() << ": " << *problem << "\n" << std::flush;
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

std::unique_ptr<AccessCodes> LoadAccessCodes(const AccessPaths& paths, std::ostream& warnings) {
    // The system file is read first. A user record replaces the system record of its kind, and a
    // kind set only by the system file is kept.
    AccessFile merged = ReadAccessFile(paths.system, FileOwner::System, warnings);
    const AccessFile user = ReadAccessFile(paths.user, FileOwner::User, warnings);
    for (CodeKind kind : {CodeKind::Vendor, CodeKind::Service}) {
        if (user[kind]) {
            merged[kind] = user[kind];
        }
    }
    return std::make_unique<HashedAccessCodes>(std::move(merged));
}

std::unique_ptr<AccessCodes> LoadAccessCodes() {
    return LoadAccessCodes(DefaultAccessPaths(), std::cerr);
}

// Without a record for the kind, no text matches.
bool HashedAccessCodes::isVendorCode(const std::string& text) const {
    return file_.vendor && Matches(*file_.vendor, text);
}

bool HashedAccessCodes::isServiceCode(const std::string& text) const {
    return file_.service && Matches(*file_.service, text);
}

// The order is: code check, iteration range, folder and file checks (which may create the folder),
// re-read, the check against the other kind, hashing, and then the single write. Every early
// return leaves the file as it was.
ToolResult SetCode(const std::filesystem::path& path, CodeKind kind, const std::string& code, int iterations,
                   FileOwner owner) {
    if (auto problem = CodeProblem(code)) {
        return {false, *problem};
    }
    if (iterations < kMinIterations || iterations > kMaxIterations) {
        return {false, "Iteration count out of range; nothing was changed."};
    }
    std::string error;
    if (!prepareToWrite(path, owner, error)) {
        return {false, error};
    }
    std::stringstream ignored; // the file is trusted: nothing to warn about
    AccessFile file = ReadAccessFile(path, owner, ignored);
    const CodeKind other = kind == CodeKind::Vendor ? CodeKind::Service : CodeKind::Vendor;
    try {
        // Matches hashes the new code with the other record's salt, which lets the two kinds be
        // kept from sharing a code even though only hashes are stored. An exception from loading
        // libcrypto or from hashing becomes a failed result.
        if (file[other] && Matches(*file[other], code)) {
            return {false, "The vendor and service codes must differ; nothing was changed."};
        }
        file[kind] = HashCode(code, iterations);
    } catch (const std::exception& e) {
        return {false, std::string("The code could not be hashed (") + e.what() + "); nothing was changed."};
    }
    if (!writeOwnerOnly(path, FormatAccessFile(file), error)) {
        return {false, error};
    }
    return {true, "The " + KindName(kind) + " code is set in " + path.string() + "."};
}

ToolResult ClearCode(const std::filesystem::path& path, CodeKind kind, FileOwner owner) {
    // A missing file counts as success: there is nothing to clear.
    if (!present(path)) {
        return {true, "No " + KindName(kind) + " code is set in " + path.string() + "."};
    }
    std::string error;
    if (!prepareToWrite(path, owner, error)) {
        return {false, error};
    }
    std::stringstream ignored;
    AccessFile file = ReadAccessFile(path, owner, ignored);
    if (!file[kind]) {
        return {true, "No " + KindName(kind) + " code is set in " + path.string() + "."};
    }
    file[kind].reset();
    // With no record left, the file is removed instead of being written with only its comment
    // lines.
    if (!file.vendor && !file.service) {
        std::error_code ec;
        if (!std::filesystem::remove(path, ec)) {
            return {false, "cannot remove " + path.string() + ": " + ec.message()};
        }
        return {true, "The " + KindName(kind) + " code is cleared; " + path.string() + " is removed."};
    }
    if (!writeOwnerOnly(path, FormatAccessFile(file), error)) {
        return {false, error};
    }
    return {true, "The " + KindName(kind) + " code is cleared in " + path.string() + "."};
}

} // namespace kelvane::factory
