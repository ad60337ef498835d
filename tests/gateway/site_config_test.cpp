// The gateway's configuration file: the example loads; a bad file is refused whole with the line and
// key of every problem; mangled files never load half.
#include "gateway/site_config.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

namespace kelvane::gateway {
namespace {

// Each test gets its own temporary directory, removed with the fixture, and files numbers the
// writes so no path repeats.
struct SiteFile : ::testing::Test {
    QTemporaryDir dir;
    int files = 0;
    // A new file each time: QSettings keeps what it read of a path while its size and time stay.
    std::string write(const std::string& text) {
        const std::string path = dir.filePath(QString("gateway-%1.conf").arg(++files)).toStdString();
        // Binary mode writes the bytes unchanged, so the line numbers and any embedded NUL reach
        // LoadSite as written.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }
};

TEST_F(SiteFile, TheExampleLoadsAsItSays) {
    // config is set only when the file loads with no problem; the message shows the first problem
    // when there is one.
    const LoadedSite f = LoadSite(write(ExampleText()));
    ASSERT_TRUE(f.config) << (f.problems.empty() ? "" : configfiles::Describe(f.problems[0]));
    const SiteConfig& c = *f.config;
    EXPECT_EQ(c.broker.host, "localhost");
    EXPECT_EQ(c.broker.port, 1883);
    EXPECT_EQ(c.site, "hall-a");
    EXPECT_EQ(c.clientId(), "kelvane-gateway-hall-a");
    ASSERT_EQ(c.lines.size(), 1U);
    EXPECT_EQ(c.lines[0].name, "bus1");
    EXPECT_EQ(c.lines[0].port, "COM1");
    ASSERT_EQ(c.lines[0].units.size(), 3U);
    EXPECT_EQ(c.lines[0].units[0].name, "Cabinet 1");
    EXPECT_EQ(c.lines[0].units[2].address, 3);
    EXPECT_FALSE(c.lines[0].units[0].commands);
}

TEST_F(SiteFile, LinesUnitsAndBrokerAsWritten) {
    // Units=1-3, 7 gives four units, 1, 2, 3 and 7; the .7 keys override only unit 7, the others
    // keeping the line's PollPeriod of 500, and Commands=2,7 enables west[1] and west[3].
    const LoadedSite f =
        LoadSite(write("[Broker]\nUrl=mqtts://broker.site:8884\nUser=gw\nPasswordFile=/etc/pw\n"
                       "[Site]\nName=plant\nRoot=acme/hvac\n"
                       "[west]\nPort=modbus-tcp://10.0.0.21:502\nUnits=1-3, 7\nPollPeriod=500\n"
                       "Commands=2,7\nPollPeriod.7=10000\nTimeout.7=20000\n"
                       "[east]\nPort=COM2\nBaud=115200\nUnits=5\n"));
    ASSERT_TRUE(f.config) << configfiles::Describe(f.problems.at(0));
    const SiteConfig& c = *f.config;
    EXPECT_TRUE(c.broker.tls);
    EXPECT_EQ(c.broker.host, "broker.site");
    EXPECT_EQ(c.broker.port, 8884);
    EXPECT_EQ(c.root, "acme/hvac");
    ASSERT_EQ(c.lines.size(), 2U);
    EXPECT_EQ(c.lines[0].name, "west"); // in the order of the file
    const auto& west = c.lines[0].units;
    ASSERT_EQ(west.size(), 4U);
    EXPECT_EQ(west[3].address, 7);
    EXPECT_EQ(west[3].pollPeriodMs, 10000);
    EXPECT_EQ(west[3].timeoutMs, 20000);
    EXPECT_EQ(west[0].pollPeriodMs, 500);
    EXPECT_FALSE(west[0].commands);
    EXPECT_TRUE(west[1].commands);
    EXPECT_TRUE(west[3].commands);
    EXPECT_EQ(c.lines[1].baud, 115200);
}

// The port defaults to 8883 with TLS and 1883 without, an explicit port always wins, and an IPv6
// host may come in brackets with or without a port.
TEST_F(SiteFile, TlsAsTheUrlOrTlsSaysItWithPort8883WhenNoneIsGiven) {
    struct Case {
        std::string broker;
        bool tls;
        int port;
    };
    const std::vector<Case> cases = {
        {"Url=mqtts://b\nCaFile=/etc/ca.pem\n", true, 8883},
        {"Url=mqtts://b:8884\nTls=true\n", true, 8884},
        {"Url=b\nTls=true\n", true, 8883},
        {"Host=b\nTls=true\nCaFile=/etc/ca.pem\n", true, 8883},
        {"Host=b\nPort=1884\nTls=true\n", true, 1884},
        {"Url=mqtt://b\nTls=false\n", false, 1883},
        {"Url=[::1]\nTls=true\n", true, 8883},
        {"Url=[::1]:1884\nTls=true\n", true, 1884},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.broker);
        // Each case gets the same minimal line so only the broker section varies.
        const LoadedSite f = LoadSite(write("[Broker]\n" + c.broker + "[bus1]\nPort=COM1\nUnits=1\n"));
        ASSERT_TRUE(f.config) << configfiles::Describe(f.problems.at(0));
        EXPECT_EQ(f.config->broker.tls, c.tls);
        EXPECT_EQ(f.config->broker.port, c.port);
    }
}

struct BadCase {
    const char* what;
    std::string text;
    // The file line the problem must name, counted from 1; 0 where the expected problem names no
    // single line, as with a required key that is absent or a key outside any section.
    int line;
    std::string key;
};

TEST_F(SiteFile, ABadFileIsRefusedWholeNamingTheLineAndKey) {
    const std::string good = "[Site]\nName=s\n[bus1]\nPort=COM1\nUnits=1,2\n";
    const std::vector<BadCase> cases = {
        {"unknown broker key", "[Broker]\nHots=x\n" + good, 2, "Broker/Hots"},
        {"broker url", "[Broker]\nUrl=http://x:1\n" + good, 2, "Broker/Url"},
        {"broker port", "[Broker]\nPort=70000\n" + good, 2, "Broker/Port"},
        {"site with a slash", "[Site]\nName=a/b\n[bus1]\nPort=COM1\nUnits=1\n", 2, "Site/Name"},
        {"site with a wildcard", "[Site]\nName=a+\n[bus1]\nPort=COM1\nUnits=1\n", 2, "Site/Name"},
        {"line without port", "[bus1]\nUnits=1\n", 0, "bus1/Port"},
        {"line without units", "[bus1]\nPort=COM1\n", 0, "bus1/Units"},
        {"bad port", "[bus1]\nPort=ttyS0\nUnits=1\n", 2, "bus1/Port"},
        {"bad network line", "[bus1]\nPort=modbus-tcp://h:0\nUnits=1\n", 2, "bus1/Port"},
        {"address 0", "[bus1]\nPort=COM1\nUnits=0,1\n", 3, "bus1/Units"},
        {"address 248", "[bus1]\nPort=COM1\nUnits=248\n", 3, "bus1/Units"},
        {"address twice", "[bus1]\nPort=COM1\nUnits=1,2,1-3\n", 3, "bus1/Units"},
        {"baud", "[bus1]\nPort=COM1\nUnits=1\nBaud=9601\n", 4, "bus1/Baud"},
        {"poll period", "[bus1]\nPort=COM1\nUnits=1\nPollPeriod=-1\n", 4, "bus1/PollPeriod"},
        {"timeout too short", "[bus1]\nPort=COM1\nUnits=1\nTimeout=10\n", 4, "bus1/Timeout"},
        {"name of another unit", "[bus1]\nPort=COM1\nUnits=1\nName.2=x\n", 4, "bus1/Name.2"},
        {"commands for another unit", "[bus1]\nPort=COM1\nUnits=1\nCommands=3\n", 4, "bus1/Commands"},
        {"unknown line key", "[bus1]\nPort=COM1\nUnits=1\nSpeed=1\n", 4, "bus1/Speed"},
        {"two lines on one port", "[a]\nPort=COM1\nUnits=1\n[b]\nPort=COM1\nUnits=2\n", 5, "b/Port"},
        {"key outside a section", "Port=COM1\n[bus1]\nPort=COM1\nUnits=1\n", 0, "Port"},
        {"discovery not a flag", "[Site]\nDiscovery=maybe\n[bus1]\nPort=COM1\nUnits=1\n", 2,
         "Site/Discovery"},
        // Security that would silently not be there.
        {"a password file without its user", "[Broker]\nPasswordFile=/etc/pw\n" + good, 2,
         "Broker/PasswordFile"},
        {"a CA file without TLS", "[Broker]\nUrl=mqtt://b:1883\nCaFile=/etc/ca.pem\n" + good, 3,
         "Broker/CaFile"},
        {"Tls=true against mqtt://", "[Broker]\nUrl=mqtt://b:1883\nTls=true\n" + good, 3, "Broker/Tls"},
        {"Tls=false against mqtts://", "[Broker]\nTls=false\nUrl=mqtts://b\n" + good, 2, "Broker/Tls"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        const LoadedSite f = LoadSite(write(c.text));
        EXPECT_FALSE(f.config);
        // Exactly one problem per case, so one mistake does not set off further reports.
        ASSERT_EQ(f.problems.size(), 1U) << configfiles::Describe(f.problems[0]);
        EXPECT_EQ(f.problems[0].key, c.key);
        EXPECT_EQ(f.problems[0].line, c.line);
        EXPECT_FALSE(f.problems[0].reason.empty());
    }
    // Every problem is listed, in the order of the file.
    const LoadedSite f = LoadSite(write("[Broker]\nPort=0\n[bus1]\nPort=COM1\nUnits=x\nBaud=1\n"));
    ASSERT_EQ(f.problems.size(), 3U);
    EXPECT_EQ(f.problems[0].line, 2);
    EXPECT_EQ(f.problems[1].line, 5);
    EXPECT_EQ(f.problems[2].line, 6);
    // The description reads "line N, section/key = value: reason", here listing the allowed baud
    // rates.
    EXPECT_EQ(configfiles::Describe(f.problems[2]),
              "line 6, bus1/Baud = 1: allowed 1200, 2400, 4800, 9600, 19200, "
              "38400, 57600, 115200");
}

TEST_F(SiteFile, WholeFileProblems) {
    // A file that does not exist is refused too.
    EXPECT_FALSE(LoadSite(dir.filePath("missing.conf").toStdString()).config);
    // The explicit length keeps the embedded NUL, which a plain C string would end at; a NUL makes
    // the whole file refused as not text.
    const LoadedSite binary = LoadSite(write(std::string("[bus1]\nPort=COM1\0\nUnits=1\n", 24)));
    ASSERT_EQ(binary.problems.size(), 1U);
    EXPECT_EQ(binary.problems[0].reason, "not a text file");
    // One byte over kMaxSiteFileBytes is refused on size alone, with a single problem.
    const LoadedSite large = LoadSite(write(std::string(kMaxSiteFileBytes + 1, ';')));
    ASSERT_EQ(large.problems.size(), 1U);
    EXPECT_NE(large.problems[0].reason.find("too large"), std::string::npos);
}

// Mangled copies of the example (bytes changed, lines dropped or repeated, sections renamed): each
// either loads with every line's units in range and names that are topic levels, or is refused with
// at least one problem that gives its reason. Nothing in between, and nothing that crashes.
TEST_F(SiteFile, MangledFilesLoadWholeOrNotAtAll) {
    const std::string example = ExampleText();
    // A fixed seed makes the 600 mangled files the same on every run, so a failing round can be
    // reproduced.
    std::mt19937 random(20261213);
    const std::string alphabet = "[]=,;.-/+#:\\\"' \n\t0123456789abcdefgPortUnitsCOMmqtt://\x01\xff";
    int refused = 0;
    for (int round = 0; round < 600; ++round) {
        std::string text = example;
        // One to six edits per round: replace a byte, insert one, erase 1 to 40 bytes, or repeat a
        // line.
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % text.size();
            switch (random() % 4) {
            case 0:
                text[at] = alphabet[random() % alphabet.size()];
                break;
            case 1:
                text.insert(at, 1, alphabet[random() % alphabet.size()]);
                break;
            case 2:
                text.erase(at, 1 + random() % 40);
                break;
            default: {
                // From the newline before the edit point up to the next one: inserting that span
                // at the later newline repeats the line; where either newline is missing nothing
                // is done.
                const std::size_t from = text.rfind('\n', at);
                const std::size_t to = text.find('\n', at);
                if (from != std::string::npos && to != std::string::npos) {
                    text.insert(to, text.substr(from, to - from));
                }
                break;
            }
            }
            // Refilled when an erase empties the text, so the next random() % text.size() never
            // divides by zero.
            if (text.empty()) {
                text = "x";
            }
        }
        const LoadedSite f = LoadSite(write(text));
        if (!f.config) {
            ++refused;
            ASSERT_FALSE(f.problems.empty());
            for (const auto& p : f.problems) {
                ASSERT_FALSE(p.reason.empty());
            }
            continue;
        }
        // A loaded file must have no problem listed, names usable as single topic levels and every
        // address within 1 to 247.
        ASSERT_TRUE(f.problems.empty());
        ASSERT_TRUE(IsTopicLevel(f.config->site));
        for (const LineConfig& l : f.config->lines) {
            ASSERT_TRUE(IsTopicLevel(l.name));
            ASSERT_FALSE(l.units.empty());
            for (const UnitConfig& u : l.units) {
                ASSERT_GE(u.address, 1);
                ASSERT_LE(u.address, 247);
            }
        }
    }
    // If no round were refused the mangling would not be testing the checks at all.
    EXPECT_GT(refused, 0); // the mangling does reach the checks
}

TEST(SiteExample, TheInstalledExampleIsTheOneTheProgramPrints) {
    // Compared byte for byte, so the installed example cannot drift from the text the program
    // prints.
    std::ifstream in(KELVANE_SOURCE_DIR "/data/gateway/gateway.conf", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, ExampleText());
}

TEST(AddressList, RangesAndLists) {
    std::vector<int> a;
    std::string why;
    // Spaces are allowed after commas, and the result comes out ascending: "3, 1,5-7" gives 1, 3,
    // 5, 6, 7.
    ASSERT_TRUE(ParseAddressList("3, 1,5-7", a, why));
    EXPECT_EQ(a, (std::vector<int>{1, 3, 5, 6, 7}));
    // Refused: empty, a trailing comma, a reversed range, addresses beyond the limit, letters, a
    // semicolon separator and a repeated address.
    for (const char* bad : {"", "1,", "7-5", "1-300", "a", "1;2", "1,1"}) {
        EXPECT_FALSE(ParseAddressList(bad, a, why)) << bad;
    }
}

TEST(BrokerUrl, Forms) {
    BrokerConfig b;
    ASSERT_TRUE(ParseBrokerUrl("mqtt://127.0.0.1:18830", b));
    EXPECT_EQ(b.host, "127.0.0.1");
    EXPECT_EQ(b.port, 18830);
    ASSERT_TRUE(ParseBrokerUrl("mqtts://[fd00::1]", b));
    EXPECT_EQ(b.host, "fd00::1");
    EXPECT_EQ(b.port, 8883);
    EXPECT_TRUE(b.tls);
    // Refused: no host, port 0 or above 65535, a space in the host, user information, and an
    // unclosed bracket.
    for (const char* bad :
         {"mqtt://", "mqtt://h:0", "mqtt://h:99999", "mqtt://a b:1", "mqtt://u@h:1", "mqtt://[::1"}) {
        EXPECT_FALSE(ParseBrokerUrl(bad, b)) << bad;
    }
}

} // namespace
} // namespace kelvane::gateway
