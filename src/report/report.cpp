/*
 * Builds a service report from Inputs and renders it as plain text or Markdown. Build runs each
 * row of a section table in turn, and each builder appends paragraphs, tables or a plot
 * placeholder to its section. The table rows carry a parallel `marked` list that the Markdown
 * output turns into bold. Separate checks return an empty string when fine, or the reason for
 * oversized or non-text notes, a recording with no readable rows, and how to cut a name to a
 * character limit.
 */
#include "report/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace kelvane::report {
namespace {

// A unit whose alarm flaps every cycle would fill hundreds of pages; the report lists the latest.
constexpr std::size_t kMostEventsListed = 2000;

std::string OrNotGiven(const std::string& text) {
    return text.empty() ? std::string("not given") : text;
}

// Formats into a 64-byte buffer. -0.04 at one decimal gives "-0.0", which holds only '-', '0' and
// '.', so the sign is dropped to give "0.0".
std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) {
        s.erase(0, 1); // a small negative value rounds to 0, not to -0
    }
    return s;
}

// How many decimals a column's values are shown with.
int DecimalsOf(const recording::Column& c) {
    // Scaled columns use their own decimals, set temperatures and combined values one, and every
    // other kind none.
    switch (c.kind) {
    case recording::Kind::Scaled:
        return c.decimals;
    case recording::Kind::SetTemperature:
    case recording::Kind::Combined:
        return 1;
    default:
        return 0;
    }
}

// The unit of a column as the report writes it: one degree sign throughout, the settings' ℃.
std::string UnitOf(const recording::Column& c) {
    std::string unit = c.unit;
    // The search resumes where "℃" was placed, which does not contain "°C", so every occurrence is
    // replaced once.
    for (std::size_t at = unit.find("°C"); at != std::string::npos; at = unit.find("°C", at)) {
        unit.replace(at, std::string_view("°C").size(), "℃");
    }
    return unit;
}

bool IsOnOff(const recording::Column& c) {
    return c.kind == recording::Kind::Flag || c.kind == recording::Kind::Alarm;
}

Block Paragraph(std::string text) {
    Block b;
    b.text = std::move(text);
    return b;
}

Block Table(std::vector<std::string> columns) {
    Block b;
    b.kind = Block::Kind::Table;
    b.columns = std::move(columns);
    return b;
}

// The visit: who, where, when, with what, on which line and unit.
void BuildVisit(const Inputs& in, std::vector<Block>& out) {
    const Header& h = in.header;
    Block t = Table({"Item", "Value"});
    // The port name, with the device and the line settings appended only when each is known.
    const std::string line = h.comName.empty() ? std::string("no port was opened")
                                               : h.comName + (h.device.empty() ? "" : " → " + h.device) +
                                                     (h.lineSettings.empty() ? "" : " · " + h.lineSettings);
    // An empty firmware text is reported as not read, and the time it was read is appended only
    // when known.
    t.rows = {
        {"Site", OrNotGiven(h.site)},
        {"Unit name", OrNotGiven(h.unitName)},
        {"Technician", OrNotGiven(h.technician)},
        {"Date and time", FormatTime(h.made)},
        {"Tool", h.tool},
        {"Line", line},
        {"Unit address", h.unitAddress ? std::to_string(*h.unitAddress) : std::string(kNotRead)},
        {"Firmware",
         !h.firmware || h.firmware->empty()
             ? std::string(kNotRead)
             : *h.firmware + (in.firmwareRead ? ", read at " + FormatTime(*in.firmwareRead) : "")},
    };
    out.push_back(std::move(t));
}

// A register missing from the values is not read; an empty text falls back to the raw word, as
// "(no item: 5)", or to "(no item)" without one.
std::string SettingText(const configfiles::Settings& s, std::uint16_t reg) {
    const auto v = s.values.find(reg);
    if (v == s.values.end()) {
        return kNotRead;
    }
    if (!v->second.empty()) {
        return v->second;
    }
    const auto w = s.words.find(reg);
    return w == s.words.end() ? std::string("(no item)") : "(no item: " + std::to_string(w->second) + ")";
}

