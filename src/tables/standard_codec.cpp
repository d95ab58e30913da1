#include "tables/standard_codec.h"

#include <algorithm>
#include <array>

#include "core/editor.h"
#include "core/hex_format.h"

namespace tessary {
namespace {

bool isHexDigit(char32_t c) { return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'F') || (c >= U'a' && c <= U'f'); }

// Line and column (from 1) of a position, as a text editor shows the file.
ScriptPlace placeOf(std::u32string_view text, std::size_t position) {
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < position; ++i) {
        if (text[i] == U'\r' && i + 1 < position && text[i + 1] == U'\n') ++i;
        if (text[i] == U'\r' || text[i] == U'\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return {line, position - lineStart + 1};
}

// A "*=XX" line's entry for the byte the insert reads a line end as: written as a line end.
bool writesLineEnd(const StandardTable& table, const StandardEntry& entry) {
    return entry.kind == StandardKind::LineBreak && entry.codeAfterEquals &&
           table.lineBreakCode() == entry.bytes.front();
}

constexpr std::u32string_view kLineEnd = U"\r\n";

// What the script holds for an entry: its text, or a line end.
std::u32string_view writtenText(const StandardTable& table, int entry) {
    const StandardEntry& found = table.entries()[static_cast<std::size_t>(entry)];
    return writesLineEnd(table, found) ? kLineEnd : std::u32string_view(found.text);
}

// A line end after the entry's text is layout, unless the table reads line ends as a byte.
bool endsLine(const StandardTable& table, const StandardEntry& entry) {
    if (table.lineBreakCode()) return false;
    return entry.kind == StandardKind::End || entry.kind == StandardKind::LineBreak ||
           entry.text.find(U"\\n") != std::u32string::npos;
}

// ----- the writer

// One entry of the dumped range, or one byte no entry covers.
struct DumpToken {
    int entry = -1;
    std::uint32_t first = 0;
    std::uint32_t length = 1;
    bool escaped = false;
};

// The script's characters from a token on, as the insert meets them (line ends that are
// layout are not among them).
class ScriptCharacters {
public:
    ScriptCharacters(const std::vector<DumpToken>& tokens, const StandardTable& table,
                     std::span<const std::uint8_t> bytes, std::size_t token)
        : m_tokens(tokens), m_table(table), m_bytes(bytes), m_token(token) {}
    // The next character, or nothing at the end of the range.
    std::optional<char32_t> next() {
        while (m_token < m_tokens.size()) {
            const DumpToken& token = m_tokens[m_token];
            const std::size_t size = token.escaped ? 5 * token.length : text(token).size();
            if (m_at < size) {
                const char32_t c = token.escaped ? escapeCharacter(token) : text(token)[m_at];
                ++m_at;
                return c;
            }
            ++m_token;
            m_at = 0;
        }
        return std::nullopt;
    }

private:
    std::u32string_view text(const DumpToken& token) const { return writtenText(m_table, token.entry); }
    // The escapes' own characters: "<$", the byte's two digits, ">".
    char32_t escapeCharacter(const DumpToken& token) const {
        const std::uint8_t value = m_bytes[token.first + m_at / 5];
        static constexpr char32_t kDigits[] = U"0123456789ABCDEF";
        switch (m_at % 5) {
            case 0: return U'<';
            case 1: return U'$';
            case 2: return kDigits[value >> 4];
            case 3: return kDigits[value & 0xF];
            default: return U'>';
        }
    }
    const std::vector<DumpToken>& m_tokens;
    const StandardTable& m_table;
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_token;
    std::size_t m_at = 0;
};

// Whether the insert, reading at the token's first character, takes exactly its text and
// makes exactly its bytes.
bool readsBack(const std::vector<DumpToken>& tokens, std::size_t index, const StandardTable& table,
               std::span<const std::uint8_t> bytes) {
    const DumpToken& token = tokens[index];
    // The insert reads a line end as the line-break byte, whatever follows.
    if (writesLineEnd(table, table.entries()[static_cast<std::size_t>(token.entry)])) return true;
    const std::u32string& text = table.entries()[static_cast<std::size_t>(token.entry)].text;
    // An escape is read first wherever one stands.
    ScriptCharacters ahead(tokens, table, bytes, index);
    std::array<char32_t, 5> head{};
    std::size_t got = 0;
    while (got < head.size()) {
        const auto c = ahead.next();
        if (!c) break;
        head[got++] = *c;
    }
    if (got == 5 && head[0] == U'<' && head[1] == U'$' && isHexDigit(head[2]) && isHexDigit(head[3]) && head[4] == U'>')
        return false;
    // Then the longest entry text.
    ScriptCharacters stream(tokens, table, bytes, index);
    int node = 0;
    int found = -1;
    std::size_t foundLength = 0;
    for (std::size_t read = 1;; ++read) {
        const auto c = stream.next();
        if (!c) break;
        node = table.textStep(node, *c);
        if (node < 0) break;
        if (const int entry = table.entryAt(node); entry >= 0) {
            found = entry;
            foundLength = read;
        }
        if (!table.hasLongerTexts(node)) break;
    }
    if (found < 0 || foundLength != text.size()) return false;
    const std::vector<std::uint8_t>& key = table.entries()[static_cast<std::size_t>(found)].bytes;
    return std::equal(key.begin(), key.end(), bytes.begin() + token.first, bytes.begin() + token.first + token.length);
}

// Pieces: the 256 escapes, a line end, then each entry's written text with its layout line end.
constexpr std::uint32_t kLineEndPiece = 256;
constexpr std::uint32_t kFirstEntryPiece = 257;

class StandardWriter final : public ScriptWriter {
public:
    explicit StandardWriter(std::shared_ptr<const StandardTable> table) : m_table(std::move(table)) {
        const StandardTable& t = *m_table;
        m_pieces.reserve(kFirstEntryPiece + t.entries().size());
        for (int value = 0; value < 256; ++value)
            m_pieces.push_back(U"<$" + hex2(static_cast<std::uint8_t>(value)) + U">");
        m_pieces.emplace_back(kLineEnd);
        for (std::size_t i = 0; i < t.entries().size(); ++i) {
            std::u32string piece(writtenText(t, static_cast<int>(i)));
            if (endsLine(t, t.entries()[i])) piece += kLineEnd;
            m_pieces.push_back(std::move(piece));
        }
    }
    const std::vector<std::u32string>& pieces() const override { return m_pieces; }
    void write(std::span<const std::uint8_t> bytes, const Sink& sink) const override;

private:
    std::shared_ptr<const StandardTable> m_table;
    std::vector<std::u32string> m_pieces;
};

void StandardWriter::write(std::span<const std::uint8_t> bytes, const Sink& sink) const {
    const StandardTable& table = *m_table;
    std::vector<DumpToken> tokens;
    std::size_t longestText = 5;  // an escape's length
    for (const StandardEntry& entry : table.entries()) longestText = std::max(longestText, entry.text.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const StandardMatch match = table.matchBytes(bytes.subspan(i));
        DumpToken token{match.entry, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(match.length)};
        token.escaped = match.entry < 0 || writtenText(table, match.entry).empty();
        tokens.push_back(token);
        i += match.length;
    }
    // A token whose text would not read back is escaped. That changes what the tokens just
    // before it read on into, so those within reach of a text are looked at again; a token
    // is escaped at most once, so this ends.
    auto writtenSize = [&](const DumpToken& token) {
        return token.escaped ? 5 * token.length : writtenText(table, token.entry).size();
    };
    for (std::size_t t = 0; t < tokens.size();) {
        if (tokens[t].escaped || readsBack(tokens, t, table, bytes)) {
            ++t;
            continue;
        }
        tokens[t].escaped = true;
        std::size_t reach = 0;
        while (t > 0 && reach < longestText) reach += writtenSize(tokens[--t]);
    }
    const std::size_t chunk =
        std::max<std::size_t>(1, (bytes.size() + kScriptProgressSteps - 1) / kScriptProgressSteps);
    std::vector<std::uint32_t> batch;
    std::size_t reported = 0;
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        const DumpToken& token = tokens[t];
        if (token.escaped) {
            for (std::uint32_t k = 0; k < token.length; ++k) batch.push_back(bytes[token.first + k]);
            if (token.entry >= 0 && endsLine(table, table.entries()[static_cast<std::size_t>(token.entry)]))
                batch.push_back(kLineEndPiece);
        } else {
            batch.push_back(kFirstEntryPiece + static_cast<std::uint32_t>(token.entry));
        }
        const std::size_t done = std::min<std::size_t>(bytes.size(), token.first + token.length);
        if (done - reported >= chunk || t + 1 == tokens.size()) {
            sink(batch, done);
            batch.clear();
            reported = done;
        }
    }
}

// ----- the reader

class StandardReader final : public ScriptReader {
public:
    explicit StandardReader(std::shared_ptr<const StandardTable> table) : m_table(std::move(table)) {}
    std::variant<ScriptBytes, ScriptProblem> read(std::u32string_view script, std::size_t begin, InsertRoom room,
                                                  const ScriptProgress& progress) const override;
    std::size_t nextStringStart(std::span<const std::uint8_t> bytes, std::size_t from) const override {
        // Read by the longest key from the range's start, as the dump reads it.
        std::size_t i = from;
        while (i < bytes.size()) {
            const StandardMatch match = m_table->matchBytes(bytes.subspan(i));
            if (match.entry < 0) {
                ++i;
                continue;
            }
            i += match.length;
            const StandardKind kind = m_table->entries()[static_cast<std::size_t>(match.entry)].kind;
            if (kind == StandardKind::End || kind == StandardKind::LineBreak) return i;
        }
        return static_cast<std::size_t>(-1);
    }

private:
    std::shared_ptr<const StandardTable> m_table;
};

std::variant<ScriptBytes, ScriptProblem> StandardReader::read(std::u32string_view script, std::size_t begin,
                                                              InsertRoom room, const ScriptProgress& progress) const {
    const StandardTable& table = *m_table;
    ScriptBytes result;
    ScriptLoss& loss = result.loss;
    loss.room = room;
    std::vector<std::uint8_t>& bytes = result.bytes;
    const std::size_t size = script.size();
    bytes.reserve(std::min(room.bytes, size - begin));
    constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);
    std::size_t firstUncovered = kNowhere;
    std::size_t firstOverflow = kNowhere;

