#pragma once
// Configuration files: a unit's settings on disk, for backing a unit up, restoring it, bringing the
// same settings to other units and listing what changed.
//
// The file is INI text, read through QSettings; lines starting with ';' are comments:
//
//   ; Kelvane configuration file
//   [File]
//   Format=1
//   Tool=Kelvane 0.1
//   Saved=2026-12-13T10:15:00
//   [Unit]
//   Address=1
//   Firmware="ACDC-V1.2"
//   [InternalFan]
//   ; RPM, -32768 to 65535
//   StepRev=2800
//   ...
//
// Every field of the parameter map has one key, its field name with the record as the section
// (InternalFan.StepRev is StepRev in [InternalFan]), and holds the value in the units the window
// shows: degrees, RPM, amperes, volts, lists by their item text. Numbers always use '.' as the
// decimal separator, whatever the locale.
//
//   Loaded f = Load("unit.cfg");
//   if (!f.settings) { for (auto& p : f.problems) std::cerr << Describe(p) << '\n'; }
//   else { ... f.parameters holds every group, converted and checked as its Set would ... }
#include "device/parameters.h"

#include <QByteArray>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelvane::configfiles {

inline constexpr int kFormatVersion = 1;
// Anything larger is no configuration file (a real one is a few kilobytes).
inline constexpr std::int64_t kMaxFileBytes = 256 * 1024;

// The project's version, "0.1".
std::string ToolVersion();

// A unit's settings as the technician sees them.
struct Settings {
    std::map<std::uint16_t, std::string> values;  // register -> text, for every field of every group
    std::map<std::uint16_t, std::uint16_t> words; // register -> word, when read from the unit itself
    int unitAddress = 0;                          // the address the unit answered on
    std::string firmware;                         // its firmware version text
    std::string saved;                            // local date and time, ISO 8601
    std::string tool;                             // "Kelvane <version>" of the tool that saved them
};

// The texts that the read-back shows for registers 0 ... 54 (the block of a read-all reply), with
// '.' as the decimal separator; a selection beyond its list is the empty text.
Settings FromRegisters(std::span<const std::uint16_t> words);

// What is wrong with one key of a file (or with the whole file when key is empty).
struct Problem {
    int line = 0; // 1-based; 0 when the key has no line of its own
    std::string key;
    std::string value;
    std::string reason;
};
// "line 14, Heater/DeltTemp = 26: allowed 0 to 25 ℃"
std::string Describe(const Problem& problem);

// Where a text holds a byte that is no part of UTF-8 (a single "ANSI" or Latin-1 byte, a cut or
// overlong sequence, a surrogate, a code point past U+10FFFF): its 0-based offset, or -1. Files read
// as text check their lines with it.
qsizetype FirstNonUtf8(QByteArrayView text);

// The settings converted and checked group by group exactly as each group's Set does (entry
// conversions, range checks, the pair's gap, the register's size).
struct Checked {
    device::ParameterSet parameters;
    std::vector<Problem> problems;
    bool ok() const { return problems.empty(); }
};
Checked Check(const Settings& settings);

// The text of a file holding `settings`.
std::string Serialize(const Settings& settings);
// Writes the file; false with `error` set when it cannot be written.
bool Save(const std::string& path, const Settings& settings, std::string& error);

// A file read and checked: either settings and their parameters, or every problem found and no
// settings at all.
struct Loaded {
    std::optional<Settings> settings;
    device::ParameterSet parameters;
    std::vector<Problem> problems;
};
Loaded Load(const std::string& path);

// A field whose value differs between a file and a unit. Numbers are compared by the register value
// they convert to, so "25.30" and "25.3" of a temperature (both 253) are the same; against settings
// read from a unit, by the word the unit holds.
struct Difference {
    std::string group; // the group's title, "Internal Fan"
    std::string field; // "StepRev"
    std::string fileValue;
    std::string unitValue;
    std::uint16_t reg = 0; // the field's register
};
std::vector<Difference> Compare(const Settings& file, const Settings& unit);
// The differences as a text table, one line each, with a heading; "No differences." when none.
std::string DifferencesText(const std::vector<Difference>& differences);

// The line of `key` ("Section/Name") in an INI file's text, for messages; 0 when it has none. The
// last one counts, as it does for QSettings.
int LineOf(const QByteArray& text, const std::string& key);

// The key of a field in a file, "InternalFan/StepRev".
std::string KeyOf(const device::RegisterRow& row);

} // namespace kelvane::configfiles
