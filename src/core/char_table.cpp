#include "core/char_table.h"

#include "core/hex_format.h"
#include "core/number_text.h"

namespace tessary {
namespace {

// The byte value named by exactly two upper-case hex digits, the only form the page view
// and caret synchronisation compare with; -1 for any other text.
int twoDigitValue(const std::u32string& text) {
    if (text.size() != 2) return -1;
    auto digit = [](char32_t c) {
        if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
        if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
        return -1;
    };
    const int high = digit(text[0]);
    const int low = digit(text[1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Replaces the last character of the byte's own display text; never reaches outside it.
void replaceLast(std::u32string& shown, const std::u32string& replacement) {
    if (!shown.empty()) shown.pop_back();
    shown += replacement;
}

}  // namespace

CharTable::CharTable() { precompute(); }

CharTable CharTable::parse(const std::u32string& text) {
    CharTable table;
    table.m_keptText.reserve(text.size() + text.size() / 8);
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = begin;
        while (end < text.size() && text[end] != U'\r' && text[end] != U'\n') ++end;
        const std::u32string_view line(text.data() + begin, end - begin);
        table.m_keptText.append(line);
        table.m_keptText += U"\r\n";
        const auto equals = line.find(U'=');
        if (equals != std::u32string_view::npos) {
            TableEntry entry{std::u32string(line.substr(0, equals)), std::u32string(line.substr(equals + 1))};
            if (entry.key == U"*") table.m_nl = entry.text;
            if (entry.key == U"/") table.m_endStr = entry.text;
            table.m_entries.push_back(std::move(entry));
        }
        if (end < text.size() && text[end] == U'\r' && end + 1 < text.size() && text[end + 1] == U'\n') ++end;
        begin = end + 1;
    }
    table.precompute();
    return table;
}

CharTable CharTable::fromFileBytes(std::string_view bytes) {
    DecodedText decoded = decodeText(bytes);
    CharTable table = parse(decoded.text);
    table.m_format = decoded.format;
    return table;
}

void CharTable::precompute() {
    // Entries that can match each byte, in table order, so no redraw compares bytes with
    // the whole table.
    std::array<std::vector<const TableEntry*>, 256> candidates;
    m_byCharacter.clear();
    for (const TableEntry& entry : m_entries) {
        const bool special = entry.key == U"*" || entry.key == U"/";
        const int value = twoDigitValue(special ? entry.text : entry.key);
        if (value >= 0) candidates[value].push_back(&entry);
        if (entry.text.size() == 1) m_byCharacter[entry.text[0]].push_back(&entry);
    }
    for (int value = 0; value < 256; ++value) {
        std::u32string shown = U"#";
        int width = -1;
        for (const TableEntry* entry : candidates[value]) {
            if (entry->key == U"*") replaceLast(shown, U"*");
            else if (entry->key == U"/") replaceLast(shown, U"/");
            else {
                replaceLast(shown, entry->text);
                if (width < 0) width = static_cast<int>(entry->text.size());
            }
        }
        m_display[value] = std::move(shown);
        m_caretWidth[value] = width < 0 ? 1 : width;
    }
}

std::vector<const TableEntry*> CharTable::entriesForCharacter(char32_t c) const {
    const auto found = m_byCharacter.find(c);
    return found == m_byCharacter.end() ? std::vector<const TableEntry*>{} : found->second;
}

bool CharTable::hasCharacter(char32_t c) const { return m_byCharacter.contains(c); }

std::optional<std::uint8_t> CharTable::typedByte(char32_t c) const {
    const auto found = m_byCharacter.find(c);
    if (found == m_byCharacter.end()) return std::nullopt;
    return parseByteKey(found->second.back()->key);
}

}  // namespace tessary

namespace tessary {

CharTable& CharTable::operator=(const CharTable& other) {
    if (this != &other) {
        m_entries = other.m_entries;
        m_nl = other.m_nl;
        m_endStr = other.m_endStr;
        m_keptText = other.m_keptText;
        m_format = other.m_format;
        precompute();
    }
    return *this;
}

}  // namespace tessary
