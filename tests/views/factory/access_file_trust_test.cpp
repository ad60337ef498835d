// Which access files the window trusts and the tool touches: nobody but the file's owner (the user,
// or root for the system-wide file) may be able to have put it there. The same table of files and
// folders is tried on the window's loader, on the tool's functions and on the kelvane-access program.
#include "support/child_process.h"
#include "views/factory/access_codes.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvane::factory {
namespace {

namespace fs = std::filesystem;

// Both codes are hashed or sent to the tool below, and every message and snapshot check looks for
// them, so neither may turn up in any output.
const std::string kVendor = "Kv-Trust-4412";
const std::string kService = "55012";
// Only root can lchown to this user, so every case that uses it sets needsRoot; the expected
// reasons quote 65534, and changing the number means changing those strings too.
constexpr uid_t kOtherUser = 65534; // nobody

bool isRoot() {
    return ::geteuid() == 0;
}

// Reading in binary mode returns bytes such as CR LF unchanged, so two snapshots compare the exact
// contents.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes each byte as two lowercase digits, high nibble first: the byte 0xa7 gives "a7". This lets
// salt and hash be searched for in warning text.
std::string hex(const std::uint8_t* bytes, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        static constexpr char d[] = "0123456789abcdef";
        out += d[bytes[i] >> 4];
        out += d[bytes[i] & 15];
    }
    return out;
}

// Everything under `dir`: kind, mode, owner and contents (or link target) of each entry.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> out;
    // The iterator does not follow links to folders, so a linked folder is recorded as a link; its
    // target, set aside under root by replaceByLink, is walked as its own entry.
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        // st_mode also holds the type bits, so a file replaced by a folder or a pipe changes the
        // string even when the permission bits stay the same.
        std::string what = std::to_string(st.st_mode) + "/" + std::to_string(st.st_uid) + "/";
        if (S_ISLNK(st.st_mode)) {
            what += fs::read_symlink(it->path()).string();
        } else if (S_ISREG(st.st_mode)) {
            what += slurp(it->path());
        }
        // Keys are relative to dir and std::map keeps them sorted, so two snapshots of the same
        // tree compare equal whatever order the walk took.
        out[fs::relative(it->path(), dir).string()] = what;
    }
    return out;
}

// A good file at <root>/config/kelvane/access.conf (owner-only, in an owner-only folder, both codes
// set) that each case then spoils in its own way.
struct Case {
    const char* name;
    FileOwner owner;
    // Receives root, the kelvane folder and access.conf; an empty function leaves the good file as
    // arrange built it.
    std::function<void(const fs::path& root, const fs::path& dir, const fs::path& file)> arrange;
    // Otherwise a substring that the warning and the tool's message must both contain.
    const char* reason; // nullptr: the file is trusted
    // Cases that need chown or a root-owned system file; as a non-root user they are skipped.
    bool needsRoot = false;
};

// ASSERT returns only from this helper, so callers check HasFatalFailure after arrange to stop the
// loop.
void chmodOrFail(const fs::path& p, mode_t mode) {
    ASSERT_EQ(::chmod(p.c_str(), mode), 0) << p;
}
void chownOrFail(const fs::path& p, uid_t uid) {
    // lchown changes the entry itself, not a link's target; gid -1 leaves the group as it is.
    ASSERT_EQ(::lchown(p.c_str(), uid, static_cast<gid_t>(-1)), 0) << p;
}
// Moves the good file or folder aside and leaves a link to it in its place.
void replaceByLink(const fs::path& p) {
    // The moved entry goes two levels up, e.g. root/config/real-access.conf for the file or
    // root/real-kelvane for the folder, so it is outside the path under test but still inside
    // root.
    const fs::path aside = p.parent_path().parent_path() / ("real-" + p.filename().string());
    fs::rename(p, aside);
    fs::create_symlink(aside, p);
}

