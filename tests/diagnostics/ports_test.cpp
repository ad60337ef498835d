// Why a port does not open, on real files and through a fake where the test cannot make the case
// (permission, as root); giving devices COM names; the unit search on a scripted line.
#include "diagnostics/open_failure.h"
#include "diagnostics/serial_devices.h"
#include "diagnostics/unit_search.h"
#include "link/frames.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <pty.h>
#include <sys/file.h>
#include <unistd.h>

namespace kelvane::test {
namespace {

namespace fs = std::filesystem;
using diagnostics::OpenFailureCause;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(OpenFailure, CausesOnRealFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string base = dir.path().toStdString();
    const std::string file = base + "/plain";
    std::ofstream(file) << "not a port";
    const auto probe = diagnostics::SystemProbe();

    // A pseudo-terminal is a serial device; held under the lock this tool takes, it is busy.
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string pts = ::ttyname(slave);
    ASSERT_EQ(::flock(slave, LOCK_EX | LOCK_NB), 0);

    struct Case {
        std::string device;
        OpenFailureCause cause;
        const char* summary;
        const char* detail;
    };
    const Case cases[] = {
        {base + "/missing", OpenFailureCause::NoSuchDevice, "no such device", "kelvane/ports"},
        {file, OpenFailureCause::NotSerial, "not a serial device (a regular file)", "regular file"},
        {base, OpenFailureCause::NotSerial, "not a serial device (a folder)", "folder"},
        {"/dev/null", OpenFailureCause::NotSerial, "not a serial device", "not a serial line"},
        {pts, OpenFailureCause::Busy, "busy", "another program or another Kelvane"},
        {"", OpenFailureCause::NoPortChosen, "No port chosen", "Port Num:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        const diagnostics::OpenFailure f = diagnostics::DiagnoseDevice(
            c.device.empty() ? "COM0" : "COM3", c.device, base + "/kelvane/ports", *probe);
        EXPECT_EQ(f.cause, c.cause);
        EXPECT_TRUE(Has(f.summary, c.summary)) << f.summary;
        EXPECT_TRUE(Has(f.detail, c.detail)) << f.detail;
        if (!c.device.empty()) {
            EXPECT_TRUE(Has(f.summary, "COM3 → " + c.device)) << f.summary;
        }
    }
    ::close(slave);
    ::close(master);
}

// A fake file system for what a privileged test process cannot meet.
struct FakeProbe : diagnostics::DeviceProbe {
    Info info{Type::CharDevice, 20, "dialout", 0, "root"};
    OpenInfo open{OpenResult::Denied, false, false};
    Info stat(const std::string&) override { return info; }
    OpenInfo tryOpen(const std::string&) override { return open; }
    std::string userName() override { return "tech"; }
};

TEST(OpenFailure, CausesThroughAFakeProbe) {
    FakeProbe probe;
    diagnostics::OpenFailure f = diagnostics::DiagnoseDevice("COM2", "/dev/ttyUSB0", "/a", probe);
    EXPECT_EQ(f.cause, OpenFailureCause::PermissionDenied);
    EXPECT_EQ(f.summary, "COM2 → /dev/ttyUSB0: permission denied (group dialout)");
    EXPECT_TRUE(Has(f.detail, "sudo usermod -aG dialout tech")) << f.detail;

    // The group is named for the user to join only when it is there for serial lines; else the hint
    // says who owns the device and gives it to dialout with a udev rule.
    struct Group {
        const char* name;
        bool join;
    };
    for (const Group g : {Group{"uucp", true}, Group{"tty", true}, Group{"root", false}, Group{"disk", false},
                          Group{"plugdev", false}, Group{"", false}}) {
        SCOPED_TRACE(g.name);
        probe.info.groupName = g.name;
        probe.info.gid = 6;
        f = diagnostics::DiagnoseDevice("COM2", "/dev/ttyACM0", "/a", probe);
        EXPECT_EQ(f.cause, OpenFailureCause::PermissionDenied);
        const std::string group = *g.name != 0 ? g.name : "6";
        if (g.join) {
            EXPECT_TRUE(Has(f.detail, "sudo usermod -aG " + group + " tech")) << f.detail;
        } else {
            EXPECT_FALSE(Has(f.detail, "usermod -aG " + group)) << f.detail;
            EXPECT_EQ(f.summary, "COM2 → /dev/ttyACM0: permission denied (owner root, group " + group + ")");
            EXPECT_TRUE(Has(f.detail, "belongs to the user root and the group " + group)) << f.detail;
            EXPECT_TRUE(Has(f.detail, "KERNEL==\"ttyACM0\", GROUP=\"dialout\", MODE=\"0660\"")) << f.detail;
            EXPECT_TRUE(Has(f.detail, "sudo usermod -aG dialout tech")) << f.detail;
        }
    }

    probe.open.result = diagnostics::DeviceProbe::OpenResult::Busy;
    f = diagnostics::DiagnoseDevice("COM2", "/dev/ttyUSB0", "/a", probe);
    EXPECT_EQ(f.cause, OpenFailureCause::Busy);

    probe.open.result = diagnostics::DeviceProbe::OpenResult::NoDevice; // /dev/ttyS3 with no UART
    f = diagnostics::DiagnoseDevice("COM4", "/dev/ttyS3", "/a", probe);
    EXPECT_EQ(f.cause, OpenFailureCause::NoSuchDevice);
    EXPECT_TRUE(Has(f.detail, "/a")) << f.detail;
}

std::string LinkOf(const fs::path& p) {
    return fs::read_symlink(p).string();
}

TEST(ComNames, AnExistingNameIsReplacedOnlyWhenAskedTo) {
    QTemporaryDir dir;
    const fs::path folder = fs::path(dir.path().toStdString()) / "kelvane" / "ports";
    using diagnostics::AliasStatus;

    auto r = diagnostics::AssignComName(folder, 3, "/dev/serial/by-id/usb-A", false);
    EXPECT_EQ(r.status, AliasStatus::Written);
    EXPECT_EQ(LinkOf(folder / "COM3"), "/dev/serial/by-id/usb-A");

    r = diagnostics::AssignComName(folder, 3, "/dev/serial/by-id/usb-A", false);
    EXPECT_EQ(r.status, AliasStatus::Unchanged);

    r = diagnostics::AssignComName(folder, 3, "/dev/ttyUSB1", false);
    EXPECT_EQ(r.status, AliasStatus::Taken);
    EXPECT_EQ(r.current, "/dev/serial/by-id/usb-A");
    EXPECT_EQ(LinkOf(folder / "COM3"), "/dev/serial/by-id/usb-A") << "not replaced silently";

    r = diagnostics::AssignComName(folder, 3, "/dev/ttyUSB1", true);
    EXPECT_EQ(r.status, AliasStatus::Written);
    EXPECT_EQ(LinkOf(folder / "COM3"), "/dev/ttyUSB1");

    // Something that is not a link is never touched.
    std::ofstream(folder / "COM4") << "mine";
    r = diagnostics::AssignComName(folder, 4, "/dev/ttyUSB1", true);
    EXPECT_EQ(r.status, AliasStatus::Failed);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "COM4")));

    EXPECT_EQ(diagnostics::AssignComName(folder, 0, "/dev/x", true).status, AliasStatus::Failed);
    EXPECT_EQ(diagnostics::AssignComName(folder, 10, "/dev/x", true).status, AliasStatus::Failed);
    // No leftovers of the replacement.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) {
        ++entries;
    }
    EXPECT_EQ(entries, 2);
}

