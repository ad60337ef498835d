#pragma once
// The service report as a PDF: the document's text laid out by the toolkit's rich-text engine on A4
// or Letter pages (selectable text, its fonts embedded), and the trend plot drawn as lines, not as
// a picture of a window.
//
//   std::string error;
//   if (!report::WritePdf(doc, in, "/home/ana/visit.pdf", report::Paper::A4, error)) { ... }
//
// Needs a QGuiApplication (the offscreen platform will do).
#include "report/report.h"

#include <QColor>
#include <QRectF>

#include <string>

class QPainter;

namespace kelvane::report {

enum class Paper { A4, Letter };
// The paper of the user's locale: Letter in the United States and Canada, A4 elsewhere.
Paper DefaultPaper();

// Writes the file whole or not at all (an old file of that name stays as it was); false with `error`
// set when it cannot be written or the notes are refused (report::NotesProblem).
bool WritePdf(const Document& doc, const Inputs& in, const std::string& path, Paper paper,
              std::string& error);

// Whether a report can be written into `path` (its folder takes a new file, the file is no folder
// and not read-only): checked before the unit is read; false with `error` set when it cannot.
bool CheckOutput(const std::string& path, std::string& error);

// The file's kind by its name: "visit.txt" plain text, "visit.md" Markdown, anything else a PDF.
enum class Format { Pdf, Text, Markdown };
Format FormatOf(const std::string& path);
// Writes the report in the kind its name asks for, whole or not at all.
bool WriteReport(const Document& doc, const Inputs& in, const std::string& path, Paper paper,
                 std::string& error);

// The trend plot into `area`: three panels over one time axis (temperatures and humidity; speeds;
// voltage and currents), the alarm log's events as red marks along the top, a legend below.
void DrawPlot(QPainter& painter, const QRectF& area, const recording::TrendSeries& series,
              const std::vector<recording::Event>& events, int offsetSeconds);

// The colour each trend is drawn in, in the order of recording::TrendColumns().
QColor TrendColour(std::size_t series);

} // namespace kelvane::report
