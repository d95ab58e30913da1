#include "tables/standard_table.h"

#include <algorithm>
#include <optional>

#include "core/number_text.h"

namespace tessary {
namespace {

constexpr std::size_t kBasicPlane = 0x10000;

int hexDigit(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
    return -1;
}

// The bytes of a key of hex digits, either case, an even number of them; nothing otherwise.
std::optional<std::vector<std::uint8_t>> keyBytes(std::u32string_view key) {
    if (key.empty() || key.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes(key.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = hexDigit(key[2 * i]);
        const int low = hexDigit(key[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return bytes;
}

template <typename OnLine>
void forEachLine(std::u32string_view text, OnLine onLine) {
    std::size_t begin = 0;
    std::size_t number = 1;
    while (begin < text.size()) {
        std::size_t end = begin;
        while (end < text.size() && text[end] != U'\r' && text[end] != U'\n') ++end;
        onLine(text.substr(begin, end - begin), number++);
        if (end + 1 < text.size() && text[end] == U'\r' && text[end + 1] == U'\n') ++end;
        begin = end + 1;
    }
}

struct SplitLine {
    std::u32string_view key;
    std::u32string_view text;
    bool hasEquals = false;
};

SplitLine split(std::u32string_view line) {
    const std::size_t equals = line.find(U'=');
    if (equals == std::u32string_view::npos) return {line, {}, false};
    return {line.substr(0, equals), line.substr(equals + 1), true};
}

// Whether keyBytes would read the key, without making its bytes.
bool isKey(std::u32string_view key) {
    if (key.empty() || key.size() % 2 != 0) return false;
    return std::all_of(key.begin(), key.end(), [](char32_t c) { return hexDigit(c) >= 0; });
}

bool hasLowerCaseDigit(std::u32string_view key) {
    return std::any_of(key.begin(), key.end(), [](char32_t c) { return c >= U'a' && c <= U'f'; });
}

// A line only the standard form reads: see usesStandardForm.
bool standardOnly(std::u32string_view line) {
    if (line.empty()) return false;
    if (line[0] == U'@') return true;
    const SplitLine parts = split(line);
    const char32_t first = parts.key.empty() ? U'\0' : parts.key[0];
    if (first == U'/' || first == U'*') return isKey(parts.key.substr(1));
    if (first == U'$' || first == U'!') return parts.hasEquals && isKey(parts.key.substr(1));
    // The simple form knows upper-case keys only: a lower-case one would show nothing.
    return parts.hasEquals && isKey(parts.key) && (parts.key.size() >= 4 || hasLowerCaseDigit(parts.key));
}

// "label,2" -> "label": a linked entry's label comes before the count of bytes it takes.
std::u32string_view linkedLabel(std::u32string_view text) {
    const std::size_t comma = text.rfind(U',');
    if (comma == std::u32string_view::npos || comma + 1 == text.size()) return text;
    for (std::size_t i = comma + 1; i < text.size(); ++i)
        if (text[i] < U'0' || text[i] > U'9') return text;
    return text.substr(0, comma);
}

}  // namespace

bool StandardTable::usesStandardForm(std::u32string_view text) {
    bool found = false;
    forEachLine(text, [&](std::u32string_view line, std::size_t) { found = found || standardOnly(line); });
    return found;
}

StandardTable StandardTable::parse(std::u32string_view text) {
    StandardTable table;
    // One allocation for the entries, not a chain of them.
    table.m_entries.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), U'\n')) +
                            static_cast<std::size_t>(std::count(text.begin(), text.end(), U'\r')) + 1);
    forEachLine(text, [&](std::u32string_view line, std::size_t number) {
        if (line.empty() || line[0] == U'#' || line[0] == U';') return;
        if (line[0] == U'@') {
            if (table.m_tableId.empty()) table.m_tableId = line.substr(1);
            return;
        }
        const SplitLine parts = split(line);
        StandardKind kind = StandardKind::Text;
        std::u32string_view key = parts.key;
        switch (key.empty() ? U'\0' : key[0]) {
            case U'/': kind = StandardKind::End; break;
            case U'*': kind = StandardKind::LineBreak; break;
            case U'$': kind = StandardKind::Linked; break;
            case U'!': kind = StandardKind::Switch; break;
            default: break;
        }
        if (kind != StandardKind::Text) key.remove_prefix(1);
        if ((kind == StandardKind::End || kind == StandardKind::LineBreak) && key.empty() && parts.hasEquals) {
            // The simple form's "*=XX" and "/=XX": the byte follows "=".
            const std::optional<std::uint8_t> code = parseByteKey(parts.text);
            if (kind == StandardKind::LineBreak) table.m_lineBreakCode = code;
            if (!code) {
                if (table.m_unreadLines++ == 0) table.m_firstUnreadLine = number;
                return;
            }
            const std::u32string scriptText = kind == StandardKind::End ? U"<End>" : U"";
            table.add(StandardEntry{{*code}, scriptText, kind, number, true});
            return;
        }
        const bool needsEquals = kind != StandardKind::End && kind != StandardKind::LineBreak;
        std::optional<std::vector<std::uint8_t>> bytes = keyBytes(key);
        if (!bytes || (needsEquals && !parts.hasEquals)) {
            if (table.m_unreadLines++ == 0) table.m_firstUnreadLine = number;
            return;
        }
        const std::u32string_view shown = kind == StandardKind::Linked ? linkedLabel(parts.text) : parts.text;
        table.add(StandardEntry{std::move(*bytes), std::u32string(shown), kind, number});
    });
    table.index();
    return table;
}

void StandardTable::add(StandardEntry entry) { m_entries.push_back(std::move(entry)); }

void StandardTable::index() {
    // Each key byte and each text character adds at most one node.
    std::size_t keyByteCount = 1;
    std::size_t textCharacters = 1;
    for (const StandardEntry& entry : m_entries) {
        keyByteCount += entry.bytes.size();
        textCharacters += entry.text.size();
    }
    m_byteNodes.reserve(keyByteCount);
    m_textNodes.reserve(textCharacters);
    m_byteNodes.assign(1, ByteNode{});
    m_byteRoot.assign(256, -1);
    m_textNodes.assign(1, TextNode{});
    m_textRootBasic.assign(kBasicPlane, -1);
    m_knownBasic.assign(kBasicPlane, false);
    auto newByteNode = [&](int parent) {
        m_byteNodes[static_cast<std::size_t>(parent)].hasChildren = true;
        m_byteNodes.push_back(ByteNode{});
        return static_cast<int>(m_byteNodes.size() - 1);
    };
    auto newTextNode = [&](int parent) {
        m_textNodes[static_cast<std::size_t>(parent)].hasChildren = true;
        m_textNodes.push_back(TextNode{});
        return static_cast<int>(m_textNodes.size() - 1);
    };

    m_shownPool.reserve(textCharacters + m_entries.size());
    m_shown.reserve(m_entries.size());
    for (const StandardEntry& entry : m_entries) {
        std::u32string_view shown = entry.text;
        if ((shown.empty() || entry.codeAfterEquals) && entry.kind == StandardKind::End) shown = U"/";
        if ((shown.empty() || entry.codeAfterEquals) && entry.kind == StandardKind::LineBreak) shown = U"*";
        m_shown.emplace_back(static_cast<std::uint32_t>(m_shownPool.size()), static_cast<std::uint32_t>(shown.size()));
        m_shownPool += shown;
    }

    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const StandardEntry& entry = m_entries[i];
        const int index = static_cast<int>(i);

        int node = 0;
        for (std::size_t depth = 0; depth < entry.bytes.size(); ++depth) {
            const std::uint8_t b = entry.bytes[depth];
            if (depth == 0) {
                if (m_byteRoot[b] < 0) m_byteRoot[b] = newByteNode(0);
                node = m_byteRoot[b];
            } else if (depth == 1) {
                if (m_byteNodes[static_cast<std::size_t>(node)].dense < 0) {
                    m_byteNodes[static_cast<std::size_t>(node)].dense = static_cast<int>(m_denseChildren.size() / 256);
                    m_denseChildren.resize(m_denseChildren.size() + 256, -1);
                }
                const std::size_t slot =
                    static_cast<std::size_t>(m_byteNodes[static_cast<std::size_t>(node)].dense) * 256 + b;
                if (m_denseChildren[slot] < 0) m_denseChildren[slot] = newByteNode(node);
                node = m_denseChildren[slot];
            } else {
                const int parent = node;
                node = m_byteEdges.findOrAdd(static_cast<std::uint64_t>(parent) << 8 | b,
                                             [&] { return newByteNode(parent); });
            }
        }
        // Of two entries with one key, the later is read.
        m_byteNodes[static_cast<std::size_t>(node)].entry = index;

        if (entry.text.empty()) continue;
        node = 0;
        for (char32_t c : entry.text) {
            if (c < kBasicPlane)
                m_knownBasic[c] = true;
            else
                m_knownOther.insert(c);
            const int parent = node;
            if (parent == 0 && c < kBasicPlane) {
                if (m_textRootBasic[c] < 0) m_textRootBasic[c] = newTextNode(0);
                node = m_textRootBasic[c];
            } else {
                node = m_textEdges.findOrAdd(static_cast<std::uint64_t>(parent) << 21 | c,
                                             [&] { return newTextNode(parent); });
            }
        }
        // Of two entries with one text, the shorter key is written, of keys as long the later.
        int& holder = m_textNodes[static_cast<std::size_t>(node)].entry;
        if (holder < 0 || entry.bytes.size() <= m_entries[static_cast<std::size_t>(holder)].bytes.size())
            holder = index;
    }
}

