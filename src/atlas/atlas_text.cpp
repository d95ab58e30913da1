/*
 * Turns ROM bytes into Atlas script text through a character table, so that the text inserts back
 * as exactly those bytes. readString splits a span into pieces: entry text, control codes with
 * their parameters, switches, ends and unmatched raw bytes. It follows the table's standard form
 * when it has one, and otherwise a simple byte-to-character form. appendScriptText groups the
 * pieces into lines, and appendLine checks each line by encoding it again as runAtlas reads
 * scripts (readsBack, readsAs), turning pieces into "<$XX>" until the line reads back.
 * scriptTextBound gives a ceiling on that output's size.
 */
#include "atlas/atlas_text.h"

#include <algorithm>

#include "atlas/atlas_script.h"
#include "core/number_text.h"
#include "tables/standard_table.h"

namespace tessary {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";
constexpr std::size_t kRawBytes = 5;  // "<$XX>"

// Each byte becomes five characters of uppercase hex, so 0x3A gives "<$3A>". It is templated so it
// builds both the UTF-32 line readsBack checks and the UTF-8 output.
template <typename Text>
void appendRaw(Text& text, std::span<const std::uint8_t> bytes) {
    using Char = typename Text::value_type;
    for (const std::uint8_t byte : bytes)
        text += {Char{'<'}, Char{'$'}, static_cast<Char>(kDigits[byte >> 4]), static_cast<Char>(kDigits[byte & 15]),
                 Char{'>'}};
}

// Code points become one to four UTF-8 bytes by range; for example, U+00E9 becomes 0xC3 0xA9.
void appendUtf8(std::string& out, std::u32string_view text) {
    for (const char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        } else if (c < 0x10000) {
            out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (c & 0x3F))};
        } else {
            out += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                    static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        }
    }
}

// Whether an Atlas run writes exactly these bytes for these script lines, as runAtlas reads
// them: not when a line would be read as a command or comment, or a character has no entry.
bool readsAs(const CharTable& table, std::u32string_view text, std::span<const std::uint8_t> bytes) {
    std::size_t at = 0;
    // The loop runs while at is at most the size so that a last line with no newline is still
    // read; an empty text is one empty line and matches only empty bytes.
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find(U'\n', at), text.size());
        std::u32string_view line = text.substr(at, end - at);
        if (line.ends_with(U'\r')) line.remove_suffix(1);
        const std::size_t first = line.find_first_not_of(U" \t");
        if (first != std::u32string_view::npos) {
            if (line[first] == U'#' || line.substr(first).starts_with(U"//")) return false;
            const auto encoded = encodeAtlasLine(table, line);
            if (!std::holds_alternative<EncodedLine>(encoded)) return false;
            const auto& lineBytes = std::get<EncodedLine>(encoded).bytes;
            // Each line's bytes must be the next bytes in order: lines encoding to 2 and 3 bytes
            // match a 5-byte span only as its first 2, then its next 3.
            if (lineBytes.size() > bytes.size() || !std::ranges::equal(lineBytes, bytes.first(lineBytes.size())))
                return false;
            bytes = bytes.subspan(lineBytes.size());
        } else if (!line.empty()) {
            return false;  // a line of blanks is skipped
        }
        if (end == text.size()) break;
        at = end + 1;
    }
    // Bytes that no line accounted for mean the text falls short of the span.
    return bytes.empty();
}

}  // namespace

std::vector<AtlasPiece> AtlasStrings::readString(const CharTable& table, std::size_t start, std::size_t bound,
                                                 std::optional<std::size_t> fixedLength) {
    std::vector<AtlasPiece> pieces;
    readString(table, start, bound, fixedLength, pieces);
    return pieces;
}

