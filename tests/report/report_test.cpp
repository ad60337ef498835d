// The service report from known inputs: the settings as found and as left with the changes marked,
// "not read" for everything never read, the session's figures, and the PDF as a reader sees it.
#include "report/report.h"
#include "report/report_pdf.h"
#include "report/visit_names.h"
#include "support/file_size_limit.h"
#include "support/pdf_tools.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>

namespace kelvane {
namespace {

constexpr std::int64_t kStart = 1'797'148'800'000; // 2026-12-13 08:00 UTC
constexpr int kOffset = 3600;

std::array<std::uint16_t, device::kRegisterCount> UnitWords() {
    std::array<std::uint16_t, device::kRegisterCount> w{};
    w[0] = 3000; // InternalFan/StepRev
    w[9] = 1;    // InternalFan/Fan1Enable: Enable
    w[41] = 350; // Compressor/StartTemp 35.0
    w[42] = 30;  // Compressor/DeltTemp 3.0
    return w;
}

const report::Section& SectionOf(const report::Document& doc, const std::string& title) {
    for (const report::Section& s : doc.sections) {
        if (s.title == title) {
            return s;
        }
    }
    ADD_FAILURE() << "no section " << title;
    return doc.sections.front();
}

// The tables of a section, in order.
std::vector<const report::Block*> Tables(const report::Section& s) {
    std::vector<const report::Block*> out;
    for (const report::Block& b : s.blocks) {
        if (b.kind == report::Block::Kind::Table) {
            out.push_back(&b);
        }
    }
    return out;
}

// A session of an hour: one reading a second, the indoor temperature going 20 ... 30 and back, with
// a gap where the link was lost.
struct Session {
    recording::TrendSeries series;
    Session() {
        for (int i = 0; i < 3600; ++i) {
            recording::TrendPoint p;
            p.fill(std::nanf(""));
            if (i >= 1000 && i < 1100) {
                continue; // the link lost: no readings
            }
            p[2] = float(20 + 10 * std::sin(i * 3.14159265 / 3600));        // indoor temperature
            p[0] = float(1000 + (i % 2) * 400);                             // internal fan speed
            p[7] = float(48 + 0.1 * (i % 7));                               // DC voltage
            p[6] = i < 1800 ? std::nanf("") : float(40 + (i - 1800) / 180); // humidity from half way
            series.append(kStart + i * 1000LL, p);
        }
    }
};

report::Inputs FullInputs(const recording::TrendSeries& series) {
    report::Inputs in;
    in.header = {
        "Depot North",  "Cabinet 3", "Ana Lima", {kStart + 3'700'000, kOffset}, "Kelvane 0.1", "COM1",
        "/dev/ttyUSB0", "9600 8N1",  1,          std::string("KV20A-SIM 1.00")};
    auto words = UnitWords();
    in.asFound = report::SettingsRead{configfiles::FromRegisters(words), {kStart, kOffset}};
    words[0] = 2800; // StepRev changed
    words[9] = 0;    // Fan1Enable changed
    in.asLeft = report::SettingsRead{configfiles::FromRegisters(words), {kStart + 3'600'000, kOffset}};
    device::CycleReading r;
    r.values.IndoorTemp = 275;
    r.values.DcVoltage = 481;
    r.values.IntFanSpeed = 1400;
    r.poll.DoorOpen = 1;
    r.SetTemp = 350;
    in.live = report::Snapshot{r, {kStart + 3'599'000, kOffset}};
    in.series = &series;
    in.seriesSource = "this session";
    in.events = {{{kStart + 1'000'000, kOffset}, recording::EventKind::Link, "Link", "lost"},
                 {{kStart + 1'100'000, kOffset}, recording::EventKind::Link, "Link", "back"},
                 {{kStart + 2'000'000, kOffset}, recording::EventKind::Alarm, "DoorOpen", "on"}};
    in.line = report::LineStatistics{{5000, 4990, 7, 2, 1, 0, 12}, 61.5};
    in.notes = "Cleaned the condenser fins.\nFan 1 left disabled: bearing noise.";
    return in;
}

TEST(Report, SettingsAsFoundAndAsLeftSideBySideWithOnlyTheChangedOnesMarked) {
    Session s;
    const report::Document doc = report::Build(FullInputs(s.series));
    const auto tables = Tables(SectionOf(doc, "Settings"));
    ASSERT_EQ(tables.size(), 1u);
    const report::Block& t = *tables[0];
    ASSERT_EQ(t.columns, (std::vector<std::string>{"Field", "Unit", "As found", "As left", "Changed"}));
    std::vector<std::string> marked;
    std::size_t fields = 0;
    for (const device::ParameterGroup& g : device::ParameterGroups()) {
        fields += g.readCount;
    }
    ASSERT_EQ(t.rows.size(), fields) << "every field of every group";
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
        EXPECT_EQ(t.marked[i], t.rows[i][4] == "changed") << t.rows[i][0];
        EXPECT_EQ(t.marked[i], t.rows[i][2] != t.rows[i][3]) << t.rows[i][0];
        if (t.marked[i]) {
            marked.push_back(t.rows[i][0] + " " + t.rows[i][2] + " -> " + t.rows[i][3]);
        }
    }
    EXPECT_EQ(marked, (std::vector<std::string>{"InternalFan/StepRev 3000 -> 2800",
                                                "InternalFan/Fan1Enable Enable -> Disable"}));
    // The units are the configuration file's.
    EXPECT_EQ(t.rows[0][1], "RPM");

