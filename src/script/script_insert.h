#pragma once
// Reading script text back into bytes through the character table.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/char_table.h"
#include "script/script_dump.h"

namespace tessary {

// The first place of a script that gives no byte the table can name; lines and columns
// count from 1 over the whole file, head included.
struct ScriptProblem {
    std::size_t line = 0;
    std::size_t column = 0;
    std::u32string reason;
    std::u32string message() const;
};

// The script file's text. Scripts are written in the table's encoding; a Latin-1 table's
// script whose bytes happen to be valid UTF-8 is read as Latin-1 unless UTF-8 leaves fewer
// characters the table does not know (the script was re-saved as UTF-8 by an editor).
std::u32string decodeScript(std::string_view bytes, const CharTable& table);

class ScriptInsert {
public:
    // Decides once which bytes every character stands for.
    explicit ScriptInsert(const CharTable& table);

    // Where the script body begins: after the second line end (CR LF, or CR or LF alone), or
    // at 0 when there are fewer.
    static std::size_t bodyStart(std::u32string_view script);

    // The bytes of the whole script file's body, or the first place that gives none; the
    // caller changes nothing in the second case.
    std::variant<std::vector<std::uint8_t>, ScriptProblem> read(
        std::u32string_view script, const ScriptProgress& progress = {}) const;

private:
    // The bytes of one character: a run in m_pool, or a key that names no byte.
    struct CharBytes {
        std::uint32_t offset = 0;
        std::uint32_t count = 0;
        bool bad = false;       // an entry's key names no single byte
        std::u32string badKey;
    };
    void addCharacter(char32_t c, const std::vector<const TableEntry*>& entries);
    const CharBytes* lookup(char32_t c) const;

    std::optional<std::uint8_t> m_nl;
    std::optional<std::uint8_t> m_end;
    std::vector<std::uint8_t> m_pool;
    std::array<CharBytes, 256> m_small{};
    std::unordered_map<char32_t, CharBytes> m_large;
};

}  // namespace tessary
