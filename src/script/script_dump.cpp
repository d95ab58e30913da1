#include "script/script_dump.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

#include "core/hex_format.h"
#include "core/number_text.h"
#include "core/text_codec.h"
#include "script/script_insert.h"

namespace tessary {

namespace {

// The first entry that matches the byte decides its text.
std::u32string byteTextFor(const CharTable& table, std::uint8_t value) {
    const std::u32string twoDigits = hex2(value);
    const std::u32string oneDigit = value < 0x10 ? hexUpper(value) : std::u32string();
    for (const TableEntry& entry : table.entries()) {
        if (entry.key == U"*") {
            if (entry.text == twoDigits) return U"\r\n";
        } else if (entry.key == U"/") {
            if (entry.text == twoDigits) return U"<End>";
        } else if (entry.key == twoDigits || (!oneDigit.empty() && entry.key == oneDigit)) {
            return std::u32string(entry.text);
        }
    }
    return U"<$" + twoDigits + U">";
}

// Runs step for every index below total, reporting progress after each of a few dozen chunks.
template <typename Step>
void inChunks(std::size_t total, const ScriptProgress& progress, Step step) {
    const std::size_t chunk = std::max<std::size_t>(1, (total + kScriptProgressSteps - 1) / kScriptProgressSteps);
    for (std::size_t done = 0; done < total;) {
        const std::size_t stop = std::min(total, done + chunk);
        for (std::size_t i = done; i < stop; ++i) step(i);
        done = stop;
        if (progress) progress(static_cast<double>(done) / static_cast<double>(total) * 100.0);
    }
}

std::u32string escapeOf(std::uint8_t value) { return U"<$" + hex2(value) + U">"; }

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

bool isHexDigit(char32_t c) { return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'F') || (c >= U'a' && c <= U'f'); }

// A "*=XX" line's entry for the byte the insert reads a line end as: written as a line end.
bool writesLineEnd(const CodedTable& table, const CodedEntry& entry) {
    return entry.kind == CodedKind::LineBreak && entry.codeAfterEquals && table.lineBreakCode() == entry.bytes.front();
}

constexpr std::u32string_view kLineEnd = U"\r\n";

// What the script holds for an entry: its text, or a line end.
std::u32string_view writtenText(const CodedTable& table, int entry) {
    const CodedEntry& found = table.entries()[static_cast<std::size_t>(entry)];
    return writesLineEnd(table, found) ? kLineEnd : std::u32string_view(found.text);
}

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
    ScriptCharacters(const std::vector<DumpToken>& tokens, const CodedTable& table, std::span<const std::uint8_t> bytes,
                     std::size_t token)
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
    const CodedTable& m_table;
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_token;
    std::size_t m_at = 0;
};

// Whether the insert, reading at the token's first character, takes exactly its text and
// makes exactly its bytes.
bool readsBack(const std::vector<DumpToken>& tokens, std::size_t index, const CodedTable& table,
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

// A script in a table's own single- or double-byte encoding can happen to be valid UTF-8
// too, and the insert may then read it as UTF-8: such a script is written as UTF-8 behind
// its byte-order mark instead, which the insert reads exactly.
std::string readableBack(std::string file, const CharTable& table) {
    const TextEncoding encoding = table.fileFormat().encoding;
    if (encoding != TextEncoding::Windows1252 && encoding != TextEncoding::ShiftJis) return file;
    const DecodedText plain = decodeText(file);
    if (plain.format.encoding != TextEncoding::Utf8 || !plain.multiByte) return file;
    std::optional<std::u32string> meant = decodeAs(file, encoding);
    if (!meant) return file;
    const auto read = decodeScript(file, table, std::numeric_limits<std::size_t>::max());
    if (const auto* text = std::get_if<std::u32string>(&read); text && *text == *meant) return file;
    return encodeText(*meant, TextFormat{TextEncoding::Utf8, true, LineEnd::CrLf}).value_or(file);
}

// A line end after the entry's text is layout, unless the table reads line ends as a byte.
bool endsLine(const CodedTable& table, const CodedEntry& entry) {
    if (table.lineBreakCode()) return false;
    return entry.kind == CodedKind::End || entry.kind == CodedKind::LineBreak ||
           entry.text.find(U"\\n") != std::u32string::npos;
}

}  // namespace

struct ScriptDump::Encoded {
    std::string header;
    std::array<std::string, 256> byteTexts;
    std::array<std::string, 256> escapes;
};

