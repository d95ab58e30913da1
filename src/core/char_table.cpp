#include "core/char_table.h"

#include <algorithm>

#include "core/number_text.h"

namespace tessary {
namespace {

constexpr std::size_t kBasicPlane = 0x10000;

// The byte value named by exactly two upper-case hex digits, the only form the page view
// and caret synchronisation compare with; -1 for any other text.
int twoDigitValue(std::u32string_view text) {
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
void replaceLast(std::u32string& shown, std::u32string_view replacement) {
    if (!shown.empty()) shown.pop_back();
    shown += replacement;
}

}  // namespace

CharTable::CharTable() : m_source(std::make_shared<const std::u32string>()) { precompute(); }

CharTable CharTable::parse(std::u32string text) {
    CharTable table;
    table.m_source = std::make_shared<const std::u32string>(std::move(text));
    const std::u32string& source = *table.m_source;

    // A standard-form table is read by StandardTable alone; the one-byte lookups stay empty.
    const bool standard = StandardTable::usesStandardForm(source);
    std::size_t lines = 0;
    bool crLfOnly = true;  // every line end CR LF
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] == U'\r') {
            ++lines;
            crLfOnly = crLfOnly && i + 1 < source.size() && source[i + 1] == U'\n';
        } else if (source[i] == U'\n') {
            ++lines;
            crLfOnly = crLfOnly && i > 0 && source[i - 1] == U'\r';
        }
    }
    if (!standard) table.m_entries.reserve(lines + 1);
    if (standard && crLfOnly) {
        // The kept text is the source as it is, with a line end after its last line.
        table.m_keptText.reserve(source.size() + 2);
        table.m_keptText = source;
        if (!source.empty() && source.back() != U'\n') table.m_keptText += U"\r\n";
        table.m_standard = std::make_shared<const StandardTable>(StandardTable::parse(source));
        return table;
    }
    table.m_keptText.reserve(source.size() + lines + 2);

    std::size_t begin = 0;
    while (begin < source.size()) {
        std::size_t end = begin;
        while (end < source.size() && source[end] != U'\r' && source[end] != U'\n') ++end;
        const std::u32string_view line(source.data() + begin, end - begin);
        table.m_keptText.append(line);
        table.m_keptText += U"\r\n";
        if (const auto equals = line.find(U'='); !standard && equals != std::u32string_view::npos) {
            const TableEntry entry{line.substr(0, equals), line.substr(equals + 1)};
            if (entry.key == U"*") table.m_nl = entry.text;
            if (entry.key == U"/") table.m_endStr = entry.text;
            table.m_entries.push_back(entry);
        }
        if (end + 1 < source.size() && source[end] == U'\r' && source[end + 1] == U'\n') ++end;
        begin = end + 1;
    }
    if (standard)
        table.m_standard = std::make_shared<const StandardTable>(StandardTable::parse(source));
    else
        table.precompute();
    return table;
}

CharTable CharTable::fromFileBytes(std::string_view bytes) {
    DecodedText decoded = decodeText(bytes);
    CharTable table = parse(std::move(decoded.text));
    table.m_format = decoded.format;
    return table;
}

CharTable CharTable::fromFilesBytes(std::span<const std::string> files) {
    if (files.size() == 1) return fromFileBytes(files.front());
    if (files.empty()) return CharTable();
    CharTable table = fromFileBytes(files.front());
    auto extras = std::make_shared<std::vector<std::u32string>>();
    for (std::size_t i = 1; i < files.size(); ++i) extras->push_back(decodeText(files[i]).text);
    table.m_extraSources = std::move(extras);
    // The simple form's one-byte lookups give way to the standard form's.
    table.m_entries.clear();
    table.m_nl.clear();
    table.m_endStr.clear();
    table.precompute();
    return table.withStartTable(0);
}