    auto put = [&](const std::uint8_t* data, std::size_t count, std::size_t at) {
        const std::size_t kept = std::min(count, room.bytes - bytes.size());
        bytes.insert(bytes.end(), data, data + kept);
        if (kept == count) return;
        if (firstOverflow == kNowhere) firstOverflow = at;
        loss.overflow += count - kept;
    };
    // The script's line ends are layout: every reading passes over them. A table that names
    // its line-break byte the simple form's way ("*=XX") reads them as that byte, as that form does.
    const std::optional<std::uint8_t> lineBreak = table.lineBreakCode();
    auto skipLineEnds = [&](std::size_t at) {
        while (!lineBreak && at < size && (script[at] == U'\r' || script[at] == U'\n')) ++at;
        return at;
    };
    auto uncovered = [&](std::size_t at) {
        ++loss.uncovered;
        if (firstUncovered == kNowhere) {
            firstUncovered = at;
            loss.firstUncoveredCharacter = script[at];
        }
    };

    const std::size_t chunk =
        std::max<std::size_t>(1, (size - begin + kScriptProgressSteps - 1) / kScriptProgressSteps);
    std::size_t nextReport = begin + chunk;
    std::size_t i = skipLineEnds(begin);
    while (i < size) {
        const char32_t c = script[i];
        if (lineBreak && (c == U'\r' || c == U'\n')) {
            // CR LF, a lone CR and a lone LF are one line break each; CRs doubled before an LF
            // are characters no entry has.
            std::size_t run = 1;
            if (c == U'\r')
                while (i + run < size && script[i + run] == U'\r') ++run;
            if (c == U'\r' && i + run < size && script[i + run] == U'\n') {
                for (std::size_t k = 0; k + 1 < run; ++k) uncovered(i + k);
                put(&*lineBreak, 1, i + run - 1);
                i += run + 1;
            } else {
                for (std::size_t k = 0; k < run; ++k) put(&*lineBreak, 1, i + k);
                i += run;
            }
            continue;
        }
        if (c == U'<') {
            std::array<std::size_t, 5> at{};
            std::size_t got = 0;
            for (std::size_t k = i; got < at.size() && k < size; k = skipLineEnds(k + 1)) at[got++] = k;
            // Only a whole escape is one; anything else is text, which an entry may hold.
            if (got == 5 && script[at[1]] == U'$' && hexDigitValue(script[at[2]]) >= 0 &&
                hexDigitValue(script[at[3]]) >= 0 && script[at[4]] == U'>') {
                const auto value =
                    static_cast<std::uint8_t>(hexDigitValue(script[at[2]]) * 16 + hexDigitValue(script[at[3]]));
                put(&value, 1, i);
                i = skipLineEnds(at[4] + 1);
                continue;
            }
        }
        // The longest entry text that begins here.
        int node = 0;
        int found = -1;
        std::size_t after = i;
        for (std::size_t k = i; k < size; k = skipLineEnds(k + 1)) {
            node = table.textStep(node, script[k]);
            if (node < 0) break;
            if (const int entry = table.entryAt(node); entry >= 0) {
                found = entry;
                after = k + 1;
            }
            if (!table.hasLongerTexts(node)) break;
        }
        if (found >= 0) {
            const std::vector<std::uint8_t>& key = table.entries()[static_cast<std::size_t>(found)].bytes;
            put(key.data(), key.size(), i);
            i = skipLineEnds(after);
        } else {
            uncovered(i);
            i = skipLineEnds(i + 1);
        }
        if (progress && (i >= nextReport || i >= size)) {
            progress(static_cast<double>(std::min(i, size) - begin) / static_cast<double>(size - begin) * 100.0);
            nextReport = i + chunk;
        }
    }
    if (firstUncovered != kNowhere) loss.firstUncovered = placeOf(script, firstUncovered);
    if (firstOverflow != kNowhere) loss.firstOverflow = placeOf(script, firstOverflow);
    return result;
}