TEST(ComNames, DevicesGetTheirStablePathAndComNames) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    std::ofstream(root / "ttyUSB0") << "";
    std::ofstream(root / "ttyUSB1") << "";
    fs::create_directories(root / "by-id");
    fs::create_symlink(root / "ttyUSB1", root / "by-id" / "usb-FTDI_X-if00");
    fs::create_directories(root / "ports");
    fs::create_symlink(root / "by-id" / "usb-FTDI_X-if00", root / "ports" / "COM2");
    fs::create_symlink(root / "ttyUSB1", root / "ports" / "COM5");
    fs::create_symlink(root / "ttyUSB0", root / "ports" / "COM7");

    std::vector<diagnostics::SerialDevice> devices(2);
    devices[0].device = (root / "ttyUSB0").string();
    devices[1].device = (root / "ttyUSB1").string();
    diagnostics::AttachNames(devices, root / "by-id", root / "ports");
    EXPECT_EQ(devices[0].byIdPath, "");
    EXPECT_EQ(devices[0].stableTarget(), devices[0].device);
    EXPECT_EQ(devices[0].comNames, std::vector<std::string>{"COM7"});
    EXPECT_EQ(devices[1].byIdPath, (root / "by-id" / "usb-FTDI_X-if00").string());
    EXPECT_EQ(devices[1].stableTarget(), devices[1].byIdPath);
    EXPECT_EQ(devices[1].comNames, (std::vector<std::string>{"COM2", "COM5"}));
}

// A line with units behind it: each answers the firmware read at its own address and baud rate.
class UnitsOnALine : public diagnostics::SearchLine {
  public:
    std::map<int, int> units; // address -> baud
    int baud = 9600;
    std::vector<int> bauds;
    std::vector<std::vector<std::uint8_t>> writes;
    std::deque<std::uint8_t> input;

