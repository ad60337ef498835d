#include "configfiles/config_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <array>
#include <set>

namespace kelvane::configfiles {
namespace {

using device::EntryClass;
using device::ParameterGroup;
using device::RegisterRow;

constexpr char kFormatKey[] = "File/Format";

// Keys that describe the file and the unit rather than a setting.
struct InfoKey {
    const char* key;
    const char* comment;
};
constexpr std::array<InfoKey, 5> kInfoKeys{{
    {"File/Format", nullptr},
    {"File/Tool", nullptr},
    {"File/Saved", nullptr},
    {"Unit/Address", "the address the unit answered on when it was read"},
    {"Unit/Firmware", nullptr},
}};

std::string FieldName(const RegisterRow& row) {
    const auto dot = row.field.find('.');
    return std::string(row.field.substr(dot + 1));
}

// The value as QSettings reads it back: plain when it is a plain word or number, else quoted with
// backslash escapes. Control characters become '?'.
std::string Quoted(const std::string& value) {
    const bool plain = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
               c == '-' || c == '+' || c == '_' || c == ':';
    });
    if (plain) {
        return value;
    }
    std::string out = "\"";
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

// The word a converted value is sent as.
std::uint16_t WordOf(const RegisterRow& row, std::int32_t value) {
    device::ParameterSet scratch;
    device::FieldRef field = row.access(scratch);
    field.store(value);
    return field.word();
}

// A field's text as its Set or the file would convert it; nullopt when it does not convert.
std::optional<std::int32_t> Convert(const RegisterRow& row, const std::string& text, std::string* error) {
    if (row.entry == EntryClass::Selection) {
        const auto items = device::SelectionItems(row);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i] == text) {
                return static_cast<std::int32_t>(i);
            }
        }
        if (error) {
            *error = "not an item of the list; allowed " + device::AllowedText(row);
        }
        return std::nullopt;
    }
    const device::Entry entry = device::ConvertEntry(row.entry, text, '.');
    if (!entry.value && error) {
        *error = entry.error + "; allowed " + device::AllowedText(row);
    }
    return entry.value;
}

bool LooksBinary(const QByteArray& bytes) {
    if (bytes.contains('\0')) {
        return true;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(bytes);
    return utf8.hasError();
}

} // namespace

std::string ToolVersion() {
    return KELVANE_VERSION;
}

std::string KeyOf(const RegisterRow& row) {
    const auto dot = row.field.find('.');
    return std::string(row.field.substr(0, dot)) + "/" + std::string(row.field.substr(dot + 1));
}

