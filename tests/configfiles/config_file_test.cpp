/*
 * Tests how a unit's register words become text settings, how those settings are written as a
 * commented INI file, and how such a file is saved, loaded back and compared against a unit.
 * UnitWords builds a complete register image. UnitSettings converts it with FromRegisters and adds
 * the header fields. Each test either serializes that directly or writes text into the fixture's
 * temporary directory and calls Load. Load gives either settings plus device parameters, or a list
 * of problems that name line and key. The round-trip tests check that the loaded parameters give
 * back the exact register words, and that Compare and DifferencesText report only real
 * differences.
 */
#include "configfiles/config_file.h"

#include "support/file_size_limit.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <array>
#include <fstream>
#include <regex>

namespace kelvane::configfiles {
namespace {

// A unit's registers 0 ... 54 with a value in every field.
std::array<std::uint16_t, 55> UnitWords() {
    // Value-initialised, so registers 30 to 32 and 45, which the table leaves out, stay 0; the 48
    // pairs plus registers 52 to 54 fill the other 51.
    std::array<std::uint16_t, 55> w{};
    const std::array<std::pair<std::uint16_t, std::uint16_t>, 48> fields{{
        {0, 2800},  {1, 3000}, {2, 800}, {3, 255},   {4, 350},   {5, 200},  {6, 150},  {7, 20},
        {8, 2},     {9, 1},    {10, 0},  {11, 2900}, {12, 3100}, {13, 700}, {14, 300}, {15, 400},
        {16, 250},  {17, 100}, {18, 30}, {19, 4},    {20, 1},    {21, 1},   {22, 50},  {23, 50},
        {24, 150},  {25, 50},  {26, 1},  {27, 1},    {28, 455},  {29, 55},  {33, 5},   {34, 65531},
        {35, 0},    {36, 10},  {37, 1},  {38, 1},    {39, 580},  {40, 420}, {41, 280}, {42, 30},
        {43, 4000}, {44, 7},   {46, 1},  {47, 0},    {48, 1},    {49, 900}, {50, 24},  {51, 10},
    }};
    for (const auto& [reg, word] : fields) {
        w[reg] = word;
    }
    w[52] = 100;
    w[53] = 650;
    // Read as signed: 65486 - 65536 = -50 tenths, which is shown as -5; register 34's 65531
    // likewise is -5 and shows as -0.5.
    w[54] = 65486; // -5.0
    return w;
}

// Sets the header fields Serialize writes beside the values, so a saved file of these settings is
// complete.
Settings UnitSettings() {
    const auto words = UnitWords();
    Settings s = FromRegisters(words);
    s.unitAddress = 1;
    s.firmware = "ACDC-V1.2";
    s.saved = "2026-12-13T10:15:00";
    s.tool = "Kelvane test";
    return s;
}

class ConfigFileTest : public testing::Test {
  protected:
    // Binary mode keeps the bytes as given, with no newline translation. The temporary stream is
    // closed at the end of its statement, so the file is complete before the path is returned to
    // Load.
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Each test gets its own directory, removed when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(ConfigFileTest, ReadBackTextsInTheUnitsShown) {
    const Settings s = UnitSettings();
    EXPECT_EQ(s.values.size(), 51u);
    EXPECT_EQ(s.values.at(0), "2800");
    // Register 3 holds 255, shown in tenths as 25.5.
    EXPECT_EQ(s.values.at(3), "25.5");
    EXPECT_EQ(s.values.at(9), "Enable");
    EXPECT_EQ(s.values.at(10), "Disable");
    EXPECT_EQ(s.values.at(24), "1.5");
    // 65531 as signed is -5, shown as -0.5.
    EXPECT_EQ(s.values.at(34), "-0.5");
    EXPECT_EQ(s.values.at(38), "NC");
    // 65486 gives -50 and is shown as -5, with no trailing ".0".
    EXPECT_EQ(s.values.at(54), "-5");
}

// A list register holding a value that is no item of its list (255 after a Set with nothing chosen,
// 2, or 65535 from an erased memory) is kept as the number and written back unchanged.
TEST_F(ConfigFileTest, ListValuesBeyondTheListSurviveSaveLoadAndWrite) {
    // Registers 9, 10, 38 and 47 get numbers that are not items of their lists.
    auto words = UnitWords();
    words[9] = 255;
    words[10] = 2;
    words[38] = 7;
    words[47] = 65535;
    Settings s = FromRegisters(words);
    EXPECT_EQ(s.values.at(47), "65535");
    EXPECT_EQ(s.values.at(9), "255");
    EXPECT_EQ(s.values.at(10), "2");
    const std::string text = Serialize(s);
    // The file must explain the kept number in a comment right above its key.
    EXPECT_NE(
        text.find("; the unit holds 2, which is no item of the list: kept as the number and written back "
                  "as it is\nFan2Enable=2\n"),
        std::string::npos)
        << text;

    const Loaded loaded = Load(write("unlisted.cfg", text));
    ASSERT_TRUE(loaded.settings.has_value()) << Describe(loaded.problems.at(0));
    device::ParameterSet p = loaded.parameters;
    for (const device::RegisterRow& row : device::RegisterMap()) {
        // Rows without an accessor are skipped, and register 44 is left out of this word check.
        if (row.access && row.reg != 44) {
            EXPECT_EQ(row.access(p).word(), words[row.reg]) << row.field;
        }
    }
    // Compared against the words it came from, the loaded file shows no difference. Changing only
    // register 10 from 2 to 1 gives exactly one.
    EXPECT_TRUE(Compare(*loaded.settings, FromRegisters(words)).empty());
    auto other = words;
    other[10] = 1;
    ASSERT_EQ(Compare(*loaded.settings, FromRegisters(other)).size(), 1u);

    // What a list register cannot carry, and the empty value an older save left, say what to write.
    const struct {
        const char* value;
        const char* reason;
    } refused[] = {
        {"65536", "out of range; a list register takes the items or a number from 0 to 65535"},
        {"", "no item chosen; write one of the items, or the number the unit should hold (0 to 65535)"},
        {"-1", "not an item of the list"},
    };
    // Each case puts a refused value in place of the kept number and expects only that key to
    // fail.
    for (const auto& c : refused) {
        std::string bad = text;
        const auto at = bad.find("Fan2Enable=2\n");
        // 13 is the length of "Fan2Enable=2\n", so exactly the old line is replaced.
        bad.replace(at, 13, std::string("Fan2Enable=") + c.value + "\n");
        // The value goes into the file name, so each case reads a file of its own.
        const Loaded l = Load(write(std::string("unlisted") + c.value + ".cfg", bad));
        EXPECT_FALSE(l.settings.has_value()) << c.value;
        ASSERT_EQ(l.problems.size(), 1u) << c.value;
        EXPECT_EQ(l.problems[0].key, "InternalFan/Fan2Enable");
        // The reason must begin right after the first ": ", that is, directly after the line, key
        // and value prefix.
        EXPECT_EQ(Describe(l.problems[0]).find(c.reason), Describe(l.problems[0]).find(": ") + 2)
            << Describe(l.problems[0]);
    }
}

TEST_F(ConfigFileTest, SavedFileLoadsBackToTheSameSettingsAndRegisters) {
    Settings s = UnitSettings();
    s.firmware = "V1,2;3=\"x\"\\ y"; // characters the INI text must quote and escape
    std::string error;
    const std::string path = dir.filePath("unit.cfg").toStdString();
    // Save reports failure by its result and puts the message in error.
    ASSERT_TRUE(Save(path, s, error)) << error;

    const Loaded loaded = Load(path);
    ASSERT_TRUE(loaded.settings.has_value()) << (loaded.problems.empty() ? "" : Describe(loaded.problems[0]));
    EXPECT_EQ(loaded.settings->values, s.values);
    EXPECT_EQ(loaded.settings->firmware, s.firmware);
    EXPECT_EQ(loaded.settings->unitAddress, 1);
    EXPECT_EQ(loaded.settings->saved, s.saved);
    EXPECT_EQ(loaded.settings->tool, s.tool);
    // Converted as the Sets convert: every field sends the word the unit held.
    const auto words = UnitWords();
    device::ParameterSet p = loaded.parameters;
    for (const device::RegisterRow& row : device::RegisterMap()) {
        if (row.access) {
            // Each accessor must give back the exact word from UnitWords, proving the text-to-word
            // conversion loses nothing.
            EXPECT_EQ(row.access(p).word(), words[row.reg]) << row.field;
        }
    }
    EXPECT_TRUE(Compare(*loaded.settings, FromRegisters(words)).empty());
}

// A save onto a full disk fails and leaves the file saved before as it was, whatever size the new
// one would have had: the limit cuts it at its start, in its middle and just before its last bytes.
TEST_F(ConfigFileTest, ASaveOntoAFullDiskKeepsTheOldFile) {
    std::string error;
    const std::string path = dir.filePath("unit.cfg").toStdString();
    Settings old = UnitSettings();
    old.firmware = "old";
    ASSERT_TRUE(Save(path, old, error)) << error;
    std::ifstream in(path, std::ios::binary);
    // The old file's bytes, for checking after each failed save.
    const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Settings next = UnitSettings();
    // A 200-character firmware makes the new text longer than the old, so a partial write could
    // not pass as the old file.
    next.firmware = std::string(200, 'n');
    const std::size_t size = Serialize(next).size();
    for (const std::size_t limit : {std::size_t{1}, size / 2, size - 1}) {
        SCOPED_TRACE(limit);
        {
            const test::FileSizeLimit full(limit);
            EXPECT_FALSE(Save(path, next, error));
        }
        // A failed save must leave a message, not just a false result.
        EXPECT_FALSE(error.empty());
        std::ifstream after(path, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()),
                  before);
    }
    // Once the limit is gone the same save succeeds, so failed attempts leave nothing behind that
    // blocks it.
    EXPECT_TRUE(Save(path, next, error)) << error;
}

TEST_F(ConfigFileTest, FileIsCommentedIniWithOneKeyPerField) {
    const std::string text = Serialize(UnitSettings());
    EXPECT_NE(text.find("[File]\nFormat=1\n"), std::string::npos);
    EXPECT_NE(text.find("[InternalFan]\n; -32768 to 65535 RPM, holding register 0\nStepRev=2800\n"),
              std::string::npos);
    EXPECT_NE(text.find("; 18 to 50 ℃, holding register 41\nStartTemp=28\n"), std::string::npos);
    EXPECT_NE(text.find("Type=NC\n"), std::string::npos);
    EXPECT_NE(text.find("LowTemp=-5\n"), std::string::npos);
    // 51 field keys and 5 header keys; an extra '=' in any comment or value would break this
    // count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '='), 51 + 5);
}

// A good file with one change; each must be refused with its line and key, and nothing loaded.
struct BadFile {
    std::string name;
    std::string from; // text of the good file to replace ("" for a whole new file)
    std::string to;
    std::string expected; // a regular expression the first problem must match
};

// A fixed byte string, written as a whole file by the binary junk case, which Load must refuse as
// not text.
constexpr char kJunk[] = {'\x7F', 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, '\xFF', '\xFE', '=', '\n'};

TEST_F(ConfigFileTest, BadFilesAreRefusedWholeNamingLineAndKey) {
    const std::string good = Serialize(UnitSettings());
    const BadFile cases[] = {
        {"unknown key", "[Heater]\n", "[Heater]\nBoost=1\n", R"(^line \d+, Heater/Boost = 1: unknown key$)"},
        {"missing key", "MaxRev=3000\n", "",
         R"(^InternalFan/MaxRev \(empty\): missing; allowed -32768 to 65535 RPM$)"},
        {"out of range", "StartTemp=28\n", "StartTemp=17.9\n",
         R"(^line \d+, Compressor/StartTemp = 17.9: out of range; allowed 18 to 50 ℃$)"},
        {"not a number", "MaxRev=3000\n", "MaxRev=fast\n",
         R"(^line \d+, InternalFan/MaxRev = fast: 'fast' is not a valid integer value; allowed .*$)"},
        {"wrapped 8-bit value", "PluseNo=2\n", "PluseNo=300\n",
         R"(^line \d+, InternalFan/PluseNo = 300: out of range; allowed 0 to 255$)"},
        {"heater wrapped", "DeltTemp=5\n", "DeltTemp=26\n",
         R"(^line \d+, Heater/DeltTemp = 26: out of range; allowed 0 to 25\.5 ℃$)"},
        {"pair gap", "HighTemp=65\n", "HighTemp=-1\n",
         R"(^line \d+, OutsideTempAlarm/HighTemp = -1: out of range; .*at least 5 ℃ above.*$)"},
        {"unknown list item", "Fan1Enable=Enable\n", "Fan1Enable=On\n",
         R"(^line \d+, InternalFan/Fan1Enable = On: not an item of the list; allowed one of "Disable", "Enable" or the number the unit holds \(0 to 65535\)$)"},
        {"wrong version", "Format=1\n", "Format=2\n",
         R"(^line 5, File/Format = 2: format version not supported; this Kelvane reads version 1$)"},
        {"another locale's separator", "StepTemp=25.5\n", "StepTemp=25,5\n",
         R"(^line \d+, InternalFan/StepTemp = 25,5: ',' is not the decimal separator .*\(write 25\.5\)$)"},
        {"thousands or decimals", "StepRev=2800\n", "StepRev=3,000\n",
         R"(^line \d+, InternalFan/StepRev = 3,000: .* can be read either way: write the number with '\.' as the decimal separator and no thousands separator$)"},
        {"decimals with three digits", "StepTemp=25.5\n", "StepTemp=25,500\n",
         R"(^line \d+, InternalFan/StepTemp = 25,500: .* can be read either way: .*$)"},
        {"a comma in a whole number", "PluseNo=2\n", "PluseNo=2,5\n",
         R"(^line \d+, InternalFan/PluseNo = 2,5: ',' is not the decimal separator of a configuration file: write the number .*$)"},
        {"key given twice", "StepRev=2800\n", "StepRev=3000\nStepRev=1234\n",
         R"(^line (\d+), InternalFan/StepRev = 1234: given twice, on lines \d+ and \1: keep the line meant and remove the other$)"},
        {"section given twice", "[HexConfig]\n", "[InternalFan]\n[HexConfig]\n",
         R"(^line (\d+), section \[InternalFan\] is given twice, on lines \d+ and \1: keep one section and move its keys there$)"},
        {"Latin-1 in a value", "Firmware=ACDC-V1.2\n", "Firmware=\"Ger\xE4t\"\n",
         R"(^line (\d+), byte 0xE4 in column 14 is not UTF-8 text .*: save it again as UTF-8 .*$)"},
        {"empty", "", "", R"(^the file is empty$)"},
        {"binary junk", "", std::string(kJunk, sizeof kJunk), R"(^not a text file$)"},
        {"10 MB", "", std::string(10 * 1024 * 1024, 'x'), R"(^too large for a configuration file .*$)"},
        {"not ours", "", "[Other]\nKey=1\n", R"(^not a Kelvane configuration file .*$)"},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.to;
        if (!c.from.empty()) {
            text = good;
            // Only the first occurrence is replaced; ASSERT stops the case if the good text lacks
            // it.
            const auto at = text.find(c.from);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, c.from.size(), c.to);
        }
        // A file of its own per case: QSettings caches what it read by path, size and time.
        const Loaded loaded = Load(write(c.name + ".cfg", text));
        EXPECT_FALSE(loaded.settings.has_value());
        ASSERT_FALSE(loaded.problems.empty());
        EXPECT_TRUE(std::regex_match(Describe(loaded.problems[0]), std::regex(c.expected)))
            << Describe(loaded.problems[0]);
        // Skipped for whole-file cases, for problems with no key, and for the missing key, which
        // has no line.
        if (!c.from.empty() && !loaded.problems[0].key.empty() && c.name != "missing key") {
            // The line named is the line that holds the key.
            const int line = loaded.problems[0].line;
            // The part after '/' is the key as written in its section.
            const std::string key = loaded.problems[0].key.substr(loaded.problems[0].key.find('/') + 1);
            std::size_t start = 0;
            for (int i = 1; i < line; ++i) {
                start = text.find('\n', start) + 1;
            }
            // The named line must begin with the key followed by '='.
            EXPECT_EQ(text.compare(start, key.size() + 1, key + "="), 0) << line;
        }
    }
}

TEST_F(ConfigFileTest, EveryProblemIsListedNotJustTheFirst) {
    std::string text = Serialize(UnitSettings());
    // One bad conversion and one out-of-range value, both in InternalFan.
    text = std::regex_replace(text, std::regex("MaxRev=3000\n"), "MaxRev=fast\n"); // does not convert
    text = std::regex_replace(text, std::regex("PluseNo=2\n"), "PluseNo=999\n");   // same group, range
    text = std::regex_replace(text, std::regex("Work=10\n"), "Work=1\n");
    text = std::regex_replace(text, std::regex("\\[Heater\\]\n"), "[Heater]\nColour=blue\n");
    text =
        std::regex_replace(text, std::regex("StartTemp=28\n"), "StartTemp=17.9\n"); // two ranges of one group
    // [^\[]* keeps the match inside the [Compressor] section, and $1 writes the captured text
    // back, so another section's DeltTemp line is left alone.
    text = std::regex_replace(text, std::regex("(\\[Compressor\\][^\\[]*)DeltTemp=3\n"), "$1DeltTemp=6\n");
    const Loaded loaded = Load(write("many.cfg", text));
    EXPECT_FALSE(loaded.settings.has_value());
    std::vector<std::string> keys;
    for (const Problem& p : loaded.problems) {
        keys.push_back(p.key);
        // Every problem here concerns a line in the file, so each must carry a line number.
        EXPECT_GT(p.line, 0) << p.key;
    }
    // Work was edited before StartTemp yet comes last, so the list follows the file's order, not
    // the order of the edits. Both Compressor range problems are listed.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"InternalFan/MaxRev", "InternalFan/PluseNo", "Heater/Colour",
                                        "Compressor/StartTemp", "Compressor/DeltTemp", "H2Discharge/Work"}));
}