// ----- the codec

class StandardCodec final : public TableCodec {
public:
    explicit StandardCodec(std::shared_ptr<const StandardTable> table) : m_table(std::move(table)) {}

    void page(std::span<const std::uint8_t> document, std::size_t offset, std::size_t count,
              PageTexts& out) const override {
        // Entry by entry, the longest key first; an entry that runs past a row or the page's
        // end is read whole, from the document.
        out.tokens.reserve(count);
        std::size_t rowsBroken = 0;
        std::size_t k = 0;
        while (k < count) {
            for (; rowsBroken < k / kBytesPerRow; ++rowsBroken) out.text += U"\r\n";
            const StandardMatch match = m_table->matchBytes(document.subspan(offset + k));
            std::u32string_view shown = match.entry >= 0 ? m_table->shownText(match.entry) : U"#";
            PageToken token;
            token.firstByte = static_cast<int>(k);
            token.byteCount = static_cast<int>(match.length);
            token.textStart = static_cast<int>(out.text.size());
            if (shown.size() > kShownTextLimit) {
                out.text += shown.substr(0, kShownTextLimit - 1);
                out.text += U'\u2026';
            } else {
                out.text += shown;
            }
            token.textLength = static_cast<int>(out.text.size()) - token.textStart;
            out.tokens.push_back(token);
            k += match.length;
        }
        for (; rowsBroken < (count - 1) / kBytesPerRow; ++rowsBroken) out.text += U"\r\n";
    }

