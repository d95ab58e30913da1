#include "atlas/atlas_text.h"

#include <algorithm>

#include "atlas/atlas_script.h"
#include "core/coded_table.h"
#include "core/number_text.h"

namespace tessary {
namespace {

std::u32string rawText(std::span<const std::uint8_t> bytes) {
    static constexpr char32_t kDigits[] = U"0123456789ABCDEF";
    std::u32string text;
    for (const std::uint8_t byte : bytes) text += {U'<', U'$', kDigits[byte >> 4], kDigits[byte & 15], U'>'};
    return text;
}

// The bytes an Atlas run writes for these script lines, as runAtlas reads them: nothing when
// a line would be read as a command or comment, or a character has no entry.
std::optional<std::vector<std::uint8_t>> atlasBytes(const CharTable& table, std::u32string_view text) {
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find(U'\n', at), text.size());
        std::u32string_view line = text.substr(at, end - at);
        if (line.ends_with(U'\r')) line.remove_suffix(1);
        const std::size_t first = line.find_first_not_of(U" \t");
        if (first != std::u32string_view::npos) {
            if (line[first] == U'#' || line.substr(first).starts_with(U"//")) return std::nullopt;
            const auto encoded = encodeAtlasLine(table, line);
            if (!std::holds_alternative<EncodedLine>(encoded)) return std::nullopt;
            const auto& lineBytes = std::get<EncodedLine>(encoded).bytes;
            bytes.insert(bytes.end(), lineBytes.begin(), lineBytes.end());
        } else if (!line.empty()) {
            return std::nullopt;  // a line of blanks is skipped
        }
        if (end == text.size()) break;
        at = end + 1;
    }
    return bytes;
}

std::u32string joined(const std::vector<AtlasPiece>& pieces) {
    std::u32string text;
    for (const AtlasPiece& piece : pieces) {
        text += piece.text;
        if (piece.breaksLine) text += U'\n';
    }
    return text;
}

}  // namespace

std::vector<AtlasPiece> AtlasStrings::readString(const CharTable& table, std::size_t start, std::size_t bound,
                                                 std::optional<std::size_t> fixedLength) {
    std::vector<AtlasPiece> pieces;
    if (fixedLength) bound = std::min(bound, start + *fixedLength);
    const CodedTable* coded = table.coded();
    const std::optional<std::uint8_t> simpleEnd = coded ? std::nullopt : parseByteKey(table.EndStr());
    std::size_t at = start;
    while (at < bound) {
        AtlasPiece piece{at, 1, {}, true, false, false};
        if (coded) {
            const CodedMatch match = coded->matchBytes(m_rom.subspan(at, bound - at));
            if (match.entry >= 0) {
                const CodedEntry& entry = coded->entries()[static_cast<std::size_t>(match.entry)];
                piece = {at,
                         match.length,
                         entry.text,
                         false,
                         entry.kind == CodedKind::End || entry.kind == CodedKind::LineBreak,
                         entry.kind == CodedKind::End};
            }
        } else if (simpleEnd && m_rom[at] == *simpleEnd) {
            piece = {at, 1, U"<End>", false, true, true};
        } else if (const auto& text = simpleText(table)[m_rom[at]]; !text.empty()) {
            piece = {at, 1, text, false, false, false};
        }
        if (piece.raw) piece.text = rawText(m_rom.subspan(at, 1));
        at += piece.size;
        const bool ends = piece.ends;
        pieces.push_back(std::move(piece));
        if (ends && !fixedLength) break;
    }
    return pieces;
}

const std::array<std::u32string, 256>& AtlasStrings::simpleText(const CharTable& table) {
    auto [found, added] = m_simpleTexts.try_emplace(&table);
    if (added) {
        for (const TableEntry& entry : table.entries()) {
            const auto byte = parseByteKey(entry.key);
            if (byte && entry.text.size() == 1 && table.typedByte(entry.text[0]) == byte &&
                found->second[*byte].empty())
                found->second[*byte] = std::u32string(entry.text);
        }
    }
    return found->second;
}

std::u32string AtlasStrings::lineText(const CharTable& table, std::vector<AtlasPiece> pieces) const {
    const auto readsBack = [&](std::size_t count) {
        if (count == 0) return true;
        const std::vector<AtlasPiece> prefix(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(count));
        const auto bytes = m_rom.subspan(pieces.front().start,
                                         pieces[count - 1].start + pieces[count - 1].size - pieces.front().start);
        const auto read = atlasBytes(table, joined(prefix));
        return read && std::ranges::equal(*read, bytes);
    };
    const auto makeRaw = [&](AtlasPiece& piece) {
        piece.raw = true;
        piece.text = rawText(m_rom.subspan(piece.start, piece.size));
    };
    if (readsBack(pieces.size())) return joined(pieces);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (readsBack(i + 1)) continue;
        makeRaw(pieces[i]);
        for (std::size_t back = i; back > 0 && !readsBack(i + 1); --back) makeRaw(pieces[back - 1]);
    }
    if (!readsBack(pieces.size()))
        for (AtlasPiece& piece : pieces) makeRaw(piece);
    return joined(pieces);
}

std::u32string AtlasStrings::scriptText(const CharTable& table, std::vector<AtlasPiece> pieces) const {
    static constexpr std::size_t kPiecesPerLine = 40;
    std::u32string text;
    std::size_t from = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i + 1 - from >= kPiecesPerLine) pieces[i].breaksLine = true;
        if (!pieces[i].breaksLine && i + 1 != pieces.size()) continue;
        text += lineText(table, std::vector<AtlasPiece>(pieces.begin() + static_cast<std::ptrdiff_t>(from),
                                                        pieces.begin() + static_cast<std::ptrdiff_t>(i + 1)));
        from = i + 1;
    }
    return text;
}

}  // namespace tessary