// An editor that saves "ANSI" turns ° and ä in a comment into single bytes; comments are not read.
TEST_F(ConfigFileTest, CommentsInAnotherEncodingAreAcceptedAsTheyAre) {
    std::string text = Serialize(UnitSettings());
    // A comment line of single-byte text is put before the first field section.
    text.insert(text.find("[InternalFan]"), "; Ger\xE4t im Schrank 3, 25\xB0"
                                            "C\n");
    // An indented comment as the last line, holding bytes that are not UTF-8.
    text += "  ; \xFF\xFE last line\n";
    const Loaded loaded = Load(write("ansi.cfg", text));
    ASSERT_TRUE(loaded.settings.has_value()) << Describe(loaded.problems.at(0));
    // The comments change nothing: the values equal those of the unedited settings.
    EXPECT_EQ(loaded.settings->values, UnitSettings().values);
}

// The address a unit answered on and the address it is given take their highest value, 255.
TEST_F(ConfigFileTest, AddressesLoadUpToTheirHighestValue) {
    Settings s = UnitSettings();
    s.unitAddress = 255;
    // Register 27's value is set to the same highest value as the unit address.
    s.values[27] = "255";
    const Loaded loaded = Load(write("address255.cfg", Serialize(s)));
    ASSERT_TRUE(loaded.settings.has_value()) << Describe(loaded.problems.at(0));
    EXPECT_EQ(loaded.settings->unitAddress, 255);
    device::ParameterSet p = loaded.parameters;
    // The word sent for register 27 is 255 itself.
    EXPECT_EQ(device::RegisterAt(27).access(p).word(), 255);

    s.unitAddress = 256;
    s.values[27] = "256";
    const Loaded beyond = Load(write("address256.cfg", Serialize(s)));
    EXPECT_FALSE(beyond.settings.has_value());
    std::vector<std::string> keys;
    for (const Problem& problem : beyond.problems) {
        keys.push_back(problem.key);
    }
    // Both addresses are refused at 256, the header's before the field's.
    EXPECT_EQ(keys, (std::vector<std::string>{"Unit/Address", "DeviceAddress/Address"}));
}