    int textCaret(const PagePanes& panes, int hexCaret) const override {
        // The text caret stands at the first character of the entry that holds the byte.
        const std::size_t token = tokenOfByte(panes.tokens, (hexCaret + 1) / kHexCellChars);
        return token < panes.tokens.size() ? panes.tokens[token].textStart : static_cast<int>(panes.text.size());
    }

    std::optional<int> clickedByte(const PagePanes& panes, int position) const override {
        return byteAtTextPosition(panes.tokens, position);
    }

    std::optional<TextKeyMove> textKey(const PagePanes& panes, int hexCaret, int keyCode, int n) const override {
        const std::span<const PageToken> tokens = panes.tokens;
        const int pageBytes = static_cast<int>(panes.hex.size()) / kHexCellChars;
        int byte = (hexCaret + 1) / kHexCellChars;
        std::size_t token = tokenOfByte(tokens, byte);
        switch (keyCode) {
            case kKeyLeft:
                // Entry by entry; from past the last byte, the last entry first.
                for (int i = 0; i < n && token != 0; ++i)
                    token = token >= tokens.size() ? tokens.size() - 1 : token - 1;
                if (n > 0 && token < tokens.size()) byte = tokens[token].firstByte;
                break;
            case kKeyRight:
                for (int i = 0; i < n && token < tokens.size(); ++i) {
                    byte = std::min(pageBytes, tokens[token].firstByte + tokens[token].byteCount);
                    token = tokenOfByte(tokens, byte);
                }
                break;
            case kKeyUp: byte = std::max(0, byte - kBytesPerRow * n); break;
            case kKeyDown:
                if (byte + kBytesPerRow * n < pageBytes) byte += kBytesPerRow * n;
                break;
            default: return std::nullopt;
        }
        // Up and Down land on the entry that holds the byte.
        if (const std::size_t holder = tokenOfByte(tokens, byte); holder < tokens.size())
            byte = tokens[holder].firstByte;
        return TextKeyMove{kHexCellChars * byte, true};
    }

