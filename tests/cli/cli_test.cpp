// kelvane-cli against the simulated controller: the round trip of a unit's configuration through a
// file, and its refusals.
#include "configfiles/config_file.h"
#include "device/parameters.h"
#include "link/pty_line.h"
#include "recording/alarm_log.h"
#include "recording/columns.h"
#include "support/child_process.h"
#include "support/file_size_limit.h"
#include "support/flood_server.h"
#include "support/pdf_tools.h"
#include "support/realistic_settings.h"
#include "support/sim_process.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kelvane {
namespace {

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// `fileSizeLimit`: the program may make no file longer (a full disk), 0 for none.
CliRun Cli(const QStringList& args, rlim_t fileSizeLimit = 0) {
    QProcess p;
    test::EndsWithTest(p, [fileSizeLimit] {
        if (fileSizeLimit > 0) {
            std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
            rlimit small{};
            getrlimit(RLIMIT_FSIZE, &small);
            small.rlim_cur = fileSizeLimit;
            setrlimit(RLIMIT_FSIZE, &small);
        }
    });
    p.start(KELVANE_CLI, args);
    CliRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        r.err = "kelvane-cli did not finish";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

class CliTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(sim.ready()) << sim.error(); }
    std::string file(const std::string& name, const std::string& text) {
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path) << text;
        return path;
    }
    configfiles::Settings parse(const std::string& text) {
        // A file of its own each time: QSettings caches what it read by path, size and time.
        const auto loaded = configfiles::Load(file("parsed" + std::to_string(++parsed) + ".cfg", text));
        EXPECT_TRUE(loaded.settings.has_value())
            << (loaded.problems.empty() ? text : configfiles::Describe(loaded.problems[0]));
        return loaded.settings.value_or(configfiles::Settings{});
    }
    test::SimProcess sim{KELVANE_SIM};
    QTemporaryDir dir;
    int parsed = 0;
};

