#include "script/script_insert.h"

#include <algorithm>

#include "core/hex_format.h"
#include "core/number_text.h"
#include "core/text_codec.h"

namespace tessary {

namespace {

// No further string begins in the bytes.
constexpr std::size_t kNoString = static_cast<std::size_t>(-1);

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

// A table stored in an encoding of its own, which a script without a mark may also be in.
bool isLegacyTable(const CharTable& table) {
    const TextEncoding encoding = table.fileFormat().encoding;
    return encoding == TextEncoding::Windows1252 || encoding == TextEncoding::ShiftJis;
}

}  // namespace

namespace {

DecodedText decodeWithTable(std::string_view bytes, const CharTable& table);

}  // namespace

std::optional<ScriptRefusal> scriptSizeRefusal(std::uint64_t size, std::size_t limit) {
    if (size <= limit) return std::nullopt;
    return ScriptRefusal{ScriptRefusal::Kind::TooLarge, size, limit};
}

std::variant<std::u32string, ScriptRefusal> decodeScript(std::string_view bytes, const CharTable& table,
                                                         std::size_t limit) {
    if (std::optional<ScriptRefusal> refusal = scriptSizeRefusal(bytes.size(), limit)) return *refusal;
    const std::optional<TextEncoding> mark = byteOrderMarkOf(bytes);
    DecodedText decoded = decodeWithTable(bytes, table);
    if (mark && decoded.format.encoding != *mark)
        return ScriptRefusal{ScriptRefusal::Kind::NotItsMark, bytes.size(), limit, *mark};
    return std::move(decoded.text);
}

namespace {

DecodedText decodeWithTable(std::string_view bytes, const CharTable& table) {
    DecodedText decoded = decodeText(bytes);
    if (decoded.format.byteOrderMark || !isLegacyTable(table)) return decoded;
    const TextEncoding tableEncoding = table.fileFormat().encoding;
    if (decoded.format.encoding == tableEncoding) return decoded;
    std::optional<std::u32string> legacy = decodeAs(bytes, tableEncoding);
    if (!legacy) return decoded;
    if (decoded.format.encoding != TextEncoding::Utf8 || decoded.multiByte) {
        // Valid UTF-8 with characters of several bytes is what an editor most likely wrote;
        // the table's own encoding wins only where it leaves fewer characters the table does
        // not know (UTF-8 on a tie). Any other reading gives way to the table's encoding.
        if (decoded.format.encoding == TextEncoding::Utf8) {
            auto unknown = [&](const std::u32string& text) {
                std::size_t count = 0;
                for (char32_t c : text) count += c >= 0x80 && !table.knowsCharacter(c) ? 1u : 0u;
                return count;
            };
            if (unknown(*legacy) >= unknown(decoded.text)) return decoded;
        }
        decoded.text = std::move(*legacy);
        decoded.format.encoding = tableEncoding;
        decoded.multiByte = tableEncoding == TextEncoding::ShiftJis;
    }
    return decoded;
}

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

ScriptInsert::ScriptInsert(const CharTable& table)
    : m_coded(table.sharedCoded()),
      m_nl(parseByteKey(table.nl())),
      m_end(parseByteKey(table.EndStr())),
      m_longTexts(table) {
    if (m_coded) return;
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
}

void ScriptInsert::addCharacter(char32_t c, const std::vector<const TableEntry*>& entries) {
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

const ScriptInsert::CharBytes* ScriptInsert::lookup(char32_t c) const {
    if (c < 256) return &m_small[c];
    const auto found = m_large.find(c);
    return found == m_large.end() ? nullptr : &found->second;
}

std::size_t ScriptInsert::bodyStart(std::u32string_view script) {
    int lineEnds = 0;
    std::size_t i = 0;
    while (i < script.size()) {
        const char32_t c = script[i];
        if (c == U'\n') {
            if (++lineEnds == 2) return i + 1;
            ++i;
        } else if (c == U'\r') {
            std::size_t run = 1;
            while (i + run < script.size() && script[i + run] == U'\r') ++run;
            if (i + run < script.size() && script[i + run] == U'\n') {
                // CRs doubled before an LF (a file written twice through a text-mode stream)
                // end one line.
                if (++lineEnds == 2) return i + run + 1;
                i += run + 1;
            } else {
                for (std::size_t k = 0; k < run; ++k)
                    if (++lineEnds == 2) return i + k + 1;
                i += run;
            }
        } else {
            ++i;
        }
    }
    return 0;
}

std::size_t ScriptInsert::nextStringStart(std::span<const std::uint8_t> bytes, std::size_t from) const {
    if (m_coded) {
        // Read by the longest key from the range's start, as the dump reads it.
        std::size_t i = from;
        while (i < bytes.size()) {
            const CodedMatch match = m_coded->matchBytes(bytes.subspan(i));
            if (match.entry < 0) {
                ++i;
                continue;
            }
            i += match.length;
            const CodedKind kind = m_coded->entries()[static_cast<std::size_t>(match.entry)].kind;
            if (kind == CodedKind::End || kind == CodedKind::LineBreak) return i;
        }
        return kNoString;
    }
    for (std::size_t i = from; i < bytes.size(); ++i)
        if ((m_nl && bytes[i] == *m_nl) || (m_end && bytes[i] == *m_end)) return i + 1;
    return kNoString;
}

void ScriptInsert::compareWithCurrent(std::u32string_view script, std::span<const std::uint8_t> current,
                                      ScriptBytes& result) const {
    const std::vector<std::uint8_t>& bytes = result.bytes;
    ScriptLoss& loss = result.loss;
    if (bytes.size() >= current.size()) return;
    loss.shortBy = current.size() - bytes.size();
    // The strings of the same number, from the second on, in the new bytes and the current
    // ones; only strings that hold bytes in both are compared.
    std::size_t at = 0;
    std::size_t was = 0;
    for (;;) {
        at = nextStringStart(bytes, at);
        was = nextStringStart(current, was);
        const bool scriptEnds = at >= bytes.size();
        const bool roomEnds = was >= current.size();
        if (scriptEnds || roomEnds) {
            // One side has a string the other lacks: nothing both hold has moved.
            loss.fewerStrings = scriptEnds && !roomEnds;
            loss.moreStrings = roomEnds && !scriptEnds;
            return;
        }
        if (at != was) break;
    }
    loss.moved = true;
    loss.movedEarlier = at < was;
    loss.movedBy = at < was ? was - at : at - was;
    // Read again with room for exactly the bytes before it: the first byte left out is the
    // moved string's first, and the reading places it in the script.
    const auto again = read(script, InsertRoom{at, false});
    if (const auto* before = std::get_if<ScriptBytes>(&again)) loss.firstMoved = before->loss.firstOverflow;
}

std::variant<ScriptBytes, ScriptProblem> ScriptInsert::readCoded(std::u32string_view script, InsertRoom room,
                                                                 const ScriptProgress& progress) const {
    const CodedTable& table = *m_coded;
    ScriptBytes result;
    ScriptLoss& loss = result.loss;
    loss.room = room;
    std::vector<std::uint8_t>& bytes = result.bytes;
    const std::size_t begin = bodyStart(script);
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

std::variant<ScriptBytes, ScriptProblem> ScriptInsert::read(std::u32string_view script, InsertRoom room,
                                                            const ScriptProgress& progress) const {
    if (m_coded) return readCoded(script, room, progress);
    ScriptBytes result;
    ScriptLoss& loss = result.loss;
    loss.room = room;
    std::vector<std::uint8_t>& bytes = result.bytes;
    const std::size_t begin = bodyStart(script);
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

}  // namespace tessary
