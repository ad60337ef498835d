/*
 * Reads, checks, writes and compares a unit's settings as INI text. Load refuses a whole file
 * early on size, emptiness or NUL bytes. It then runs ScanLines over the raw bytes for what
 * QSettings would pass over silently, reads each field's key through QSettings into Settings text,
 * and hands that to Check, which converts every group as its Set would. Settings come back only
 * when no problem at all was found. Serialize writes the same keys in register order, each with
 * its allowed range as a comment, and FromRegisters builds Settings from a read-back so Compare
 * can set a file against a unit by the register word each value converts to.
 */
#include "configfiles/config_file.h"

#include "configfiles/whole_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

namespace kelvane::configfiles {
namespace {

using device::EntryClass;
using device::ParameterGroup;
using device::RegisterRow;

// Load reads this key through QSettings as section/name, both to recognise the file and to check
// its version.
constexpr char kFormatKey[] = "File/Format";

// Keys that describe the file and the unit rather than a setting.
struct InfoKey {
    const char* key;
    // Only the Address entry carries text, and Serialize reaches it by index 3, so that index and
    // this order must stay together.
    const char* comment;
};
// Load puts every key here into its set of known keys, so none of them is reported as unknown.
constexpr std::array<InfoKey, 5> kInfoKeys{{
    {"File/Format", nullptr},
    {"File/Tool", nullptr},
    {"File/Saved", nullptr},
    {"Unit/Address", "the address the unit answered on when it was read"},
    {"Unit/Firmware", nullptr},
}};

// Returns the part after the first '.', so "InternalFan.StepRev" gives "StepRev". With no '.',
// find gives npos, npos + 1 wraps to 0, and the whole field is returned.
std::string FieldName(const RegisterRow& row) {
    const auto dot = row.field.find('.');
    return std::string(row.field.substr(dot + 1));
}

// The value as QSettings reads it back: plain when it is a plain word or number, else quoted with
// backslash escapes. Control characters become '?'.
std::string Quoted(const std::string& value) {
    // A plain value needs at least one character and only these characters, so an empty value is
    // always written as a pair of quotes.
    const bool plain = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
               c == '-' || c == '+' || c == '_' || c == ':';
    });
    if (plain) {
        return value;
    }
    std::string out = "\"";
    // For example, say "hi" becomes "say \"hi\"". A tab is written as '?', so such a value does
    // not read back the same.
    for (char c : value) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            out += '?';
        } else {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace

int LineOf(const QByteArray& text, const std::string& key) {
    const auto slash = key.find('/');
    const QByteArray section = QByteArray::fromStdString(key.substr(0, slash));
    const QByteArray name = QByteArray::fromStdString(key.substr(slash + 1));
    QByteArray current = "General";
    int line = 0;
    int found = 0;
    for (const QByteArray& raw : text.split('\n')) {
        ++line;
        const QByteArray l = raw.trimmed();
        if (l.startsWith('[') && l.endsWith(']')) {
            current = l.mid(1, l.size() - 2).trimmed();
        } else if (current == section && l.contains('=') && l.left(l.indexOf('=')).trimmed() == name) {
            found = line; // the last one counts, as it does for QSettings
        }
    }
    return found;
}

namespace {

// A list register carries the number its unit held, whole, when that is no item of the list.
constexpr std::int32_t kListRegisterMax = 0xFFFF;

// The digits of a list field that holds a number in place of an item; nullopt for anything else.
std::optional<std::int32_t> UnlistedNumber(const std::string& text) {
    // Allows at most five digits and nothing else, so std::stoi cannot overflow. Signs, spaces and
    // decimals make the text no number. "99999" passes here and is then refused against
    // kListRegisterMax by Convert.
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::stoi(text);
}

// Why a value given as a list of numbers ("3,000", "25,5") is refused. A suggestion is made only when
// the value has one reading: "3,000" is three thousand to some and three to others.
std::string CommaReason(const RegisterRow& row, const QStringList& parts) {
    // QSettings has already split an unquoted value at each ',' into parts, so "3,000" arrives as
    // "3" and "000".
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const bool decimals = row.entry == EntryClass::DecimalX10Single ||
                          row.entry == EntryClass::DecimalX100Single ||
                          row.entry == EntryClass::DecimalX10Double || row.entry == EntryClass::WholePart;
    // A value counts as a number only with exactly two parts, a signed whole number followed by
    // plain digits. "25,5" and "-3,000" qualify; "1,2,3" and "a,b" do not.
    const bool number = parts.size() == 2 && whole.match(parts[0].trimmed()).hasMatch() &&
                        digits.match(parts[1].trimmed()).hasMatch();
    // Three digits after the comma could be thousands or decimals, so no correction is offered,
    // not even for decimal entries.
    if (number && parts[1].trimmed().size() == 3) {
        return "',' is neither the decimal separator nor a thousands separator of a configuration file, "
               "and " +
               parts.join(",").toStdString() +
               " can be read either way: write the number with '.' as the decimal separator and no "
               "thousands separator";
    }
    std::string reason = "',' is not the decimal separator of a configuration file";
    // A correction is offered only for entry classes that take decimals: "25,5" for a
    // DecimalX10Single field gets "(write 25.5)".
    if (number && decimals) {
        reason +=
            " (write " + parts[0].trimmed().toStdString() + "." + parts[1].trimmed().toStdString() + ")";
    } else {
        reason += ": write the number with '.' as the decimal separator and no thousands separator";
    }
    return reason;
}

// What QSettings would pass over or merge without a word: a byte that is not UTF-8 outside a
// comment, a section or a key given twice. A comment is kept out of the settings, so its bytes may
// be anything (an "ANSI" editor writes ° and ä as single bytes).
std::vector<Problem> ScanLines(const QByteArray& text) {
    // Each map remembers the first line on which a section or key was seen, for the message that
    // names both lines.
    std::vector<Problem> problems;
    std::map<QByteArray, int> sections;
    std::map<QByteArray, int> keys;
    QByteArray section = "General";
    int number = 0;
    for (const QByteArray& raw : text.split('\n')) {
        ++number;
        const QByteArray line = raw.trimmed();
        // Comment and blank lines are passed over before the UTF-8 check, which is why bytes
        // inside a comment may be anything.
        if (line.startsWith(';') || line.isEmpty()) {
            continue;
        }
        // The offset is taken on the untrimmed line, so the 1-based column counts leading spaces
        // too. A line with a bad byte gets only this problem and is not read for sections or keys.
        if (const qsizetype bad = FirstNonUtf8(raw); bad >= 0) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(raw[bad]));
            problems.push_back(
                {number,
                 {},
                 {},
                 "byte " + std::string(hex) + " in column " + std::to_string(bad + 1) +
                     " is not UTF-8 text (the file was saved in another encoding, such as \"ANSI\" or "
                     "Latin-1): save it again as UTF-8 (in Notepad: Save As, Encoding UTF-8) and load it "
                     "again"});
            continue;
        }
        // A repeated section opens no new scope for keys. The keys map is indexed by
        // "section/name", so a key present in both copies is also reported as given twice.
        if (line.startsWith('[') && line.endsWith(']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            const auto [it, first] = sections.emplace(section, number);
            if (!first) {
                problems.push_back({number,
                                    {},
                                    {},
                                    "section [" + section.toStdString() + "] is given twice, on lines " +
                                        std::to_string(it->second) + " and " + std::to_string(number) +
                                        ": keep one section and move its keys there"});
            }
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // Lines with no '=', or with nothing before it, have no key and are left to QSettings.
        if (equals <= 0) {
            continue;
        }
        const QByteArray key = section + "/" + line.left(equals).trimmed();
        const auto [it, first] = keys.emplace(key, number);
        if (!first) {
            problems.push_back({number, key.toStdString(), line.mid(equals + 1).trimmed().toStdString(),
                                "given twice, on lines " + std::to_string(it->second) + " and " +
                                    std::to_string(number) + ": keep the line meant and remove the other"});
        }
    }
    return problems;
}

// The word a converted value is sent as.
std::uint16_t WordOf(const RegisterRow& row, std::int32_t value) {
    // The field's own store and word decide the encoding, so Compare sees the file and the unit in
    // the form the unit holds. The scratch set is discarded afterwards.
    device::ParameterSet scratch;
    device::FieldRef field = row.access(scratch);
    field.store(value);
    return field.word();
}

// A field's text as its Set or the file would convert it; nullopt when it does not convert.
std::optional<std::int32_t> Convert(const RegisterRow& row, const std::string& text, std::string* error) {
    // List fields are matched by exact item text, case and spaces included, and the item's
    // position in the list is the value.
    if (row.entry == EntryClass::Selection) {
        const auto items = device::SelectionItems(row);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i] == text) {
                return static_cast<std::int32_t>(i);
            }
        }
        // A unit can hold a value that is no item of its list (a Set with nothing chosen leaves
        // 255, an erased memory 65535); the file keeps it as the number, and it is written back
        // as it is.
        if (const auto number = UnlistedNumber(text)) {
            if (*number <= kListRegisterMax) {
                return *number;
            }
            if (error) {
                *error = "out of range; a list register takes the items or a number from 0 to " +
                         std::to_string(kListRegisterMax);
            }
            return std::nullopt;
        }
        if (error) {
            *error = text.empty()
                         ? "no item chosen; write one of the items, or the number the unit should "
                           "hold (0 to " +
                               std::to_string(kListRegisterMax) + "); allowed " + device::AllowedText(row)
                         : "not an item of the list; allowed " + device::AllowedText(row) +
                               " or the number the unit holds (0 to " + std::to_string(kListRegisterMax) +
                               ")";
        }
        return std::nullopt;
    }
    // Every other entry class goes through ConvertEntry with '.' as the decimal separator whatever
    // the locale, and any error gets the allowed range appended.
    const device::Entry entry = device::ConvertEntry(row.entry, text, '.');
    if (!entry.value && error) {
        *error = entry.error + "; allowed " + device::AllowedText(row);
    }
    return entry.value;
}

} // namespace

