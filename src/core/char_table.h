#pragma once
// The character table: which text stands for which byte value. Read once from the table
// file, it never changes during a run; only its kept text is replaced by the table editor.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/text_codec.h"

namespace tessary {

struct TableEntry {
    std::u32string key;   // as written before the first "="; "*" line break, "/" end code
    std::u32string text;  // everything after the first "="
};

class CharTable {
public:
    CharTable();
    // The lookups point into the entries, so a copy rebuilds them.
    CharTable(const CharTable& other) { *this = other; }
    CharTable& operator=(const CharTable& other);
    CharTable(CharTable&&) noexcept = default;
    CharTable& operator=(CharTable&&) noexcept = default;

    // Parses table text. Lines end at CR LF, CR or LF; a line with "=" is an entry.
    static CharTable parse(const std::u32string& text);
    // Decodes the file's bytes (UTF-8 or Latin-1) and parses them; remembers the format.
    static CharTable fromFileBytes(std::string_view bytes);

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

    // Length of the text of the first entry whose key is the byte's two-digit hex; 1 when
    // there is none. Caret synchronisation measures the page with it.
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

    std::vector<TableEntry> m_entries;
    std::u32string m_nl;
    std::u32string m_endStr;
    std::u32string m_keptText;
    TextFormat m_format;
    std::array<std::u32string, 256> m_display;
    std::array<int, 256> m_caretWidth{};
    // Entries whose text is one character, by that character, in table order.
    std::unordered_map<char32_t, std::vector<const TableEntry*>> m_byCharacter;
};

}  // namespace tessary
