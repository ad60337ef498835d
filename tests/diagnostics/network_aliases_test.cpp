// Network lines' alias files: written only with a line that reads back the same, replaced only when
// asked, listed with what they hold; and why a network line did not open.
#include "diagnostics/network_aliases.h"
#include "diagnostics/open_failure.h"
#include "link/serial_port.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace kelvane::test {
namespace {

namespace fs = std::filesystem;
using diagnostics::AliasStatus;
using link::NetworkLine;
using K = NetworkLine::Kind;

// Reads the whole file as raw bytes so the tests compare exactly what was written, trailing
// newline included; a file that cannot be opened yields an empty string.
std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class NetworkAliases : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    // No test here creates this folder before its first write, so a successful write is expected
    // to create it.
    const fs::path folder = fs::path(dir.path().toStdString()) / "kelvane" / "ports";
};

TEST_F(NetworkAliases, OnlyLinesThatReadBackTheSameAreWritten) {
    struct Case {
        const char* name;
        int number;
        NetworkLine line;
        const char* file; // what COM<number> holds afterwards; nullptr: no file
    };
    // Each refused case uses its own number, so an earlier success cannot make its file exist;
    // only COM5, COM6 and COM7 should be written. The IPv6 host goes in brackets so the colon
    // before the port stays unambiguous.
    const Case cases[] = {
        {"gateway", 5, {K::ModbusTcp, "10.0.0.21", 502}, "modbus-tcp://10.0.0.21:502\n"},
        {"device server by name", 6, {K::RtuOverTcp, "ds-3.site", 4001}, "rtu-tcp://ds-3.site:4001\n"},
        {"IPv6 in brackets", 7, {K::ModbusTcp, "fd00::20", 502}, "modbus-tcp://[fd00::20]:502\n"},
        {"a line break in the host", 1, {K::RtuOverTcp, "a\nrtu-tcp://b", 1}, nullptr},
        {"a path in the host", 2, {K::RtuOverTcp, "../../x", 1}, nullptr},
        {"port 0", 3, {K::RtuOverTcp, "host", 0}, nullptr},
        {"empty host", 4, {K::RtuOverTcp, "", 502}, nullptr},
        {"COM0", 0, {K::RtuOverTcp, "host", 502}, nullptr},
        {"COM10", 10, {K::RtuOverTcp, "host", 502}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With false nothing may be replaced; no case here meets an existing file, so the result
        // depends only on the line and the number.
        const diagnostics::AliasResult r = diagnostics::WriteNetworkAlias(folder, c.number, c.line, false);
        const fs::path file = folder / ("COM" + std::to_string(c.number));
        if (c.file) {
            EXPECT_EQ(r.status, AliasStatus::Written);
            EXPECT_EQ(Contents(file), c.file);
        } else {
            EXPECT_EQ(r.status, AliasStatus::Failed);
            EXPECT_FALSE(r.message.empty());
            // A refused write leaves no file behind, not even an empty or partial one.
            EXPECT_FALSE(fs::exists(file));
        }
    }
    // Only the three files, no leftovers, and nothing outside the folder.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) {
        ++entries;
    }
    // Three is COM5, COM6 and COM7; a temporary file left by a write would raise the count.
    EXPECT_EQ(entries, 3);
    // Joined to the folder, "../../x" would land two levels up, at the temporary directory's top,
    // which is where this looks.
    EXPECT_FALSE(fs::exists(folder.parent_path().parent_path() / "x"));
}

