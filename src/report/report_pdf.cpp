/*
 * Turns a built report Document into a file: a PDF laid out by Qt's rich-text engine, or plain
 * text or Markdown, chosen by the file's suffix. For a PDF, Html renders the sections as HTML with
 * inline styles. WritePdf loads that HTML into a QTextDocument and swaps the plot's marker
 * paragraph for an object character. PlotObject then answers the layout's size query and calls
 * DrawPlot when the page is painted. Pages are painted one by one with a footer into a memory
 * buffer, and only the finished bytes go to the path through WriteWhole. Notes are checked with
 * NotesProblem before anything is laid out.
 */
#include "report/report_pdf.h"

#include "configfiles/whole_file.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>

#include <algorithm>
#include <cmath>

namespace kelvane::report {
namespace {

// Used both for the writer and for paintRectPixels, so the page rectangle and the layout share the
// same device pixels.
constexpr int kResolution = 300; // device pixels per inch of the PDF's page
// An object type above QTextFormat::UserObject, so it cannot collide with Qt's own types; it is
// registered with the layout and set on the replacing character.
constexpr int kPlotObject = QTextFormat::UserObject + 1;
// The plot block's placeholder text; QTextDocument::find returns the first match, so only the
// first Plot block is replaced by the drawing.
constexpr char kPlotMarker[] = "@@kelvane-trend-plot@@";
constexpr char kFontFamily[] = "DejaVu Sans";
// A table of 121 or more rows becomes a <pre> of aligned lines instead of an HTML table.
constexpr std::size_t kMostTableRows = 120; // longer tables are set as aligned lines

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Newlines become <br> after escaping, so a multi-line cell keeps its breaks without its text
// being read as markup.
QString Escaped(const std::string& s) {
    return Q(s).toHtmlEscaped().replace('\n', "<br>");
}

// The document as rich text; the plot is a marker paragraph that becomes the drawn object.
QString Html(const Document& doc) {
    // Writes an h1 title, then each section as an h2 followed by its blocks in order.
    QString h = "<html><body>";
    h += "<h1 style='font-size:17pt; margin-bottom:2pt'>" + Escaped(doc.title) + "</h1>";
    for (const Section& s : doc.sections) {
        h += "<h2 style='font-size:12.5pt; margin-top:12pt; margin-bottom:4pt; color:#1d4e89'>" +
             Escaped(s.title) + "</h2>";
        for (const Block& b : s.blocks) {
            switch (b.kind) {
            case Block::Kind::Paragraph: {
                // One block of the layout per line: a long text (the notes) is then laid out and
                // drawn line by line, its cost growing with its length, not with its square.
                const QStringList lines = Q(b.text).split('\n');
                // Only the first line gets a 6pt top margin and only the last a 4pt bottom margin,
                // so the lines together keep a single paragraph's spacing. For example, "a\n\nb"
                // gives three paragraphs: 6/0, 0/0 holding &nbsp; so the empty line keeps its
                // height, then 0/4.
                for (qsizetype i = 0; i < lines.size(); ++i) {
                    h += QString("<p style='margin-top:%1pt; margin-bottom:%2pt'>")
                             .arg(i == 0 ? 6 : 0)
                             .arg(i + 1 == lines.size() ? 4 : 0) +
                         (lines[i].isEmpty() ? QString("&nbsp;") : lines[i].toHtmlEscaped()) + "</p>";
                }
                break;
            }
            case Block::Kind::Plot:
                // The marker paragraph stays plain text here; WritePdf replaces it after the HTML
                // is loaded, and the caption follows it in small grey type.
                h += "<p style='margin-top:6pt; margin-bottom:2pt'>" + QString(kPlotMarker) + "</p>";
                h += "<p style='font-size:8pt; color:#555555; margin-bottom:6pt'>" + Escaped(b.text) + "</p>";
                break;
            case Block::Kind::Table: {
                if (b.rows.size() > kMostTableRows) {
                    // Laid out as lines of a fixed-width font: a table of thousands of rows (a long
                    // alarm log) would take the layout seconds.
                    h += "<pre style='font-family:\"DejaVu Sans Mono\"; font-size:7pt'>";
                    for (const std::string& l : AlignedLines(b)) {
                        // Escaped turns a newline into <br>, which is set back to a space so each
                        // aligned line stays one line inside the <pre>.
                        h += Escaped(l).replace("<br>", " ") + "\n";
                    }
                    h += "</pre>";
                    break;
                }
                h += "<table width='100%' cellspacing='0' cellpadding='2' "
                     "style='border-collapse:collapse; border:0.5px solid #9aa5b1; font-size:8pt'>";
                h += "<thead><tr style='background-color:#e4e9ef'>";
                for (const std::string& c : b.columns) {
                    h += "<th align='left' style='border:0.5px solid #9aa5b1'>" + Escaped(c) + "</th>";
                }
                h += "</tr></thead>";
                for (std::size_t r = 0; r < b.rows.size(); ++r) {
                    // `marked` may be shorter than `rows` or empty; any row past its end is drawn
                    // unmarked.
                    const bool marked = r < b.marked.size() && b.marked[r];
                    h += marked ? "<tr style='background-color:#ffe08a; font-weight:bold'>" : "<tr>";
                    for (const std::string& c : b.rows[r]) {
                        h += "<td style='border:0.5px solid #c3cad2'>" + Escaped(c) + "</td>";
                    }
                    h += "</tr>";
                }
                h += "</table>";
                break;
            }
            }
        }
    }
    h += "</body></html>";
    return h;
}

// The plot as an object of the text: as wide as the text, drawn when the page is painted.
class PlotObject final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
  public:
    // Keeps a reference, so `in` must outlive this object; WritePdf builds it on its stack while
    // its `in` parameter is alive.
    PlotObject(const Inputs& in, QObject* parent) : QObject(parent), in_(in) {}

