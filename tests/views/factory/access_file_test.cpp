// access.conf: what kelvane-access writes, how the window reads it back, and that no code is ever
// stored in the clear or readable by anyone but its owner.
#include "views/factory/access_codes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvane::factory {
namespace {

namespace fs = std::filesystem;
// The fewest iterations a file may hold keep the suite fast.
constexpr int kTestIterations = kMinIterations;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// `count` copies of `text`.
std::string u8s(int count, const std::string& text) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

std::string hex(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        static constexpr char d[] = "0123456789abcdef";
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

unsigned mode(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

class AccessFileTest : public ::testing::Test {
  protected:
    AccessFileTest() {
        std::string templ = (fs::temp_directory_path() / "kelvane-access-XXXXXX").string();
        root = ::mkdtemp(templ.data());
        path = root / "config" / "kelvane" / "access.conf";
    }
    ~AccessFileTest() override { fs::remove_all(root); }

    ToolResult set(CodeKind kind, const std::string& code) {
        return SetCode(path, kind, code, kTestIterations);
    }
    std::unique_ptr<AccessCodes> load() {
        std::stringstream warnings;
        auto codes = LoadAccessCodes({path, root / "none"}, warnings);
        EXPECT_EQ(warnings.str(), "");
        return codes;
    }

    fs::path root;
    fs::path path;
};

TEST_F(AccessFileTest, SetCreatesOwnerOnlyFolderAndFileWithoutTheCodeInTheClear) {
    const mode_t old = ::umask(0); // even a permissive umask leaves them owner-only
    const ToolResult r = set(CodeKind::Vendor, "Kelvin-Alpha7");
    ::umask(old);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message.find("Kelvin-Alpha7"), std::string::npos);

    EXPECT_EQ(mode(path), 0600U);
    EXPECT_EQ(mode(path.parent_path()), 0700U);
    EXPECT_EQ(mode(path.parent_path().parent_path()), 0700U);

    const std::string text = slurp(path);
    for (const std::string& needle :
         {std::string("Kelvin-Alpha7"), std::string("kelvin-alpha7"), hex("Kelvin-Alpha7")}) {
        EXPECT_EQ(text.find(needle), std::string::npos) << needle;
    }
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);

    const auto codes = load();
    EXPECT_TRUE(codes->isVendorCode("Kelvin-Alpha7"));
    EXPECT_FALSE(codes->isServiceCode("Kelvin-Alpha7"));
}

TEST_F(AccessFileTest, TheSameCodeHashesDifferentlyEachTime) {
    const CodeRecord a = HashCode("70321", kTestIterations);
    const CodeRecord b = HashCode("70321", kTestIterations);
    EXPECT_NE(a.salt, b.salt);
    EXPECT_NE(a.hash, b.hash);
    EXPECT_TRUE(Matches(a, "70321"));
    EXPECT_TRUE(Matches(b, "70321"));
}

TEST_F(AccessFileTest, SetAndClearKeepTheOtherCode) {
    ASSERT_TRUE(set(CodeKind::Vendor, "Kelvin-Alpha7").ok);
    ASSERT_TRUE(set(CodeKind::Service, "70321").ok);
    ASSERT_TRUE(set(CodeKind::Vendor, "Kelvin-Beta8").ok); // replaces the vendor code
    auto codes = load();
    EXPECT_FALSE(codes->isVendorCode("Kelvin-Alpha7"));
    EXPECT_TRUE(codes->isVendorCode("Kelvin-Beta8"));
    EXPECT_TRUE(codes->isServiceCode("70321"));

    ASSERT_TRUE(ClearCode(path, CodeKind::Vendor).ok);
    EXPECT_EQ(mode(path), 0600U);
    codes = load();
    EXPECT_FALSE(codes->isVendorCode("Kelvin-Beta8"));
    EXPECT_TRUE(codes->isServiceCode("70321"));

    // Clearing what is not there is harmless; clearing the last code removes the file.
    EXPECT_TRUE(ClearCode(path, CodeKind::Vendor).ok);
    ASSERT_TRUE(ClearCode(path, CodeKind::Service).ok);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(load()->isServiceCode("70321"));
}

TEST_F(AccessFileTest, SetRefusesCodesThatWouldMisbehave) {
    ASSERT_TRUE(set(CodeKind::Service, "70321").ok);
    const std::string before = slurp(path);
    struct Case {
        CodeKind kind;
        std::string code;
    };
    const Case cases[] = {
        {CodeKind::Vendor, ""},
        {CodeKind::Vendor, "4860118252"}, // the field's start-up text would unlock at every start
        {CodeKind::Vendor, "70321"},      // the other code: both features at once
        // What nobody can type into the field: control characters, malformed UTF-8, over 64 characters.
        {CodeKind::Vendor, "ab\ncd"},
        {CodeKind::Vendor, std::string("ab\0cd", 5)},
        {CodeKind::Vendor, "ab\tcd"},
        {CodeKind::Vendor, "ab\x1b[0m"},
        {CodeKind::Vendor, "ab\x7f"},
        {CodeKind::Vendor, "\x01"},
        {CodeKind::Vendor, "K\xe4lte"}, // Latin-1, not UTF-8
        {CodeKind::Vendor, "\xc3"},     // a sequence cut short
        {CodeKind::Vendor, "\xc0\xaf"}, // an overlong form of '/'
        {CodeKind::Vendor, std::string(65, '7')},
        {CodeKind::Vendor, u8s(64, "\u00e4") + "x"}, // 65 characters in 129 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const ToolResult r = set(c.kind, c.code);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.message.empty());
        if (!c.code.empty()) {
            EXPECT_EQ(r.message.find(c.code), std::string::npos);
        }
    }
    EXPECT_EQ(slurp(path), before);
}

TEST_F(AccessFileTest, CodesUpToSixtyFourCharactersAndBlankCodesAreStored) {
    const std::string longest = u8s(63, "\u00e4") + "\u2603"; // 64 characters in 129 bytes
    ASSERT_TRUE(set(CodeKind::Vendor, longest).ok);
    ASSERT_TRUE(set(CodeKind::Service, "   ").ok); // the tool asks twice for it; the file takes it
    const auto codes = load();
    EXPECT_TRUE(codes->isVendorCode(longest));
    EXPECT_TRUE(codes->isServiceCode("   "));
    EXPECT_FALSE(codes->isServiceCode("  "));

    EXPECT_TRUE(IsAllBlank("   "));
    EXPECT_TRUE(IsAllBlank("\u3000 ")); // an ideographic space is a blank too
    EXPECT_FALSE(IsAllBlank(" 1 "));
    EXPECT_FALSE(IsAllBlank(""));
}

TEST_F(AccessFileTest, TheUsersCodeWinsOverTheSystemWideOne) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the system-wide file must be root's";
    }
    const fs::path system = root / "etc" / "access.conf";
    ASSERT_TRUE(SetCode(system, CodeKind::Vendor, "SysVendor1", kTestIterations, FileOwner::System).ok);
    ASSERT_TRUE(SetCode(system, CodeKind::Service, "SysService1", kTestIterations, FileOwner::System).ok);
    ASSERT_TRUE(set(CodeKind::Vendor, "UserVendor1").ok);

    std::stringstream warnings;
    const auto codes = LoadAccessCodes({path, system}, warnings);
    EXPECT_TRUE(codes->isVendorCode("UserVendor1"));
    EXPECT_FALSE(codes->isVendorCode("SysVendor1"));
    EXPECT_TRUE(codes->isServiceCode("SysService1")); // the user's file has no service code

    const auto systemOnly = LoadAccessCodes({root / "missing.conf", system}, warnings);
    EXPECT_TRUE(systemOnly->isVendorCode("SysVendor1"));
    EXPECT_EQ(warnings.str(), "");
}