Settings FromRegisters(std::span<const std::uint16_t> words) {
    Settings s;
    for (const ParameterGroup& group : device::ParameterGroups()) {
        for (std::uint16_t reg : group.order()) {
            const RegisterRow& row = device::RegisterAt(reg);
            const std::uint16_t word = reg < words.size() ? words[reg] : 0;
            s.words[reg] = word;
            if (row.shown == device::DisplayClass::Selection) {
                const auto items = device::SelectionItems(row);
                const auto index = static_cast<std::int16_t>(word);
                s.values[reg] = index >= 0 && static_cast<std::size_t>(index) < items.size()
                                    ? std::string(items[static_cast<std::size_t>(index)])
                                    : std::string();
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
    Checked out;
    for (const ParameterGroup& group : device::ParameterGroups()) {
        std::vector<std::int32_t> values;
        bool converted = true;
        for (std::uint16_t reg : group.order()) {
            const RegisterRow& row = device::RegisterAt(reg);
            const auto it = settings.values.find(reg);
            const std::string text = it == settings.values.end() ? std::string() : it->second;
            std::string error;
            const auto v = it == settings.values.end() ? std::nullopt : Convert(row, text, &error);
            if (!v) {
                if (it == settings.values.end()) {
                    error = "missing; allowed " + device::AllowedText(row);
                }
                out.problems.push_back({0, KeyOf(row), text, error});
                converted = false;
                continue;
            }
            values.push_back(*v);
        }
        if (!converted) {
            continue;
        }
        const device::GroupCheck check = device::StoreAndCheck(group, out.parameters, values);
        if (!check.accepted) {
            const RegisterRow& row = check.field ? *check.field : device::RegisterAt(group.order()[0]);
            out.problems.push_back(
                {0, KeyOf(row), settings.values.at(row.reg),
                 check.field ? "out of range; allowed " + check.allowed : "out of range; " + check.allowed});
        }
    }
    return out;
}

std::string Serialize(const Settings& settings) {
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
    text += "[Unit]\n; " + std::string(kInfoKeys[3].comment) + "\n";
    text += "Address=" + std::to_string(settings.unitAddress) + "\n";
    text += "Firmware=" + Quoted(settings.firmware) + "\n";
    for (const ParameterGroup& group : device::ParameterGroups()) {
        text += "\n; " + std::string(group.title) + "\n[" + std::string(group.record) + "]\n";
        std::vector<std::uint16_t> regs(group.order().begin(), group.order().end());
        std::sort(regs.begin(), regs.end());
        for (std::uint16_t reg : regs) {
            const RegisterRow& row = device::RegisterAt(reg);
            const auto it = settings.values.find(reg);
            text += "; " + device::AllowedText(row) + ", holding register " + std::to_string(reg) + "\n";
            text += FieldName(row) + "=" + Quoted(it == settings.values.end() ? "" : it->second) + "\n";
        }
    }
    return text;
}

bool Save(const std::string& path, const Settings& settings, std::string& error) {
    QSaveFile file(QString::fromStdString(path));
    const std::string text = Serialize(settings);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit()) {
        error = file.errorString().toStdString();
        return false;
    }
    return true;
}

Loaded Load(const std::string& path) {
    Loaded out;
    const QString qpath = QString::fromStdString(path);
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
    if (bytes.trimmed().isEmpty()) {
        return whole("the file is empty");
    }
    if (LooksBinary(bytes)) {
        return whole("not a text file");
    }

    QSettings ini(qpath, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        return whole("not a configuration file (the INI text does not parse)");
    }
    const auto problem = [&](const std::string& key, std::string value, std::string reason) {
        out.problems.push_back({LineOf(bytes, key), key, std::move(value), std::move(reason)});
    };

    const QVariant format = ini.value(kFormatKey);
    if (!format.isValid()) {
        return whole("not a Kelvane configuration file (no Format in [File])");
    }
    if (format.toString() != QString::number(kFormatVersion)) {
        problem(kFormatKey, format.toString().toStdString(),
                "format version not supported; this Kelvane reads version " + std::to_string(kFormatVersion));
        return out;
    }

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
            if (v.typeId() == QMetaType::QStringList) {
                const std::string joined = v.toStringList().join(",").toStdString();
                problem(key, joined,
                        row.entry == EntryClass::Selection
                            ? "one value expected; allowed " + device::AllowedText(row)
                            : "',' is not the decimal separator of a configuration file (write " +
                                  v.toStringList().join(".").toStdString() + ")");
                settings.values[reg] = joined;
                continue;
            }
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
        const bool already = std::any_of(out.problems.begin(), out.problems.end(),
                                         [&](const Problem& q) { return q.key == p.key; });
        if (!already) {
            p.line = LineOf(bytes, p.key);
            out.problems.push_back(std::move(p));
        }
    }
    std::stable_sort(out.problems.begin(), out.problems.end(),
                     [](const Problem& a, const Problem& b) { return a.line < b.line; });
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
            if (const auto w = unit.words.find(reg); w != unit.words.end()) {
                unitWord = w->second;
            } else if (const auto v = Convert(row, unitText, nullptr)) {
                unitWord = WordOf(row, *v);
            }
            const bool same =
                fileValue && unitWord ? WordOf(row, *fileValue) == *unitWord : fileText == unitText;
            if (!same) {
                out.push_back({std::string(group.title), FieldName(row), fileText, unitText});
            }
        }
    }
    return out;
}

std::string DifferencesText(const std::vector<Difference>& differences) {
    if (differences.empty()) {
        return "No differences.\n";
    }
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