TEST_F(CliTest, ReadChangeWriteBackAndTheUnitHoldsTheSavedValues) {
    const CliRun readRun = Cli({"read", "COM1"});
    ASSERT_EQ(readRun.exitCode, 0) << readRun.err;
    const configfiles::Settings saved = parse(readRun.out);
    EXPECT_EQ(saved.unitAddress, 1);
    EXPECT_FALSE(saved.firmware.empty());
    const std::string path = file("unit.cfg", readRun.out);

    // Someone changes the unit.
    EXPECT_EQ(sim.command("set holding 0 1234").rfind("ok", 0), 0u);
    EXPECT_EQ(sim.command("set holding 41 300").rfind("ok", 0), 0u);
    EXPECT_EQ(sim.command("set holding 26 0").rfind("ok", 0), 0u);
    const CliRun compare = Cli({"compare", "COM1", QString::fromStdString(path)});
    EXPECT_EQ(compare.exitCode, 1) << compare.err;
    EXPECT_NE(compare.out.find("Internal Fan  StepRev"), std::string::npos) << compare.out << compare.err;
    EXPECT_NE(compare.out.find("1234"), std::string::npos) << compare.out;
    EXPECT_NE(compare.out.find("Compressor"), std::string::npos) << compare.out;
    EXPECT_NE(compare.out.find("Heater"), std::string::npos) << compare.out;

    const CliRun write = Cli({"write", "COM1", QString::fromStdString(path)});
    ASSERT_EQ(write.exitCode, 0) << write.err;
    EXPECT_EQ(write.out, "14 groups written and verified (unit address 1)\n");

    const CliRun again = Cli({"read", "COM1"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(parse(again.out).values, saved.values);
    const CliRun same = Cli({"compare", "COM1", QString::fromStdString(path)});
    EXPECT_EQ(same.exitCode, 0) << same.out << same.err;
    EXPECT_EQ(same.out, "No differences.\n");
}

TEST_F(CliTest, BadFileIsRefusedNamingTheFieldAndNothingIsSent) {
    const CliRun readRun = Cli({"read", "COM1"});
    ASSERT_EQ(readRun.exitCode, 0) << readRun.err;
    std::string text = readRun.out;
    const auto at = text.find("\nPluseNo=");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, text.find('\n', at + 1) - at, "\nPluseNo=300");
    const auto stepRev = text.find("\nStepRev=");
    text.replace(stepRev, text.find('\n', stepRev + 1) - stepRev, "\nStepRev=1111");
    const std::string path = file("bad.cfg", text);

    const CliRun write = Cli({"write", "COM1", QString::fromStdString(path)});
    EXPECT_EQ(write.exitCode, 2);
    EXPECT_NE(write.err.find("InternalFan/PluseNo = 300: out of range; allowed 0 to 255"), std::string::npos)
        << write.err;
    EXPECT_NE(write.err.find("line "), std::string::npos) << write.err;
    // Nothing reached the unit: its StepRev is not the file's 1111.
    const CliRun after = Cli({"read", "COM1"});
    EXPECT_EQ(parse(after.out).values, parse(readRun.out).values);
}

// A unit that acknowledges every write but keeps another value in one register: the write says which
// field and fails.
TEST_F(CliTest, WriteFailsWhenAFieldDoesNotVerify) {
    const CliRun readRun = Cli({"read", "COM1"});
    ASSERT_EQ(readRun.exitCode, 0) << readRun.err;
    const std::string path = file("unit.cfg", readRun.out);
    const std::string stepRev = std::to_string(parse(readRun.out).values.at(0) == "1234" ? 1235 : 1234);
    EXPECT_EQ(sim.command("keep holding 0 " + stepRev).rfind("ok", 0), 0u);

    const CliRun write = Cli({"write", "COM1", QString::fromStdString(path)});
    EXPECT_EQ(write.exitCode, 1) << write.out << write.err;
    EXPECT_EQ(write.out, "");
    EXPECT_NE(write.err.find("InternalFan/StepRev: the file has " + parse(readRun.out).values.at(0) +
                             ", the unit holds " + stepRev),
              std::string::npos)
        << write.err;
    EXPECT_EQ(write.err.find("Heater"), std::string::npos) << "only the field that differs: " << write.err;
}

// A backup read into a file and written back leaves every register of the unit as it was, with
// realistic settings; a field the unit does not take is named with the file's own value.
TEST_F(CliTest, BackupAndRestoreLeaveEveryRegisterAsItWas) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const auto words = test::RealisticSettings(seed);
        for (const auto& [reg, word] : words) {
            ASSERT_EQ(
                sim.command("set holding " + std::to_string(reg) + " " + std::to_string(word)).rfind("ok", 0),
                0u);
        }
        const CliRun readRun = Cli({"read", "COM1"});
        ASSERT_EQ(readRun.exitCode, 0) << readRun.err;
        const std::string path = file("backup" + std::to_string(seed) + ".cfg", readRun.out);
        const CliRun write = Cli({"write", "COM1", QString::fromStdString(path)});
        EXPECT_EQ(write.exitCode, 0) << write.err;
        EXPECT_EQ(write.out, "14 groups written and verified (unit address 1)\n");
        for (const auto& [reg, word] : words) {
            EXPECT_EQ(sim.command("get holding " + std::to_string(reg)),
                      "ok holding " + std::to_string(reg) + " = " + std::to_string(word))
                << device::RegisterAt(reg).field;
        }
    }
}

TEST_F(CliTest, WriteComparesTheUnitWithTheFilesOwnValues) {
    ASSERT_EQ(sim.command("set holding 4 383").rfind("ok", 0), 0u);
    const CliRun readRun = Cli({"read", "COM1"});
    ASSERT_EQ(readRun.exitCode, 0) << readRun.err;
    std::string text = readRun.out;
    const auto at = text.find("\nMaxTemp=38.3\n");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 14, "\nMaxTemp=38.4\n");
    const std::string path = file("warmer.cfg", text);
    // The unit acknowledges the write and keeps 38.3.
    ASSERT_EQ(sim.command("keep holding 4 383").rfind("ok", 0), 0u);
    const CliRun write = Cli({"write", "COM1", QString::fromStdString(path)});
    EXPECT_EQ(write.exitCode, 1) << write.out;
    EXPECT_NE(write.err.find("InternalFan/MaxTemp: the file has 38.4, the unit holds 38.3"),
              std::string::npos)
        << write.err;
}