// Every field of the configuration file, as found and as left side by side when both were read.
void BuildSettings(const Inputs& in, std::vector<Block>& out) {
    const SettingsRead* found = in.asFound ? &*in.asFound : nullptr;
    const SettingsRead* left = in.asLeft ? &*in.asLeft : nullptr;
    // When only as-left exists, it is shown in the single-value layout.
    if (!found && left) {
        std::swap(found, left);
    }
    if (!found) {
        out.push_back(Paragraph("The unit's settings were not read in this session."));
    } else if (!left) {
        out.push_back(Paragraph("As read from the unit at " + FormatTime(found->time) + "."));
    } else {
        out.push_back(Paragraph("As found: the first read of the unit since the port was opened, at " +
                                FormatTime(found->time) + ". As left: read at " + FormatTime(left->time) +
                                ". Fields that differ are marked \"changed\"."));
    }
    Block t =
        left ? Table({"Field", "Unit", "As found", "As left", "Changed"}) : Table({"Field", "Unit", "Value"});
    std::size_t changed = 0;
    // One row per register, in group order; `marked` gains one entry per row, so the two stay
    // parallel.
    for (const device::ParameterGroup& group : device::ParameterGroups()) {
        for (std::uint16_t reg : group.order()) {
            const device::RegisterRow& row = device::RegisterAt(reg);
            std::vector<std::string> cells{configfiles::KeyOf(row), std::string(row.unit)};
            if (!found) {
                cells.push_back(kNotRead);
                t.marked.push_back(false);
            } else if (!left) {
                cells.push_back(SettingText(found->settings, reg));
                t.marked.push_back(false);
            } else {
                const std::string before = SettingText(found->settings, reg);
                const std::string after = SettingText(left->settings, reg);
                // The comparison is on the shown text, so each register counts at most once.
                const bool differs = before != after;
                changed += differs ? 1 : 0;
                cells.push_back(before);
                cells.push_back(after);
                cells.push_back(differs ? "changed" : "");
                t.marked.push_back(differs);
            }
            t.rows.push_back(std::move(cells));
        }
    }
    out.push_back(std::move(t));
    if (left) {
        out.push_back(Paragraph(changed == 0 ? std::string("No field changed.")
                                             : std::to_string(changed) +
                                                   (changed == 1 ? " field" : " fields") + " changed."));
    }
}

// What of a recording was not read, said where its readings are.
std::string SkippedText(const Inputs& in) {
    // Starts with a space, so it can be appended to a sentence.
    if (in.seriesSkipped == 0) {
        return {};
    }
    return " " + std::to_string(in.seriesSkipped) + (in.seriesSkipped == 1 ? " line of " : " lines of ") +
           in.seriesSource + " that " + (in.seriesSkipped == 1 ? "was" : "were") +
           " no whole row (cut short, or not of a recording) " + (in.seriesSkipped == 1 ? "was" : "were") +
           " skipped.";
}

struct Stats {
    // The infinities let the first value replace both the minimum and the maximum.
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    double sum = 0;
    std::size_t count = 0;
};

