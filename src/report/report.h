#pragma once
// The service report: one document that records a visit to a unit, made from what the tool already
// holds: the settings as found and as left, a snapshot of the live values, the session's minimum,
// mean and maximum, its trend plot, the alarm log, the line statistics and the technician's notes.
//
//   report::Inputs in;                       // filled by the window or kelvane-cli
//   in.header.site = "Depot North"; in.asFound = ...; in.series = &session.series(); ...
//   const report::Document doc = report::Build(in);
//   report::PlainText(doc), report::Markdown(doc)  // for ticket systems
//   report::WritePdf(doc, in, "visit.pdf", ...)     // report/report_pdf.h
//
// The document is a list of sections built by the table Sections(): one row per section, each with
// its title and the function that turns the inputs into its blocks, so a site can add its own. A
// value that was never read says "not read"; nothing is made up.
#include "configfiles/config_file.h"
#include "diagnostics/line_tap.h"
#include "recording/alarm_log.h"
#include "recording/trend_series.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::report {

// What a value never read shows.
inline constexpr char kNotRead[] = "not read";

// The technician's notes are text of at most 1 MB (some 200 pages); longer notes are refused before
// anything is read or laid out.
inline constexpr std::size_t kMostNotesBytes = 1'000'000;
// Why notes cannot go into a report, in one line, or "" when they can: too long, not UTF-8 text
// (the line and column of the first bad byte, as for configuration files), or a control character
// that no text holds (a binary file).
std::string NotesProblem(std::string_view notes);
// The first of those checks alone, for notes of `bytes` bytes not read yet.
std::string NotesTooLong(std::size_t bytes);

// Why a recording read back with `rows` whole rows and `skipped` other lines gives no trends for a
// report, in one line, or "" when it has a row.
std::string NoRowsProblem(std::size_t rows, std::size_t skipped);

// The names typed for a report are kept to this many characters.
inline constexpr std::size_t kMostNameCharacters = 100;
// `name` cut to kMostNameCharacters characters (whole UTF-8 sequences).
std::string LimitedName(const std::string& name);

struct Header {
    std::string site;          // typed by the technician; empty: not given
    std::string unitName;      // typed, remembered per unit address
    std::string technician;    // typed
    recording::Timestamp made; // when the report was made
    std::string tool;          // "Kelvane 0.1"
    // The line: empty when no port was open.
    std::string comName;      // "COM1"
    std::string device;       // "/dev/ttyUSB0", "rtu-tcp://10.0.0.20:4001"
    std::string lineSettings; // "9600 8N1", "line settings ignored (network line)"
    std::optional<int> unitAddress;
    std::optional<std::string> firmware; // the unit's firmware text, when it was read
};

// The settings as one read-all of the unit gave them.
struct SettingsRead {
    configfiles::Settings settings;
    recording::Timestamp time;
};

// The live values of one completed poll cycle.
struct Snapshot {
    device::CycleReading reading;
    recording::Timestamp time;
};

struct LineStatistics {
    diagnostics::LineCounters counters;
    std::optional<double> medianRoundTripMs;
};

struct Inputs {
    Header header;
    std::optional<recording::Timestamp> firmwareRead; // when header.firmware was read, when known
    std::optional<SettingsRead> asFound;              // the first read-all since the port was opened
    std::optional<SettingsRead> asLeft;               // the last one, when it is another read than asFound
    std::optional<Snapshot> live;
    // The values over time for the minimum, mean and maximum and the plot: the session's or those
    // of a recording; nullptr or empty: none.
    const recording::TrendSeries* series = nullptr;
    std::string seriesSource;             // "this session", "cabinet.csv"
    std::size_t seriesSkipped = 0;        // lines of the recording that were no whole row, skipped
    std::vector<recording::Event> events; // the session's alarm log
    // The events marked on the plot when they are not `events` (those of a chosen recording).
    const std::vector<recording::Event>* plotEvents = nullptr;
    std::optional<LineStatistics> line; // nothing when no port was opened
    std::string notes;
};

// What a section is made of.
struct Block {
    enum class Kind { Paragraph, Table, Plot };
    Kind kind = Kind::Paragraph;
    std::string text;                           // the paragraph; the plot's caption
    std::vector<std::string> columns;           // a table's headings
    std::vector<std::vector<std::string>> rows; // its cells
    std::vector<bool> marked;                   // rows to mark (a changed setting), when not empty
};

struct Section {
    std::string title;
    std::vector<Block> blocks;
};

struct Document {
    std::string title;
    std::vector<Section> sections;
};

// The report's layout: every section in order.
struct SectionRow {
    const char* title;
    void (*build)(const Inputs& in, std::vector<Block>& out);
};
std::span<const SectionRow> Sections();

Document Build(const Inputs& in, std::span<const SectionRow> sections = Sections());

// A table as lines of text in aligned columns (for a fixed-width font): the headings, a rule, the rows.
std::vector<std::string> AlignedLines(const Block& table);

// The document as plain text (tables in aligned columns) and as Markdown.
std::string PlainText(const Document& doc);
std::string Markdown(const Document& doc);

// "2026-12-13 10:15:00 +01:00"
std::string FormatTime(const recording::Timestamp& t);

} // namespace kelvane::report