// The compressor model needs the service code: write leaves it as the unit holds it and does not
// hold a file of another model against the unit.
TEST_F(CliTest, WriteLeavesTheCompressorModelAndAFileOfAnotherModelVerifies) {
    const CliRun readRun = Cli({"read", "COM1"});
    ASSERT_EQ(readRun.exitCode, 0) << readRun.err;
    const std::string model = parse(readRun.out).values.at(44);
    const std::string other = model == "3" ? "4" : "3";
    std::string text = readRun.out;
    const auto at = text.find("\nModel=" + model + "\n", text.find("[CompressorModel]"));
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, model.size() + 8, "\nModel=" + other + "\n");
    ASSERT_EQ(parse(text).values.at(44), other);
    const std::string path = file("other-model.cfg", text);

    const CliRun write = Cli({"write", "COM1", QString::fromStdString(path)});
    EXPECT_EQ(write.exitCode, 0) << write.out << write.err;
    EXPECT_EQ(write.out, "14 groups written and verified (unit address 1)\n");
    EXPECT_EQ(sim.command("get holding 44"), "ok holding 44 = " + model);
}

// A file that gives the unit another address (and was read from a unit on the highest address a
// file names) moves the unit; the verification reads it back there.
TEST_F(CliTest, WriteOfANewAddressVerifiesAtTheNewAddress) {
    const CliRun readRun = Cli({"read", "COM1"});
    ASSERT_EQ(readRun.exitCode, 0) << readRun.err;
    std::string text = readRun.out;
    const auto unit = text.find("\nAddress=1\n");
    ASSERT_NE(unit, std::string::npos);
    text.replace(unit, 11, "\nAddress=255\n");
    const auto device = text.find("\nAddress=1\n", text.find("[DeviceAddress]"));
    ASSERT_NE(device, std::string::npos) << text;
    text.replace(device, 11, "\nAddress=7\n");
    const std::string path = file("moved.cfg", text);

    const CliRun write = Cli({"write", "COM1", QString::fromStdString(path)});
    ASSERT_EQ(write.exitCode, 0) << write.err;
    EXPECT_EQ(write.out, "14 groups written and verified (unit address 7)\n");
    EXPECT_EQ(Cli({"read", "COM1"}).exitCode, 1) << "the old address no longer answers";
    const CliRun moved = Cli({"read", "COM1", "--address", "7"});
    ASSERT_EQ(moved.exitCode, 0) << moved.err;
    EXPECT_EQ(parse(moved.out).unitAddress, 7);
    EXPECT_EQ(parse(moved.out).values.at(27), "7");
}

