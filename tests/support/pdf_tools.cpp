/*
 * Runs poppler's command-line tools on a PDF and turns their standard output into what tests
 * check: plain text, words with their boxes, the tools' reports and one page's pixels. Every tool
 * goes through Run, which yields an empty array when the tool fails, so each caller then returns
 * its own empty result. The pixel helpers work on the packed RGB bytes that RenderPage cuts out of
 * pdftoppm's PPM output.
 */
#include "support/pdf_tools.h"
#include "support/child_process.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace kelvane::test {
namespace {

// Waits at most 60 s; a tool that times out, crashes or exits non-zero gives an empty array rather
// than partial output.
QByteArray Run(const QString& program, const QStringList& args) {
    QProcess p;
    EndsWithTest(p);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        return {};
    }
    return p.readAllStandardOutput();
}

} // namespace

std::string PdfText(const std::string& path, int page) {
    QStringList args{"-layout", "-enc", "UTF-8"};
    // Page 3, for example, adds "-f 3 -l 3", the first and last page both 3; a page of 0 or below
    // leaves the whole file. The trailing "-" sends the text to standard output.
    if (page > 0) {
        args << "-f" << QString::number(page) << "-l" << QString::number(page);
    }
    args << QString::fromStdString(path) << "-";
    return Run("pdftotext", args).toStdString();
}

// getline splits at '\n' and drops it; an empty part matches every line, since find of an empty
// string returns 0.
std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find(part) != std::string::npos) {
            out.push_back(line);
        }
    }
    return out;
}

std::vector<PdfPage> PdfWords(const std::string& path) {
    const QString xhtml =
        QString::fromUtf8(Run("pdftotext", {"-bbox", "-enc", "UTF-8", QString::fromStdString(path), "-"}));
    std::vector<PdfPage> pages;
    // One pattern with two alternatives: a page tag fills captures 1 and 2, a word tag captures 3
    // to 7, so an empty capture 1 marks a word. Word coordinates may be negative.
    static const QRegularExpression tag(
        QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">|<word xMin=\"([0-9.-]+)\" "
                       "yMin=\"([0-9.-]+)\" xMax=\"([0-9.-]+)\" yMax=\"([0-9.-]+)\">([^<]*)</word>"));
    for (auto it = tag.globalMatch(xhtml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!m.captured(1).isEmpty()) {
            pages.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), {}});
        } else if (!pages.empty()) {
            QString text = m.captured(7);
            // &amp; is undone last so that a literal "&amp;lt;" ends as "&lt;" and not "<".
            text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&amp;", "&");
            pages.back().words.push_back({m.captured(3).toDouble(), m.captured(4).toDouble(),
                                          m.captured(5).toDouble(), m.captured(6).toDouble(),
                                          text.toStdString()});
        }
    }
    return pages;
}

std::string PdfInfo(const std::string& path) {
    return Run("pdfinfo", {QString::fromStdString(path)}).toStdString();
}

std::string PdfFonts(const std::string& path) {
    return Run("pdffonts", {QString::fromStdString(path)}).toStdString();
}

// A pixel counts as ink when any channel is below 235, and the share is of width × height: 250
// such pixels on a 100 × 100 page give 0.025.
double Pixels::inkShare() const {
    if (width == 0 || height == 0) {
        return 0;
    }
    std::size_t ink = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        ink += (rgb[i] < 235 || rgb[i + 1] < 235 || rgb[i + 2] < 235) ? 1 : 0;
    }
    return double(ink) / (double(width) * double(height));
}

std::size_t Pixels::near(std::uint8_t r, std::uint8_t g, std::uint8_t b, int tolerance) const {
    std::size_t n = 0;
    // The bytes are promoted to int before subtracting, so the difference is signed: a channel of
    // 200 against 220 is 20 off and passes the default tolerance of 24.
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        n += (std::abs(rgb[i] - r) <= tolerance && std::abs(rgb[i + 1] - g) <= tolerance &&
              std::abs(rgb[i + 2] - b) <= tolerance)
                 ? 1
                 : 0;
    }
    return n;
}

int Pixels::columnsNear(std::uint8_t r, std::uint8_t g, std::uint8_t b, int tolerance) const {
    if (width <= 0) {
        return 0;
    }
    std::vector<bool> seen(std::size_t(width), false);
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        if (std::abs(rgb[i] - r) <= tolerance && std::abs(rgb[i + 1] - g) <= tolerance &&
            std::abs(rgb[i + 2] - b) <= tolerance) {
            // i / 3 is the pixel's index in row order, and its remainder by the width is its
            // column: on a page 100 wide, pixel 250 lies in column 50.
            seen[(i / 3) % std::size_t(width)] = true;
        }
    }
    return int(std::count(seen.begin(), seen.end(), true));
}

Pixels RenderPage(const std::string& path, int page, int dpi) {
    // pdftoppm writes a binary PPM (P6) to standard output.
    const QByteArray ppm = Run("pdftoppm", {"-r", QString::number(dpi), "-f", QString::number(page), "-l",
                                            QString::number(page), QString::fromStdString(path)});
    Pixels px;
    std::size_t at = 0;
    // Skips blanks, then takes bytes up to the next blank: one header field of the PPM.
    auto token = [&]() {
        while (at < std::size_t(ppm.size()) && std::isspace(static_cast<unsigned char>(ppm[qsizetype(at)]))) {
            ++at;
        }
        std::string t;
        while (at < std::size_t(ppm.size()) &&
               !std::isspace(static_cast<unsigned char>(ppm[qsizetype(at)]))) {
            t += ppm[qsizetype(at++)];
        }
        return t;
    };
    if (token() != "P6") {
        return px;
    }
    const int w = std::atoi(token().c_str());
    const int h = std::atoi(token().c_str());
    token(); // 255
    ++at;    // the one blank after the header
    // The pixels are binary and may begin with a byte that looks like a blank, so they are taken
    // by count after the header and not through token. A 10 × 5 page needs 150 bytes; shorter
    // output leaves the result empty.
    const std::size_t bytes = std::size_t(w) * std::size_t(h) * 3;
    if (w <= 0 || h <= 0 || at + bytes > std::size_t(ppm.size())) {
        return px;
    }
    px.width = w;
    px.height = h;
    px.rgb.assign(ppm.begin() + qsizetype(at), ppm.begin() + qsizetype(at + bytes));
    return px;
}

} // namespace kelvane::test
