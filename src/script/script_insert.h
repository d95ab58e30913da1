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

namespace tessary {

// A place in the script file; lines and columns count from 1 over the whole file, head
// included, each of CR LF, a lone CR and a lone LF ending a line as an editor shows it.
struct ScriptPlace {
    std::size_t line = 0;
    std::size_t column = 0;
};

// The first place of a script that gives no byte the table can name; the insert stops there.
struct ScriptProblem {
    enum class Kind {
        BadEscape,         // "<$" not followed by two hex digits and ">"
        NoEndEntry,        // "<End>" without an end entry in the table
        NoLineBreakEntry,  // a line break without a line-break entry
        KeyNamesNoByte,    // character's entry has a key (key) that names no single byte
    };
    Kind kind = Kind::BadEscape;
    std::size_t line = 0;
    std::size_t column = 0;
    char32_t character = 0;  // KeyNamesNoByte
    std::u32string key;      // KeyNamesNoByte
};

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

// How many bytes an insert can write from its starting offset.
struct InsertRoom {
    std::size_t bytes = std::numeric_limits<std::size_t>::max();
    bool documentEnd = false;  // the document ends before the range does
};

// What an insert would drop of a script, found before anything is written.
struct ScriptLoss {
    // Characters that give no byte: no entry's text begins there (a lone CR before CR LF
    // among them).
    std::size_t uncovered = 0;
    ScriptPlace firstUncovered;
    char32_t firstUncoveredCharacter = 0;
    // "<end>", "<END>"...: read as plain characters, not as the end mark.
    std::size_t otherCaseEndMarks = 0;
    ScriptPlace firstOtherCaseEndMark;
    // Bytes beyond the room, counted without being kept; the end marks among them.
    std::size_t overflow = 0;
    std::size_t overflowEndMarks = 0;
    ScriptPlace firstOverflow;
    InsertRoom room;
    // Fewer bytes than the room holds now: the room's last shortBy bytes keep their old
    // content. The text is cut into strings after each end and line-break byte, in the new
    // bytes and in the room's current ones alike; the first string of the script that starts
    // at another offset than the string of the same number does now has moved, by movedBy
    // bytes, earlier or later. Its first character stands at firstMoved. No string moves when
    // only the last one is shorter, or when the script ends its strings before the room does
    // (fewerStrings) or cuts the room's last string into several (moreStrings).
    std::size_t shortBy = 0;
    bool moved = false;
    bool fewerStrings = false;
    bool moreStrings = false;
    ScriptPlace firstMoved;
    std::size_t movedBy = 0;
    bool movedEarlier = true;

    bool lost() const { return uncovered > 0 || otherCaseEndMarks > 0 || overflow > 0; }
    bool any() const { return lost() || shortBy > 0; }
    // The question put to the user before anything is written.
};

// What a script gives: the bytes that fit the room, and what does not reach the document.
struct ScriptBytes {
    std::vector<std::uint8_t> bytes;
    ScriptLoss loss;
};

// The simple form's entry texts of several characters, which a script holds whole for one
// byte: regular entries whose key names a byte; of two with one text, the later decides.
// The insert reads the longest that stands at a place, before any one-character text.
class LongTexts {
public:
    struct Text {
        std::u32string text;
        std::uint8_t value = 0;
    };
    explicit LongTexts(const CharTable& table);

    bool empty() const { return m_byFirst.empty(); }
    // The texts that begin with the character, longest first; null when there is none.
    const std::vector<Text>* startingWith(char32_t c) const;
    // The longest text that stands at position; null when none does.
    const Text* longestAt(std::u32string_view script, std::size_t position) const;
    // The byte the text is read as when it stands alone.
    std::optional<std::uint8_t> valueOf(std::u32string_view text) const;

private:
    std::unordered_map<char32_t, std::vector<Text>> m_byFirst;
};

class ScriptInsert {
public:
    // Decides once which bytes every character stands for.
    explicit ScriptInsert(const CharTable& table);

    // Where the script body begins: after the second line end (CR LF, CR or LF alone, CRs
    // doubled before an LF counting as one), or at 0 when there are fewer.
    static std::size_t bodyStart(std::u32string_view script);

    // The bytes of the whole script file's body, no more than room.bytes of them, with
    // what would be lost; or the first place that gives no byte the table can name, in which
    // case the caller changes nothing. The whole body is always checked, so the work is
    // bounded by the script's length and the room, never by the bytes it would make.
    [[nodiscard]] std::variant<ScriptBytes, ScriptProblem> read(std::u32string_view script, InsertRoom room = {},
                                                                const ScriptProgress& progress = {}) const;

    // Compares the result of read for the script with the room's current bytes (room.bytes of
    // them): when the script's bytes are fewer, fills in the loss's shortfall (shortBy and
    // the first string that moves).
    void compareWithCurrent(std::u32string_view script, std::span<const std::uint8_t> current,
                            ScriptBytes& result) const;

private:
    // Where the string after from begins: past the next end or line-break byte.
    std::size_t nextStringStart(std::span<const std::uint8_t> bytes, std::size_t from) const;
    [[nodiscard]] std::variant<ScriptBytes, ScriptProblem> readCoded(std::u32string_view script, InsertRoom room,
                                                                     const ScriptProgress& progress) const;
    std::shared_ptr<const CodedTable> m_coded;

    // The bytes of one character: a run in m_pool, or a key that names no byte.
    struct CharBytes {
        std::uint32_t offset = 0;
        std::uint32_t count = 0;
        bool bad = false;  // an entry's key names no single byte
        std::u32string badKey;
    };
    void addCharacter(char32_t c, const std::vector<const TableEntry*>& entries);
    const CharBytes* lookup(char32_t c) const;

    std::optional<std::uint8_t> m_nl;
    std::optional<std::uint8_t> m_end;
    std::vector<std::uint8_t> m_pool;
    std::array<CharBytes, 256> m_small{};
    std::unordered_map<char32_t, CharBytes> m_large;
    LongTexts m_longTexts;
};

}  // namespace tessary
