#pragma once
// Numbers typed by the user and hex keys of the table, read the way every box of the
// program reads them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessary {

// A number: blanks around it allowed; either an optional sign, decimal digits with an
// optional point and fraction and an optional exponent ("-1.5e3"), or "&h" (either case)
// followed by hex digits in either case. Hex texts are never negative. A text whose value
// lies beyond the largest number (a hex text of 256 digits, 1e400) is no number.
[[nodiscard]] std::optional<double> parseNumber(std::u32string_view text);

// Hex number text: the text read as a number after "&h" has been put in front of it,
// so "4a", "4A" and "04A" all give 74.
[[nodiscard]] std::optional<double> parseHexNumberText(std::u32string_view text);

// Hex number text that names one byte (0 to 255); nothing otherwise ("*", "8140", "ZZ").
[[nodiscard]] std::optional<std::uint8_t> parseByteKey(std::u32string_view text);

// Rounds half to even: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2, -0.5 -> 0.
long long roundHalfEven(double value);

// A number written in decimal digits, with its fraction when it has one: 26, 1000, 12.5.
std::u32string formatDecimal(double value);

}  // namespace tessary
