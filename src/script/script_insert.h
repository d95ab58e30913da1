#pragma once
// Reading script text back into bytes through the character table.
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/char_table.h"
#include "script/script_dump.h"
#include "tables/simple_codec.h"
#include "tables/table_codec.h"

namespace tessary {

// A script file that is not read at all.
struct ScriptRefusal {
    enum class Kind {
        TooLarge,    // size bytes, more than limit
        NotItsMark,  // begins with the byte-order mark of mark but is not valid in it
    };
    Kind kind = Kind::TooLarge;
    std::uint64_t size = 0;
    std::uint64_t limit = 0;
    TextEncoding mark = TextEncoding::Utf8;
};

// The largest script file an insert reads: its text takes four bytes a character in memory.
inline constexpr std::size_t kScriptFileLimit = std::size_t{256} << 20;

// The refusal of a script file of size bytes, when that is more than limit.
[[nodiscard]] std::optional<ScriptRefusal> scriptSizeRefusal(std::uint64_t size, std::size_t limit = kScriptFileLimit);

// The script file's text. A byte-order mark decides (UTF-8, UTF-16 LE or BE). Otherwise
// bytes that are not UTF-8 are one character each (Latin-1). Valid UTF-8 holding characters
// of several bytes is what an editor most likely wrote, so it is read as UTF-8, unless the
// table is Latin-1 and the Latin-1 reading leaves fewer characters the table does not know.
// Refused: a file larger than limit, or one that is not the encoding its mark names.
[[nodiscard]] std::variant<std::u32string, ScriptRefusal> decodeScript(std::string_view bytes, const CharTable& table,
                                                                       std::size_t limit = kScriptFileLimit);

class ScriptInsert {
public:
    // Decides once, through the table's script reader, which bytes every text stands for.
    // With FewestBytes, read also tells how many bytes the longest match would give.
    explicit ScriptInsert(const CharTable& table, InsertEncoding encoding = InsertEncoding::LongestMatch);

    // Where the script body begins: after the second line end (CR LF, CR or LF alone, CRs
    // doubled before an LF counting as one), or at 0 when there are fewer.
    static std::size_t bodyStart(std::u32string_view script);

    // The bytes of the whole script file's body, no more than room.bytes of them, with
    // what would be lost; or the first place that gives no byte the table can name, in which
    // case the caller changes nothing. The whole body is always checked, so the work is
    // bounded by the script's length and the room, never by the bytes it would make.
    [[nodiscard]] std::variant<ScriptBytes, ScriptProblem> read(std::u32string_view script, InsertRoom room = {},
                                                                const ScriptProgress& progress = {}) const;

    // decodeScript and read in one, from the script file's bytes, with the same results. A
    // UTF-8 file that a simple-form table reads straight, with nothing lost, is read in one
    // pass without its text decoded first.
    [[nodiscard]] std::variant<ScriptBytes, ScriptProblem, ScriptRefusal> readFile(
        std::string_view file, const CharTable& table, InsertRoom room = {}, const ScriptProgress& progress = {},
        std::size_t limit = kScriptFileLimit) const;

    // Compares the result of read for the script with the room's current bytes (room.bytes of
    // them): when the script's bytes are fewer, fills in the loss's shortfall (shortBy and
    // the first string that moves).
    void compareWithCurrent(std::u32string_view script, std::span<const std::uint8_t> current,
                            ScriptBytes& result) const;

    // readFile's one pass: the bytes when the file is read straight and nothing is lost or
    // wrong; nothing when the text must be decoded and read to tell what happens.
    [[nodiscard]] std::optional<ScriptBytes> quickRead(std::string_view file, InsertRoom room,
                                                       const ScriptProgress& progress = {}) const;

private:
    bool m_legacy = false;  // the table is stored in an encoding a script may be in too
    std::shared_ptr<const ScriptReader> m_reader;
    std::shared_ptr<const ScriptReader> m_longest;  // FewestBytes only
};

}  // namespace tessary