const std::vector<Case>& cases() {
    // Built once; the generic lambdas take whichever of root, dir and file they need.
    static const std::vector<Case> all = {
        {"owner-only file and folder", FileOwner::User, {}, nullptr},
        {"file and folder readable by all", FileOwner::User,
         [](auto&, auto& dir, auto& file) {
             // Readable by all is still trusted: only write access by others makes a file
             // untrusted.
             chmodOrFail(file, 0644);
             chmodOrFail(dir, 0755);
         },
         nullptr},
        {"config home writable by all", FileOwner::User, // only the file's own folder counts
         [](auto&, auto& dir, auto&) { chmodOrFail(dir.parent_path(), 0777); }, nullptr},
        {"file writable by group", FileOwner::User, [](auto&, auto&, auto& file) { chmodOrFail(file, 0620); },
         "the file is writable by group or others"},
        {"file writable by others", FileOwner::User,
         [](auto&, auto&, auto& file) { chmodOrFail(file, 0606); },
         "the file is writable by group or others"},
        {"folder writable by group", FileOwner::User, [](auto&, auto& dir, auto&) { chmodOrFail(dir, 0770); },
         "/kelvane is writable by group or others"},
        {"folder writable by all, sticky", FileOwner::User,
         [](auto&, auto& dir, auto&) { chmodOrFail(dir, 01777); }, "/kelvane is writable by group or others"},
        {"file is a link to a good file", FileOwner::User,
         [](auto&, auto&, auto& file) { replaceByLink(file); }, "the file is a symbolic link"},
        {"file is a dangling link", FileOwner::User,
         [](auto&, auto&, auto& file) {
             fs::remove(file);
             // The link target does not exist, yet the link is refused for what it is, not for
             // failing to open.
             fs::create_symlink("/nonexistent/access.conf", file);
         },
         "the file is a symbolic link"},
        {"folder is a link to a good folder", FileOwner::User,
         [](auto&, auto& dir, auto&) { replaceByLink(dir); }, "/kelvane is a symbolic link"},
        {"a folder in the file's place", FileOwner::User,
         [](auto&, auto&, auto& file) {
             fs::remove(file);
             fs::create_directory(file);
             // owner_all keeps the mode owner-only, so the wrong type is the only fault.
             fs::permissions(file, fs::perms::owner_all);
         },
         "the file is not a regular file"},
        {"a pipe in the file's place", FileOwner::User, // reading it would block the window
         [](auto&, auto&, auto& file) {
             fs::remove(file);
             // Mode 0600 leaves the type as the only fault.
             ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
         },
         "the file is not a regular file"},
        {"file of another user", FileOwner::User,
         [](auto&, auto&, auto& file) { chownOrFail(file, kOtherUser); },
         "the file is owned by user 65534, not by you", true},
        {"folder of another user", FileOwner::User,
         [](auto&, auto& dir, auto&) { chownOrFail(dir, kOtherUser); },
         "/kelvane is owned by user 65534, not by you", true},
        {"system file and folder of root", FileOwner::System, {}, nullptr, true},
        {"system file of a user", FileOwner::System,
         [](auto&, auto&, auto& file) {
             // As a non-root user the file is already not root's, so it is refused with no chown;
             // that is why this case lacks needsRoot.
             if (isRoot()) {
                 chownOrFail(file, kOtherUser);
             }
         },
         "not by root"},
        {"system folder of a user", FileOwner::System,
         [](auto&, auto& dir, auto& file) {
             if (isRoot()) {
                 chownOrFail(dir, kOtherUser);
             } else {
                 (void)file; // as a user the file is the user's as well, and refused first
             }
         },
         "not by root"},
    };
    return all;
}

class AccessFileTrust : public ::testing::Test {
  protected:
    // mkdtemp fills in the XXXXXX in place inside templ and creates a folder that only the owner
    // can use.
    AccessFileTrust() {
        std::string templ = (fs::temp_directory_path() / "kelvane-trust-XXXXXX").string();
        root = ::mkdtemp(templ.data());
        dir = root / "config" / "kelvane";
        file = dir / "access.conf";
    }
    ~AccessFileTrust() override { fs::remove_all(root); }