ScriptDump::ScriptDump(const CharTable& table)
    : m_coded(table.sharedCoded()), m_longTexts(std::make_shared<const LongTexts>(table)) {
    const std::optional<std::uint8_t> lineBreak = parseByteKey(table.nl());
    const std::optional<std::uint8_t> end = parseByteKey(table.EndStr());
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<std::uint8_t>(value);
        const auto index = static_cast<std::size_t>(value);
        m_byteTexts[index] = byteTextFor(table, byte);
        m_escapes[index] = escapeOf(byte);
        // The end mark and an escape are read back whole whatever follows them.
        const std::u32string& shown = m_byteTexts[index];
        m_lookAhead[index] = shown.find(U'<') != std::u32string::npos && shown != U"<End>" && shown != m_escapes[index];

        // What the insert makes of the text alone, read the way it reads a script.
        bool entryText = false;
        if (shown == m_escapes[index])
            m_readsBack[index] = true;
        else if (shown == U"\r\n")
            m_readsBack[index] = lineBreak == byte;
        else if (shown.starts_with(U"<End>"))
            m_readsBack[index] = shown.size() == 5 && end == byte;
        else if (shown.empty() || shown.starts_with(U"<$"))
            m_readsBack[index] = false;
        else if (shown.size() == 1) {
            // Every entry of the character gives a byte; exactly this one must.
            const std::vector<const TableEntry*> entries = table.entriesForCharacter(shown[0]);
            m_readsBack[index] = entries.size() == 1 && parseByteKey(entries[0]->key) == byte;
            entryText = true;
        } else {
            m_readsBack[index] = m_longTexts->valueOf(shown) == byte;
            entryText = true;
        }
        if (!entryText || !m_readsBack[index]) continue;
        if (const auto* longer = m_longTexts->startingWith(shown[0]))
            for (const LongTexts::Text& candidate : *longer)
                if (candidate.text.size() > shown.size() && candidate.text.starts_with(shown))
                    m_beginsLonger[index] = true;
    }
    for (std::size_t value = 0; value < 256; ++value)
        if (m_beginsLonger[value])
            for (const LongTexts::Text& candidate : *m_longTexts->startingWith(m_byteTexts[value][0]))
                m_longestText = std::max(m_longestText, candidate.text.size());
}

std::vector<bool> ScriptDump::escapes(std::span<const std::uint8_t> bytes) const {
    // From the end back: what a byte's text reads on into is decided before the byte is.
    std::vector<bool> escaped(bytes.size());
    std::u32string ahead;
    for (std::size_t i = bytes.size(); i-- > 0;) {
        const std::uint8_t value = bytes[i];
        escaped[i] = !m_readsBack[value] || escapedAt(bytes, i, escaped) ||
                     (m_beginsLonger[value] && longerTextFollows(bytes, i, escaped, ahead));
    }
    return escaped;
}

bool ScriptDump::longerTextFollows(std::span<const std::uint8_t> bytes, std::size_t i, const std::vector<bool>& escaped,
                                   std::u32string& ahead) const {
    const std::u32string& shown = m_byteTexts[bytes[i]];
    const std::size_t wanted = m_longestText - shown.size();
    ahead.clear();
    for (std::size_t j = i + 1; j < bytes.size() && ahead.size() < wanted; ++j) {
        const std::u32string& next = escaped[j] ? m_escapes[bytes[j]] : m_byteTexts[bytes[j]];
        ahead.append(next, 0, std::min(next.size(), wanted - ahead.size()));
    }
    for (const LongTexts::Text& candidate : *m_longTexts->startingWith(shown[0])) {
        if (candidate.text.size() <= shown.size()) break;  // longest first
        if (!candidate.text.starts_with(shown)) continue;
        const std::u32string_view rest = std::u32string_view(candidate.text).substr(shown.size());
        if (std::u32string_view(ahead).substr(0, rest.size()) == rest) return true;
    }
    return false;
}

