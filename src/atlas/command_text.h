#pragma once
// Small pieces of text both command-file formats (Atlas, Cartographer) read and write.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/hex_format.h"
#include "core/text_codec.h"

namespace tessary::command_text {

// "$1A3": a number as both formats write hex.
inline std::string dollarHex(std::uint64_t value) { return "$" + toUtf8(hexUpper(value)); }

// Command names and options are matched in any letter case.
inline std::string upperAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

}  // namespace tessary::command_text