    QSizeF intrinsicSize(QTextDocument* doc, int, const QTextFormat&) override {
        // As wide as the text area (page width less both document margins and 2 more units), with
        // height 0.56 of that; text 1990 wide gives a plot of 1990 × 1114.4.
        const double width = doc->pageSize().width() - 2 * doc->documentMargin() - 2;
        return {width, width * 0.56};
    }
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat&) override {
        // Dereferences in_.series without a check; WritePdf inserts the object only when series is
        // not null. plotEvents, when set, is used instead of events, and the report's time offset
        // puts the axis labels in local time.
        DrawPlot(*painter, rect, *in_.series, in_.plotEvents ? *in_.plotEvents : in_.events,
                 in_.header.made.offsetSeconds);
    }

  private:
    const Inputs& in_;
};

// Indexed by a trend's position in TrendColumns(); TrendColour wraps any larger index modulo
// kTrendCount.
constexpr QRgb kColours[recording::kTrendCount] = {
    0xd62728, // internal fan speed
    0x1f77b4, // external fan speed
    0xe377c2, // indoor temperature
    0xff7f0e, // outdoor temperature
    0x8c564b, // condenser temperature
    0x17becf, // evaporator temperature
    0x2ca02c, // humidity
    0x9467bd, // DC voltage
    0xbcbd22, // DC current
    0x7f7f7f, // compressor speed
    0x393b79, // heater current
};

QString Clock(std::int64_t localMs, bool withDate) {
    // Floor division, so a negative time still gives a clock within the day: -1000 ms gives day
    // -1, ms 86,399,000, shown as 23:59 or 23:59:59.
    const std::int64_t day = localMs >= 0 ? localMs / 86'400'000 : (localMs - 86'399'999) / 86'400'000;
    const std::int64_t ms = localMs - day * 86'400'000;
    // 3,723,000 ms gives "01:02", or "01:02:03" when withDate is true; withDate only appends
    // seconds.
    const int h = int(ms / 3'600'000), m = int(ms / 60'000 % 60), s = int(ms / 1000 % 60);
    QString text = QString("%1:%2").arg(h, 2, 10, QChar('0')).arg(m, 2, 10, QChar('0'));
    if (withDate) {
        text += QString(":%1").arg(s, 2, 10, QChar('0'));
    }
    return text;
}

// A round step for about `ticks` divisions of `span`.
double NiceStep(double span, int ticks) {
    // raw is span divided by ticks (at least 1). The smallest of 1, 2, 2.5, 5 or 10 times raw's
    // power of ten that is not below raw is returned. Span 13 over 4 ticks: raw 3.25, power 1,
    // step 5.
    const double raw = span / std::max(ticks, 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (raw <= m * power) {
            return m * power;
        }
    }
    return 10 * power;
}

} // namespace