qsizetype FirstNonUtf8(QByteArrayView line) {
    const auto at = [&](qsizetype i) { return static_cast<unsigned char>(line[i]); };
    // ASCII bytes pass one at a time. A lead byte gives the sequence length: C2..DF means two
    // bytes, E0..EF three, F0..F4 four.
    for (qsizetype i = 0; i < line.size();) {
        const unsigned char c = at(i);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const int length = c >= 0xC2 && c <= 0xDF   ? 2
                           : c >= 0xE0 && c <= 0xEF ? 3
                           : c >= 0xF0 && c <= 0xF4 ? 4
                                                    : 0;
        // C0, C1, F5..FF and a stray continuation byte 80..BF get length 0 and are reported where
        // they stand. A sequence cut off by the end of the line is reported at its lead byte.
        if (length == 0 || i + length > line.size()) {
            return i;
        }
        // The second byte's range excludes overlong forms, surrogates and code points past U+10FFFF.
        const unsigned char second = at(i + 1);
        // Second-byte ranges: after E0 it must be A0..BF, after ED 80..9F, after F0 90..BF, after
        // F4 80..8F, and 80..BF after any other lead byte.
        const unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
        // A Latin-1 "ä" (E4) followed by "r" (72) fails here, and the offset of the E4 is
        // returned.
        if (second < low || second > high) {
            return i;
        }
        for (int k = 2; k < length; ++k) {
            if ((at(i + k) & 0xC0) != 0x80) {
                return i;
            }
        }
        i += length;
    }
    return -1;
}

