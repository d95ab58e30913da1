#pragma once
// A ROM's strings read through a table and written as Atlas script text that an Atlas run
// reads back as exactly their bytes: what the Cartographer dump and the dump of strings at
// their places share.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/char_table.h"

namespace tessary {

// One piece of a string: the text a table gives its bytes, or "<$XX>" for bytes no entry
// covers.
struct AtlasPiece {
    std::size_t start = 0;
    std::size_t size = 0;
    std::u32string text;
    bool raw = false;
    bool breaksLine = false;  // an end or line break: the script goes on at a new line
    bool ends = false;        // an end entry (or the simple form's end byte)
};

class AtlasStrings {
public:
    explicit AtlasStrings(std::span<const std::uint8_t> rom) : m_rom(rom) {}

    // The pieces of one string from start: up to and with an end entry, or (fixedLength)
    // exactly that many bytes, never past bound.
    std::vector<AtlasPiece> readString(const CharTable& table, std::size_t start, std::size_t bound,
                                       std::optional<std::size_t> fixedLength = std::nullopt);

    // A string's script text, a line after each end and line-break entry: lines are read
    // apart, so each is checked alone, and a long run without a line break is cut into lines
    // of a few dozen pieces. A piece whose text would read otherwise (as part of another
    // entry's text, a command, a blank line) is written as raw bytes.
    std::u32string scriptText(const CharTable& table, std::vector<AtlasPiece> pieces) const;

private:
    const std::array<std::u32string, 256>& simpleText(const CharTable& table);
    std::u32string lineText(const CharTable& table, std::vector<AtlasPiece> pieces) const;

    std::span<const std::uint8_t> m_rom;
    std::map<const CharTable*, std::array<std::u32string, 256>> m_simpleTexts;
};

}  // namespace tessary