QColor TrendColour(std::size_t series) {
    return QColor::fromRgb(kColours[series % recording::kTrendCount]);
}

Paper DefaultPaper() {
    // A default-constructed QLocale is the application's default locale, which is the system
    // locale unless one was set.
    const QLocale::Territory t = QLocale().territory();
    return t == QLocale::UnitedStates || t == QLocale::Canada ? Paper::Letter : Paper::A4;
}

void DrawPlot(QPainter& painter, const QRectF& area, const recording::TrendSeries& series,
              const std::vector<recording::Event>& events, int offsetSeconds) {
    // Every state change below sits between save and restore, including the early return.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Every size is in thousandths of the plot's width, so the plot looks the same at any
    // resolution; 1990 px wide gives unit 1.99 and a 28 px font.
    const double unit = area.width() / 1000.0; // one thousandth of the plot's width
    QFont font(kFontFamily);
    font.setPixelSize(std::max(1, int(std::lround(14 * unit))));
    painter.setFont(font);
    const QFontMetricsF fm(font, painter.device());
    painter.fillRect(area, Qt::white);

    // The left margin holds the value labels and the rotated unit label. The bottom reserves three
    // text heights for the legend rows plus one for the time labels.
    const double left = area.left() + 70 * unit;
    const double right = area.right() - 10 * unit;
    const double legendHeight = 3 * fm.height() + 18 * unit;
    const double top = area.top() + 14 * unit;
    const double bottom = area.bottom() - legendHeight - fm.height() - 8 * unit;
    // Only the white background is drawn when there is no point or the area leaves no room.
    if (series.size() == 0 || right <= left || bottom <= top) {
        painter.restore();
        return;
    }
    const std::int64_t t0 = series.time(0);
    // t1 is at least one second after t0, so a single point does not divide by zero in x().
    const std::int64_t t1 = std::max(series.time(series.size() - 1), t0 + 1000);
    auto x = [&](std::int64_t t) { return left + (right - left) * double(t - t0) / double(t1 - t0); };

    std::array<std::vector<recording::TrendSeries::Point>, recording::kTrendCount> points;
    // The mask has one bit set per trend. The point count requested is one per three pixels of
    // plot width: 1800 px asks for 601.
    series.decimateAll((1u << recording::kTrendCount) - 1, t0, t1, int(right - left) / 3 + 1, points);

    struct Panel {
        recording::Axis axis;
        const char* label;
    };
    const Panel panels[] = {{recording::Axis::Temperature, "℃, %RH"},
                            {recording::Axis::Speed, "RPM"},
                            {recording::Axis::Electric, "V, A"}};
    const double gap = 26 * unit;
    // Three panels and two gaps share the height between top and bottom.
    const double panelHeight = (bottom - top - 2 * gap) / 3;
    const QPen grid(QColor(0xdd, 0xe2, 0xe8), 1.2 * unit);
    const QPen frame(QColor(0x70, 0x78, 0x84), 1.5 * unit);
    for (int p = 0; p < 3; ++p) {
        const QRectF box(left, top + p * (panelHeight + gap), right - left, panelHeight);
        // A panel's range covers every point of its trends; with no points it is 0..1, and a flat
        // range is widened by 1 on each side.
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (std::size_t k = 0; k < recording::kTrendCount; ++k) {
            if (recording::TrendColumns()[k]->axis != panels[p].axis) {
                continue;
            }
            for (const auto& pt : points[k]) {
                lo = std::min<double>(lo, pt.v);
                hi = std::max<double>(hi, pt.v);
            }
        }
        if (!std::isfinite(lo)) {
            lo = 0;
            hi = 1;
        }
        if (hi - lo < 1e-6) {
            lo -= 1;
            hi += 1;
        }
        const double step = NiceStep(hi - lo, 4);
        // The range is snapped outward to whole steps: 18.3..31.7 has span 13.4, raw 3.35 and step
        // 5, giving 15..35 with grid lines every 5.
        lo = std::floor(lo / step) * step;
        hi = std::ceil(hi / step) * step;
        auto y = [&](double v) { return box.bottom() - box.height() * (v - lo) / (hi - lo); };
        painter.setPen(grid);
        // The bound hi + step/2 keeps the top grid line when adding steps accumulates rounding
        // error.
        for (double v = lo; v <= hi + step / 2; v += step) {
            painter.drawLine(QPointF(box.left(), y(v)), QPointF(box.right(), y(v)));
            painter.setPen(Qt::black);
            painter.drawText(
                QRectF(area.left(), y(v) - fm.height() / 2, left - area.left() - 6 * unit, fm.height()),
                Qt::AlignRight | Qt::AlignVCenter, QString::number(v, 'g', 6));
            painter.setPen(grid);
        }
        painter.setPen(Qt::black);
        painter.save();
        painter.translate(area.left() + fm.height() * 0.9, box.center().y());
        painter.rotate(-90);
        painter.drawText(QRectF(-box.height() / 2, -fm.height(), box.height(), fm.height()), Qt::AlignCenter,
                         panels[p].label);
        painter.restore();
        painter.save();
        // The clip keeps each trend's lines inside its own panel.
        painter.setClipRect(box);
        for (std::size_t k = 0; k < recording::kTrendCount; ++k) {
            if (recording::TrendColumns()[k]->axis != panels[p].axis || points[k].empty()) {
                continue;
            }
            QPainterPath path;
            bool first = true;
            std::int64_t last = 0;
            for (const auto& pt : points[k]) {
                const QPointF at(x(pt.t), y(pt.v));
                // A gap of more than a minute (the link lost) leaves the line open.
                if (first || pt.t - last > 60'000) {
                    path.moveTo(at);
                } else {
                    path.lineTo(at);
                }
                first = false;
                last = pt.t;
            }
            painter.setPen(QPen(TrendColour(k), 2.2 * unit));
            painter.drawPath(path);
        }
        painter.restore();
        painter.setPen(frame);
        painter.drawRect(box);
    }

    // The time axis under the last panel.
    const std::int64_t span = t1 - t0;
    // Takes the first spacing giving at most 8 divisions, else 4 hours: a 2-hour span gives 120,
    // 24, then 8, so 15-minute ticks.
    std::int64_t tick = 60'000;
    for (std::int64_t s :
         {60'000LL, 300'000LL, 900'000LL, 1'800'000LL, 3'600'000LL, 7'200'000LL, 14'400'000LL}) {
        tick = s;
        if (span / s <= 8) {
            break;
        }
    }
    const std::int64_t offsetMs = std::int64_t{offsetSeconds} * 1000;
    painter.setPen(Qt::black);
    // Spans under ten minutes get second ticks of span/6, cut to whole seconds and at least 1 s,
    // labelled with seconds: 5 minutes gives 50 s ticks.
    const bool seconds = span < 600'000;
    if (seconds) {
        tick = std::max<std::int64_t>(1000, (span / 6 / 1000) * 1000);
    }
    // Ticks fall on whole multiples of tick in local time, starting after t0; each is shifted back
    // to UTC to find its x.
    for (std::int64_t local = ((t0 + offsetMs) / tick + 1) * tick; local - offsetMs <= t1; local += tick) {
        const double at = x(local - offsetMs);
        painter.setPen(frame);
        painter.drawLine(QPointF(at, bottom), QPointF(at, bottom + 5 * unit));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(at - 60 * unit, bottom + 6 * unit, 120 * unit, fm.height()), Qt::AlignCenter,
                         Clock(local, seconds));
    }

    // The alarm log's events: red marks along the top.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xd0, 0x10, 0x10));
    for (const recording::Event& e : events) {
        // Events outside the plotted time are skipped; each mark is a triangle from the top of the
        // area down to just above the first panel.
        if (e.time.utcMs < t0 || e.time.utcMs > t1) {
            continue;
        }
        const double at = x(e.time.utcMs);
        QPolygonF mark;
        mark << QPointF(at - 5 * unit, area.top() + 2 * unit) << QPointF(at + 5 * unit, area.top() + 2 * unit)
             << QPointF(at, top - 1 * unit);
        painter.drawPolygon(mark);
    }
    painter.setBrush(Qt::NoBrush);

    // The legend, in two rows.
    const double legendTop = bottom + fm.height() + 14 * unit;
    // Four entries per row; each name is cut with "…" to fit its cell.
    const std::size_t perRow = 4;
    const double cell = (right - left) / double(perRow);
    for (std::size_t k = 0; k < recording::kTrendCount; ++k) {
        const double cx = left + cell * double(k % perRow);
        const double cy = legendTop + double(k / perRow) * (fm.height() + 4 * unit);
        painter.setPen(QPen(TrendColour(k), 5 * unit));
        painter.drawLine(QPointF(cx, cy + fm.height() / 2), QPointF(cx + 22 * unit, cy + fm.height() / 2));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(cx + 28 * unit, cy, cell - 30 * unit, fm.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         fm.elidedText(QString::fromUtf8(recording::TrendColumns()[k]->name), Qt::ElideRight,
                                       cell - 30 * unit));
    }
    painter.restore();
}