    // Builds the good file with a record made by the tool's own functions, then spoils it.
    void arrange(const Case& c) {
        // Clears everything the previous case left behind, including links and the entries set
        // aside by replaceByLink.
        fs::remove_all(root / "config");
        for (const auto& entry : fs::directory_iterator(root)) {
            fs::remove_all(entry.path());
        }
        // Static, so the hashing cost is paid once per process; every case then stores the same
        // salt and hash.
        static const CodeRecord record = HashCode(kVendor, kMinIterations);
        AccessFile codes;
        codes.vendor = record;
        fs::create_directories(dir);
        // The permissions are set explicitly because create_directories and ofstream follow the
        // umask.
        fs::permissions(root / "config", fs::perms::owner_all);
        fs::permissions(dir, fs::perms::owner_all);
        {
            std::ofstream out(file, std::ios::binary);
            out << FormatAccessFile(codes);
        }
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        // Salt and hash in hex plus the plain code; no warning or message may contain any of them.
        secrets = {hex(codes.vendor->salt.data(), codes.vendor->salt.size()),
                   hex(codes.vendor->hash.data(), codes.vendor->hash.size()), kVendor};
        if (c.arrange) {
            c.arrange(root, dir, file);
        }
    }
    bool skip(const Case& c) const { return c.needsRoot && !isRoot(); }

    fs::path root, dir, file;
    std::vector<std::string> secrets; // the code, its salt and hash: never in a message
};

TEST_F(AccessFileTrust, TheWindowIgnoresAnUntrustedFileAndSaysWhyOnce) {
    for (const Case& c : cases()) {
        if (skip(c)) {
            continue;
        }
        SCOPED_TRACE(c.name);
        arrange(c);
        if (HasFatalFailure()) {
            return;
        }
        std::stringstream warnings;
        // A user file goes in the first slot and a system file in the second, each with a path
        // that does not exist, so the file is judged by the rules for its owner.
        const AccessPaths paths =
            c.owner == FileOwner::User ? AccessPaths{file, root / "none"} : AccessPaths{root / "none", file};
        const auto codes = LoadAccessCodes(paths, warnings);
        EXPECT_EQ(codes->isVendorCode(kVendor), c.reason == nullptr);
        if (c.reason == nullptr) {
            EXPECT_EQ(warnings.str(), "");
            continue;
        }
        const std::string line = warnings.str();
        // rfind at position 0 is a starts-with check.
        EXPECT_EQ(line.rfind("kelvane: ignoring " + file.string() + ": ", 0), 0U) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
        // Exactly one newline: one warning line per ignored file.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        for (const std::string& secret : secrets) {
            EXPECT_EQ(line.find(secret), std::string::npos) << secret;
        }
    }
}

TEST_F(AccessFileTrust, TheToolRefusesAnUntrustedFileAndChangesNothing) {
    for (const Case& c : cases()) {
        if (skip(c)) {
            continue;
        }
        // Each case runs twice, adding the service code and clearing the vendor code, and arrange
        // rebuilds the tree in between.
        for (const bool clear : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (clear ? ", clear" : ", set"));
            arrange(c);
            if (HasFatalFailure()) {
                return;
            }
            const auto before = snapshot(root);
            const ToolResult r = clear ? ClearCode(file, CodeKind::Vendor, c.owner)
                                       : SetCode(file, CodeKind::Service, kService, kMinIterations, c.owner);
            EXPECT_EQ(r.ok, c.reason == nullptr) << r.message;
            if (c.reason == nullptr) {
                // A trusted set adds a line; a trusted clear removes the only code and with it the
                // file, so either way the snapshot differs.
                EXPECT_NE(snapshot(root), before);
                continue;
            }
            EXPECT_EQ(snapshot(root), before);
            EXPECT_NE(r.message.find(c.reason), std::string::npos) << r.message;
            EXPECT_NE(r.message.find("nothing was changed"), std::string::npos) << r.message;
            EXPECT_EQ(r.message.find(kService), std::string::npos);
        }
    }
}