// The trend plot and the minimum, mean and maximum of the session (or a recording), then the snapshot.
void BuildMeasurements(const Inputs& in, std::vector<Block>& out) {
    const recording::TrendSeries* series = in.series;
    const bool any = series != nullptr && series->size() > 0;
    const std::string source = in.seriesSource.empty() ? std::string("this session") : in.seriesSource;
    std::array<Stats, recording::kTrendCount> stats{};
    if (any) {
        for (std::size_t i = 0; i < series->size(); ++i) {
            for (std::size_t k = 0; k < recording::kTrendCount; ++k) {
                const float v = series->value(k, i);
                if (std::isnan(v)) {
                    continue;
                }
                Stats& s = stats[k];
                s.min = std::min<double>(s.min, v);
                s.max = std::max<double>(s.max, v);
                s.sum += v;
                ++s.count;
            }
        }
        // The series holds UTC milliseconds only, so its times are shown with the report's own
        // offset.
        const recording::Timestamp first{series->time(0), in.header.made.offsetSeconds};
        const recording::Timestamp last{series->time(series->size() - 1), in.header.made.offsetSeconds};
        out.push_back(Paragraph("Readings of " + source + ": " + std::to_string(series->size()) + ", from " +
                                FormatTime(first) + " to " + FormatTime(last) +
                                "; their trends, then the minimum, mean and maximum of each." +
                                SkippedText(in)));
    } else {
        out.push_back(Paragraph("Readings of " + source + ": none." + SkippedText(in)));
    }
    // A plot needs at least two points.
    if (any && series->size() > 1) {
        Block plot;
        plot.kind = Block::Kind::Plot;
        plot.text = "Trends of " + source + " (alarm log events as red marks along the top).";
        out.push_back(std::move(plot));
    }
    Block table = Table({"Value", "Unit", "Minimum", "Mean", "Maximum"});
    for (std::size_t k = 0; k < recording::kTrendCount; ++k) {
        const recording::Column& c = *recording::TrendColumns()[k];
        const Stats& s = stats[k];
        if (s.count == 0) {
            table.rows.push_back({c.name, UnitOf(c), kNotRead, kNotRead, kNotRead});
            continue;
        }
        const int d = DecimalsOf(c);
        // The mean gets one more decimal than its column: a column with one decimal shows its mean
        // with two.
        table.rows.push_back(
            {c.name, UnitOf(c), Fixed(s.min, d), Fixed(s.sum / double(s.count), d + 1), Fixed(s.max, d)});
    }
    out.push_back(std::move(table));

    out.push_back(Paragraph(in.live ? "Live values of the last complete poll cycle, at " +
                                          FormatTime(in.live->time) + "."
                                    : std::string("The live values were not read in this session.")));
    Block live = Table({"Value", "Reading", "Unit"});
    for (const recording::Column& c : recording::Columns()) {
        std::string value = kNotRead;
        if (in.live) {
            double v = 0;
            // Value returning false is reported as every sensor being in alarm.
            if (!recording::Value(c, in.live->reading, v)) {
                value = "none (all three sensors in alarm)";
            } else if (IsOnOff(c)) {
                value = v != 0 ? "on" : "off";
            } else {
                value = Fixed(v, DecimalsOf(c));
            }
        }
        live.rows.push_back({c.name, value, UnitOf(c)});
    }
    out.push_back(std::move(live));
}

std::string Integer(std::uint64_t n) {
    return std::to_string(n);
}

// The alarm log and the line statistics.
void BuildAlarmsAndLink(const Inputs& in, std::vector<Block>& out) {
    if (in.events.empty()) {
        out.push_back(Paragraph("No alarm, run state or link change was logged in this session."));
    } else {
        // Only the newest entries are listed: with 2500 events, rows 500 to 2499.
        const std::size_t shown = std::min(in.events.size(), kMostEventsListed);
        out.push_back(Paragraph(
            shown == in.events.size()
                ? std::string(
                      "Every change of an alarm input, of the run state and of the link, oldest first.")
                : "The latest " + std::to_string(shown) + " of " + std::to_string(in.events.size()) +
                      " changes of the alarm inputs, the run state and the link, oldest first; View → Alarm "
                      "Log "
                      "exports them all."));
        Block t = Table({"Time", "Kind", "Name", "State"});
        for (std::size_t i = in.events.size() - shown; i < in.events.size(); ++i) {
            const recording::Event& e = in.events[i];
            t.rows.push_back({FormatTime(e.time), recording::KindText(e.kind), e.name, e.state});
        }
        out.push_back(std::move(t));
    }
    out.push_back(Paragraph(in.line
                                ? std::string("Line statistics since the port was opened.")
                                : std::string("Line statistics: the port was not opened in this session.")));
    Block t = Table({"Counter", "Value"});
    const diagnostics::LineCounters* c = in.line ? &in.line->counters : nullptr;
    // A pointer to a counter member, so each row names its field once.
    auto count = [&](std::uint64_t diagnostics::LineCounters::*field) {
        return c ? Integer(c->*field) : std::string(kNotRead);
    };
    t.rows = {
        {"Requests", count(&diagnostics::LineCounters::requests)},
        {"Good replies", count(&diagnostics::LineCounters::good)},
        {"Timeouts", count(&diagnostics::LineCounters::timeouts)},
        {"Bad CRC", count(&diagnostics::LineCounters::badCrc)},
        {"Bad header", count(&diagnostics::LineCounters::badHeader)},
        {"Exception replies", count(&diagnostics::LineCounters::exceptions)},
        {"Purged bytes", count(&diagnostics::LineCounters::purgedBytes)},
        {"Median round trip", in.line && in.line->medianRoundTripMs
                                  ? Fixed(*in.line->medianRoundTripMs, 1) + " ms"
                                  : std::string(kNotRead)},
    };
    out.push_back(std::move(t));
}