bool CheckOutput(const std::string& path, std::string& error) {
    const QFileInfo info(Q(path));
    // Checked in order: a folder, a read-only existing file, a missing folder, then whether a
    // temporary file can be created there.
    if (info.isDir()) {
        error = "a folder, not a file";
        return false;
    }
    if (info.exists() && !info.isWritable()) {
        error = "the file cannot be replaced (it is read-only)";
        return false;
    }
    const QDir folder = info.absoluteDir();
    if (!folder.exists()) {
        error = "no such folder: " + QDir::toNativeSeparators(folder.path()).toStdString();
        return false;
    }
    // The report is written beside the file and renamed over it: the folder must take a new file.
    QTemporaryFile probe(folder.filePath(QStringLiteral(".kelvane-report-XXXXXX")));
    // A QTemporaryFile is removed again when it is destroyed, so the probe leaves nothing behind.
    if (!probe.open()) {
        error = "the folder " + QDir::toNativeSeparators(folder.path()).toStdString() +
                " takes no new file: " + probe.errorString().toStdString();
        return false;
    }
    return true;
}

bool WritePdf(const Document& doc, const Inputs& in, const std::string& path, Paper paper,
              std::string& error) {
    // Refused notes stop the write before any layout work.
    if (const std::string problem = NotesProblem(in.notes); !problem.empty()) {
        error = "notes: " + problem;
        return false;
    }
    // The PDF is built in memory; the path is touched only by the final WriteWhole, so a failure
    // during layout or painting leaves it alone.
    QByteArray bytes;
    QBuffer file(&bytes);
    file.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(paper == Paper::Letter ? QPageSize::Letter : QPageSize::A4));
        // Page margins of 16 mm left and right, 14 mm top and 12 mm bottom.
        writer.setPageMargins(QMarginsF(16, 14, 16, 12), QPageLayout::Millimeter);
        writer.setResolution(kResolution);
        writer.setTitle(Q(doc.title));
        writer.setCreator(Q(in.header.tool));

        QTextDocument text;
        // The layout measures text against the writer, so line breaks are found with the same font
        // metrics used for painting.
        text.documentLayout()->setPaintDevice(&writer);
        QFont font(kFontFamily);
        font.setPointSizeF(9);
        // No ligatures: "HexConfig" must be found and copied as typed, not with an "fi" glyph.
        font.setStyleStrategy(QFont::PreferNoShaping);
        text.setDefaultFont(font);
        PlotObject plot(in, &text);
        // Registered before setHtml, so the layout knows the handler when the object character is
        // inserted.
        text.documentLayout()->registerHandler(kPlotObject, &plot);
        text.setHtml(Html(doc));
        if (in.series != nullptr) {
            QTextCursor marker = text.find(kPlotMarker);
            if (!marker.isNull()) {
                QTextCharFormat object;
                object.setObjectType(kPlotObject);
                // insertText replaces the selected marker with U+FFFC carrying the object format;
                // the layout then asks PlotObject for its size and drawing.
                marker.insertText(QString(QChar::ObjectReplacementCharacter), object);
            }
        }

        const QRect page = writer.pageLayout().paintRectPixels(kResolution);
        QFont small(kFontFamily);
        small.setPointSizeF(7.5);
        const QFontMetricsF footerMetrics(small, &writer);
        const double footer = footerMetrics.height() * 2;
        // Two footer-line heights are kept free at the bottom of every page, and the text's pages
        // take the rest.
        const double height = page.height() - footer;
        text.setPageSize(QSizeF(page.width(), height));
        // The page count is taken only after setPageSize, since it depends on that height.
        const int pages = text.pageCount();

        QPainter painter;
        if (!painter.begin(&writer)) {
            error = "the PDF cannot be written";
            return false;
        }
        for (int p = 0; p < pages; ++p) {
            if (p > 0) {
                writer.newPage();
            }
            painter.save();
            // Moves the document up so page p's slice sits at the page's top: with height 3000,
            // the second page shows y 3000..6000.
            painter.translate(0, -p * height);
            text.drawContents(&painter, QRectF(0, p * height, page.width(), height));
            painter.restore();
            painter.setFont(small);
            painter.setPen(QColor(0x55, 0x55, 0x55));
            // The footer sits in the last line of the reserved space.
            const QRectF foot(0, page.height() - footerMetrics.height(), page.width(),
                              footerMetrics.height());
            // The page numbers and the date whole; the title (with the unit's name) takes what is
            // left and is cut short with "…" when it does not fit.
            const QString numbers = QString("page %1 of %2").arg(p + 1).arg(pages);
            const QString date = " · " + Q(FormatTime(in.header.made));
            // Besides the numbers and the date, an "MMMM" width is kept free as the gap between
            // the left and right texts; a negative room is clamped to 0.
            const double room = page.width() - footerMetrics.horizontalAdvance(numbers) -
                                footerMetrics.horizontalAdvance(date) -
                                footerMetrics.horizontalAdvance("MMMM");
            painter.drawText(foot, Qt::AlignLeft | Qt::AlignVCenter,
                             footerMetrics.elidedText(Q(doc.title), Qt::ElideRight, std::max(0.0, room)) +
                                 date);
            painter.drawText(foot, Qt::AlignRight | Qt::AlignVCenter, numbers);
        }
        painter.end();
    }
    // The scope has ended the writer, text and painter before the buffer is closed and its bytes
    // used.
    file.close();
    return configfiles::WriteWhole(path, bytes, error);
}

Format FormatOf(const std::string& path) {
    // The suffix is compared in lower case: "Visit.MD" is Markdown, and a name with no suffix is a
    // PDF.
    const QString suffix = QFileInfo(Q(path)).suffix().toLower();
    if (suffix == "txt" || suffix == "text") {
        return Format::Text;
    }
    if (suffix == "md" || suffix == "markdown") {
        return Format::Markdown;
    }
    return Format::Pdf;
}

bool WriteReport(const Document& doc, const Inputs& in, const std::string& path, Paper paper,
                 std::string& error) {
    const Format format = FormatOf(path);
    if (format == Format::Pdf) {
        return WritePdf(doc, in, path, paper, error);
    }
    // The text formats check the notes here, since this branch does not pass through WritePdf.
    if (const std::string problem = NotesProblem(in.notes); !problem.empty()) {
        error = "notes: " + problem;
        return false;
    }
    const std::string text = format == Format::Text ? PlainText(doc) : Markdown(doc);
    return configfiles::WriteWhole(path, QByteArray(text.data(), qsizetype(text.size())), error);
}

} // namespace kelvane::report

#include "report_pdf.moc"