    // Text and Markdown carry the same marks.
    const std::string text = report::PlainText(doc);
    const auto lines = test::LinesWith(text, "InternalFan/StepRev");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("3000"), std::string::npos);
    EXPECT_NE(lines[0].find("2800"), std::string::npos);
    EXPECT_NE(lines[0].find("changed"), std::string::npos);
    EXPECT_EQ(test::LinesWith(text, "InternalFan/MaxRev")[0].find("changed"), std::string::npos);
    EXPECT_NE(report::Markdown(doc).find(
                  "| **InternalFan/Fan1Enable** |  | **Enable** | **Disable** | **changed** |"),
              std::string::npos);

    // One read alone is one column, whichever of the two it was.
    report::Inputs one = FullInputs(s.series);
    one.asFound.reset();
    const report::Document oneDoc = report::Build(one);
    const auto single = Tables(SectionOf(oneDoc, "Settings"));
    ASSERT_EQ(single[0]->columns, (std::vector<std::string>{"Field", "Unit", "Value"}));
    EXPECT_EQ(single[0]->rows[0][2], "2800");
}

TEST(Report, WhatWasNeverReadSaysSoAndNothingElse) {
    report::Inputs in;
    in.header.tool = "Kelvane 0.1";
    const report::Document doc = report::Build(in);
    auto visit = Tables(SectionOf(doc, "Visit"))[0]->rows;
    for (const auto& row : visit) {
        if (row[0] == "Unit address" || row[0] == "Firmware") {
            EXPECT_EQ(row[1], report::kNotRead) << row[0];
        }
        if (row[0] == "Site" || row[0] == "Technician") {
            EXPECT_EQ(row[1], "not given") << row[0];
        }
    }
    struct Expect {
        const char* section;
        std::size_t table;
        std::size_t firstValueColumn;
    };
    const Expect cases[] = {
        {"Settings", 0, 2},        // every field
        {"Measurements", 0, 2},    // minimum, mean, maximum of every trend
        {"Measurements", 1, 1},    // every live value
        {"Alarms and link", 0, 1}, // every line counter
    };
    for (const Expect& e : cases) {
        const auto tables = Tables(SectionOf(doc, e.section));
        ASSERT_GT(tables.size(), e.table) << e.section;
        ASSERT_FALSE(tables[e.table]->rows.empty());
        for (const auto& row : tables[e.table]->rows) {
            for (std::size_t c = e.firstValueColumn; c < row.size(); ++c) {
                if (e.section == std::string("Measurements") && e.table == 1 && c == 2) {
                    continue; // the unit column
                }
                EXPECT_EQ(row[c], report::kNotRead) << e.section << ": " << row[0];
            }
        }
    }
    for (const report::Section& s : doc.sections) {
        for (const report::Block& b : s.blocks) {
            EXPECT_NE(b.kind, report::Block::Kind::Plot) << "a plot of nothing";
        }
    }
}