bool ScriptDump::escapedAt(std::span<const std::uint8_t> bytes, std::size_t i, const std::vector<bool>& escaped) const {
    if (!m_lookAhead[bytes[i]]) return false;
    const std::u32string& shown = m_byteTexts[bytes[i]];
    // The insert reads at most four characters past a "<": those written for the next bytes.
    std::array<char32_t, 4> ahead{};
    std::size_t count = 0;
    for (std::size_t j = i + 1; j < bytes.size() && count < ahead.size(); ++j) {
        for (char32_t c : escaped[j] ? m_escapes[bytes[j]] : m_byteTexts[bytes[j]]) {
            if (count == ahead.size()) break;
            ahead[count++] = c;
        }
    }
    const std::size_t size = shown.size() + count;
    auto at = [&](std::size_t k) { return k < shown.size() ? shown[k] : ahead[k - shown.size()]; };
    auto startsWith = [&](std::size_t k, std::u32string_view word) {
        if (k + word.size() > size) return false;
        for (std::size_t n = 0; n < word.size(); ++n)
            if (at(k + n) != word[n]) return false;
        return true;
    };
    // "<end>" in another case is read as plain characters, but the insert asks about it.
    auto otherCaseEnd = [&](std::size_t k) {
        if (k + 5 > size || at(k) != U'<' || at(k + 4) != U'>') return false;
        auto lower = [](char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; };
        return lower(at(k + 1)) == U'e' && lower(at(k + 2)) == U'n' && lower(at(k + 3)) == U'd';
    };
    // Read the byte's text as the insert does; it must end where that text ends.
    std::size_t k = 0;
    while (k < shown.size()) {
        if (startsWith(k, U"<$") || startsWith(k, U"<End>") || otherCaseEnd(k))
            k += 5;
        else if (startsWith(k, U"\r\n"))
            k += 2;
        else
            ++k;
    }
    return k != shown.size();
}

std::u32string ScriptDump::header(std::u32string_view startText, std::u32string_view endText) {
    std::u32string text = U"Start: ";
    text += startText;
    text += U" End: ";
    text += endText;
    text += U"\r\n\r\n";
    return text;
}

std::u32string ScriptDump::script(std::u32string_view startText, std::u32string_view endText,
                                  std::span<const std::uint8_t> bytes, const ScriptProgress& progress) const {
    std::u32string text = header(startText, endText);
    appendBody(text, bytes, progress);
    return text;
}

void ScriptDump::appendBody(std::u32string& out, std::span<const std::uint8_t> bytes,
                            const ScriptProgress& progress) const {
    if (m_coded) {
        out += codedBody(bytes, progress);
        return;
    }
    const std::vector<bool> escaped = escapes(bytes);
    auto byteTextAt = [&](std::size_t i) -> const std::u32string& {
        return escaped[i] ? m_escapes[bytes[i]] : m_byteTexts[bytes[i]];
    };
    std::size_t length = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) length += byteTextAt(i).size();
    out.reserve(out.size() + length);

    inChunks(bytes.size(), progress, [&](std::size_t i) { out += byteTextAt(i); });
}

std::optional<ScriptDump::Encoded> ScriptDump::encode(std::u32string_view startText, std::u32string_view endText,
                                                      const CharTable& table) const {
    Encoded encoded;
    std::optional<std::string> header = encodeScript(ScriptDump::header(startText, endText), table);
    if (!header) return std::nullopt;
    encoded.header = std::move(*header);
    // The file's byte-order mark (UTF-16) comes with the header only, not with every byte text.
    const std::size_t markSize = encodeScript(U"", table).value_or(std::string()).size();
    auto piece = [&](std::u32string_view text) -> std::optional<std::string> {
        std::optional<std::string> bytes = encodeScript(text, table);
        if (bytes) bytes->erase(0, markSize);
        return bytes;
    };
    for (std::size_t value = 0; value < 256; ++value) {
        std::optional<std::string> text = piece(m_byteTexts[value]);
        std::optional<std::string> escape = piece(m_escapes[value]);
        if (!text || !escape) return std::nullopt;
        encoded.byteTexts[value] = std::move(*text);
        encoded.escapes[value] = std::move(*escape);
    }
    return encoded;
}

DumpCheck ScriptDump::measure(const Encoded& encoded, std::span<const std::uint8_t> bytes,
                              const std::vector<bool>& escaped, std::uint64_t limit) const {
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
    DumpCheck check;
    check.size = encoded.header.size();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t value = bytes[i];
        const std::uint64_t piece = escaped[i] ? encoded.escapes[value].size() : encoded.byteTexts[value].size();
        check.size = piece > kMost - check.size ? kMost : check.size + piece;
    }
    if (check.size > limit) check.failure = DumpFailure::TooLarge;
    return check;
}

