/*
 * Reads numbers the user types into doubles and writes them back as decimal text. parseNumber
 * trims spaces and tabs, then sends text starting with "&h" to parseHexDigits and any other text
 * to parseDecimal. parseHexNumberText and parseByteKey put the prefix in front and add a range
 * check on top. Values stay doubles throughout, and any result that overflows to infinity is
 * refused.
 */
#include "core/number_text.h"

#include <charconv>
#include <cmath>
#include <string>

#include "core/hex_format.h"

namespace tessary {
namespace {

// Only space and tab count as blanks; a line break or other whitespace makes the text no number.
bool isBlank(char32_t c) { return c == U' ' || c == U'\t'; }
bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

std::u32string_view trimBlanks(std::u32string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<double> parseHexDigits(std::u32string_view digits) {
    if (digits.empty()) return std::nullopt;
    double value = 0;
    for (char32_t c : digits) {
        const int d = hexDigitValue(c);
        if (d < 0) return std::nullopt;
        // The sum is kept as a double. Beyond 2^53 it cannot hold every integer, so the low digits
        // of a long hex text are rounded.
        value = value * 16 + d;
    }
    // Digits beyond the largest number give infinity, which is no number to take.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// sign? digits [. digits] [e|E sign? digits], at least one digit in the mantissa.
std::optional<double> parseDecimal(std::u32string_view text) {
    // An ASCII copy is built because from_chars reads char, not char32_t. Each character is
    // checked to be a sign, a digit, a point or 'e' before it is copied, so the narrowing cast
    // keeps its value.
    std::string ascii;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == U'+' || text[i] == U'-')) ascii.push_back(static_cast<char>(text[i++]));
    int mantissaDigits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ascii.push_back(static_cast<char>(text[i++]));
        ++mantissaDigits;
    }
    if (i < text.size() && text[i] == U'.') {
        ascii.push_back('.');
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ascii.push_back(static_cast<char>(text[i++]));
            ++mantissaDigits;
        }
    }
    // A lone sign or a point with no digits is refused: "-" and "." give nothing, while "5." and
    // ".5" are taken.
    if (mantissaDigits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == U'e' || text[i] == U'E')) {
        ascii.push_back('e');
        ++i;
        if (i < text.size() && (text[i] == U'+' || text[i] == U'-')) ascii.push_back(static_cast<char>(text[i++]));
        int exponentDigits = 0;
        while (i < text.size() && isDigit(text[i])) {
            ascii.push_back(static_cast<char>(text[i++]));
            ++exponentDigits;
        }
        // An exponent needs a digit, so "1e" and "1e+" are refused.
        if (exponentDigits == 0) return std::nullopt;
    }
    // Any character left over, as in "12abc" or "1,5", makes the whole text no number.
    if (i != text.size()) return std::nullopt;
    // from_chars does not take a leading '+', so it is dropped. ascii cannot be empty here, since
    // at least one digit was copied.
    if (ascii.front() == '+') ascii.erase(0, 1);
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // Beyond the double range, as with 1e400, from_chars reports an error. isfinite checks the
    // value a second time.
    if (error != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> parseNumber(std::u32string_view text) {
    text = trimBlanks(text);
    // "&h" must be the first two characters after trimming. "-&h10" falls to parseDecimal and
    // fails, so a hex text is never negative; a blank after "&h" also fails.
    if (text.size() >= 2 && text[0] == U'&' && (text[1] == U'h' || text[1] == U'H'))
        return parseHexDigits(text.substr(2));
    return parseDecimal(text);
}

std::optional<double> parseHexNumberText(std::u32string_view text) {
    // Leading blanks of text end up after "&h" and are refused, while trailing blanks are trimmed:
    // " 4a" gives nothing, "4a " gives 74.
    std::u32string prefixed = U"&h";
    prefixed.append(text);
    return parseNumber(prefixed);
}

std::optional<std::uint8_t> parseByteKey(std::u32string_view text) {
    const auto value = parseHexNumberText(text);
    // Hex digits give no fraction, so only the range is checked: "FF" gives 255, "100" (256) and
    // "" give nothing.
    if (!value || *value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

long long roundHalfEven(double value) {
    return static_cast<long long>(std::nearbyint(value));  // default rounding mode: to nearest, ties to even
}

std::u32string formatDecimal(double value) {
    char buffer[400];  // the longest fixed-point double has 309 integer digits
    std::to_chars_result result{};
    // A whole number below 1e18 goes through long long, so it prints with no point or exponent:
    // 1000.0 gives "1000". Any other value prints in fixed notation, as the shortest digits that
    // read back, so 12.5 gives "12.5".
    if (value == std::floor(value) && std::fabs(value) < 1e18)
        result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value));
    else
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // A failed conversion shows "0".
    if (result.ec != std::errc()) return U"0";
    return std::u32string(buffer, result.ptr);
}

}  // namespace tessary