TEST(Report, MeasurementsHoldTheSnapshotAndTheSessionsMinimumMeanMaximum) {
    Session s;
    const report::Document doc = report::Build(FullInputs(s.series));
    const auto tables = Tables(SectionOf(doc, "Measurements"));
    ASSERT_EQ(tables.size(), 2u);
    auto row = [](const report::Block& t, const std::string& name) {
        for (const auto& r : t.rows) {
            if (r[0] == name) {
                return r;
            }
        }
        ADD_FAILURE() << "no row " << name;
        return std::vector<std::string>(5);
    };
    struct Live {
        const char* name;
        const char* value;
    };
    for (const Live& l :
         {Live{"Indoor temperature", "27.5"}, Live{"DC voltage", "48.1"}, Live{"Internal fan speed", "1400"},
          Live{"Set temperature", "35.0"}, Live{"DoorOpen", "on"}, Live{"SmogDetected", "off"}}) {
        EXPECT_EQ(row(*tables[1], l.name)[1], l.value) << l.name;
    }
    struct Figures {
        const char* name;
        const char* min;
        const char* mean;
        const char* max;
    };
    // 3500 readings: the fan alternates 1000 / 1400, the humidity only from half way (40 ... 49).
    for (const Figures& f :
         {Figures{"Internal fan speed", "1000", "1200.0", "1400"},
          Figures{"Humidity", "40.0", "44.50", "49.0"}, Figures{"Indoor temperature", "20.0", "", "30.0"},
          Figures{"Outdoor temperature", report::kNotRead, report::kNotRead, report::kNotRead}}) {
        const auto r = row(*tables[0], f.name);
        EXPECT_EQ(r[2], f.min) << f.name;
        if (*f.mean) {
            EXPECT_EQ(r[3], f.mean) << f.name;
        }
        EXPECT_EQ(r[4], f.max) << f.name;
    }
}

class ReportPdf : public testing::TestWithParam<report::Paper> {
  protected:
    QTemporaryDir dir;
};

