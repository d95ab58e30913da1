#pragma once
#include <cstdint>
#include <string>

namespace tessary {

// Two upper-case hex digits, "0" in front below 16: 0A, 41, FF.
std::u32string hex2(std::uint8_t value);
// Upper-case hex digits without leading zeros: 1A3, 0.
std::u32string hexUpper(std::uint64_t value);
std::u32string decimal(long long value);

// Value of one hex digit (either case), or -1.
int hexDigitValue(char32_t c);

}  // namespace tessary