StandardMatch StandardTable::matchBytes(std::span<const std::uint8_t> bytes) const {
    StandardMatch best;
    if (bytes.empty()) return best;
    best.length = 1;
    int node = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (node == 0) {
            node = m_byteRoot[bytes[i]];
        } else if (const ByteNode& at = m_byteNodes[static_cast<std::size_t>(node)]; !at.hasChildren) {
            break;
        } else if (at.dense >= 0) {
            node = m_denseChildren[static_cast<std::size_t>(at.dense) * 256 + bytes[i]];
        } else {
            node = m_byteEdges.find(static_cast<std::uint64_t>(node) << 8 | bytes[i]);
        }
        if (node < 0) break;
        if (const int entry = m_byteNodes[static_cast<std::size_t>(node)].entry; entry >= 0) best = {entry, i + 1};
    }
    return best;
}

int StandardTable::textStep(int node, char32_t c) const {
    if (node == 0 && c < kBasicPlane) return m_textRootBasic[c];
    if (!m_textNodes[static_cast<std::size_t>(node)].hasChildren) return -1;
    return m_textEdges.find(static_cast<std::uint64_t>(node) << 21 | c);
}

StandardMatch StandardTable::matchText(std::u32string_view text) const {
    StandardMatch best;
    int node = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        node = textStep(node, text[i]);
        if (node < 0) break;
        if (const int entry = entryAt(node); entry >= 0) best = {entry, i + 1};
        if (!hasLongerTexts(node)) break;
    }
    return best;
}

std::u32string_view StandardTable::shownText(int entry) const {
    const auto [offset, length] = m_shown[static_cast<std::size_t>(entry)];
    return std::u32string_view(m_shownPool).substr(offset, length);
}

bool StandardTable::knowsCharacter(char32_t c) const {
    if (c < kBasicPlane) return m_knownBasic[c];
    return m_knownOther.contains(c);
}

}  // namespace tessary