    int typedAt(const PagePanes& panes, int position) const override {
        return byteAtTextPosition(panes.tokens, position);
    }

    std::optional<std::vector<std::uint8_t>> typedBytes(char32_t c) const override {
        const int node = m_table->textStep(0, c);
        const int entry = node < 0 ? -1 : m_table->entryAt(node);
        if (entry < 0) return std::nullopt;
        return m_table->entries()[static_cast<std::size_t>(entry)].bytes;
    }

    bool refusalIsTold() const override { return true; }

    std::vector<std::uint8_t> searchBytes(std::u32string_view text) const override {
        // The longest entry text at each place, as a script is read; a character that
        // begins no entry's text gives nothing.
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < text.size();) {
            const StandardMatch match = m_table->matchText(text.substr(i));
            if (match.entry < 0) {
                ++i;
                continue;
            }
            const auto& key = m_table->entries()[static_cast<std::size_t>(match.entry)].bytes;
            bytes.insert(bytes.end(), key.begin(), key.end());
            i += match.length;
        }
        return bytes;
    }

    bool knowsCharacter(char32_t c) const override { return m_table->knowsCharacter(c); }

    std::unique_ptr<ScriptWriter> writer() const override { return std::make_unique<StandardWriter>(m_table); }
    std::unique_ptr<ScriptReader> reader() const override { return std::make_unique<StandardReader>(m_table); }

private:
    static std::size_t tokenOfByte(std::span<const PageToken> tokens, int byte) {
        // The last token that begins at or before the byte; past the page's last byte, none.
        const auto after = std::upper_bound(tokens.begin(), tokens.end(), byte,
                                            [](int b, const PageToken& token) { return b < token.firstByte; });
        if (after == tokens.begin()) return tokens.size();
        const auto index = static_cast<std::size_t>(after - tokens.begin()) - 1;
        const PageToken& token = tokens[index];
        return byte < token.firstByte + token.byteCount ? index : tokens.size();
    }
    static int byteAtTextPosition(std::span<const PageToken> tokens, int position) {
        // Anywhere in an entry's text is its first byte; a place between texts (a row's end)
        // is the next entry's.
        for (const PageToken& token : tokens)
            if (position < token.textStart + token.textLength || (token.textLength == 0 && position <= token.textStart))
                return token.firstByte;
        return tokens.empty() ? 0 : tokens.back().firstByte + tokens.back().byteCount;
    }

    std::shared_ptr<const StandardTable> m_table;
};

}  // namespace

std::unique_ptr<TableCodec> makeStandardCodec(std::shared_ptr<const StandardTable> table) {
    return std::make_unique<StandardCodec>(std::move(table));
}

}  // namespace tessary