TEST(AccessFileParse, DamagedEntriesLeaveTheirCodeUnconfigured) {
    const CodeRecord good = HashCode("Kelvin-Alpha7", kTestIterations);
    AccessFile f;
    f.vendor = good;
    const std::string line = FormatAccessFile(f);
    const std::string entry = line.substr(line.find("vendor="));
    const auto replaceField = [&](int field, const std::string& with) {
        std::string e = entry;
        std::size_t start = e.find('=') + 1;
        for (int i = 0; i < field; ++i) {
            start = e.find('$', start) + 1;
        }
        const std::size_t end = std::min(e.find('$', start), e.find('\n', start));
        return e.replace(start, end - start, with);
    };

    ASSERT_TRUE(ParseAccessFile(entry).vendor.has_value());
    EXPECT_TRUE(Matches(*ParseAccessFile("\r\n# comment\n" + entry).vendor, "Kelvin-Alpha7"));
    for (const char* count : {"100000", "1000000"}) {
        EXPECT_TRUE(ParseAccessFile(replaceField(1, count)).vendor.has_value()) << count;
    }

    const std::string damaged[] = {
        replaceField(0, "pbkdf2-sha1"),
        replaceField(1, "0"),
        replaceField(1, "99999"),   // too cheap to guess
        replaceField(1, "1000001"), // would keep every check of the field busy for long
        replaceField(1, "99999999"),
        replaceField(1, "-5"),
        replaceField(1, ""),
        replaceField(2, ""),
        replaceField(2, "zz"),
        replaceField(3, "abcd"), // too short
        entry.substr(0, entry.rfind('$')),
        "vendor " + entry.substr(6),
        "Vendor" + entry.substr(6),
    };
    for (const std::string& text : damaged) {
        SCOPED_TRACE(text);
        const AccessFile parsed = ParseAccessFile(text);
        EXPECT_FALSE(parsed.vendor.has_value());
        EXPECT_FALSE(parsed.service.has_value());
    }
}

