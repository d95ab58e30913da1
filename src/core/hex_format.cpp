/*
 * Turns numbers into UTF-32 text as hexadecimal or decimal digits, and reads one hexadecimal digit
 * back.
 */
#include "core/hex_format.h"

namespace tessary {
namespace {
constexpr char32_t kDigits[] = U"0123456789ABCDEF";
}

// Always two digits, high nibble first: 0x07 gives "07".
std::u32string hex2(std::uint8_t value) { return {kDigits[value >> 4], kDigits[value & 0xF]}; }

std::u32string hexUpper(std::uint64_t value) {
    std::u32string out;
    // The do-while writes "0" for zero; digits are prepended, so 0x1F0 gives "1F0", with no
    // leading zeros.
    do {
        out.insert(out.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return out;
}

std::u32string decimal(long long value) {
    const std::string digits = std::to_string(value);
    // to_string yields only ASCII, so each char widens directly.
    return std::u32string(digits.begin(), digits.end());
}

// Either case is accepted; anything else gives -1.
int hexDigitValue(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
    return -1;
}

}  // namespace tessary