TEST_F(CliTest, StatusAsTextAndJson) {
    const CliRun text = Cli({"status", "COM1"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("IndoorTemp"), std::string::npos);
    EXPECT_NE(text.out.find("Alarms"), std::string::npos);

    EXPECT_EQ(sim.command("set ireg 6 600").rfind("ok", 0), 0u); // 60.0 V
    const CliRun json = Cli({"status", "COM1", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
    EXPECT_DOUBLE_EQ(o["DcVoltage"].toDouble(), 60.0) << json.out;
    EXPECT_TRUE(o["Running"].isBool());
    EXPECT_TRUE(o["Alarms"].isArray());
}

TEST_F(CliTest, UsageAndPortErrorsHaveTheirExitStatus) {
    EXPECT_EQ(Cli({"read", "COM7"}).exitCode, 3);
    EXPECT_EQ(Cli({"read", "COM0"}).exitCode, 3);
    EXPECT_EQ(Cli({"frobnicate", "COM1"}).exitCode, 2);
    EXPECT_EQ(Cli({"write", "COM1"}).exitCode, 2);
    for (const QStringList& extra : {QStringList{"read", "COM1", "extra"}, QStringList{"status", "COM1", "x"},
                                     QStringList{"write", "COM1", "a.cfg", "b.cfg"}}) {
        const CliRun r = Cli(extra);
        EXPECT_EQ(r.exitCode, 2) << extra.join(' ').toStdString();
        EXPECT_NE(r.err.find("expected read PORT"), std::string::npos) << r.err;
    }
    EXPECT_EQ(Cli({"read", "COM1", "--address", "300"}).exitCode, 2);
    // A unit that does not answer on the address asked for.
    const CliRun silent = Cli({"read", "COM1", "--address", "9"});
    EXPECT_EQ(silent.exitCode, 1);
    EXPECT_NE(silent.err.find("no valid answer"), std::string::npos) << silent.err;
    // Usage errors the option parser finds are usage errors too.
    for (const QStringList& bad : {QStringList{"read", "COM1", "--frobnicate"},
                                   QStringList{"read", "COM1", "-q"}, QStringList{"report", "COM1", "-o"}}) {
        const CliRun r = Cli(bad);
        EXPECT_EQ(r.exitCode, 2) << bad.join(' ').toStdString() << ": " << r.err;
        EXPECT_NE(r.err.find("(--help)"), std::string::npos) << r.err;
    }
    const CliRun help = Cli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("4 the report's file cannot be written"), std::string::npos) << help.out;
    const CliRun version = Cli({"--version"});
    EXPECT_EQ(version.out, "kelvane-cli " + configfiles::ToolVersion() + "\n");
}

// The same COM names as the window: COM2 a file naming the simulator on the network.
TEST(CliNetworkLine, StatusOverBothKindsOfNetworkLineAndARefusedOne) {
    for (const char* kind : {"rtu-tcp", "modbus-tcp"}) {
        SCOPED_TRACE(kind);
        const int port = test::FreeLoopbackPort();
        test::SimProcess::Options options;
        options.extraArgs = {std::string("--") + (kind[0] == 'r' ? "tcp" : "modbus-tcp"),
                             std::to_string(port)};
        test::SimProcess sim(KELVANE_SIM, options);
        ASSERT_TRUE(sim.ready()) << sim.error();
        ASSERT_EQ(sim.command("set ireg 6 600").rfind("ok", 0), 0u);
        const std::filesystem::path folder = std::filesystem::path(sim.configHome()) / "kelvane" / "ports";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "COM2") << kind << "://127.0.0.1:" << port << "\n";

        const CliRun json = Cli({"status", "COM2", "--json"});
        ASSERT_EQ(json.exitCode, 0) << json.err;
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
        EXPECT_DOUBLE_EQ(o["DcVoltage"].toDouble(), 60.0) << json.out;

        std::ofstream(folder / "COM3") << kind << "://127.0.0.1:" << test::FreeLoopbackPort() << "\n";
        const CliRun refused = Cli({"status", "COM3"});
        EXPECT_EQ(refused.exitCode, 3);
        EXPECT_NE(refused.err.find("connection refused"), std::string::npos) << refused.err;
    }
}

// A peer that floods either kind of network line: kelvane-cli holds no more than a serial line
// would, ends with "no valid answer" and says that the line flooded.
TEST(CliNetworkLine, AFloodingPeerIsAnUnansweredLineOfBoundedSize) {
    test::AliasFolder aliases;
    for (const char* kind : {"rtu-tcp", "modbus-tcp"}) {
        SCOPED_TRACE(kind);
        test::FloodServer flood;
        std::ofstream(aliases.folder() / "COM2") << kind << "://127.0.0.1:" << flood.port() << "\n";
        const CliRun status = Cli({"status", "COM2"});
        EXPECT_EQ(status.exitCode, 1) << status.err;
        EXPECT_NE(status.err.find("no valid answer"), std::string::npos) << status.err;
        EXPECT_NE(status.err.find("flooded"), std::string::npos) << status.err;
        EXPECT_GT(flood.sent(), std::uint64_t{1} << 20) << "the peer did flood";
        // The largest of the programs this test has run so far, the flooded ones included.
        rusage children{};
        ::getrusage(RUSAGE_CHILDREN, &children);
        EXPECT_LT(children.ru_maxrss, 150 * 1024) << "kB";
    }
}

// The report of a unit after a known change: every field as `read` gives it, in the PDF's text on one
// line with its key; the live values, the notes and the line statistics; the same as Markdown.
TEST_F(CliTest, ReportHoldsEveryFieldAndValueAsReadAfterAChange) {
    EXPECT_EQ(sim.command("set holding 0 1234").rfind("ok", 0), 0u); // InternalFan/StepRev
    EXPECT_EQ(sim.command("set holding 41 300").rfind("ok", 0), 0u); // Compressor/StartTemp 30
    EXPECT_EQ(sim.command("set ireg 4 275").rfind("ok", 0), 0u);     // indoor temperature 27.5
    const CliRun readRun = Cli({"read", "COM1"});
    ASSERT_EQ(readRun.exitCode, 0) << readRun.err;
    const configfiles::Settings unit = parse(readRun.out);
    ASSERT_EQ(unit.values.at(0), "1234");

    const std::string notes = file("notes.txt", "Filter cleaned.\nCompressor start set to 30.\n");
    const QString pdf = dir.filePath("visit.pdf");
    const CliRun run = Cli({"report", "COM1", "-o", pdf, "--notes", QString::fromStdString(notes), "--site",
                            "Depot North", "--unit-name", "Cabinet 3", "--paper", "letter"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string text = test::PdfText(pdf.toStdString());
    ASSERT_FALSE(text.empty());
    for (const auto& [reg, value] : unit.values) {
        const std::string key = configfiles::KeyOf(device::RegisterAt(reg));
        const auto lines = test::LinesWith(text, key + " ");
        ASSERT_EQ(lines.size(), 1u) << key;
        EXPECT_NE(lines[0].find(" " + value), std::string::npos) << key << " = " << value << ": " << lines[0];
    }
    EXPECT_NE(test::LinesWith(text, "Indoor temperature")[0].find("27.5"), std::string::npos);
    EXPECT_NE(test::LinesWith(text, "Firmware")[0].find(unit.firmware), std::string::npos);
    EXPECT_NE(test::LinesWith(text, "Unit address")[0].find(" 1"), std::string::npos);
    EXPECT_FALSE(test::LinesWith(text, "Compressor start set to 30.").empty());
    EXPECT_FALSE(test::LinesWith(text, "Cabinet 3").empty());
    EXPECT_NE(test::PdfInfo(pdf.toStdString()).find("(letter)"), std::string::npos);
    const auto good = test::LinesWith(text, "Good replies");
    ASSERT_EQ(good.size(), 1u);
    EXPECT_EQ(good[0].find("not read"), std::string::npos) << good[0];

    // The names are remembered for the unit's address; Markdown holds the same fields.
    const QString md = dir.filePath("visit.md");
    const CliRun again = Cli({"report", "COM1", "-o", md});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    std::ifstream in(md.toStdString());
    const std::string markdown((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(markdown.find("| Site | Depot North |"), std::string::npos) << markdown.substr(0, 400);
    EXPECT_NE(markdown.find("| InternalFan/StepRev | RPM | 1234 |"), std::string::npos);
}

// With a recording, the trends, the minimum, mean and maximum and the alarm log are the recording's.
TEST_F(CliTest, ReportOfARecordingTakesItsTrendsAndAlarmLog) {
    std::string rows = recording::HeaderLine() + "\n";
    const std::int64_t start = 1'797'148'800'000;
    for (int i = 0; i < 3; ++i) {
        device::CycleReading r;
        r.values.IndoorTemp = static_cast<std::uint32_t>(200 + 50 * i); // 20.0, 25.0, 30.0
        r.values.DcVoltage = 480;
        rows += recording::RowLine({start + i * 60'000LL, 3600}, r) + "\n";
    }
    const std::string data = file("cabinet.csv", rows);
    file("cabinet-alarms.csv",
         recording::EventsHeaderLine() + "\n" +
             recording::EventLine({{start + 60'000, 3600}, recording::EventKind::Link, "Link", "lost"}) +
             "\n");
    const QString pdf = dir.filePath("visit.pdf");
    const CliRun run = Cli({"report", "COM1", "-o", pdf, "--recording", QString::fromStdString(data)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string text = test::PdfText(pdf.toStdString());
    EXPECT_FALSE(test::LinesWith(text, "Trends of cabinet.csv").empty()) << text.substr(0, 2000);
    // The table rows of the indoor temperature, with its unit (the plot's legend names it too).
    std::vector<std::string> indoor;
    for (const std::string& l : test::LinesWith(text, "Indoor temperature")) {
        if (l.find("℃") != std::string::npos) {
            indoor.push_back(l);
        }
    }
    ASSERT_GE(indoor.size(), 2u); // the minimum, mean and maximum, then the live value
    EXPECT_NE(indoor[0].find("20.0"), std::string::npos) << indoor[0];  // minimum
    EXPECT_NE(indoor[0].find("25.00"), std::string::npos) << indoor[0]; // mean
    EXPECT_NE(indoor[0].find("30.0"), std::string::npos) << indoor[0];  // maximum
    bool lost = false;
    for (const std::string& l : test::LinesWith(text, "Link")) {
        lost = lost || (l.find("link") != std::string::npos && l.find("lost") != std::string::npos);
    }
    EXPECT_TRUE(lost) << "the recording's link loss is in the alarm section";
}

// A full disk: the report of every format is refused with status 4 and the old file stays as it was;
// a file that cannot be written at all is refused before the unit is asked anything.
TEST_F(CliTest, ReportOntoAFullDiskKeepsTheOldFileAndItsStatusIsItsOwn) {
    for (const char* name : {"visit.pdf", "visit.txt", "visit.md"}) {
        SCOPED_TRACE(name);
        const std::string old = "the report of the last visit\n";
        const std::string path = file(name, old);
        const CliRun run = Cli({"report", "COM1", "-o", QString::fromStdString(path)}, 1500);
        EXPECT_EQ(run.exitCode, 4) << run.err;
        EXPECT_EQ(run.out.find("report written"), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(path + " not written: "), std::string::npos) << run.err;
        std::ifstream in(path);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), old);
    }
    // The unit's next answer is withheld: a request would use it up.
    EXPECT_EQ(sim.command("fault silence 1"), "ok fault silence x1");
    for (const QString& path : {dir.filePath("no/such/folder/visit.pdf"), dir.path()}) {
        const CliRun run = Cli({"report", "COM1", "-o", path});
        EXPECT_EQ(run.exitCode, 4) << path.toStdString() << ": " << run.err;
        EXPECT_NE(run.err.find("cannot be written"), std::string::npos) << run.err;
    }
    EXPECT_NE(sim.command("status").find("fault=silence x1"), std::string::npos)
        << "the unit was asked before the file was checked";
}

// Notes that are too long, binary or not UTF-8 are refused in one line before the unit is read.
TEST_F(CliTest, ReportRefusesNotesTooLongOrNotTextBeforeReadingTheUnit) {
    struct Case {
        std::string notes;
        const char* says;
    };
    const Case cases[] = {
        {std::string(10'000'000, 'n'), "10000000 bytes long; a report takes at most 1000000 bytes (1 MB)"},
        {"Filter cleaned.\nSet to 38\xB0"
         "C\n",
         "line 2, column 10: byte 0xB0 is not UTF-8 text"},
        {std::string("\x7F"
                     "ELF\x02\x01\x01\0\0",
                     9),
         "line 1, column 1: byte 0x7F is a control"},
    };
    const QString pdf = dir.filePath("notes.pdf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const std::string notes = file("notes.txt", c.notes);
        const CliRun run = Cli({"report", "COM1", "-o", pdf, "--notes", QString::fromStdString(notes)});
        EXPECT_EQ(run.exitCode, 2) << run.err;
        const auto said = test::LinesWith(run.err, "kelvane-cli: ");
        ASSERT_EQ(said.size(), 1u) << run.err;
        EXPECT_EQ(said[0].rfind("kelvane-cli: " + notes + ": ", 0), 0u) << said[0];
        EXPECT_NE(said[0].find(c.says), std::string::npos) << said[0];
        EXPECT_FALSE(QFileInfo::exists(pdf));
    }
}

// A read the unit refused is "not read" in the report, and the status says that not all was read.
TEST_F(CliTest, ReportWithARefusedReadOfTheSettingsIsNotASuccess) {
    EXPECT_EQ(sim.command("fault exception 1").rfind("ok", 0), 0u); // the read-all, the first request
    const QString pdf = dir.filePath("refused.pdf");
    const CliRun run = Cli({"report", "COM1", "-o", pdf});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("reading the settings failed"), std::string::npos) << run.err;
    const std::string text = test::PdfText(pdf.toStdString());
    ASSERT_FALSE(text.empty()) << "the report of what was read is written";
    EXPECT_NE(test::LinesWith(text, "InternalFan/StepRev ")[0].find("not read"), std::string::npos);
    EXPECT_EQ(test::LinesWith(text, "Firmware")[0].find("not read"), std::string::npos);
}

// A recording cut in the middle of its last row is reported with that line skipped, said on
// standard error and in the report; one with no readable row is refused.
TEST_F(CliTest, ReportOfABadRecordingSaysWhatWasSkippedOrRefusesIt) {
    const std::int64_t start = 1'797'148'800'000;
    std::string rows = recording::HeaderLine() + "\n";
    for (int i = 0; i < 3; ++i) {
        device::CycleReading r;
        r.values.IndoorTemp = 250;
        const std::string line = recording::RowLine({start + i * 60'000LL, 3600}, r);
        rows += i < 2 ? line + "\n" : line.substr(0, line.size() / 2); // the power lost mid-row
    }
    const QString pdf = dir.filePath("cut.pdf");
    const CliRun cut =
        Cli({"report", "COM1", "-o", pdf, "--recording", QString::fromStdString(file("cut.csv", rows))});
    EXPECT_EQ(cut.exitCode, 0) << cut.err;
    EXPECT_NE(cut.err.find("cut.csv: 1 line skipped"), std::string::npos) << cut.err;
    const std::string text = test::PdfText(pdf.toStdString());
    EXPECT_NE(test::LinesWith(text, "Readings of cut.csv: 2,")[0].find("Readings"), std::string::npos)
        << text;
    EXPECT_NE(text.find("skipped."), std::string::npos) << text.substr(0, 3000);

    std::string garbage = recording::HeaderLine() + "\n";
    std::uint32_t x = 12345;
    while (garbage.size() < 30'000) {
        x = x * 1103515245u + 12345u;
        garbage += static_cast<char>((x >> 16) % 97 == 0 ? '\n' : char(x >> 24));
    }
    const QString none = dir.filePath("none.pdf");
    const CliRun refused = Cli(
        {"report", "COM1", "-o", none, "--recording", QString::fromStdString(file("garbage.csv", garbage))});
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_NE(refused.err.find("garbage.csv: no readable row"), std::string::npos) << refused.err;
    EXPECT_FALSE(QFileInfo::exists(none));
}

TEST_F(CliTest, ReportRefusalsHaveTheirExitStatus) {
    EXPECT_EQ(Cli({"report", "COM1"}).exitCode, 2); // no -o
    EXPECT_EQ(Cli({"report", "COM1", "-o", dir.filePath("a.pdf"), "--notes", "/no/such/notes"}).exitCode, 2);
    EXPECT_EQ(Cli({"report", "COM1", "-o", dir.filePath("a.pdf"), "--recording",
                   QString::fromStdString(file("r.csv", "not a recording\n"))})
                  .exitCode,
              2);
    EXPECT_EQ(Cli({"report", "COM1", "-o", dir.filePath("a.pdf"), "--paper", "a3"}).exitCode, 2);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("a.pdf")));
    EXPECT_EQ(sim.command("fault silence 1000").rfind("ok", 0), 0u);
    const CliRun silent = Cli({"report", "COM1", "-o", dir.filePath("a.pdf")});
    EXPECT_EQ(silent.exitCode, 1) << silent.err;
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("a.pdf"))) << "no report of a unit that never answered";
}

} // namespace
} // namespace kelvane