TEST_F(AccessFileTrust, TheToolRefusesAnUntrustedFolderEvenWithoutAFile) {
    fs::create_directories(dir);
    // Writable by group, writable by others, and writable by all with the sticky bit: each is
    // refused.
    for (const mode_t mode : {0770, 0707, 01777}) {
        SCOPED_TRACE(mode);
        chmodOrFail(dir, mode);
        const ToolResult r = SetCode(file, CodeKind::Vendor, kVendor, kMinIterations);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.message.find("writable by group or others"), std::string::npos) << r.message;
        // symlink_status also counts a dangling link as present.
        EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
        EXPECT_TRUE(fs::is_empty(dir));
    }
    fs::remove(dir);
    fs::create_directories(root / "elsewhere");
    // The folder is now a link to another folder; the tool must write nothing into it.
    fs::create_directory_symlink(root / "elsewhere", dir);
    EXPECT_FALSE(SetCode(file, CodeKind::Vendor, kVendor, kMinIterations).ok);
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
}

#ifdef KELVANE_ACCESS_TOOL
// The program itself: its exit status, its one line on standard error, and the file left alone.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// XDG_CONFIG_HOME points at root/config, so the program's own user file is the fixture's file.
// Closing the write channel gives the program end of input after the typed lines.
ToolRun runTool(const fs::path& configHome, const QStringList& args, const std::string& input) {
    QProcess p;
    test::EndsWithTest(p);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(configHome.string()));
    p.setProcessEnvironment(env);
    p.start(KELVANE_ACCESS_TOOL, args);
    EXPECT_TRUE(p.waitForStarted(30000));
    p.write(input.data(), static_cast<qint64>(input.size()));
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    // A crash gives -1, which no expected status accepts.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

TEST_F(AccessFileTrust, TheProgramRefusesWithAReasonAndAFailingStatus) {
    for (const Case& c : cases()) {
        // The program is tested only on user cases, since it finds its file through
        // XDG_CONFIG_HOME.
        if (skip(c) || c.owner != FileOwner::User) {
            continue;
        }
        SCOPED_TRACE(c.name);
        arrange(c);
        if (HasFatalFailure()) {
            return;
        }
        const auto before = snapshot(root);
        // Types the service code once, followed by a newline.
        const ToolRun run = runTool(root / "config", {"set", "service"}, kService + "\n");
        if (c.reason == nullptr) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(LoadAccessCodes({file, root / "none"}, std::cerr)->isServiceCode(kService));
            continue;
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.err.rfind("kelvane-access: " + file.string() + ": ", 0), 0U) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(snapshot(root), before);
    }
}

TEST_F(AccessFileTrust, TheProgramRefusesUntypableCodesAndConfirmsBlankOnes) {
    struct Input {
        const char* name;
        std::string lines;
        int status;
        // Empty for successful runs; an empty string is always found.
        const char* says; // a part of its standard error
    };
    const Input inputs[] = {
        {"tab", "ab\tcd\n", 1, "control character"},
        {"escape", "\x1b[A\n", 1, "control character"},
        {"65 characters", std::string(65, 'k') + "\n", 1, "longer than 64 characters"},
        {"blank, not confirmed", "   \n", 1, "not confirmed"},
        {"blank, confirmed otherwise", "   \n  \n", 1, "not confirmed"},
        {"blank, confirmed", "   \n   \n", 0, "nothing but blanks"},
        {"64 characters", std::string(64, 'k') + "\n", 0, ""},
        {"line ends in CR LF", "55012\r\n", 0, ""},
    };
    for (const Input& in : inputs) {
        SCOPED_TRACE(in.name);
        // Each input starts with no config, so whether the file exists depends only on this run.
        fs::remove_all(root / "config");
        const ToolRun run = runTool(root / "config", {"set", "vendor"}, in.lines);
        EXPECT_EQ(run.status, in.status) << run.err;
        EXPECT_NE(run.err.find(in.says), std::string::npos) << run.err;
        EXPECT_EQ(fs::exists(file), in.status == 0);
        // The first line without CR or LF; for the CR LF input it is "55012", which must match the
        // stored vendor code without the CR.
        const std::string code = in.lines.substr(0, in.lines.find_first_of("\r\n"));
        EXPECT_EQ(run.out.find(code), std::string::npos);
        EXPECT_EQ(run.err.find(code), std::string::npos);
        if (in.status == 0) {
            EXPECT_TRUE(LoadAccessCodes({file, root / "none"}, std::cerr)->isVendorCode(code));
        }
    }
}
#endif

} // namespace
} // namespace kelvane::factory