// Lines as earlier versions of the tool wrote them (the hashes made independently of this code) keep
// opening the features they were written for.
TEST(AccessFileParse, StoredFilesOfEarlierVersionsStillMatch) {
    const AccessFile file =
        ParseAccessFile("# Kelvane access codes, written by kelvane-access. Only salted hashes are kept:\n"
                        "# <kind>=pbkdf2-sha256$<iterations>$<salt>$<hash>\n"
                        "vendor=pbkdf2-sha256$200000$000102030405060708090a0b0c0d0e0f$"
                        "944239d9e0fcd1178e5bc2af1a9e6a4558e42c3b5521ae5bcbfed6535c6ea49b\n"
                        "service=pbkdf2-sha256$100000$101112131415161718191A1B1C1D1E1F$"
                        "2f6f7ecf6b73de5bb13d7fe7f95a214cfb14d0da8aa65fa0a8a49da1e70cd6de\r\n");
    const HashedAccessCodes codes(file);
    EXPECT_TRUE(codes.isVendorCode("Kelvin-Alpha7"));
    EXPECT_FALSE(codes.isVendorCode("Kelvin-Alpha8"));
    EXPECT_TRUE(codes.isServiceCode("K\u00e4lte-\u03a97"));
    EXPECT_FALSE(codes.isServiceCode("Kalte-\u03a97"));
}

#ifdef __linux__
bool CryptoMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("/libcrypto.so") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The window never maps libcrypto unless a code is hashed or checked. The check runs in a fresh
// process of this binary, where no other test has hashed a code yet.
TEST(AccessCodesLibraryDeathTest, LibcryptoIsLoadedWhenACodeIsFirstHashed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (CryptoMapped()) {
                std::fputs("libcrypto was mapped before any code was hashed\n", stderr);
                std::_Exit(1);
            }
            const CodeRecord record = HashCode("Kelvin-Alpha7", kTestIterations);
            const bool mapped = CryptoMapped();
            const bool matches = Matches(record, "Kelvin-Alpha7") && !Matches(record, "Kelvin-Alpha8");
            std::fprintf(stderr, "mapped after %d, matches %d\n", mapped, matches);
            std::_Exit(mapped && matches ? 0 : 2);
        },
        testing::ExitedWithCode(0), "mapped after 1, matches 1");
}
#endif

} // namespace
} // namespace kelvane::factory