void BuildNotes(const Inputs& in, std::vector<Block>& out) {
    out.push_back(Paragraph(in.notes.empty() ? std::string("None.") : in.notes));
}

// The section order of every report follows this table.
constexpr SectionRow kSections[] = {
    {"Visit", BuildVisit},       {"Measurements", BuildMeasurements},
    {"Settings", BuildSettings}, {"Alarms and link", BuildAlarmsAndLink},
    {"Notes", BuildNotes},
};

// Characters on screen, for aligning UTF-8 text.
std::size_t Width(const std::string& s) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "℃", three bytes,
    // counts as one.
    std::size_t n = 0;
    for (unsigned char c : s) {
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

std::string Pad(const std::string& s, std::size_t width) {
    return s + std::string(width > Width(s) ? width - Width(s) : 0, ' ');
}

// Removes the padding and separator left after the last cell.
std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') {
        s.pop_back();
    }
    return s;
}

// A pipe or backslash would end or escape a Markdown cell, and a newline would end its row.
std::string MarkdownCell(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '|' || c == '\\') {
            out += '\\';
        }
        out += c == '\n' ? ' ' : c;
    }
    return out;
}

} // namespace

std::string NotesTooLong(std::size_t bytes) {
    if (bytes <= kMostNotesBytes) {
        return {};
    }
    return "the notes are " + std::to_string(bytes) + " bytes long; a report takes at most " +
           std::to_string(kMostNotesBytes) + " bytes (1 MB) of notes";
}

// Lines are numbered from 1. `begin <= size` also checks empty notes and the empty line after a
// trailing newline. Tab, CR and form feed pass; other bytes below 0x20, and 0x7F, do not.
std::string NotesProblem(std::string_view notes) {
    if (std::string too = NotesTooLong(notes.size()); !too.empty()) {
        return too;
    }
    int number = 0;
    for (std::size_t begin = 0; begin <= notes.size();) {
        ++number;
        std::size_t end = notes.find('\n', begin);
        end = end == std::string_view::npos ? notes.size() : end;
        const std::string_view line = notes.substr(begin, end - begin);
        const qsizetype bad = configfiles::FirstNonUtf8(QByteArrayView(line.data(), qsizetype(line.size())));
        // A negative result from FirstNonUtf8 means the line is valid throughout. Control
        // characters are looked for only before the first invalid byte, so the earliest problem is
        // reported.
        const std::size_t limit = bad < 0 ? line.size() : std::size_t(bad);
        std::size_t control = 0;
        while (control < limit) {
            const auto c = static_cast<unsigned char>(line[control]);
            if ((c < 0x20 && c != '\t' && c != '\r' && c != '\f') || c == 0x7F) {
                break;
            }
            ++control;
        }
        if (control < limit || bad >= 0) {
            const std::size_t at = control < limit ? control : limit;
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(line[at]));
            return "line " + std::to_string(number) + ", column " + std::to_string(at + 1) + ": byte " + hex +
                   (control < limit ? " is a control character, not text (a binary file?)"
                                    : " is not UTF-8 text: save the notes as UTF-8");
        }
        begin = end + 1;
    }
    return {};
}

// Empty when rows were read; otherwise says whether anything followed the header at all.
std::string NoRowsProblem(std::size_t rows, std::size_t skipped) {
    if (rows > 0) {
        return {};
    }
    return "no readable row" +
           (skipped == 0 ? std::string(" after its header")
                         : ": " + std::to_string(skipped) + (skipped == 1 ? " line is" : " lines are") +
                               " no whole row of this recording");
}

std::string LimitedName(const std::string& name) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Characters are counted by their lead bytes, so the cut falls before a whole character
        // and never splits a multibyte one.
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80 && ++characters > kMostNameCharacters) {
            return name.substr(0, i);
        }
    }
    return name;
}

