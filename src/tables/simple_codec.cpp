#include "tables/simple_codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "core/char_table.h"
#include "core/editor.h"
#include "core/hex_format.h"
#include "core/number_text.h"
#include "core/text_codec.h"

namespace tessary {
namespace {

constexpr int kLastRowStart = (kRowsPerPage - 1) * kHexRowChars;  // 720
constexpr int kTextLineChars = kBytesPerRow + kLineBreakChars;    // 18

// Byte value of two digits as the hex pane shows them; -1 when they are not digits.
int twoDigitsValue(char32_t high, char32_t low) {
    const int h = hexDigitValue(high);
    const int l = hexDigitValue(low);
    return h < 0 || l < 0 ? -1 : h * 16 + l;
}

char32_t upper(char32_t c) { return c >= U'a' && c <= U'f' ? c - U'a' + U'A' : c; }

char32_t charAt(std::u32string_view text, int position) {
    return position >= 0 && static_cast<std::size_t>(position) < text.size() ? text[static_cast<std::size_t>(position)]
                                                                             : U'\0';
}

std::u32string escapeOf(std::uint8_t value) { return U"<$" + hex2(value) + U">"; }

// Line and column (from 1) of a position; CR LF, a lone CR and a lone LF each end a line,
// as a text editor shows the file.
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

ScriptProblem problemAt(std::u32string_view text, std::size_t position, ScriptProblem::Kind kind,
                        char32_t character = 0, std::u32string key = {}) {
    const ScriptPlace place = placeOf(text, position);
    return ScriptProblem{kind, place.line, place.column, character, std::move(key)};
}

char32_t lowerAscii(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

// "<end>", "<END>"...: an end mark in another letter case.
bool otherCaseEndMark(std::u32string_view text, std::size_t i) {
    if (text.size() - i < 5 || text[i + 4] != U'>') return false;
    return lowerAscii(text[i + 1]) == U'e' && lowerAscii(text[i + 2]) == U'n' && lowerAscii(text[i + 3]) == U'd';
}

// ----- the writer

// Pieces 0-255 are the bytes' texts, 256-511 their escapes.
constexpr std::uint32_t kEscapePieces = 256;

class SimpleWriter final : public ScriptWriter {
public:
    explicit SimpleWriter(const CharTable& table);
    const std::vector<std::u32string>& pieces() const override { return m_pieces; }
    void write(std::span<const std::uint8_t> bytes, const Sink& sink) const override;

private:
    // Which bytes of a range are written as their escape "<$XX>" rather than their byte text:
    // an empty text, a text the insert reads as other bytes (one character several entries
    // share, a line-break or end entry's code that the insert takes for another byte), or a
    // text the insert would read on past into the next bytes' texts (an "<" that begins "<$"
    // or "<End>" with them, a longer entry text they complete).
    std::vector<bool> escapes(std::span<const std::uint8_t> bytes) const;
    const std::u32string& byteText(std::uint8_t value) const { return m_pieces[value]; }
    const std::u32string& escape(std::uint8_t value) const { return m_pieces[kEscapePieces + value]; }
    // Whether bytes[i]'s text holds a "<" that the insert, reading on into what is written
    // for the next bytes (escaped, decided already), would take as the start of "<$" or "<End>".
    bool escapedAt(std::span<const std::uint8_t> bytes, std::size_t i, const std::vector<bool>& escaped) const;
    // Whether a longer entry text begins with bytes[i]'s text and goes on in what is written
    // for the bytes after it (escaped, decided already).
    bool longerTextFollows(std::span<const std::uint8_t> bytes, std::size_t i, const std::vector<bool>& escaped,
                           std::u32string& ahead) const;

    std::vector<std::u32string> m_pieces;
    // The byte text is an entry's text holding a "<": whether it is escaped depends on what
    // follows.
    std::array<bool, 256> m_lookAhead{};
    // The insert reads the byte text back as the byte when nothing after it joins in.
    std::array<bool, 256> m_readsBack{};
    // The byte text begins a longer entry text, which the insert would read instead when
    // the next texts complete it.
    std::array<bool, 256> m_beginsLonger{};
    LongTexts m_longTexts;
    std::size_t m_longestText = 0;
};

SimpleWriter::SimpleWriter(const CharTable& table) : m_pieces(2 * kEscapePieces), m_longTexts(table) {
    const std::optional<std::uint8_t> lineBreak = parseByteKey(table.nl());
    const std::optional<std::uint8_t> end = parseByteKey(table.EndStr());
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<std::uint8_t>(value);
        const auto index = static_cast<std::size_t>(value);
        m_pieces[index] = simpleByteText(table, byte);
        m_pieces[kEscapePieces + index] = escapeOf(byte);
        // The end mark and an escape are read back whole whatever follows them.
        const std::u32string& shown = m_pieces[index];
        m_lookAhead[index] = shown.find(U'<') != std::u32string::npos && shown != U"<End>" && shown != escape(byte);

        // What the insert makes of the text alone, read the way it reads a script.
        bool entryText = false;
        if (shown == escape(byte))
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
            m_readsBack[index] = m_longTexts.valueOf(shown) == byte;
            entryText = true;
        }
        if (!entryText || !m_readsBack[index]) continue;
        if (const auto* longer = m_longTexts.startingWith(shown[0]))
            for (const LongTexts::Text& candidate : *longer)
                if (candidate.text.size() > shown.size() && candidate.text.starts_with(shown))
                    m_beginsLonger[index] = true;
    }
    for (std::size_t value = 0; value < 256; ++value)
        if (m_beginsLonger[value])
            for (const LongTexts::Text& candidate : *m_longTexts.startingWith(m_pieces[value][0]))
                m_longestText = std::max(m_longestText, candidate.text.size());
}

std::vector<bool> SimpleWriter::escapes(std::span<const std::uint8_t> bytes) const {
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

bool SimpleWriter::longerTextFollows(std::span<const std::uint8_t> bytes, std::size_t i,
                                     const std::vector<bool>& escaped, std::u32string& ahead) const {
    const std::u32string& shown = byteText(bytes[i]);
    const std::size_t wanted = m_longestText - shown.size();
    ahead.clear();
    for (std::size_t j = i + 1; j < bytes.size() && ahead.size() < wanted; ++j) {
        const std::u32string& next = escaped[j] ? escape(bytes[j]) : byteText(bytes[j]);
        ahead.append(next, 0, std::min(next.size(), wanted - ahead.size()));
    }
    for (const LongTexts::Text& candidate : *m_longTexts.startingWith(shown[0])) {
        if (candidate.text.size() <= shown.size()) break;  // longest first
        if (!candidate.text.starts_with(shown)) continue;
        const std::u32string_view rest = std::u32string_view(candidate.text).substr(shown.size());
        if (std::u32string_view(ahead).substr(0, rest.size()) == rest) return true;
    }
    return false;
}

bool SimpleWriter::escapedAt(std::span<const std::uint8_t> bytes, std::size_t i,
                             const std::vector<bool>& escaped) const {
    if (!m_lookAhead[bytes[i]]) return false;
    const std::u32string& shown = byteText(bytes[i]);
    // The insert reads at most four characters past a "<": those written for the next bytes.
    std::array<char32_t, 4> ahead{};
    std::size_t count = 0;
    for (std::size_t j = i + 1; j < bytes.size() && count < ahead.size(); ++j) {
        for (char32_t c : escaped[j] ? escape(bytes[j]) : byteText(bytes[j])) {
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
        return lowerAscii(at(k + 1)) == U'e' && lowerAscii(at(k + 2)) == U'n' && lowerAscii(at(k + 3)) == U'd';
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

void SimpleWriter::write(std::span<const std::uint8_t> bytes, const Sink& sink) const {
    const std::vector<bool> escaped = escapes(bytes);
    const std::size_t chunk =
        std::max<std::size_t>(1, (bytes.size() + kScriptProgressSteps - 1) / kScriptProgressSteps);
    std::vector<std::uint32_t> batch;
    batch.reserve(std::min(chunk, bytes.size()));
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t stop = std::min(bytes.size(), done + chunk);
        batch.clear();
        for (std::size_t i = done; i < stop; ++i) batch.push_back(escaped[i] ? kEscapePieces + bytes[i] : bytes[i]);
        done = stop;
        sink(batch, done);
    }
}

// ----- the reader

class SimpleReader final : public ScriptReader {
public:
    explicit SimpleReader(const CharTable& table);
    std::variant<ScriptBytes, ScriptProblem> read(std::u32string_view script, std::size_t begin, InsertRoom room,
                                                  const ScriptProgress& progress) const override;
    std::optional<ScriptBytes> quickRead(std::string_view body, InsertRoom room,
                                         const ScriptProgress& progress) const override;
    std::size_t nextStringStart(std::span<const std::uint8_t> bytes, std::size_t from) const override;

private:
    // The quick read's index over the Basic Multilingual Plane: a byte value (0-FF) for a
    // character whose one entry names one byte and which begins nothing longer; kAside, with
    // the character's own byte (or kNoByte) in the low bits, for "<", the line ends and the
    // first characters of longer texts; kSlow for anything else, which only read can tell.
    static constexpr std::uint16_t kSlow = 0xFFFF;
    static constexpr std::uint16_t kAside = 0x8000;
    static constexpr std::uint16_t kNoByte = 0x100;
    // The one byte the character's entries give, or kSlow.
    std::uint16_t ownByte(char32_t c) const;
    // A "<", a line end or a longer text's first character at p, with its byte (or kNoByte);
    // where the quick read goes on, or null when it must give up.
    const unsigned char* readAside(const unsigned char* p, const unsigned char* end, Utf8Character c, unsigned own,
                                   std::uint8_t*& out, const std::uint8_t* outEnd) const;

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
    std::size_t m_longestText = 0;
    std::vector<std::uint16_t> m_quick;
};

SimpleReader::SimpleReader(const CharTable& table)
    : m_nl(parseByteKey(table.nl())), m_end(parseByteKey(table.EndStr())), m_longTexts(table) {
    // Every character that is the whole text of some entry, in the order first met.
    std::vector<char32_t> characters;
    std::array<bool, 256> seenSmall{};
    std::unordered_map<char32_t, bool> seenLarge;
    for (const TableEntry& entry : table.entries()) {
        if (entry.text.size() != 1) continue;
        const char32_t c = entry.text[0];
        bool& seen = c < 256 ? seenSmall[c] : seenLarge[c];
        if (!seen) characters.push_back(c);
        seen = true;
    }
    for (char32_t c : characters) addCharacter(c, table.entriesForCharacter(c));
    for (const TableEntry& entry : table.entries())
        if (entry.text.size() > 1) m_longestText = std::max(m_longestText, entry.text.size());
    m_quick.assign(0x10000, kSlow);
    for (char32_t c : characters)
        if (c < m_quick.size()) m_quick[c] = ownByte(c);
    // Set aside: what read looks at before the character's own byte. A text that LongTexts
    // leaves out only costs a look.
    auto aside = [&](char32_t c) {
        if (c < m_quick.size())
            m_quick[c] = static_cast<std::uint16_t>(kAside | (m_quick[c] == kSlow ? kNoByte : m_quick[c]));
    };
    for (const char32_t c : {U'<', U'\r', U'\n'}) aside(c);
    for (const TableEntry& entry : table.entries())
        if (entry.text.size() > 1) aside(entry.text[0]);
}

std::uint16_t SimpleReader::ownByte(char32_t c) const {
    const CharBytes* found = lookup(c);
    return found && !found->bad && found->count == 1 ? m_pool[found->offset] : kSlow;
}

void SimpleReader::addCharacter(char32_t c, const std::vector<const TableEntry*>& entries) {
    CharBytes bytes;
    bytes.offset = static_cast<std::uint32_t>(m_pool.size());
    for (const TableEntry* entry : entries) {
        const std::optional<std::uint8_t> value = parseByteKey(entry->key);
        if (!value) {
            bytes.bad = true;
            bytes.badKey = entry->key;
            break;
        }
        m_pool.push_back(*value);
        ++bytes.count;
    }
    if (c < 256)
        m_small[c] = bytes;
    else
        m_large[c] = bytes;
}

const SimpleReader::CharBytes* SimpleReader::lookup(char32_t c) const {
    if (c < 256) return &m_small[c];
    const auto found = m_large.find(c);
    return found == m_large.end() ? nullptr : &found->second;
}

std::size_t SimpleReader::nextStringStart(std::span<const std::uint8_t> bytes, std::size_t from) const {
    for (std::size_t i = from; i < bytes.size(); ++i)
        if ((m_nl && bytes[i] == *m_nl) || (m_end && bytes[i] == *m_end)) return i + 1;
    return static_cast<std::size_t>(-1);
}

std::variant<ScriptBytes, ScriptProblem> SimpleReader::read(std::u32string_view script, std::size_t begin,
                                                            InsertRoom room, const ScriptProgress& progress) const {
    ScriptBytes result;
    ScriptLoss& loss = result.loss;
    loss.room = room;
    std::vector<std::uint8_t>& bytes = result.bytes;
    const std::size_t size = script.size();
    bytes.reserve(std::min(room.bytes, size - begin));

    // Positions of the first of each kind of loss; turned into lines and columns at the end.
    constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);
    std::size_t firstUncovered = kNowhere;
    std::size_t firstOtherCase = kNowhere;
    std::size_t firstOverflow = kNowhere;

    // Keeps what fits the room and only counts the rest.
    auto put = [&](const std::uint8_t* data, std::size_t count, std::size_t at, bool endMark) {
        const std::size_t kept = std::min(count, room.bytes - bytes.size());
        if (kept == 1)
            bytes.push_back(*data);
        else if (kept > 0)
            bytes.insert(bytes.end(), data, data + kept);
        if (kept == count) return;
        if (firstOverflow == kNowhere) firstOverflow = at;
        loss.overflow += count - kept;
        if (endMark) ++loss.overflowEndMarks;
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
    std::size_t i = begin;
    while (i < size) {
        const char32_t c = script[i];
        if (c == U'<' && i + 1 < size && script[i + 1] == U'$') {
            if (i + 4 >= size || hexDigitValue(script[i + 2]) < 0 || hexDigitValue(script[i + 3]) < 0 ||
                script[i + 4] != U'>')
                return problemAt(script, i, ScriptProblem::Kind::BadEscape);
            const auto value =
                static_cast<std::uint8_t>(hexDigitValue(script[i + 2]) * 16 + hexDigitValue(script[i + 3]));
            put(&value, 1, i, false);
            i += 5;
        } else if (c == U'<' && script.substr(i, 5) == U"<End>") {
            if (!m_end) return problemAt(script, i, ScriptProblem::Kind::NoEndEntry);
            put(&*m_end, 1, i, true);
            i += 5;
        } else if (c == U'\r' || c == U'\n') {
            // A script whose line ends an editor or git turned into LF (or CR) alone reads
            // like one with CR LF; no table entry can have a line end as its text.
            if (!m_nl) return problemAt(script, i, ScriptProblem::Kind::NoLineBreakEntry);
            std::size_t run = 1;
            if (c == U'\r')
                while (i + run < size && script[i + run] == U'\r') ++run;
            if (c == U'\r' && i + run < size && script[i + run] == U'\n') {
                // CR CR LF: the extra CRs are characters of their own that no entry has.
                for (std::size_t k = 0; k + 1 < run; ++k) uncovered(i + k);
                put(&*m_nl, 1, i + run - 1, false);
                i += run + 1;
            } else {
                for (std::size_t k = 0; k < run; ++k) put(&*m_nl, 1, i + k, false);
                i += run;
            }
        } else if (const LongTexts::Text* whole = m_longTexts.empty() ? nullptr : m_longTexts.longestAt(script, i)) {
            // An entry's text of several characters is its byte, read before any one character.
            put(&whole->value, 1, i, false);
            i += whole->text.size();
        } else {
            if (c == U'<' && otherCaseEndMark(script, i) && ++loss.otherCaseEndMarks == 1) firstOtherCase = i;
            const CharBytes* found = lookup(c);
            if (found && found->bad) return problemAt(script, i, ScriptProblem::Kind::KeyNamesNoByte, c, found->badKey);
            if (found && found->count == 1 && bytes.size() < room.bytes)
                bytes.push_back(m_pool[found->offset]);  // the usual case, kept quick
            else if (found && found->count > 0)
                put(m_pool.data() + found->offset, found->count, i, false);
            else
                uncovered(i);
            ++i;
        }
        if (progress && (i >= nextReport || i >= size)) {
            progress(static_cast<double>(std::min(i, size) - begin) / static_cast<double>(size - begin) * 100.0);
            nextReport = i + chunk;
        }
    }
    if (firstUncovered != kNowhere) loss.firstUncovered = placeOf(script, firstUncovered);
    if (firstOtherCase != kNowhere) loss.firstOtherCaseEndMark = placeOf(script, firstOtherCase);
    if (firstOverflow != kNowhere) loss.firstOverflow = placeOf(script, firstOverflow);
    return result;
}

const unsigned char* SimpleReader::readAside(const unsigned char* p, const unsigned char* end, Utf8Character c,
                                             unsigned own, std::uint8_t*& out, const std::uint8_t* outEnd) const {
    auto put = [&](std::uint8_t value) {
        if (out == outEnd) return false;
        *out++ = value;
        return true;
    };
    const auto left = end - p;
    if (c.code == U'<' && left > 1 && p[1] == '$') {
        // A bad escape is a problem, which read places.
        if (left < 5 || hexDigitValue(p[2]) < 0 || hexDigitValue(p[3]) < 0 || p[4] != '>') return nullptr;
        return put(static_cast<std::uint8_t>(hexDigitValue(p[2]) * 16 + hexDigitValue(p[3]))) ? p + 5 : nullptr;
    }
    if (c.code == U'<' && left >= 5 && std::string_view(reinterpret_cast<const char*>(p), 5) == "<End>")
        return m_end && put(*m_end) ? p + 5 : nullptr;
    if (c.code == U'\r' || c.code == U'\n') {
        // CR CR: read counts any CR before a CR LF as a character no entry has.
        if (!m_nl || (c.code == U'\r' && left > 1 && p[1] == '\r')) return nullptr;
        const bool crLf = c.code == U'\r' && left > 1 && p[1] == '\n';
        return put(*m_nl) ? p + (crLf ? 2 : 1) : nullptr;
    }
    if (const std::vector<LongTexts::Text>* texts = m_longTexts.startingWith(c.code)) {
        // The characters ahead, as far as the longest text reaches, and where each ends.
        std::array<char32_t, 16> ahead{};
        std::array<const unsigned char*, 16> ends{};
        if (m_longestText > ahead.size()) return nullptr;
        std::size_t count = 0;
        for (const unsigned char* at = p; at < end && count < m_longestText; ++count) {
            const Utf8Character next = utf8CharacterAt(at, end);
            if (next.length == 0) return nullptr;
            ahead[count] = next.code;
            at += next.length;
            ends[count] = at;
        }
        const std::u32string_view view(ahead.data(), count);
        for (const LongTexts::Text& text : *texts)
            if (view.starts_with(text.text)) return put(text.value) ? ends[text.text.size() - 1] : nullptr;
    }
    // "<end>" in another case is told about.
    if (c.code == U'<' && left >= 5 && p[4] == '>' && (p[1] | 0x20) == 'e' && (p[2] | 0x20) == 'n' &&
        (p[3] | 0x20) == 'd')
        return nullptr;
    if (own > 0xFF) return nullptr;
    return put(static_cast<std::uint8_t>(own)) ? p + c.length : nullptr;
}

// What the quick read needs of a UTF-8 character's first byte. The character's bytes, loaded
// as a little-endian word and shifted left by frameShift, stand where a three-byte one's
// would, so one formula gives every code. Bytes whose characters need more checks (E0 and ED:
// overlong forms and surrogates) or lie beyond the Basic Multilingual Plane, and bytes that
// begin nothing, have a pattern no word matches.
struct Utf8Lead {
    std::uint32_t continuationMask = 0;  // the bytes after the first...
    std::uint32_t continuationBits = 1;  // ...are 10xxxxxx
    std::uint8_t frameShift = 0;
    std::uint8_t continuations = 0;
};

constexpr std::array<Utf8Lead, 256> kUtf8Leads = [] {
    std::array<Utf8Lead, 256> leads{};
    for (std::size_t b = 0; b < 0x80; ++b) leads[b] = {0, 0, 16, 0};
    for (std::size_t b = 0xC2; b < 0xE0; ++b) leads[b] = {0xC000, 0x8000, 8, 1};
    for (std::size_t b = 0xE1; b < 0xF0; ++b)
        if (b != 0xED) leads[b] = {0xC0C000, 0x808000, 0, 2};
    return leads;
}();

std::optional<ScriptBytes> SimpleReader::quickRead(std::string_view body, InsertRoom room,
                                                   const ScriptProgress& progress) const {
    // The pass loads a character's bytes as a little-endian word.
    if constexpr (std::endian::native != std::endian::little) return std::nullopt;
    ScriptBytes result;
    result.loss.room = room;
    // Every character takes at least one of the body's bytes and gives one byte. Memory is
    // reserved for that many, and only what each step of the progress may write is touched.
    const std::size_t capacity = std::min(room.bytes, body.size());
    result.bytes.reserve(capacity);
    std::uint8_t* out = result.bytes.data();
    const std::uint8_t* outEnd = out;
    const std::uint16_t* const quick = m_quick.data();
    const auto* const start = reinterpret_cast<const unsigned char*>(body.data());
    const auto* const end = start + body.size();
    // One character the quick loop leaves aside, from the start; false when read must tell.
    auto aside = [&](const unsigned char*& p) {
        const Utf8Character c = utf8CharacterAt(p, end);
        if (c.length == 0 || c.code > 0xFFFF) return false;
        const std::uint16_t value = quick[c.code];
        if (value < 0x100) {
            if (out == outEnd) return false;
            *out++ = static_cast<std::uint8_t>(value);
            p += c.length;
            return true;
        }
        if (value == kSlow) return false;
        p = readAside(p, end, c, value & 0x1FFu, out, outEnd);
        return p != nullptr;
    };
    const std::size_t chunk = std::max<std::size_t>(1, (body.size() + kScriptProgressSteps - 1) / kScriptProgressSteps);
    // Where each character begins is found for 64 bytes at once, so nothing waits on the
    // length of the character before (kana and ASCII mix at random in a script), and no
    // branch depends on which a character is. A character's four bytes are loaded where it
    // begins, so the last 67 bytes are read one character at a time.
    const unsigned char* const blockEnd = body.size() > 67 ? end - 67 : start;
    // Every continuation byte must belong to the character before it: the blocks count those
    // they pass and those their characters claim, and the two must agree.
    std::size_t claimed = 0;
    std::size_t passed = 0;
    const unsigned char* p = start;
    while (p < end) {
        const unsigned char* const stop = end - p > static_cast<std::ptrdiff_t>(chunk) ? p + chunk : end;
        // A step reads at most one block and one set-aside text past its stop.
        const auto written = static_cast<std::size_t>(out - result.bytes.data());
        result.bytes.resize(std::min(capacity, written + static_cast<std::size_t>(stop - p) + 256));
        out = result.bytes.data() + written;
        outEnd = result.bytes.data() + result.bytes.size();
        while (p < stop && p < blockEnd && outEnd - out >= 64) {
            std::uint64_t starts = 0;
            for (unsigned w = 0; w < 8; ++w) {
                std::uint64_t block = 0;
                std::memcpy(&block, p + 8 * w, sizeof block);
                constexpr std::uint64_t kHigh = 0x8080808080808080u;
                const std::uint64_t first = (~(block & ~(block << 1)) & kHigh) >> 7;  // not 10xxxxxx
                // One bit per byte, in byte order.
                starts |= (first * 0x0102040810204080u) >> 56 << (8 * w);
            }
            int read = 0;  // characters of the block read so far
            unsigned blockClaimed = 0;
            const unsigned char* next = nullptr;
            while (starts != 0) {
                const int bit = std::countr_zero(starts);
                const unsigned char* const at = p + bit;
                starts &= starts - 1;
                std::uint32_t word = 0;
                std::memcpy(&word, at, sizeof word);
                const Utf8Lead& lead = kUtf8Leads[word & 0xFFu];
                const std::uint32_t frame = word << lead.frameShift;
                const std::uint32_t code = (frame & 0x0Fu) << 12 | (frame >> 8 & 0x3Fu) << 6 | (frame >> 16 & 0x7Fu);
                const std::uint16_t value = quick[code];
                if (((word & lead.continuationMask) != lead.continuationBits) | (value > 0xFF)) [[unlikely]] {
                    claimed += blockClaimed;
                    // The bytes before this character were passed; the block goes on after it.
                    passed += static_cast<std::size_t>(bit - read);
                    const unsigned char* from = at;
                    if (!aside(from)) return std::nullopt;
                    next = from;
                    break;
                }
                *out++ = static_cast<std::uint8_t>(value);
                blockClaimed += lead.continuations;
                ++read;
            }
            if (next) {
                p = next;
            } else {
                passed += static_cast<std::size_t>(64 - read);
                claimed += blockClaimed;
                p += 64;
            }
        }
        // A block may end inside a character it has read.
        for (; p < stop && (*p & 0xC0) == 0x80; ++p) ++passed;
        while (p < stop)
            if (!aside(p)) return std::nullopt;
        if (progress) progress(static_cast<double>(p - start) / static_cast<double>(body.size()) * 100.0);
    }
    if (claimed != passed) return std::nullopt;
    result.bytes.resize(static_cast<std::size_t>(out - result.bytes.data()));
    return result;
}

// ----- the codec

class SimpleCodec final : public TableCodec {
public:
    explicit SimpleCodec(const CharTable* table) : m_table(table) {}

    void page(std::span<const std::uint8_t> document, std::size_t offset, std::size_t count,
              PageTexts& out) const override {
        out.tokens.reserve(count);
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint8_t b = document[offset + k];
            PageToken token;
            token.firstByte = static_cast<int>(k);
            token.textStart = static_cast<int>(out.text.size());
            if (m_table)
                out.text += m_table->displayText(b);
            else
                out.text.push_back(rawDisplayCharacter(b));
            token.textLength = static_cast<int>(out.text.size()) - token.textStart;
            out.tokens.push_back(token);
            if ((k + 1) % kBytesPerRow == 0 && k + 1 < count) out.text += U"\r\n";
        }
    }

    int textCaret(const PagePanes& panes, int h) const override {
        // Each byte before the caret's counts the width its text had in the table, read from
        // the digits the hex pane shows; each row before it its row break.
        int lineBreaks = 0;
        for (int i = 1; i <= kRowsPerPage; ++i)
            if (h >= kHexRowChars * i) lineBreaks += kLineBreakChars;
        int widthSum = 0;
        const std::u32string_view hex = panes.hex;
        for (int j = 0; kHexCellChars * j < h; ++j) {
            int width = 1;
            if (m_table) {
                const auto at = static_cast<std::size_t>(kHexCellChars) * static_cast<std::size_t>(j);
                const int value = at + 1 < hex.size() ? twoDigitsValue(hex[at], hex[at + 1]) : -1;
                // Only upper-case digits can equal a key the way the pane shows them.
                const bool upperCase = value >= 0 && hex[at] == upper(hex[at]) && hex[at + 1] == upper(hex[at + 1]);
                if (upperCase) width = m_table->caretWidth(static_cast<std::uint8_t>(value));
            }
            widthSum += width;
        }
        int t = lineBreaks + widthSum;
        if (charAt(panes.text, t) == U'\r' && charAt(panes.text, t + 1) == U'\n') ++t;
        return t;
    }

    std::optional<int> clickedByte(const PagePanes&, int) const override { return std::nullopt; }

    std::optional<TextKeyMove> textKey(const PagePanes&, int h, int keyCode, int n) const override {
        // A count left waiting from another pane never takes the caret below the page's start.
        if (keyCode == kKeyLeft && h >= 2) return TextKeyMove{std::max(0, h - kHexCellChars * n)};
        if (keyCode == kKeyRight) return TextKeyMove{h + kHexCellChars * n};
        if (keyCode == kKeyUp && h >= kHexRowChars) return TextKeyMove{std::max(0, h - kHexRowChars * n)};
        if (keyCode == kKeyDown && h < kLastRowStart) return TextKeyMove{h + kHexRowChars * n};
        return std::nullopt;
    }

    int typedAt(const PagePanes& panes, int p) const override {
        // Between the CR and the LF of a row break counts as after the break.
        if (charAt(panes.text, p - 1) == U'\r' && charAt(panes.text, p) == U'\n') ++p;
        return p - kLineBreakChars * std::min(kRowsPerPage, p / kTextLineChars);
    }

    std::optional<std::vector<std::uint8_t>> typedBytes(char32_t c, int) const override {
        std::optional<std::uint8_t> value;
        if (!m_table) {
            if (c <= 0xFF) value = static_cast<std::uint8_t>(c);
        } else {
            value = m_table->typedByte(c);
        }
        if (!value) return std::nullopt;
        return std::vector<std::uint8_t>{*value};
    }

    bool refusalIsTold() const override { return false; }

    std::vector<std::uint8_t> searchBytes(std::u32string_view text) const override {
        // For each character, one byte for every entry whose text is exactly that character,
        // in table order.
        std::vector<std::uint8_t> bytes;
        if (!m_table) return bytes;
        for (const char32_t c : text)
            for (const TableEntry* entry : m_table->entriesForCharacter(c))
                if (const auto value = parseByteKey(entry->key)) bytes.push_back(*value);
        return bytes;
    }

    bool knowsCharacter(char32_t c) const override { return m_table && m_table->hasCharacter(c); }

    std::unique_ptr<ScriptWriter> writer() const override {
        return std::make_unique<SimpleWriter>(m_table ? *m_table : CharTable());
    }
    std::unique_ptr<ScriptReader> reader(InsertEncoding /*encoding*/) const override {
        return std::make_unique<SimpleReader>(m_table ? *m_table : CharTable());
    }

    std::u32string copyText(std::span<const std::uint8_t> document, std::size_t first,
                            std::size_t length) const override {
        first = std::min(first, document.size());
        const std::span<const std::uint8_t> bytes = document.subspan(first, std::min(length, document.size() - first));
        std::vector<std::u32string> shown;
        shown.reserve(bytes.size());
        std::size_t lookahead = kEscapeLength;
        for (const std::uint8_t b : bytes) {
            shown.push_back(m_table ? m_table->displayText(b) : std::u32string(1, rawDisplayCharacter(b)));
            lookahead = std::max(lookahead, shown.back().size());
        }
        // From the last byte back, so what follows each is known: a text that a paste would not
        // read back as its own byte (two characters, none, another entry's character, or the
        // start of an escape with what follows) is copied as the byte's escape.
        std::vector<std::u32string> pieces;  // last byte first
        for (std::size_t k = bytes.size(); k-- > 0;) {
            std::u32string both = shown[k];
            for (auto piece = pieces.rbegin(); piece != pieces.rend() && both.size() < shown[k].size() + lookahead;
                 ++piece)
                both += *piece;
            const PasteUnit unit = pasteUnit(both);
            const bool readsBack = !shown[k].empty() && unit.length == shown[k].size() && unit.byte == bytes[k];
            pieces.push_back(readsBack ? std::move(shown[k]) : escapeOf(bytes[k]));
        }
        std::u32string text;
        for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) text += *piece;
        return text;
    }

    PasteReading pasteReading(std::u32string_view text) const override {
        // Character by character, as typing writes.
        PasteReading reading;
        for (std::size_t i = 0; i < text.size();) {
            // A line end copied from elsewhere is one character to name, not two.
            if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') {
                ++i;
                continue;
            }
            const PasteUnit unit = pasteUnit(text.substr(i));
            if (unit.length == 0) {
                reading.uncovered.push_back(i++);
                continue;
            }
            reading.bytes.push_back(unit.byte);
            i += unit.length;
        }
        return reading;
    }

private:
    static constexpr std::size_t kEscapeLength = 5;
    // What a paste reads at the start of a text: an escape, or one character's byte; length
    // 0 when the character gives none.
    struct PasteUnit {
        std::size_t length = 0;
        std::uint8_t byte = 0;
    };
    PasteUnit pasteUnit(std::u32string_view text) const {
        if (text.size() >= kEscapeLength && text[0] == U'<' && text[1] == U'$' && text[4] == U'>') {
            const int value = twoDigitsValue(text[2], text[3]);
            if (value >= 0) return {kEscapeLength, static_cast<std::uint8_t>(value)};
        }
        if (text.empty()) return {};
        if (const auto typed = typedBytes(text.front(), 0)) return {1, typed->front()};
        return {};
    }

    const CharTable* m_table;
};

}  // namespace

