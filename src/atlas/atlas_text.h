#pragma once
// A ROM's strings read through a table and written as Atlas script text that an Atlas run
// reads back as exactly their bytes: what the Cartographer dump and the dump of strings at
// their places share.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/char_table.h"

namespace tessary {

// One piece of a string: the text a table gives its bytes, or (raw) "<$XX>" for each byte.
struct AtlasPiece {
    std::size_t start = 0;
    std::size_t size = 0;
    // The table's text, valid while the table and the AtlasStrings that read it live; empty when raw.
    std::u32string_view text;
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
    // The same, added to pieces (whose room a caller reading many strings keeps).
    void readString(const CharTable& table, std::size_t start, std::size_t bound,
                    std::optional<std::size_t> fixedLength, std::vector<AtlasPiece>& pieces);

    // Adds a string's script text to out as UTF-8, a line after each end and line-break entry:
    // lines are read apart, so each is checked alone, and a long run without a line break is
    // cut into lines of a few dozen pieces (marked breaksLine). A piece whose text would read
    // otherwise (as part of another entry's text, a command, a blank line) is written as raw
    // bytes (marked raw).
    void appendScriptText(const CharTable& table, std::span<AtlasPiece> pieces, std::string& out);

    // The most bytes appendScriptText can write for these pieces.
    static std::size_t scriptTextBound(std::span<const AtlasPiece> pieces);

private:
    const std::array<std::u32string, 256>& simpleText(const CharTable& table);
    void appendLine(const CharTable& table, std::span<AtlasPiece> pieces, std::string& out);
    bool readsBack(const CharTable& table, std::span<const AtlasPiece> pieces);

    std::span<const std::uint8_t> m_rom;
    std::map<const CharTable*, std::array<std::u32string, 256>> m_simpleTexts;
    std::u32string m_line;                        // the line being checked, kept for its room
    std::deque<std::u32string> m_parameterTexts;  // control codes' texts with their parameters
};

}  // namespace tessary