std::string ToolVersion() {
    return KELVANE_VERSION;
}

// The section is the part before the first '.' and the name the part after, so
// "InternalFan.StepRev" becomes "InternalFan/StepRev", the form QSettings and LineOf take.
std::string KeyOf(const RegisterRow& row) {
    const auto dot = row.field.find('.');
    return std::string(row.field.substr(0, dot)) + "/" + std::string(row.field.substr(dot + 1));
}

Settings FromRegisters(std::span<const std::uint16_t> words) {
    Settings s;
    for (const ParameterGroup& group : device::ParameterGroups()) {
        for (std::uint16_t reg : group.order()) {
            const RegisterRow& row = device::RegisterAt(reg);
            // Every register of every group gets an entry in both words and values, and a register
            // past the end of the span is taken as 0.
            const std::uint16_t word = reg < words.size() ? words[reg] : 0;
            s.words[reg] = word;
            // A list field shows its item text when the word indexes an item. Otherwise it shows
            // the word's decimal digits, for example "255" with three items. Convert accepts those
            // digits back as an unlisted number, so the value survives a save and a load.
            if (row.shown == device::DisplayClass::Selection) {
                const auto items = device::SelectionItems(row);
                s.values[reg] = word < items.size() ? std::string(items[word])
                                                    : std::to_string(word); // as the unit holds it
            } else {
                s.values[reg] = device::FormatRegister(row.shown, word, '.');
            }
        }
    }
    return s;
}

std::string Describe(const Problem& p) {
    std::string text;
    if (p.line > 0) {
        text = "line " + std::to_string(p.line) + ", ";
    }
    if (!p.key.empty()) {
        text += p.key;
        text += p.value.empty() ? std::string(" (empty)") : " = " + p.value;
        text += ": ";
    }
    return text + p.reason;
}