TEST_F(ConfigFileTest, CompareListsTheFieldsThatDiffer) {
    const Settings unit = FromRegisters(UnitWords());
    Settings file = UnitSettings();
    // Same text as the unit shows, so no difference.
    file.values[3] = "25.5";  // same
    // Register 14 holds 300; "30.0" is the same number and must not count.
    file.values[14] = "30.0"; // same value written differently
    file.values[28] = "45.2"; // unit holds 45.5
    file.values[26] = "Disable";
    file.values[0] = "junk";
    const auto diff = Compare(file, unit);
    // Registers 0, 28 and 26 differ. Register 28 comes before 26, so the order follows the groups,
    // not the register numbers.
    ASSERT_EQ(diff.size(), 3u);
    EXPECT_EQ(diff[0].group, "Internal Fan");
    EXPECT_EQ(diff[0].field, "StepRev");
    EXPECT_EQ(diff[0].fileValue, "junk");
    EXPECT_EQ(diff[0].unitValue, "2800");
    EXPECT_EQ(diff[1].group, "Cabinet Inside");
    EXPECT_EQ(diff[1].fileValue, "45.2");
    EXPECT_EQ(diff[1].unitValue, "45.5");
    EXPECT_EQ(diff[2].group, "Heater");
    EXPECT_EQ(diff[2].field, "Enable");

    // A fan temperature of 25.3 is 253 as typed: against a unit holding 253 it is the same, against
    // one holding 252 it differs; fields showing 25.30 are the same number.
    Settings fan = UnitSettings();
    fan.values[3] = "25.3";
    auto words = UnitWords();
    words[3] = 253;
    // 25.3 typed is 253 tenths, equal to the unit's word.
    EXPECT_TRUE(Compare(fan, FromRegisters(words)).empty());
    words[3] = 252;
    const auto lower = Compare(fan, FromRegisters(words));
    ASSERT_EQ(lower.size(), 1u);
    EXPECT_EQ(lower[0].fileValue, "25.3");
    EXPECT_EQ(lower[0].unitValue, "25.2");
    // The difference carries the register number as well as both texts.
    EXPECT_EQ(lower[0].reg, 3);
    Settings fields = UnitSettings();
    fields.values[3] = "25.30";
    // With words emptied, only the field texts are left, and 25.30 must still equal 25.3.
    fields.words.clear();
    EXPECT_TRUE(Compare(fan, fields).empty());

    const std::string table = DifferencesText(diff);
    // The header row pads each column to its width: Group to 16 characters, Field and File to 9.
    EXPECT_EQ(table.substr(0, table.find('\n')), "Group           Field     File     Unit");
    EXPECT_NE(table.find("Cabinet Inside  HighTemp  45.2     45.5\n"), std::string::npos);
    // An empty list gives a single line rather than an empty table.
    EXPECT_EQ(DifferencesText({}), "No differences.\n");
}

} // namespace
} // namespace kelvane::configfiles