// Appends to pieces without clearing them. It reads from start up to bound, or up to start plus
// fixedLength when that is smaller, and stops after an end piece only when no fixed length is
// given.
void AtlasStrings::readString(const CharTable& table, std::size_t start, std::size_t bound,
                              std::optional<std::size_t> fixedLength, std::vector<AtlasPiece>& pieces) {
    if (fixedLength) bound = std::min(bound, start + *fixedLength);
    const StandardTable* coded = table.standard();
    // Without a standard form, the table's end key must be a single byte, and other bytes read
    // through simpleText.
    const std::optional<std::uint8_t> simpleEnd = coded ? std::nullopt : parseByteKey(table.EndStr());
    const std::array<std::u32string, 256>* simple = coded ? nullptr : &simpleText(table);
    // Read as the script dump reads: a switch sends the reading to its table, and the
    // insert writes its bytes again before the text that needs them.
    ReadState state = StandardTable::startState();
    std::size_t at = start;
    while (at < bound) {
        // Filled in place: building a piece aside and copying it in is a third of the reading.
        AtlasPiece& piece = pieces.emplace_back();
        piece.start = at;
        piece.size = 1;
        if (coded) {
            const StandardMatch match = coded->read(m_rom.subspan(at, bound - at), state);
            // A piece takes at least one byte, so the loop advances even when nothing matched.
            piece.size = std::max<std::size_t>(match.length, 1);
            if (match.entry >= 0) {
                const StandardEntry* entry = &coded->entries()[static_cast<std::size_t>(match.entry)];
                // A followed switch is written as no text; a control code with its parameters.
                if (entry->followed())
                    piece.text = {};
                else if (match.length > entry->bytes.size())
                    piece.text = m_parameterTexts.emplace_back(
                        entry->text +
                        coded->parameterText(
                            match.entry, m_rom.subspan(at + entry->bytes.size(), match.length - entry->bytes.size())));
                else
                    piece.text = entry->text;
                piece.breaksLine = entry->kind == StandardKind::End || entry->kind == StandardKind::LineBreak;
                piece.ends = entry->kind == StandardKind::End;
            } else {
                piece.raw = true;
            }
        } else if (simpleEnd && m_rom[at] == *simpleEnd) {
            piece.text = U"<End>";
            piece.breaksLine = true;
            piece.ends = true;
        } else if (const std::u32string& text = (*simple)[m_rom[at]]; !text.empty()) {
            piece.text = text;
        } else {
            piece.raw = true;
        }
        at += piece.size;
        // With a fixed length the string fills that whole length, so ends inside it do not stop
        // the reading.
        if (piece.ends && !fixedLength) break;
    }
}

// Built once per table, keyed by its address. A byte gets a character only when its key is one
// byte, its text is one character, and typing that character gives the same byte back; the first
// such entry wins. Other bytes stay empty and read as raw.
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

// Whether the pieces, written as text in m_line, insert back as exactly the ROM span from the
// first piece's start to the last piece's end.
bool AtlasStrings::readsBack(const CharTable& table, std::span<const AtlasPiece> pieces) {
    if (pieces.empty()) return true;
    m_line.clear();
    for (const AtlasPiece& piece : pieces) {
        if (piece.raw)
            appendRaw(m_line, m_rom.subspan(piece.start, piece.size));
        else
            m_line += piece.text;
        if (piece.breaksLine) m_line += U'\n';
    }
    const std::size_t from = pieces.front().start;
    return readsAs(table, m_line, m_rom.subspan(from, pieces.back().start + pieces.back().size - from));
}

void AtlasStrings::appendLine(const CharTable& table, std::span<AtlasPiece> pieces, std::string& out) {
    if (!readsBack(table, pieces)) {
        // The line is checked a piece at a time. When a prefix stops reading back, the new piece
        // goes raw, then the pieces before it, nearest first, until the prefix reads back again.
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            // A switch written as no text is read back with the text after it.
            const bool pending = !pieces[i].raw && pieces[i].text.empty() && !pieces[i].breaksLine;
            if ((pending && i + 1 < pieces.size()) || readsBack(table, pieces.first(i + 1))) continue;
            pieces[i].raw = true;
            for (std::size_t back = i; back > 0 && !readsBack(table, pieces.first(i + 1)); --back)
                pieces[back - 1].raw = true;
        }
        // If the line still does not read back, every piece in it is written as raw bytes.
        if (!readsBack(table, pieces))
            for (AtlasPiece& piece : pieces) piece.raw = true;
    }
    for (const AtlasPiece& piece : pieces) {
        if (piece.raw)
            appendRaw(out, m_rom.subspan(piece.start, piece.size));
        else
            appendUtf8(out, piece.text);
        if (piece.breaksLine) out += '\n';
    }
}

// A line ends after a piece that breaks the line, at the last piece, or at 40 pieces: 100 pieces
// with no breaks become lines of 40, 40 and 20.
void AtlasStrings::appendScriptText(const CharTable& table, std::span<AtlasPiece> pieces, std::string& out) {
    static constexpr std::size_t kPiecesPerLine = 40;
    std::size_t from = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // Marking the break makes appendLine write the newline and readsBack check it as a line
        // end.
        if (i + 1 - from >= kPiecesPerLine) pieces[i].breaksLine = true;
        if (!pieces[i].breaksLine && i + 1 != pieces.size()) continue;
        appendLine(table, pieces.subspan(from, i + 1 - from), out);
        from = i + 1;
    }
}

// This is a ceiling on what appendScriptText writes. Since appendLine may turn any piece raw, each
// piece counts the larger of its raw form and its text, plus a newline: a one-byte piece with text
// "A" counts max(5, 4) + 1 = 6.
std::size_t AtlasStrings::scriptTextBound(std::span<const AtlasPiece> pieces) {
    std::size_t bound = 0;
    // Raw bytes or the text at four UTF-8 bytes a character, and a line break.
    for (const AtlasPiece& piece : pieces) bound += std::max(kRawBytes * piece.size, 4 * piece.text.size()) + 1;
    return bound;
}

}  // namespace tessary