Checked Check(const Settings& settings) {
    // Groups are checked one at a time. A group reaches StoreAndCheck, and so out.parameters, only
    // when every one of its fields converted and lay within its range.
    Checked out;
    for (const ParameterGroup& group : device::ParameterGroups()) {
        std::vector<std::int32_t> values;
        bool accepted = true;
        for (std::uint16_t reg : group.order()) {
            const RegisterRow& row = device::RegisterAt(reg);
            const auto it = settings.values.find(reg);
            const std::string text = it == settings.values.end() ? std::string() : it->second;
            std::string error;
            // A missing key is kept apart from an empty value: it skips Convert and is reported as
            // missing rather than as a bad value.
            const auto v = it == settings.values.end() ? std::nullopt : Convert(row, text, &error);
            if (!v) {
                if (it == settings.values.end()) {
                    error = "missing; allowed " + device::AllowedText(row);
                }
                out.problems.push_back({0, KeyOf(row), text, error});
                accepted = false;
                // A placeholder 0 keeps values aligned position by position with group.order(),
                // although the group will not be stored.
                values.push_back(0);
                continue;
            }
            // The field's own range, as the group's Set checks it, for every field of the group.
            device::ParameterSet scratch;
            device::FieldRef field = row.access(scratch);
            field.store(*v);
            // Selections are checked only against row.check, because Convert already bounded their
            // unlisted numbers by kListRegisterMax.
            const bool typed = row.entry != EntryClass::Selection;
            if (!row.check.accepts(field.value()) || (typed && !device::FitsRegister(row, *v))) {
                out.problems.push_back(
                    {0, KeyOf(row), text, "out of range; allowed " + device::AllowedText(row)});
                accepted = false;
            }
            values.push_back(*v);
        }
        if (!accepted) {
            continue;
        }
        // Only the pair's gap is left to fail.
        const device::GroupCheck check = device::StoreAndCheck(group, out.parameters, values);
        if (!check.accepted) {
            // A group is accepted only when every field was present, so at() finds the value. When
            // no field is named, the problem goes to the group's first register in order, and
            // check.allowed already holds the whole sentence.
            const RegisterRow& row = check.field ? *check.field : device::RegisterAt(group.order()[0]);
            out.problems.push_back(
                {0, KeyOf(row), settings.values.at(row.reg),
                 check.field ? "out of range; allowed " + check.allowed : "out of range; " + check.allowed});
        }
    }
    return out;
}

std::string Serialize(const Settings& settings) {
    // A missing Saved or Tool takes the current local time or this tool's name and version, while
    // values loaded from a file are written back unchanged.
    const std::string saved = settings.saved.empty()
                                  ? QDateTime::currentDateTime().toString(Qt::ISODate).toStdString()
                                  : settings.saved;
    const std::string tool = settings.tool.empty() ? "Kelvane " + ToolVersion() : settings.tool;
    std::string text;
    text += "; Kelvane configuration file: the settings of one air-conditioner controller.\n";
    text += "; Values are in the units the window shows, lists by their item text, '.' as the decimal\n";
    text += "; separator. Lines starting with ';' are comments.\n";
    text += "[File]\nFormat=" + std::to_string(kFormatVersion) + "\n";
    text += "Tool=" + Quoted(tool) + "\n";
    text += "Saved=" + Quoted(saved) + "\n\n";
    // kInfoKeys[3] is Unit/Address, and its comment must not be null here.
    text += "[Unit]\n; " + std::string(kInfoKeys[3].comment) + "\n";
    text += "Address=" + std::to_string(settings.unitAddress) + "\n";
    text += "Firmware=" + Quoted(settings.firmware) + "\n";
    for (const ParameterGroup& group : device::ParameterGroups()) {
        text += "\n; " + std::string(group.title) + "\n[" + std::string(group.record) + "]\n";
        // Keys are written in register order whatever order the group uses, so two saves of the
        // same settings differ only in Saved.
        std::vector<std::uint16_t> regs(group.order().begin(), group.order().end());
        std::sort(regs.begin(), regs.end());
        for (std::uint16_t reg : regs) {
            const RegisterRow& row = device::RegisterAt(reg);
            const auto it = settings.values.find(reg);
            // A register with no value is written as "", which Load reads back as an empty value.
            const std::string value = it == settings.values.end() ? std::string() : it->second;
            text += "; " + device::AllowedText(row) + ", holding register " + std::to_string(reg) + "\n";
            // An unlisted number gets a note, so a reader does not take the bare number for a
            // mistake.
            if (row.entry == EntryClass::Selection && UnlistedNumber(value)) {
                text += "; the unit holds " + value +
                        ", which is no item of the list: kept as the number and "
                        "written back as it is\n";
            }
            text += FieldName(row) + "=" + Quoted(value) + "\n";
        }
    }
    return text;
}

