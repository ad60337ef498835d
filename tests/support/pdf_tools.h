#pragma once
// A PDF as its reader sees it, through Debian's poppler-utils: the text pdftotext finds (with the
// page's layout kept, so a table's row is one line), the page size and fonts, and a page rendered to
// pixels by pdftoppm.
#include <cstdint>
#include <string>
#include <vector>

namespace kelvane::test {

// The text of the whole file (page 0) or of one page (from 1), or "" when pdftotext fails.
std::string PdfText(const std::string& path, int page = 0);
// The lines of the text that hold `part`.
std::vector<std::string> LinesWith(const std::string& text, const std::string& part);
// The words of each page where pdftotext -bbox places them, in points from the page's top left.
struct PdfWord {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::string text;
};
struct PdfPage {
    double width = 0, height = 0;
    std::vector<PdfWord> words; // in the order of the text
};
std::vector<PdfPage> PdfWords(const std::string& path);

// pdfinfo's and pdffonts' output.
std::string PdfInfo(const std::string& path);
std::string PdfFonts(const std::string& path);

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // row by row
    // The share of pixels that are not (nearly) white.
    double inkShare() const;
    // How many pixels are within `tolerance` of a colour in each channel.
    std::size_t near(std::uint8_t r, std::uint8_t g, std::uint8_t b, int tolerance = 24) const;
    // How many columns hold at least one such pixel: a line across a plot spans many, a legend's
    // swatch or a stray mark a few.
    int columnsNear(std::uint8_t r, std::uint8_t g, std::uint8_t b, int tolerance = 24) const;
};
// One page rendered by pdftoppm at `dpi`; empty when it fails.
Pixels RenderPage(const std::string& path, int page, int dpi = 60);

} // namespace kelvane::test