TEST_F(NetworkAliases, AnExistingNameIsReplacedOnlyWhenAskedToAndListed) {
    const NetworkLine first{K::RtuOverTcp, "10.0.0.20", 4001};
    const NetworkLine second{K::ModbusTcp, "10.0.0.21", 502};
    ASSERT_EQ(diagnostics::WriteNetworkAlias(folder, 5, first, false).status, AliasStatus::Written);
    // Writing the same line again is reported as Unchanged, not Written.
    EXPECT_EQ(diagnostics::WriteNetworkAlias(folder, 5, first, false).status, AliasStatus::Unchanged);
    auto r = diagnostics::WriteNetworkAlias(folder, 5, second, false);
    EXPECT_EQ(r.status, AliasStatus::Taken);
    // The current text is reported without the file's trailing newline.
    EXPECT_EQ(r.current, "rtu-tcp://10.0.0.20:4001");
    EXPECT_EQ(diagnostics::WriteNetworkAlias(folder, 5, second, true).status, AliasStatus::Written);
    EXPECT_EQ(Contents(folder / "COM5"), "modbus-tcp://10.0.0.21:502\n");

    // a device's link is taken over only when asked; something else is never touched
    fs::create_symlink("/dev/ttyUSB0", folder / "COM3");
    // A COM name that is a device link counts as taken; its link target is reported as current,
    // and with replace set it becomes a plain alias file.
    r = diagnostics::WriteNetworkAlias(folder, 3, first, false);
    EXPECT_EQ(r.status, AliasStatus::Taken);
    EXPECT_EQ(r.current, "/dev/ttyUSB0");
    EXPECT_EQ(diagnostics::WriteNetworkAlias(folder, 3, first, true).status, AliasStatus::Written);
    EXPECT_FALSE(fs::is_symlink(folder / "COM3"));
    fs::create_directory(folder / "COM4");
    // A directory is neither an alias file nor a link, so even replace cannot take it.
    EXPECT_EQ(diagnostics::WriteNetworkAlias(folder, 4, first, true).status, AliasStatus::Failed);
    std::ofstream(folder / "COM6") << "garbage";

    // The directory COM4 is left out; a file that does not parse is still listed, with no line and
    // its raw text. The expected order is ascending by number.
    const auto aliases = diagnostics::ListNetworkAliases(folder);
    ASSERT_EQ(aliases.size(), 3u);
    EXPECT_EQ(aliases[0].number, 3);
    EXPECT_EQ(aliases[0].line, first);
    EXPECT_EQ(aliases[1].number, 5);
    EXPECT_EQ(aliases[1].line, second);
    EXPECT_EQ(aliases[2].number, 6);
    EXPECT_EQ(aliases[2].line, std::nullopt);
    EXPECT_EQ(aliases[2].text, "garbage");

    // a device may take a network line's name when asked
    r = diagnostics::AssignComName(folder, 5, "/dev/ttyUSB1", false);
    EXPECT_EQ(r.status, AliasStatus::Taken);
    EXPECT_EQ(r.current, "modbus-tcp://10.0.0.21:502");
    EXPECT_EQ(diagnostics::AssignComName(folder, 5, "/dev/ttyUSB1", true).status, AliasStatus::Written);
    EXPECT_EQ(fs::read_symlink(folder / "COM5"), "/dev/ttyUSB1");

    // Removing an alias file reports Written; a name that is a device link is left in place and
    // reported as Unchanged.
    EXPECT_EQ(diagnostics::RemoveNetworkAlias(folder, 3).status, AliasStatus::Written);
    EXPECT_FALSE(fs::exists(folder / "COM3"));
    EXPECT_EQ(diagnostics::RemoveNetworkAlias(folder, 5).status, AliasStatus::Unchanged) << "a link stays";
    EXPECT_TRUE(fs::is_symlink(folder / "COM5"));
}

TEST(NetworkOpenFailure, SaysWhyTheLineDidNotOpen) {
    QTemporaryDir dir;
    // DiagnoseOpenFailure is given only the COM name, so this test points XDG_CONFIG_HOME at the
    // temporary directory, where the aliases are looked up, and restores the saved value at the
    // end.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    const fs::path folder = fs::path(dir.path().toStdString()) / "kelvane" / "ports";
    fs::create_directories(folder);
    std::ofstream(folder / "COM5") << "modbus-tcp://10.0.0.21:502\n";
    // This alias has no port, so it is expected to be diagnosed as a bad alias.
    std::ofstream(folder / "COM6") << "modbus-tcp://10.0.0.21\n";

    const diagnostics::OpenFailure refused = diagnostics::DiagnoseOpenFailure("COM5", "connection refused");
    EXPECT_EQ(refused.cause, diagnostics::OpenFailureCause::NoConnection);
    // The summary joins the name, the alias text and the given reason; the detail names the alias
    // folder.
    EXPECT_EQ(refused.summary, "COM5 → modbus-tcp://10.0.0.21:502: connection refused");
    EXPECT_NE(refused.detail.find(folder.string()), std::string::npos) << refused.detail;

    const diagnostics::OpenFailure bad = diagnostics::DiagnoseOpenFailure("COM6");
    EXPECT_EQ(bad.cause, diagnostics::OpenFailureCause::BadAlias);
    // The detail shows the form an alias must take.
    EXPECT_NE(bad.detail.find("modbus-tcp://HOST:PORT"), std::string::npos) << bad.detail;
    qputenv("XDG_CONFIG_HOME", saved);
}

} // namespace
} // namespace kelvane::test
