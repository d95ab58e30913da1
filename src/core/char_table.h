#pragma once
// The character table: which text stands for which byte value. Read once from the table
// file, it never changes during a run; only its kept text is replaced by the table editor.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/text_codec.h"
#include "tables/standard_table.h"

namespace tessary {

// Views into the table's text, which the table keeps for as long as it lives.
struct TableEntry {
    std::u32string_view key;   // as written before the first "="; "*" line break, "/" end code
    std::u32string_view text;  // everything after the first "="
};

// The longest text the page view shows for one byte. An entry's text can be as long as its
// line, but a page holds 256 bytes and a pane must stay quick to draw: a longer display text
// is cut to this many characters, the last of them "…".
inline constexpr std::size_t kShownTextLimit = 256;

// The largest table file read: real tables hold a few hundred kilobytes.
inline constexpr std::int64_t kTableFileLimit = std::int64_t{16} << 20;

// Simple: the program's own form, one byte to a key, read as the rules of each consumer
// say. Standard: the form translators share (see StandardTable), chosen when a line uses it.
enum class TableForm { Simple, Standard };

class CharTable {
public:
    CharTable();

    // Parses table text. Lines end at CR LF, CR or LF; a line with "=" is an entry.
    static CharTable parse(std::u32string text);
    // Decodes the file's bytes (UTF-8 or Latin-1) and parses them; remembers the format.
    static CharTable fromFileBytes(std::string_view bytes);
    // Several files as one table, all read in the standard form (a simple-form file among
    // them included): the first file's text is the kept text, its format the table's.
    static CharTable fromFilesBytes(std::span<const std::string> files);

    // How many files the table was read from.
    std::size_t fileCount() const { return 1 + (m_extraSources ? m_extraSources->size() : 0); }
    // The standard form's start table, as a place in the files (LogicalTable::order).
    std::size_t startTable() const { return m_startTable; }
    // The table read again with another start table; the same table for the simple form.
    CharTable withStartTable(std::size_t order) const;

    TableForm form() const { return m_standard ? TableForm::Standard : TableForm::Simple; }
    // The standard form's entries and lookups; null for a table in the simple form. The
    // window's rules and the scripts read a table through its codec (tables/table_codec.h).
    const StandardTable* standard() const { return m_standard.get(); }
    std::shared_ptr<const StandardTable> sharedStandard() const { return m_standard; }

    // The simple form's entries and lookups (below); empty for a standard-form table.
    const std::vector<TableEntry>& entries() const { return m_entries; }
    const std::u32string& nl() const { return m_nl; }          // code of the line-break entry
    const std::u32string& EndStr() const { return m_endStr; }  // code of the end entry

    // The kept table text: every line read, each followed by CR LF.
    const std::u32string& txtTempTable() const { return m_keptText; }
    void setTxtTempTable(std::u32string text) { m_keptText = std::move(text); }
    const TextFormat& fileFormat() const { return m_format; }

    // What the page view shows for a byte: the result of going through every entry in table
    // order, each match replacing the last character of what the earlier ones left
    // ("#" when none matches). Computed once, since the table never changes.
    const std::u32string& displayText(std::uint8_t value) const { return m_display[value]; }

    // How many byte values show a text cut to kShownTextLimit characters.
    int shortenedDisplayCount() const { return m_shortenedDisplays; }

    // Length of the text of the first entry whose key is the byte's two-digit hex; 1 when
    // there is none; never more than kShownTextLimit, so it measures what the page shows.
    // Caret synchronisation measures the page with it.
    int caretWidth(std::uint8_t value) const { return m_caretWidth[value]; }

    // The byte typed for a character: the last entry whose text is that one character
    // decides. Nothing when no entry has the character, or when that entry's key does not
    // name one byte.
    std::optional<std::uint8_t> typedByte(char32_t c) const;

    // Every entry whose text is that one character, in table order.
    std::vector<const TableEntry*> entriesForCharacter(char32_t c) const;
    bool hasCharacter(char32_t c) const;

private:
    void precompute();
    template <typename Visit>
    void forEachEntryOf(char32_t c, Visit visit) const;

    // The parsed text; shared between copies, never changed, so the entries' views stay valid.
    std::shared_ptr<const std::u32string> m_source;
    std::shared_ptr<const StandardTable> m_standard;
    // The files after the first, for reading the table again with another start table.
    std::shared_ptr<const std::vector<std::u32string>> m_extraSources;
    std::size_t m_startTable = 0;
    std::vector<TableEntry> m_entries;
    std::u32string m_nl;
    std::u32string m_endStr;
    std::u32string m_keptText;
    TextFormat m_format;
    std::array<std::u32string, 256> m_display;
    std::array<int, 256> m_caretWidth{};
    int m_shortenedDisplays = 0;
    // Entries whose text is one character, chained in table order: the first and last entry
    // of each character (a flat table for the Basic Multilingual Plane, a map above it) and
    // each entry's next one. kNone ends a chain.
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    struct Chain {
        std::uint32_t first = kNone;
        std::uint32_t last = kNone;
    };
    std::shared_ptr<const std::vector<Chain>> m_basicChains;
    std::unordered_map<char32_t, Chain> m_otherChains;
    std::vector<std::uint32_t> m_nextSameCharacter;
    const Chain* chainOf(char32_t c) const;
};

// "standard form, Shift-JIS": how a table file was read, as the table editor's caption says.
std::u32string tableReadingText(const CharTable& table);

}  // namespace tessary