DumpCheck ScriptDump::check(std::u32string_view startText, std::u32string_view endText,
                            std::span<const std::uint8_t> bytes, const CharTable& table, std::uint64_t limit) const {
    if (m_coded) {
        std::variant<std::string, DumpFailure> file = codedFile(startText, endText, bytes, table, {}, kNoLimit);
        if (const auto* failure = std::get_if<DumpFailure>(&file)) return DumpCheck{0, *failure};
        const auto size = static_cast<std::uint64_t>(std::get<std::string>(file).size());
        return DumpCheck{size, size > limit ? std::optional(DumpFailure::TooLarge) : std::nullopt};
    }
    const std::optional<Encoded> encoded = encode(startText, endText, table);
    if (!encoded) return DumpCheck{0, DumpFailure::NotEncodable};
    return measure(*encoded, bytes, escapes(bytes), limit);
}

std::variant<std::string, DumpFailure> ScriptDump::build(std::u32string_view startText, std::u32string_view endText,
                                                         std::span<const std::uint8_t> bytes, const CharTable& table,
                                                         const ScriptProgress& progress, std::uint64_t limit) const {
    if (m_coded) return codedFile(startText, endText, bytes, table, progress, limit);
    try {
        const std::optional<Encoded> encoded = encode(startText, endText, table);
        if (!encoded) return DumpFailure::NotEncodable;
        const std::vector<bool> escaped = escapes(bytes);
        const DumpCheck check = measure(*encoded, bytes, escaped, limit);
        if (check.failure) return *check.failure;

        std::string out;
        out.reserve(static_cast<std::size_t>(check.size));
        out += encoded->header;
        inChunks(bytes.size(), progress, [&](std::size_t i) {
            const std::uint8_t value = bytes[i];
            out += escaped[i] ? encoded->escapes[value] : encoded->byteTexts[value];
        });
        return readableBack(std::move(out), table);
    } catch (const std::bad_alloc&) {
        return DumpFailure::OutOfMemory;
    } catch (const std::length_error&) {
        return DumpFailure::OutOfMemory;
    }
}

std::optional<std::string> ScriptDump::file(std::u32string_view startText, std::u32string_view endText,
                                            std::span<const std::uint8_t> bytes, const CharTable& table,
                                            const ScriptProgress& progress) const {
    std::variant<std::string, DumpFailure> built = build(startText, endText, bytes, table, progress);
    if (auto* text = std::get_if<std::string>(&built)) return std::move(*text);
    return std::nullopt;
}

std::u32string ScriptDump::codedBody(std::span<const std::uint8_t> bytes, const ScriptProgress& progress) const {
    const CodedTable& table = *m_coded;
    std::vector<DumpToken> tokens;
    std::size_t longestText = 5;  // an escape's length
    for (const CodedEntry& entry : table.entries()) longestText = std::max(longestText, entry.text.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const CodedMatch match = table.matchBytes(bytes.subspan(i));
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
    std::u32string body;
    inChunks(tokens.size(), progress, [&](std::size_t t) {
        const DumpToken& token = tokens[t];
        if (token.escaped) {
            for (std::uint32_t k = 0; k < token.length; ++k) body += escapeOf(bytes[token.first + k]);
        } else {
            body += writtenText(table, token.entry);
        }
        if (token.entry >= 0 && endsLine(table, table.entries()[static_cast<std::size_t>(token.entry)]))
            body += U"\r\n";
    });
    return body;
}

std::variant<std::string, DumpFailure> ScriptDump::codedFile(std::u32string_view startText, std::u32string_view endText,
                                                             std::span<const std::uint8_t> bytes,
                                                             const CharTable& table, const ScriptProgress& progress,
                                                             std::uint64_t limit) const {
    try {
        // Every byte takes at least one character; a range whose shortest script is too large
        // is refused before it is read.
        if (bytes.size() > limit) return DumpFailure::TooLarge;
        std::u32string text = header(startText, endText);
        text += codedBody(bytes, progress);
        std::optional<std::string> file = encodeScript(text, table);
        if (!file) return DumpFailure::NotEncodable;
        std::string readable = readableBack(std::move(*file), table);
        if (readable.size() > limit) return DumpFailure::TooLarge;
        return readable;
    } catch (const std::bad_alloc&) {
        return DumpFailure::OutOfMemory;
    } catch (const std::length_error&) {
        return DumpFailure::OutOfMemory;
    }
}

std::span<const std::uint8_t> dumpRange(std::span<const std::uint8_t> document, long long start, long long end) {
    const auto size = static_cast<long long>(document.size());
    if (start < 0 || start >= size || end <= start) return {};
    const long long stop = std::min(end, size);
    return document.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(stop - start));
}

std::optional<std::string> encodeScript(std::u32string_view script, const CharTable& table) {
    return encodeText(script, TextFormat{table.fileFormat().encoding, false, LineEnd::CrLf});
}

}  // namespace tessary
