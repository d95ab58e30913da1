#include "navigation/search.h"

#include <cstring>

#include "core/char_table.h"
#include "core/editor.h"
#include "core/number_text.h"
#include "tables/table_codec.h"

namespace tessary {

HexSearchBytes searchBytesFromHex(std::u32string_view text) {
    HexSearchBytes result;
    result.bytes.reserve((text.size() + 1) / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const std::u32string_view piece = text.substr(i, 2);
        const std::optional<std::uint8_t> value = parseByteKey(piece);
        if (!value) {
            result.bytes.clear();
            result.badPiece = std::u32string(piece);
            return result;
        }
        result.bytes.push_back(*value);
    }
    return result;
}

std::vector<std::uint8_t> searchBytesFromText(std::u32string_view text, const CharTable* table) {
    if (table == nullptr) return {};
    return makeCodec(table)->searchBytes(text);
}

std::optional<std::size_t> findBytes(std::span<const std::uint8_t> haystack, std::span<const std::uint8_t> needle,
                                     std::size_t from) {
    if (needle.empty() || from >= haystack.size() || needle.size() > haystack.size() - from) return std::nullopt;
    // glibc's memmem (two-way with a vectorised first-byte scan) is linear in the haystack.
    const void* found = ::memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
    if (found == nullptr) return std::nullopt;
    return static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - haystack.data());
}

bool searchKeyAllowed(int keyCode, SearchMode mode, const CharTable* table) {
    const auto c = static_cast<char32_t>(keyCode);
    if (mode == SearchMode::Hex) return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'F');
    return table != nullptr && keyCode >= 0 && makeCodec(table)->knowsCharacter(c);
}

SearchBoxKeyDown searchBoxKeyDown(int keyCode) {
    if (keyCode >= kKeyLeft && keyCode <= kKeyDown) return SearchBoxKeyDown::Nothing;
    return keyCode == kKeyEnter ? SearchBoxKeyDown::ResetAndSearch : SearchBoxKeyDown::Reset;
}

SearchBoxKeyUp searchBoxKeyUp(int keyCode, bool typedCharacter, SearchMode mode, const CharTable* table) {
    // Enter's release comes after the search it ran; the caret sync would drop the match's
    // selection from the text pane.
    if ((keyCode >= kKeyLeft && keyCode <= kKeyDown) || keyCode == kKeyEnter) return {};
    // Only a typed character is refused: the release of Ctrl after Ctrl+A, or of Shift or
    // Home after Shift+Home, keeps the selection the user just made.
    return {typedCharacter && !searchKeyAllowed(keyCode, mode, table), mode == SearchMode::Hex};
}

void selectMatch(Editor& editor, std::size_t length) { editor.selectBytes(length); }

void Search::reset() {
    m_foundOnce = false;
    m_caption = kSearchCaption;
    m_lastScreen = 1;
}

Search::Outcome Search::notFound() {
    Outcome outcome{Result::NotFound, std::u32string(m_foundOnce ? kNoMoreMatches : kNotFound)};
    m_foundOnce = false;
    return outcome;
}

Search::Outcome Search::run(Editor& editor, std::u32string_view box, SearchMode mode, const ShowMatch& show) {
    if (box.empty()) return {};
    editor.txtTable().setSelLength(0);

    const ByteBuffer& document = editor.HexFile();
    // LastScreen is 1-based: equal to the length, it still names the last byte.
    if (m_lastScreen > static_cast<long long>(document.size())) return notFound();

    std::vector<std::uint8_t> searchBytes;
    if (mode == SearchMode::Hex) {
        HexSearchBytes hex = searchBytesFromHex(box);
        if (hex.badPiece) return {Result::BadPiece, U"\"" + *hex.badPiece + U"\" is not a hex number."};
        searchBytes = std::move(hex.bytes);
    } else {
        searchBytes = searchBytesFromText(box, editor.table());
    }

    const auto from = static_cast<std::size_t>(m_lastScreen - 1);
    const std::optional<std::size_t> match = findBytes(document, searchBytes, from);
    if (!match || !show(*match, searchBytes.size())) return notFound();

    m_lastScreen = static_cast<long long>(*match) + 2;
    m_caption = kAgainCaption;
    m_foundOnce = true;
    return {Result::Shown, {}};
}

}  // namespace tessary