    bool setBaudRate(int b) override {
        bauds.push_back(b);
        baud = b;
        return b != 4800; // one rate the line refuses
    }
    void write(std::span<const std::uint8_t> bytes) override {
        writes.emplace_back(bytes.begin(), bytes.end());
        const auto it = units.find(bytes[0]);
        if (it == units.end() || it->second != baud) {
            return;
        }
        std::vector<std::uint8_t> reply{bytes[0], 0x04, 18};
        const char* fw = "KV-20A V1.3";
        for (int i = 0; i < 18; ++i) {
            reply.push_back(i < 11 ? static_cast<std::uint8_t>(fw[i]) : 0);
        }
        for (std::uint8_t b : WithCrc(reply)) {
            input.push_back(b);
        }
    }
    void purgeInput() override { input.clear(); }
    std::size_t queryInput() override { return input.size(); }
    std::size_t read(std::span<std::uint8_t> into) override {
        const std::size_t n = std::min(into.size(), input.size());
        for (std::size_t i = 0; i < n; ++i) {
            into[i] = input.front();
            input.pop_front();
        }
        return n;
    }
    void close() override {}
};

TEST(UnitSearch, FindsEachUnitAtItsAddressAndRateAndOnlyReads) {
    UnitsOnALine line;
    line.units = {{5, 19200}, {9, 9600}, {30, 9600}};
    diagnostics::UnitSearch search(line, {.first = 1, .last = 12, .bauds = {9600, 4800, 19200}});
    std::int64_t now = 0;
    while (!search.done() && now < 1000000) {
        search.tick(now);
        now += search.msToNextStep(now);
    }
    ASSERT_TRUE(search.done());
    ASSERT_EQ(search.found().size(), 2u);
    EXPECT_EQ(search.found()[0].address, 9);
    EXPECT_EQ(search.found()[0].baud, 9600);
    EXPECT_EQ(search.found()[0].firmware, "KV-20A V1.3");
    EXPECT_EQ(search.found()[1].address, 5);
    EXPECT_EQ(search.found()[1].baud, 19200);
    EXPECT_EQ(search.tried(), search.total());
    EXPECT_EQ(line.bauds, (std::vector<int>{9600, 4800, 19200}));
    // 12 addresses at each of the two rates the line took; nothing but the firmware read.
    ASSERT_EQ(line.writes.size(), 24u);
    for (const auto& w : line.writes) {
        const link::Request firmware = link::BuildRead(w[0], link::TransactionId::FirmwareVersion);
        EXPECT_EQ(w, std::vector<std::uint8_t>(firmware.view().begin(), firmware.view().end()));
    }
}

// A silent address costs its timeout and nothing more: 100 ms for the unit to turn around plus the
// request and the reply on the wire, not rounded up to the look-out interval, and the next request
// goes out as the wait ends. A found unit costs the time until its reply is seen and one look's
// pause before the next request.
TEST(UnitSearch, EachAddressCostsTheWireTimeAndTheTurnaroundOnly) {
    struct Case {
        int baud;
        int perAddressMs;
    };
    const Case cases[] = {{9600, 133}, {19200, 117}, {2400, 230}, {115200, 103}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        EXPECT_EQ(diagnostics::UnitSearch::TimeoutMs(c.baud, 100), c.perAddressMs);
        UnitsOnALine line;
        line.baud = c.baud;
        diagnostics::UnitSearch search(line, {.first = 1, .last = 247, .bauds = {c.baud}});
        std::int64_t now = 0;
        std::vector<std::int64_t> sentAt;
        while (!search.done() && now < 1000000) {
            const std::size_t before = line.writes.size();
            search.tick(now);
            if (line.writes.size() > before) {
                sentAt.push_back(now);
            }
            now += search.msToNextStep(now);
        }
        ASSERT_TRUE(search.done());
        ASSERT_EQ(sentAt.size(), 247u);
        for (std::size_t i = 1; i < sentAt.size(); ++i) {
            ASSERT_EQ(sentAt[i] - sentAt[i - 1], c.perAddressMs) << "address " << i + 1;
        }
    }
    // A unit that answers at once is done at the first look, and the next request follows a look later.
    UnitsOnALine line;
    line.units = {{3, 9600}};
    diagnostics::UnitSearch search(line, {.first = 3, .last = 4, .bauds = {9600}});
    search.tick(0); // address 3 asked
    search.tick(search.msToNextStep(0));
    ASSERT_EQ(search.found().size(), 1u);
    EXPECT_EQ(line.writes.size(), 1u);
    search.tick(2 * diagnostics::kSearchTickMs);
    EXPECT_EQ(line.writes.size(), 2u);
}

TEST(UnitSearch, CancelStopsAtOnce) {
    UnitsOnALine line;
    diagnostics::UnitSearch search(line, {.first = 1, .last = 247, .bauds = {9600}});
    for (int i = 0; i < 50; ++i) {
        search.tick(i * diagnostics::kSearchTickMs);
    }
    const std::size_t sent = line.writes.size();
    EXPECT_GT(sent, 0u);
    search.cancel();
    search.tick(50 * diagnostics::kSearchTickMs);
    EXPECT_TRUE(search.done());
    EXPECT_EQ(line.writes.size(), sent);
}

} // namespace
} // namespace kelvane::test