bool Save(const std::string& path, const Settings& settings, std::string& error) {
    const std::string text = Serialize(settings);
    // WriteWhole replaces the old file only after every byte is written, so a failed save leaves
    // the previous file as it was.
    return WriteWhole(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())), error);
}

Loaded Load(const std::string& path) {
    Loaded out;
    const QString qpath = QString::fromStdString(path);
    // Each whole-file failure returns at once with this single problem and no settings.
    const auto whole = [&](std::string reason) {
        out.problems.push_back({0, {}, {}, std::move(reason)});
        return out;
    };
    const QFileInfo info(qpath);
    if (!info.exists() || !info.isFile()) {
        return whole("no such file");
    }
    if (info.size() > kMaxFileBytes) {
        return whole("too large for a configuration file (" + std::to_string(info.size()) +
                     " bytes; a configuration file has a few kilobytes)");
    }
    QFile file(qpath);
    if (!file.open(QIODevice::ReadOnly)) {
        return whole("cannot be read: " + file.errorString().toStdString());
    }
    const QByteArray bytes = file.readAll();
    // A file of whitespace alone counts as empty, and a NUL byte marks it as binary.
    if (bytes.trimmed().isEmpty()) {
        return whole("the file is empty");
    }
    if (bytes.contains('\0')) {
        return whole("not a text file");
    }
    // The raw-line scan runs before QSettings, because QSettings merges duplicates and skips
    // undecodable bytes without reporting them.
    out.problems = ScanLines(bytes);

    QSettings ini(qpath, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        // When the line scan has found something, those problems stand in for QSettings' bare
        // parse error.
        if (!out.problems.empty()) {
            return out;
        }
        return whole("not a configuration file (the INI text does not parse)");
    }
    const auto problem = [&](const std::string& key, std::string value, std::string reason) {
        out.problems.push_back({LineOf(bytes, key), key, std::move(value), std::move(reason)});
    };

    const QVariant format = ini.value(kFormatKey);
    if (!format.isValid()) {
        if (!out.problems.empty()) {
            return out; // the lines that QSettings could not take say why
        }
        return whole("not a Kelvane configuration file (no Format in [File])");
    }
    // The version is compared as text against the digits of kFormatVersion, so "1.0" is refused.
    if (format.toString() != QString::number(kFormatVersion)) {
        problem(kFormatKey, format.toString().toStdString(),
                "format version not supported; this Kelvane reads version " + std::to_string(kFormatVersion));
        return out;
    }

    // Any key QSettings reports that is neither an info key nor a field key is reported as
    // unknown.
    std::set<std::string> known;
    for (const InfoKey& k : kInfoKeys) {
        known.insert(k.key);
    }
    Settings settings;
    for (const ParameterGroup& group : device::ParameterGroups()) {
        for (std::uint16_t reg : group.order()) {
            const RegisterRow& row = device::RegisterAt(reg);
            const std::string key = KeyOf(row);
            known.insert(key);
            const QVariant v = ini.value(QString::fromStdString(key));
            if (!v.isValid()) {
                continue; // Check reports it missing
            }
            // An unquoted value with commas arrives from QSettings as a list. It is reported here
            // and kept joined, and Check's own failure on the same key is dropped below.
            if (v.typeId() == QMetaType::QStringList) {
                const std::string joined = v.toStringList().join(",").toStdString();
                problem(key, joined,
                        row.entry == EntryClass::Selection
                            ? "one value expected; allowed " + device::AllowedText(row)
                            : CommaReason(row, v.toStringList()));
                settings.values[reg] = joined;
                continue;
            }
            // Surrounding spaces are trimmed before conversion.
            settings.values[reg] = v.toString().trimmed().toStdString();
        }
    }
    for (const QString& key : ini.allKeys()) {
        if (!known.count(key.toStdString())) {
            problem(key.toStdString(), ini.value(key).toString().toStdString(), "unknown key");
        }
    }
    const QVariant address = ini.value("Unit/Address");
    bool addressOk = true;
    // A missing address becomes 0 and passes. A present one must be a whole number from 0 to 255,
    // so "1a" and "300" are refused.
    const int unitAddress = address.isValid() ? address.toString().toInt(&addressOk) : 0;
    if (!addressOk || unitAddress < 0 || unitAddress > 255) {
        problem("Unit/Address", address.toString().toStdString(), "not an address; allowed 0 to 255");
    }
    settings.unitAddress = unitAddress;
    settings.firmware = ini.value("Unit/Firmware").toString().toStdString();
    settings.saved = ini.value("File/Saved").toString().toStdString();
    settings.tool = ini.value("File/Tool").toString().toStdString();

    const bool listsBad = !out.problems.empty();
    Checked checked = Check(settings);
    for (Problem& p : checked.problems) {
        // A Check problem is dropped when its key is already reported, unless that earlier report
        // was only "given twice", so a duplicated key's value is still checked. Any problem kept
        // gets its line from LineOf.
        const bool already = std::any_of(out.problems.begin(), out.problems.end(), [&](const Problem& q) {
            return q.key == p.key && q.reason.find("given twice") == std::string::npos;
        });
        if (!already) {
            p.line = LineOf(bytes, p.key);
            out.problems.push_back(std::move(p));
        }
    }
    // Sorting by line keeps ties in the order they were found, and line-0 problems come first.
    std::stable_sort(out.problems.begin(), out.problems.end(),
                     [](const Problem& a, const Problem& b) { return a.line < b.line; });
    // Settings and parameters are handed out only when nothing at all was found.
    if (!listsBad && out.problems.empty()) {
        out.settings = std::move(settings);
        out.parameters = checked.parameters;
    }
    return out;
}