std::span<const SectionRow> Sections() {
    return kSections;
}

std::string FormatTime(const recording::Timestamp& t) {
    std::string s = recording::FormatTimestamp(t); // 2026-12-13T10:15:00.250+01:00
    // The string is cut by fixed positions: the date (0–9), a space, the time to the second
    // (11–18), a space, then the offset from 23, dropping the "T" and the milliseconds. A shorter
    // string is returned as is.
    if (s.size() >= 29) {
        s = s.substr(0, 10) + " " + s.substr(11, 8) + " " + s.substr(23);
    }
    return s;
}

// The title gains the unit name when one is given; each section gets whatever blocks its builder
// appends.
Document Build(const Inputs& in, std::span<const SectionRow> sections) {
    Document doc;
    doc.title = "Service report";
    if (!in.header.unitName.empty()) {
        doc.title += ": " + in.header.unitName;
    }
    for (const SectionRow& row : sections) {
        Section s;
        s.title = row.title;
        row.build(in, s.blocks);
        doc.sections.push_back(std::move(s));
    }
    return doc;
}

std::vector<std::string> AlignedLines(const Block& b) {
    // Each column is as wide as its widest cell, header included. Cells beyond the header's count
    // are left out.
    std::vector<std::size_t> widths(b.columns.size(), 0);
    for (std::size_t i = 0; i < b.columns.size(); ++i) {
        widths[i] = Width(b.columns[i]);
    }
    for (const auto& row : b.rows) {
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) {
            widths[i] = std::max(widths[i], Width(row[i]));
        }
    }
    std::vector<std::string> out;
    auto line = [&](const std::vector<std::string>& cells) {
        std::string l;
        for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i) {
            l += Pad(cells[i], widths[i]) + "  ";
        }
        out.push_back(Trimmed(l));
    };
    // The header, then a row of dashes the width of each column, then the rows.
    line(b.columns);
    std::vector<std::string> rule;
    for (std::size_t w : widths) {
        rule.push_back(std::string(w, '-'));
    }
    line(rule);
    for (const auto& row : b.rows) {
        line(row);
    }
    return out;
}

std::string PlainText(const Document& doc) {
    // Headings are underlined to their width in characters, not bytes.
    std::string out = doc.title + "\n" + std::string(Width(doc.title), '=') + "\n";
    for (const Section& s : doc.sections) {
        out += "\n" + s.title + "\n" + std::string(Width(s.title), '-') + "\n";
        for (const Block& b : s.blocks) {
            if (b.kind != Block::Kind::Table) {
                // A plot cannot be drawn in text, so only its caption appears, in brackets.
                out += (b.kind == Block::Kind::Plot ? "[" + b.text + " The plot is in the PDF.]" : b.text) +
                       "\n\n";
                continue;
            }
            for (const std::string& l : AlignedLines(b)) {
                out += l + "\n";
            }
            out += "\n";
        }
    }
    return out;
}

std::string Markdown(const Document& doc) {
    std::string out = "# " + doc.title + "\n";
    for (const Section& s : doc.sections) {
        out += "\n## " + s.title + "\n\n";
        for (const Block& b : s.blocks) {
            if (b.kind == Block::Kind::Paragraph) {
                out += b.text + "\n\n";
                continue;
            }
            if (b.kind == Block::Kind::Plot) {
                out += "*" + b.text + " The plot is in the PDF.*\n\n";
                continue;
            }
            std::string head = "|", rule = "|";
            for (const std::string& c : b.columns) {
                head += " " + MarkdownCell(c) + " |";
                rule += " --- |";
            }
            out += head + "\n" + rule + "\n";
            for (std::size_t r = 0; r < b.rows.size(); ++r) {
                const bool marked = r < b.marked.size() && b.marked[r];
                std::string l = "|";
                for (const std::string& c : b.rows[r]) {
                    // Empty cells of a marked row are not bolded, which would otherwise leave bare
                    // "****".
                    l +=
                        " " + (marked && !c.empty() ? "**" + MarkdownCell(c) + "**" : MarkdownCell(c)) + " |";
                }
                out += l + "\n";
            }
            out += "\n";
        }
    }
    return out;
}

} // namespace kelvane::report
