/*
 * Trims typed text and checks that it is a plain decimal number, rewriting it in one pass into the
 * '.'-separated, '+'-free form that std::from_chars reads, whatever separator was typed.
 */
#include "device/number_text.h"

namespace kelvane::device {
namespace {

// The cast stops bytes above 0x7F, such as UTF-8 sequences, from comparing as negative, so they
// are kept rather than stripped.
bool IsStripped(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::string StripEntry(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsStripped(text[first])) {
        ++first;
    }
    while (last > first && IsStripped(text[last - 1])) {
        --last;
    }
    return std::string(text.substr(first, last - first));
}

std::optional<std::string> NormaliseDecimal(std::string_view s, char separator, bool dotToo) {
    std::string out;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') {
            out += '-';
        }
        ++i;
    }
    // With separator ',' and dotToo, "2.5" reads as 2.5, but "1.000,5" is refused: its '.' ends
    // the digits and the rest is left over.
    const bool dotAccepted = dotToo && separator != '.' && s.find(separator) == std::string_view::npos;
    int digits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (IsDigit(c)) {
            out += c;
            ++digits;
        } else if (!point && (c == separator || (dotAccepted && c == '.'))) {
            out += '.';
            point = true;
        } else {
            break;
        }
    }
    // A fraction such as ".5" passes; "", "-" and "." have no digit and are refused.
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        out += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            out += s[i++];
        }
        int expDigits = 0;
        for (; i < s.size() && IsDigit(s[i]); ++i) {
            out += s[i];
            ++expDigits;
        }
        // "1e" and "1e+" are refused.
        if (expDigits == 0) {
            return std::nullopt;
        }
    }
    if (i != s.size()) {
        return std::nullopt;
    }
    return out;
}

} // namespace kelvane::device