std::vector<Difference> Compare(const Settings& file, const Settings& unit) {
    std::vector<Difference> out;
    for (const ParameterGroup& group : device::ParameterGroups()) {
        std::vector<std::uint16_t> regs(group.order().begin(), group.order().end());
        std::sort(regs.begin(), regs.end());
        for (std::uint16_t reg : regs) {
            const RegisterRow& row = device::RegisterAt(reg);
            const auto f = file.values.find(reg);
            const auto u = unit.values.find(reg);
            const std::string fileText = f == file.values.end() ? std::string() : f->second;
            const std::string unitText = u == unit.values.end() ? std::string() : u->second;
            const auto fileValue = Convert(row, fileText, nullptr);
            std::optional<std::uint16_t> unitWord;
            // The unit's own word is used when the settings came from a read-back. Otherwise the
            // unit's text is converted and encoded the same way as the file's.
            if (const auto w = unit.words.find(reg); w != unit.words.end()) {
                unitWord = w->second;
            } else if (const auto v = Convert(row, unitText, nullptr)) {
                unitWord = WordOf(row, *v);
            }
            // Words are compared only when both sides give one, so "25.30" matches "25.3". If
            // either side fails to convert, the texts must match exactly.
            const bool same =
                fileValue && unitWord ? WordOf(row, *fileValue) == *unitWord : fileText == unitText;
            if (!same) {
                out.push_back({std::string(group.title), FieldName(row), fileText, unitText, reg});
            }
        }
    }
    return out;
}

std::string DifferencesText(const std::vector<Difference>& differences) {
    if (differences.empty()) {
        return "No differences.\n";
    }
    // Widths start at the heading lengths. The last column is never padded, so unit values do not
    // widen it.
    std::array<std::size_t, 4> width{5, 5, 4, 4};
    const std::array<std::string, 4> head{"Group", "Field", "File", "Unit"};
    for (const Difference& d : differences) {
        width[0] = std::max(width[0], d.group.size());
        width[1] = std::max(width[1], d.field.size());
        width[2] = std::max(width[2], d.fileValue.size());
    }
    const auto row = [&](const std::array<std::string, 4>& cells) {
        std::string line;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            line += cells[i];
            if (i + 1 < cells.size()) {
                // Each cell except the last is padded to its column width plus two spaces. If
                // "Internal Fan" (12 characters) is the widest group, that column is 14 characters
                // wide.
                line += std::string(width[i] + 2 - cells[i].size(), ' ');
            }
        }
        return line + "\n";
    };
    std::string text = row(head);
    for (const Difference& d : differences) {
        text += row({d.group, d.field, d.fileValue, d.unitValue});
    }
    return text;
}

} // namespace kelvane::configfiles
