#pragma once
// Typed numbers as the window's number conversions read them.
#include <optional>
#include <string>
#include <string_view>

namespace kelvane::device {

// Typed text without its leading and trailing blanks and control characters.
std::string StripEntry(std::string_view text);

// Checks that `text` is a plain decimal number (optional sign, digits with at most one decimal
// separator, optional exponent) and rewrites it for the locale-free parsers (std::from_chars): '.' as the
// separator and no leading '+'. With `dotToo`, a '.' also stands for the separator in a text that does not
// contain `separator` itself.
std::optional<std::string> NormaliseDecimal(std::string_view text, char separator, bool dotToo = false);

} // namespace kelvane::device