CharTable CharTable::withStartTable(std::size_t order) const {
    if (!m_standard && !m_extraSources) return *this;
    std::vector<std::u32string_view> texts{*m_source};
    if (m_extraSources) texts.insert(texts.end(), m_extraSources->begin(), m_extraSources->end());
    CharTable table = *this;
    table.m_standard = std::make_shared<const StandardTable>(StandardTable::parseFiles(texts, order));
    table.m_startTable = order < table.m_standard->tables().size() ? order : 0;
    return table;
}

void CharTable::precompute() {
    // One pass in table order: each entry can only change the display text of the byte it
    // names, so this is the page view's scan for every byte value at once.
    m_display.fill(U"#");
    m_caretWidth.fill(-1);
    // Made only when some entry has a one-character text.
    std::shared_ptr<std::vector<Chain>> chains;
    m_otherChains.clear();
    m_nextSameCharacter.assign(m_entries.size(), kNone);

    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const TableEntry& entry = m_entries[i];
        const bool lineBreak = entry.key == U"*";
        const bool end = entry.key == U"/";
        const int value = twoDigitValue(lineBreak || end ? entry.text : entry.key);
        if (value >= 0) {
            const auto byte = static_cast<std::size_t>(value);
            if (lineBreak)
                replaceLast(m_display[byte], U"*");
            else if (end)
                replaceLast(m_display[byte], U"/");
            else {
                replaceLast(m_display[byte], entry.text);
                if (m_caretWidth[byte] < 0) m_caretWidth[byte] = static_cast<int>(entry.text.size());
            }
        }
        if (entry.text.size() == 1) {
            const char32_t c = entry.text[0];
            if (c < kBasicPlane && !chains) chains = std::make_shared<std::vector<Chain>>(kBasicPlane);
            Chain& chain = c < kBasicPlane ? (*chains)[c] : m_otherChains[c];
            const auto index = static_cast<std::uint32_t>(i);
            if (chain.first == kNone)
                chain.first = index;
            else
                m_nextSameCharacter[chain.last] = index;
            chain.last = index;
        }
    }
    constexpr int kLimit = static_cast<int>(kShownTextLimit);
    for (int& width : m_caretWidth) width = width < 0 ? 1 : std::min(width, kLimit);
    m_shortenedDisplays = 0;
    for (std::u32string& shown : m_display) {
        if (shown.size() <= kShownTextLimit) continue;
        shown.resize(kShownTextLimit - 1);
        shown += U'\u2026';
        shown.shrink_to_fit();
        ++m_shortenedDisplays;
    }
    m_basicChains = std::move(chains);
}

const CharTable::Chain* CharTable::chainOf(char32_t c) const {
    if (c < kBasicPlane) {
        if (!m_basicChains) return nullptr;
        const Chain& chain = (*m_basicChains)[c];
        return chain.first == kNone ? nullptr : &chain;
    }
    const auto found = m_otherChains.find(c);
    return found == m_otherChains.end() ? nullptr : &found->second;
}

template <typename Visit>
void CharTable::forEachEntryOf(char32_t c, Visit visit) const {
    const Chain* chain = chainOf(c);
    for (std::uint32_t i = chain ? chain->first : kNone; i != kNone; i = m_nextSameCharacter[i]) visit(m_entries[i]);
}

std::vector<const TableEntry*> CharTable::entriesForCharacter(char32_t c) const {
    std::vector<const TableEntry*> found;
    forEachEntryOf(c, [&](const TableEntry& entry) { found.push_back(&entry); });
    return found;
}

bool CharTable::hasCharacter(char32_t c) const { return chainOf(c) != nullptr; }

std::optional<std::uint8_t> CharTable::typedByte(char32_t c) const {
    const Chain* chain = chainOf(c);
    if (!chain) return std::nullopt;
    return parseByteKey(m_entries[chain->last].key);
}

std::u32string tableReadingText(const CharTable& table) {
    return (table.form() == TableForm::Standard ? U"standard form, " : U"simple form, ") +
           formatName(table.fileFormat());
}

}  // namespace tessary