TEST_P(ReportPdf, ReadersFindEveryValueAsTextInEmbeddedFontsOnTheChosenPaperWithThePlotDrawn) {
    Session s;
    report::Inputs in = FullInputs(s.series);
    // A long alarm log: a door opened and closed every few seconds for a while.
    for (int i = 0; i < 300; ++i) {
        in.events.push_back({{kStart + 2'100'000 + i * 3000LL, kOffset},
                             recording::EventKind::Alarm,
                             "DoorOpen",
                             i % 2 ? "on" : "off"});
    }
    const report::Document doc = report::Build(in);
    const std::string path = dir.filePath("visit.pdf").toStdString();
    std::string error;
    ASSERT_TRUE(report::WriteReport(doc, in, path, GetParam(), error)) << error;

    const std::string info = test::PdfInfo(path);
    EXPECT_NE(info.find(GetParam() == report::Paper::A4 ? "(A4)" : "(letter)"), std::string::npos) << info;
    // Every font is embedded.
    const std::string fonts = test::PdfFonts(path);
    const auto fontLines = test::LinesWith(fonts, "TrueType");
    ASSERT_FALSE(fontLines.empty()) << fonts;
    for (const std::string& l : fontLines) {
        EXPECT_NE(l.find(" yes "), std::string::npos) << l;
    }

    // Every row of every table is one line of the text, its cells in order.
    const std::string text = test::PdfText(path);
    for (const report::Section& sec : doc.sections) {
        EXPECT_FALSE(test::LinesWith(text, sec.title).empty()) << sec.title;
        for (const report::Block& b : sec.blocks) {
            for (const auto& cells : b.rows) {
                const auto lines = test::LinesWith(text, cells[0] + " ");
                bool found = false;
                for (const std::string& l : lines) {
                    std::size_t at = 0;
                    bool inOrder = true;
                    for (const std::string& c : cells) {
                        at = c.empty() ? at : l.find(c, at);
                        inOrder = inOrder && at != std::string::npos;
                        if (!inOrder) {
                            break;
                        }
                    }
                    found = found || inOrder;
                }
                EXPECT_TRUE(found) << sec.title << ": " << cells[0] << " "
                                   << (cells.size() > 1 ? cells[1] : "");
            }
        }
    }
    EXPECT_FALSE(test::LinesWith(text, "Fan 1 left disabled: bearing noise.").empty());

    // The first page is the visit and the trend plot: each series is a line across the plot (the
    // humidity from half way), far wider than its swatch in the legend, and the alarm log's events
    // are red marks along the top.
    EXPECT_FALSE(test::LinesWith(test::PdfText(path, 1), "Trends of this session").empty());
    const test::Pixels page = test::RenderPage(path, 1, 100);
    ASSERT_GT(page.width, 0) << "pdftoppm could not render the first page";
    EXPECT_GT(page.inkShare(), 0.03) << "a blank first page";
    struct Line {
        std::size_t series;
        double leastWidth; // the share of the page's width its line spans at least
    };
    // The internal fan speed, the indoor temperature, the humidity, the DC voltage.
    for (const Line& l : {Line{0, 0.6}, Line{2, 0.6}, Line{6, 0.3}, Line{7, 0.6}}) {
        const QColor c = report::TrendColour(l.series);
        const int columns =
            page.columnsNear(std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue()));
        EXPECT_GT(columns, int(l.leastWidth * page.width))
            << "series " << l.series << " is not drawn across the plot";
    }
    // Tight enough that the internal fan's red line does not count.
    EXPECT_GT(page.near(0xd0, 0x10, 0x10, 6), 20u) << "no red mark of the alarm log's events";

    // Without readings no page has a line of any trend, nor a plot; every page renders, so that
    // "no colour" is never a page that failed to render.
    report::Inputs none = in;
    recording::TrendSeries empty;
    none.series = &empty;
    const std::string emptyPath = dir.filePath("empty.pdf").toStdString();
    ASSERT_TRUE(report::WriteReport(report::Build(none), none, emptyPath, GetParam(), error)) << error;
    const std::string emptyText = test::PdfText(emptyPath);
    EXPECT_FALSE(test::LinesWith(emptyText, "Readings of this session: none.").empty());
    EXPECT_TRUE(test::LinesWith(emptyText, "Trends of").empty());
    const auto pagesLine = test::LinesWith(test::PdfInfo(emptyPath), "Pages:");
    ASSERT_EQ(pagesLine.size(), 1u) << "pdfinfo could not read the report";
    const int pages = std::atoi(pagesLine[0].substr(pagesLine[0].find(':') + 1).c_str());
    ASSERT_GE(pages, 2);
    for (int p = 1; p <= pages; ++p) {
        const test::Pixels px = test::RenderPage(emptyPath, p, 100);
        ASSERT_GT(px.width, 0) << "pdftoppm could not render page " << p;
        EXPECT_GT(px.inkShare(), 0.001) << "page " << p << " is blank";
        for (std::size_t k = 0; k < recording::kTrendCount; ++k) {
            const QColor c = report::TrendColour(k);
            if (c.red() == c.green() && c.green() == c.blue()) {
                continue; // a grey line is not told apart from the edges of the text
            }
            EXPECT_LT(px.near(std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue()), 12),
                      10u)
                << "page " << p << ", series " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paper, ReportPdf, testing::Values(report::Paper::A4, report::Paper::Letter));