LongTexts::LongTexts(const CharTable& table) {
    for (const TableEntry& entry : table.entries()) {
        if (entry.text.size() < 2 || entry.key == U"*" || entry.key == U"/") continue;
        const std::optional<std::uint8_t> value = parseByteKey(entry.key);
        if (!value) continue;
        std::vector<Text>& texts = m_byFirst[entry.text[0]];
        const auto same = std::find_if(texts.begin(), texts.end(), [&](const Text& t) { return t.text == entry.text; });
        if (same != texts.end())
            same->value = *value;
        else
            texts.push_back(Text{std::u32string(entry.text), *value});
    }
    for (auto& [first, texts] : m_byFirst)
        std::stable_sort(texts.begin(), texts.end(),
                         [](const Text& a, const Text& b) { return a.text.size() > b.text.size(); });
}

const std::vector<LongTexts::Text>* LongTexts::startingWith(char32_t c) const {
    const auto found = m_byFirst.find(c);
    return found == m_byFirst.end() ? nullptr : &found->second;
}

const LongTexts::Text* LongTexts::longestAt(std::u32string_view script, std::size_t position) const {
    const std::vector<Text>* texts = startingWith(script[position]);
    if (!texts) return nullptr;
    for (const Text& candidate : *texts)
        if (script.substr(position, candidate.text.size()) == candidate.text) return &candidate;
    return nullptr;
}

std::optional<std::uint8_t> LongTexts::valueOf(std::u32string_view text) const {
    if (text.size() < 2) return std::nullopt;
    if (const std::vector<Text>* texts = startingWith(text[0]))
        for (const Text& candidate : *texts)
            if (candidate.text == text) return candidate.value;
    return std::nullopt;
}

std::u32string simpleByteText(const CharTable& table, std::uint8_t value) {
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

std::unique_ptr<TableCodec> makeSimpleCodec(const CharTable* table) { return std::make_unique<SimpleCodec>(table); }

}  // namespace tessary
