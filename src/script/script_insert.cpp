#include "script/script_insert.h"

#include <algorithm>

#include "core/hex_format.h"
#include "core/number_text.h"
#include "core/text_codec.h"

namespace tessary {

namespace {

// Line and column (from 1) of a position; CR LF, a lone CR and a lone LF each end a line,
// as a text editor shows the file.
std::pair<std::size_t, std::size_t> lineAndColumn(std::u32string_view text, std::size_t position) {
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < position; ++i) {
        if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
        if (text[i] == U'\r' || text[i] == U'\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return {line, position - lineStart + 1};
}

ScriptProblem problemAt(std::u32string_view text, std::size_t position, std::u32string reason) {
    const auto [line, column] = lineAndColumn(text, position);
    return ScriptProblem{line, column, std::move(reason)};
}

}  // namespace

std::u32string ScriptProblem::message() const {
    return U"The script was not inserted. Line " + decimal(static_cast<long long>(line)) +
           U", column " + decimal(static_cast<long long>(column)) + U": " + reason;
}

ScriptInsert::ScriptInsert(const CharTable& table)
    : m_nl(parseByteKey(table.nl())), m_end(parseByteKey(table.EndStr())) {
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
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i] != U'\r' && script[i] != U'\n') continue;
        if (script[i] == U'\r' && i + 1 < script.size() && script[i + 1] == U'\n') ++i;
        if (++lineEnds == 2) return i + 1;
    }
    return 0;
}

std::variant<std::vector<std::uint8_t>, ScriptProblem> ScriptInsert::read(
    std::u32string_view script, const ScriptProgress& progress) const {
    std::vector<std::uint8_t> bytes;
    const std::size_t begin = bodyStart(script);
    const std::size_t size = script.size();
    bytes.reserve(size - begin);

    const std::size_t chunk =
        std::max<std::size_t>(1, (size - begin + kScriptProgressSteps - 1) / kScriptProgressSteps);
    std::size_t nextReport = begin + chunk;
    std::size_t i = begin;
    while (i < size) {
        const char32_t c = script[i];
        if (c == U'<' && i + 1 < size && script[i + 1] == U'$') {
            if (i + 4 >= size || hexDigitValue(script[i + 2]) < 0 ||
                hexDigitValue(script[i + 3]) < 0 || script[i + 4] != U'>')
                return problemAt(script, i, U"an escape must be \"<$\", two hex digits and \">\".");
            bytes.push_back(static_cast<std::uint8_t>(hexDigitValue(script[i + 2]) * 16 +
                                                      hexDigitValue(script[i + 3])));
            i += 5;
        } else if (c == U'<' && script.substr(i, 5) == U"<End>") {
            if (!m_end)
                return problemAt(script, i, U"<End> needs an end entry (/=XX) in the table.");
            bytes.push_back(*m_end);
            i += 5;
        } else if (c == U'\r' || c == U'\n') {
            // A script whose line ends an editor or git turned into LF (or CR) alone reads
            // like one with CR LF; no table entry can have a line end as its text.
            if (!m_nl)
                return problemAt(script, i,
                                 U"a line break needs a line-break entry (*=XX) in the table.");
            bytes.push_back(*m_nl);
            i += c == U'\r' && i + 1 < size && script[i + 1] == U'\n' ? 2 : 1;
        } else {
            if (const CharBytes* found = lookup(c)) {
                if (found->bad)
                    return problemAt(script, i,
                                     U"the character \"" + std::u32string(1, c) +
                                         U"\" stands for the table key \"" + found->badKey +
                                         U"\", which names no single byte.");
                if (found->count == 1)
                    bytes.push_back(m_pool[found->offset]);
                else
                    bytes.insert(bytes.end(), m_pool.begin() + found->offset,
                                 m_pool.begin() + found->offset + found->count);
            }
            ++i;
        }
        if (progress && (i >= nextReport || i >= size)) {
            progress(static_cast<double>(std::min(i, size) - begin) /
                     static_cast<double>(size - begin) * 100.0);
            nextReport = i + chunk;
        }
    }
    return bytes;
}

std::u32string decodeScript(std::string_view bytes, const CharTable& table) {
    DecodedText decoded = decodeText(bytes);
    if (decoded.format.encoding != TextEncoding::Utf8 || table.fileFormat().encoding != TextEncoding::Latin1)
        return std::move(decoded.text);
    DecodedText latin1;
    latin1.text.resize(bytes.size());
    std::transform(bytes.begin(), bytes.end(), latin1.text.begin(),
                   [](char b) { return static_cast<char32_t>(static_cast<unsigned char>(b)); });
    auto unknown = [&table](const std::u32string& text) {
        return std::count_if(text.begin(), text.end(), [&table](char32_t c) { return c >= 0x80 && !table.hasCharacter(c); });
    };
    return unknown(decoded.text) < unknown(latin1.text) ? std::move(decoded.text) : std::move(latin1.text);
}

}  // namespace tessary