TEST(Report, TextAndMarkdownFilesByTheirNames) {
    Session s;
    const report::Inputs in = FullInputs(s.series);
    const report::Document doc = report::Build(in);
    QTemporaryDir dir;
    for (const char* name : {"visit.txt", "visit.md"}) {
        const std::string path = dir.filePath(name).toStdString();
        std::string error;
        ASSERT_TRUE(report::WriteReport(doc, in, path, report::Paper::A4, error)) << error;
        std::ifstream f(path);
        const std::string written((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_EQ(written, std::string(name) == "visit.txt" ? report::PlainText(doc) : report::Markdown(doc));
    }
    std::string error;
    EXPECT_FALSE(report::WriteReport(doc, in, dir.filePath("no/such/folder/visit.pdf").toStdString(),
                                     report::Paper::A4, error));
    EXPECT_FALSE(error.empty());
}

std::string Contents(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

#ifndef _WIN32
// A disk that fills up while the report is written (a file-size limit stands in for it): every
// format says so and leaves the report of the last visit as it was, with nothing beside it.
TEST(ReportFile, AFullDiskLeavesTheOldFileAsItWasInEveryFormat) {
    Session s;
    const report::Inputs in = FullInputs(s.series);
    const report::Document doc = report::Build(in);
    QTemporaryDir dir;
    for (const char* name : {"visit.pdf", "visit.txt", "visit.md"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.filePath(name).toStdString();
        const std::string old = "the report of the last visit, " + std::string(name) + "\n";
        std::ofstream(path) << old;
        std::string error;
        bool written = true;
        {
            test::FileSizeLimit full(1500);
            written = report::WriteReport(doc, in, path, report::Paper::A4, error);
        }
        EXPECT_FALSE(written);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(Contents(path), old);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3) << "no file left beside them";
}
#endif

// The notes are text of a bounded size: what is not is refused in one line naming where or why.
TEST(ReportNotes, TooLongBinaryOrNotUtf8IsRefusedWithTheLineAndColumn) {
    struct Case {
        std::string notes;
        const char* problem; // a part of the refusal; "" when the notes are taken
    };
    const Case cases[] = {
        {"Filter cleaned.\r\n\tFan 1: bearing noise, 38.3 ℃.\n\nالمروحة 😀", ""},
        {std::string(report::kMostNotesBytes, 'x'), ""},
        {std::string(report::kMostNotesBytes + 1, 'x'), "at most 1000000 bytes (1 MB)"},
        {std::string(10'000'000, 'x'), "10000000 bytes long"},
        {"Filter\ncleaned at 38\xB0", "line 2, column 14: byte 0xB0 is not UTF-8"}, // Latin-1 degree
        {"ok\nok\nab\xC3(", "line 3, column 3: byte 0xC3 is not UTF-8"},            // cut sequence
        {"\xC0\xAF", "line 1, column 1: byte 0xC0 is not UTF-8"},                   // overlong '/'
        {"\xED\xA0\x80", "line 1, column 1: byte 0xED is not UTF-8"},               // a surrogate
        {std::string("PK\x03\x04", 4), "line 1, column 3: byte 0x03 is a control character"},
        {std::string("text\0more", 9), "line 1, column 5: byte 0x00 is a control character"},
    };
    Session s;
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notes.substr(0, 40));
        const std::string problem = report::NotesProblem(c.notes);
        if (*c.problem == 0) {
            EXPECT_EQ(problem, "");
            continue;
        }
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        EXPECT_EQ(problem.find('\n'), std::string::npos) << "one line";
        // No file of any kind is written with them.
        report::Inputs in = FullInputs(s.series);
        in.notes = c.notes;
        for (const char* name : {"refused.txt", "refused.pdf"}) {
            std::string error;
            EXPECT_FALSE(report::WriteReport(report::Build(in), in, dir.filePath(name).toStdString(),
                                             report::Paper::A4, error));
            EXPECT_NE(error.find(c.problem), std::string::npos) << error;
            EXPECT_FALSE(QFileInfo::exists(dir.filePath(name)));
        }
    }
}

// A name of 500 characters: every page's footer stays on the page, its name cut short with "…"
// and the date and "page N of M" whole and apart; the report's own table holds the whole name.
TEST(ReportPdfFooter, ALongUnitNameIsElidedAndThePageNumbersAndDateStayWhole) {
    Session s;
    report::Inputs in = FullInputs(s.series);
    std::string name;
    while (name.size() < 500) {
        name += "Cabinet-North-Depot-Row-7-Unit-";
    }
    name.resize(500);
    in.header.unitName = name;
    const report::Document doc = report::Build(in);
    QTemporaryDir dir;
    const std::string path = dir.filePath("long.pdf").toStdString();
    std::string error;
    ASSERT_TRUE(report::WriteReport(doc, in, path, report::Paper::A4, error)) << error;
    const std::vector<test::PdfPage> pages = test::PdfWords(path);
    ASSERT_GE(pages.size(), 2u);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const test::PdfPage& page = pages[p];
        double bottom = 0;
        for (const test::PdfWord& w : page.words) {
            bottom = std::max(bottom, w.yMax);
        }
        std::vector<test::PdfWord> footer; // the last line of the page
        for (const test::PdfWord& w : page.words) {
            if (w.yMax > bottom - 3) {
                footer.push_back(w);
            }
        }
        std::sort(footer.begin(), footer.end(), [](const auto& a, const auto& b) { return a.xMin < b.xMin; });
        std::string text;
        for (std::size_t i = 0; i < footer.size(); ++i) {
            EXPECT_GE(footer[i].xMin, 0.0) << footer[i].text;
            EXPECT_LE(footer[i].xMax, page.width) << footer[i].text;
            if (i > 0) {
                EXPECT_LE(footer[i - 1].xMax, footer[i].xMin + 0.5)
                    << "'" << footer[i - 1].text << "' overprints '" << footer[i].text << "'";
            }
            text += (i ? " " : "") + footer[i].text;
        }
        const std::string numbers = "page " + std::to_string(p + 1) + " of " + std::to_string(pages.size());
        ASSERT_GE(text.size(), numbers.size()) << text;
        EXPECT_EQ(text.substr(text.size() - numbers.size()), numbers) << text;
        EXPECT_NE(text.find("2026-12-13 10:01:40 +01:00"), std::string::npos) << text;
        EXPECT_NE(text.find("Service report: Cabinet-North"), std::string::npos) << text;
        EXPECT_NE(text.find("…"), std::string::npos) << text;
    }
    // The visit's table has the name whole, wrapped over lines.
    std::string all;
    for (const test::PdfWord& w : pages[0].words) {
        all += w.text;
    }
    EXPECT_NE(all.find(name), std::string::npos);
}

// Twenty pages of notes: each line is in the text layer once, none twice across a page break.
TEST(ReportPdfNotes, EachLineOfLongNotesIsOnOnePageOnce) {
    Session s;
    report::Inputs in = FullInputs(s.series);
    in.notes.clear();
    const int lines = 1200;
    for (int i = 1; i <= lines; ++i) {
        in.notes += "Note line " + std::to_string(i) + " of the visit: the fins cleaned and checked.\n";
    }
    QTemporaryDir dir;
    const std::string path = dir.filePath("notes.pdf").toStdString();
    std::string error;
    ASSERT_TRUE(report::WriteReport(report::Build(in), in, path, report::Paper::A4, error)) << error;
    const std::vector<test::PdfPage> pages = test::PdfWords(path);
    ASSERT_GE(pages.size(), 20u);
    std::map<std::string, int> seen;
    for (const test::PdfPage& page : pages) {
        for (std::size_t i = 0; i + 2 < page.words.size(); ++i) {
            if (page.words[i].text == "Note" && page.words[i + 1].text == "line") {
                ++seen[page.words[i + 2].text];
            }
        }
    }
    EXPECT_EQ(seen.size(), std::size_t(lines));
    for (const auto& [number, count] : seen) {
        EXPECT_EQ(count, 1) << "line " << number;
    }
}

// Names are remembered for the next report cut to a sensible length, whole characters kept.
TEST(ReportNames, RememberedNamesAreCutToTheirLimit) {
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    std::string accented;
    for (int i = 0; i < 300; ++i) {
        accented += "é";
    }
    report::RememberNames(7, {std::string(500, 's'), accented, "Ana Lima"});
    const report::VisitNames back = report::RememberedNames(7);
    EXPECT_EQ(back.site, std::string(report::kMostNameCharacters, 's'));
    EXPECT_EQ(back.unitName, accented.substr(0, 2 * report::kMostNameCharacters));
    EXPECT_EQ(back.technician, "Ana Lima");
}

// One degree sign throughout: the settings' ℃, in the tables and the plot's axis.
TEST(Report, OneDegreeSignThroughout) {
    Session s;
    const report::Inputs in = FullInputs(s.series);
    const std::string text = report::PlainText(report::Build(in));
    EXPECT_EQ(text.find("°"), std::string::npos);
    EXPECT_NE(test::LinesWith(text, "Indoor temperature")[0].find("℃"), std::string::npos);
    EXPECT_NE(test::LinesWith(text, "Compressor/StartTemp")[0].find("℃"), std::string::npos);
    QTemporaryDir dir;
    const std::string path = dir.filePath("visit.pdf").toStdString();
    std::string error;
    ASSERT_TRUE(report::WriteReport(report::Build(in), in, path, report::Paper::A4, error)) << error;
    const std::string pdf = test::PdfText(path);
    EXPECT_EQ(pdf.find("°"), std::string::npos);
    EXPECT_FALSE(test::LinesWith(pdf, "℃, %RH").empty()) << "the plot's temperature axis";
}

} // namespace
} // namespace kelvane
