/*
 * Reads table text into entries grouped into logical tables, then builds a byte trie for reading
 * bytes and a text trie for writing text. parseFiles runs readFile on each file, numbers the
 * tables in file order, can move a start table to the front, resolves switch entries against table
 * IDs, marks texts that hold line marks, and only then calls index, which depends on every entry's
 * table, text and lineMarks being final. read follows a ReadState stack of ReadFrames: a switch
 * entry pushes one frame per target table, and advance and fallBack pop them after a count of
 * matches, after a failed match, or when the switch's own bytes come again. matchText, textStep,
 * shownText and parameterText serve the writing and display side.
 */
#include "tables/standard_table.h"

#include <algorithm>
#include <optional>
#include <type_traits>

#include "core/number_text.h"

namespace tessary {
namespace {

// Characters below this bound use flat arrays (m_textRootBasic, m_knownBasic); characters above it
// go through hashed lookups instead.
constexpr std::size_t kBasicPlane = 0x10000;

// Gives 0 to 15 for a hex digit and -1 for anything else, so 'c' gives 12.
int hexDigit(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
    return -1;
}

// The bytes of a key isKey accepts.
void putKeyBytes(std::u32string_view key, KeyBytes& bytes) {
    // Every pair of digits makes one byte, so "1A2b" gives 0x1A then 0x2B; this relies on isKey
    // having passed, so each digit is 0 to 15.
    std::uint8_t* out = bytes.resize(key.size() / 2);
    for (std::size_t i = 0; i < key.size() / 2; ++i)
        out[i] = static_cast<std::uint8_t>(hexDigit(key[2 * i]) * 16 + hexDigit(key[2 * i + 1]));
}

// Calls onLine for each line and its number; stops early when onLine returns false.
template <typename OnLine>
void forEachLine(std::u32string_view text, OnLine onLine) {
    // Lines are numbered from 1, and a lone "\r" or "\n" ends a line. A final line break adds no
    // empty last line, because the loop stops once begin reaches the end.
    std::size_t begin = 0;
    std::size_t number = 1;
    while (begin < text.size()) {
        std::size_t end = begin;
        while (end < text.size() && text[end] != U'\r' && text[end] != U'\n') ++end;
        // Chosen at compile time: a callback that returns bool can stop the walk, and any other
        // callback sees every line.
        if constexpr (std::is_same_v<decltype(onLine(text, number)), bool>) {
            if (!onLine(text.substr(begin, end - begin), number++)) return;
        } else {
            onLine(text.substr(begin, end - begin), number++);
        }
        // Skips the "\n" of a "\r\n" pair so the pair ends one line and does not also make an
        // empty one.
        if (end + 1 < text.size() && text[end] == U'\r' && text[end + 1] == U'\n') ++end;
        begin = end + 1;
    }
}

struct SplitLine {
    std::u32string_view key;
    std::u32string_view text;
    bool hasEquals = false;
};

// Splits at the first "=", so the text may hold more: "41=a=b" gives key "41" and text "a=b". A
// line with no "=" becomes all key.
SplitLine split(std::u32string_view line) {
    const std::size_t equals = line.find(U'=');
    if (equals == std::u32string_view::npos) return {line, {}, false};
    return {line.substr(0, equals), line.substr(equals + 1), true};
}

// Whether a key is hex digits, either case, an even number of them.
bool isKey(std::u32string_view key) {
    // "0A" passes, while "A" (odd length) and an empty key fail.
    if (key.empty() || key.size() % 2 != 0) return false;
    return std::all_of(key.begin(), key.end(), [](char32_t c) { return hexDigit(c) >= 0; });
}

bool hasLowerCaseDigit(std::u32string_view key) {
    return std::any_of(key.begin(), key.end(), [](char32_t c) { return c >= U'a' && c <= U'f'; });
}

// A line only the standard form reads: see usesStandardForm.
bool standardOnly(std::u32string_view line) {
    if (line.empty()) return false;
    // A table name is only read by the standard form.
    if (line[0] == U'@') return true;
    const SplitLine parts = split(line);
    const char32_t first = parts.key.empty() ? U'\0' : parts.key[0];
    // "/" and "*" keys count here with or without "=", so "/00" is enough.
    if (first == U'/' || first == U'*') return isKey(parts.key.substr(1));
    if (first == U'$' || first == U'!') return parts.hasEquals && isKey(parts.key.substr(1));
    // The simple form knows upper-case keys only: a lower-case one would show nothing.
    return parts.hasEquals && isKey(parts.key) && (parts.key.size() >= 4 || hasLowerCaseDigit(parts.key));
}

// "label,2" -> "label": a linked entry's label comes before the count of bytes it takes.
std::u32string_view linkedLabel(std::u32string_view text) {
    // Uses the last comma, so a label may hold commas: "a,b,2" gives "a,b". If anything after that
    // comma is not a digit, or nothing follows it, the whole text is the label.
    const std::size_t comma = text.rfind(U',');
    if (comma == std::u32string_view::npos || comma + 1 == text.size()) return text;
    for (std::size_t i = comma + 1; i < text.size(); ++i)
        if (text[i] < U'0' || text[i] > U'9') return text;
    return text.substr(0, comma);
}

// "label,2" -> 2: the bytes a linked entry takes after its key.
std::size_t linkedCount(std::u32string_view text) {
    const std::size_t comma = text.rfind(U',');
    // At most three digits are taken: "x,12" gives 12, but "x,1234", "x," and "x" all give 0.
    if (comma == std::u32string_view::npos || comma + 1 == text.size() || text.size() - comma > 4) return 0;
    std::size_t count = 0;
    for (std::size_t i = comma + 1; i < text.size(); ++i) {
        if (text[i] < U'0' || text[i] > U'9') return 0;
        count = count * 10 + static_cast<std::size_t>(text[i] - U'0');
    }
    return count;
}

// "[Color],palette=%X,index=%D": the label and its parameters; nothing for other text.
std::optional<std::pair<std::u32string_view, std::vector<ControlParam>>> controlParams(std::u32string_view text) {
    const std::size_t first = text.find(U',');
    // The label is the text before the first comma and must not be empty.
    if (first == std::u32string_view::npos || first == 0) return std::nullopt;
    std::vector<ControlParam> params;
    std::u32string_view rest = text.substr(first + 1);
    while (true) {
        const std::size_t comma = rest.find(U',');
        const std::u32string_view item = rest.substr(0, comma);
        const std::size_t equals = item.find(U'=');
        // Each item must be exactly name, "=", "%" and one format letter: "palette=%X" passes,
        // while "palette=%XX" or "=%X" rejects the whole text.
        if (equals == std::u32string_view::npos || equals == 0 || item.size() != equals + 3 || item[equals + 1] != U'%')
            return std::nullopt;
        const char32_t format = item[equals + 2];
        if (format != U'X' && format != U'D' && format != U'B') return std::nullopt;
        params.push_back(ControlParam{std::u32string(item.substr(0, equals)), format});
        if (comma == std::u32string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return std::pair{text.substr(0, first), std::move(params)};
}

// A count of matches: a whole number, "-" before it for -1.
std::optional<int> matchCount(std::u32string_view text) {
    // Takes up to six digits. The only negative it accepts is "-1": "-2" fails, and "0" passes.
    bool negative = false;
    if (!text.empty() && text[0] == U'-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 6) return std::nullopt;
    int value = 0;
    for (char32_t c : text) {
        if (c < U'0' || c > U'9') return std::nullopt;
        value = value * 10 + static_cast<int>(c - U'0');
    }
    if (negative && value != 1) return std::nullopt;
    return negative ? -1 : value;
}

// "[ID],N" or "label,<@ID>:N<@ID2>:N2...": the label and the targets; nothing for text in
// neither form.
std::optional<std::pair<std::u32string, std::vector<SwitchTarget>>> switchTargets(std::u32string_view text) {
    std::vector<SwitchTarget> targets;
    // Bracket form: "[Menu],3" gives one target "Menu" with 3 matches and an empty label; "[],3"
    // fails on close == 1.
    if (!text.empty() && text[0] == U'[') {
        const std::size_t close = text.find(U']');
        if (close == std::u32string_view::npos || close + 1 >= text.size() || text[close + 1] != U',')
            return std::nullopt;
        const std::optional<int> count = matchCount(text.substr(close + 2));
        if (!count || close == 1) return std::nullopt;
        targets.push_back(SwitchTarget{std::u32string(text.substr(1, close - 1)), -1, *count});
        return std::pair{std::u32string(), std::move(targets)};
    }
    // List form: "Go,<@A>:2,<@B>:-1" gives label "Go" and targets A with 2 and B with -1. Commas
    // and spaces between items are skipped.
    const std::size_t first = text.find(U",<@");
    if (first == std::u32string_view::npos) return std::nullopt;
    std::u32string_view rest = text.substr(first + 1);
    while (!rest.empty()) {
        if (rest[0] == U',' || rest[0] == U' ') {
            rest.remove_prefix(1);
            continue;
        }
        if (!rest.starts_with(U"<@")) return std::nullopt;
        const std::size_t close = rest.find(U">:");
        // Rejects an item with no ">:" or with an empty ID, as in "<@>:2".
        if (close == std::u32string_view::npos || close == 2) return std::nullopt;
        std::size_t end = close + 2;
        while (end < rest.size() && (rest[end] == U'-' || (rest[end] >= U'0' && rest[end] <= U'9'))) ++end;
        const std::optional<int> count = matchCount(rest.substr(close + 2, end - close - 2));
        if (!count) return std::nullopt;
        targets.push_back(SwitchTarget{std::u32string(rest.substr(2, close - 2)), -1, *count});
        rest.remove_prefix(end);
    }
    return std::pair{std::u32string(text.substr(0, first)), std::move(targets)};
}

// The most ReadFrames a ReadState may hold. A switch whose targets would push the stack past this
// is read as a plain entry by advance.
constexpr std::size_t kDeepestSwitch = 32;

}  // namespace

void StandardTable::resolveSwitches() {
    // Sized for every table even when there are no switches, so lookups by table index stay in
    // range.
    m_switchesOf.assign(m_tables.size(), {});
    if (!m_totals.switchEntries) return;
    // Of two tables with one ID, the earlier in the files.
    auto tableNamed = [&](std::u32string_view id) {
        int found = -1;
        for (std::size_t t = 0; t < m_tables.size(); ++t)
            if (std::find(m_tables[t].ids.begin(), m_tables[t].ids.end(), id) != m_tables[t].ids.end() &&
                (found < 0 || m_tables[t].order < m_tables[static_cast<std::size_t>(found)].order))
                found = static_cast<int>(t);
        return found;
    };
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        StandardEntry& entry = m_entries[i];
        if (entry.kind != StandardKind::Switch) continue;
        auto parsed = switchTargets(entry.text);
        if (!parsed) continue;
        bool known = true;
        for (SwitchTarget& target : parsed->second) {
            target.table = tableNamed(target.id);
            if (target.table >= 0) continue;
            known = false;
            // Every unknown target is counted, but only the first one's line, file and ID are
            // kept.
            if (m_unknownTargets++ == 0) {
                m_firstUnknownTargetLine = entry.line;
                m_firstUnknownTargetFile = m_tables[static_cast<std::size_t>(entry.table)].file;
                m_firstUnknownTarget = target.id;
            }
        }
        // A switch to a table the file does not have is read as a plain entry.
        if (!known) continue;
        // From here the entry's text is only the label (empty for the bracket form), and each
        // target holds its table index.
        entry.text = std::move(parsed->first);
        entry.targets = std::move(parsed->second);
        m_switchesOf[static_cast<std::size_t>(entry.table)].push_back(static_cast<int>(i));
        m_switches = true;
    }
}

bool StandardTable::usesStandardForm(std::u32string_view text) {
    // Stops at the first line only the standard form reads, so found is true exactly when such a
    // line exists.
    bool found = false;
    forEachLine(text, [&](std::u32string_view line, std::size_t) {
        found = standardOnly(line);
        return !found;
    });
    return found;
}

StandardTable StandardTable::parse(std::u32string_view text) { return parseFiles({&text, 1}); }

StandardTable StandardTable::parseFiles(std::span<const std::u32string_view> texts, std::size_t startTable) {
    StandardTable table;
    for (std::size_t file = 0; file < texts.size(); ++file) table.readFile(texts[file], file);
    // Input with no lines still gets one table, so table 0 always exists.
    if (table.m_tables.empty()) table.m_tables.emplace_back();
    // order records file order before putFirst moves anything; resolveSwitches uses it to choose
    // between tables with the same ID.
    for (std::size_t t = 0; t < table.m_tables.size(); ++t) table.m_tables[t].order = t;
    if (startTable > 0 && startTable < table.m_tables.size()) table.putFirst(startTable);
    table.resolveSwitches();
    // Only when no "*=" line set a line-break code and some text holds a backslash. An entry gets
    // lineMarks only if removing its marks changes it and leaves text: a text of just "\n" stays
    // unmarked.
    if (!table.m_lineBreakCode && table.m_totals.backslashes)
        for (StandardEntry& entry : table.m_entries) {
            if (entry.kind == StandardKind::Switch || entry.text.find(U"\\n") == std::u32string::npos) continue;
            const std::u32string read = withoutLineMarks(entry.text);
            entry.lineMarks = !read.empty() && read != entry.text;
        }
    table.index();
    return table;
}

void StandardTable::readFile(std::u32string_view text, std::size_t file) {
    // Each file starts a table: its entries before any "@" line are no other file's.
    m_tables.push_back(LogicalTable{{}, 0, file, 0});
    std::size_t entriesInTable = 0;
    // One allocation for the entries, not a chain of them.
    m_entries.reserve(m_entries.size() +
                      static_cast<std::size_t>(std::count_if(text.begin(), text.end(),
                                                             [](char32_t c) { return c == U'\n' || c == U'\r'; })) +
                      1);
    forEachLine(text, [&](std::u32string_view line, std::size_t number) {
        // Empty lines and lines starting with "#" or ";" are skipped.
        if (line.empty() || line[0] == U'#' || line[0] == U';') return;
        if (line[0] == U'@') {
            // m_tableId keeps the first "@" name seen in any file.
            if (m_tableId.empty()) m_tableId = line.substr(1);
            // A table without entries yet takes the name: the start table, or one named twice.
            if (entriesInTable > 0) {
                m_tables.push_back(LogicalTable{{}, 0, file, 0});
                entriesInTable = 0;
            }
            LogicalTable& named = m_tables.back();
            // A table's line is the line of its first name.
            if (named.ids.empty()) named.line = number;
            named.ids.emplace_back(line.substr(1));
            return;
        }
        const int current = static_cast<int>(m_tables.size()) - 1;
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
        // "*=0D" rather than "*0D": the key is empty once its prefix is removed, and the byte is
        // in the text.
        if ((kind == StandardKind::End || kind == StandardKind::LineBreak) && key.empty() && parts.hasEquals) {
            // The simple form's "*=XX" and "/=XX": the byte follows "=".
            const std::optional<std::uint8_t> code = parseByteKey(parts.text);
            // m_lineBreakCode takes the parse result every time, so it ends as the last "*="
            // line's outcome.
            if (kind == StandardKind::LineBreak) m_lineBreakCode = code;
            if (!code) {
                // Every unread line is counted; only the first one's line and file are kept.
                if (m_unreadLines++ == 0) {
                    m_firstUnreadLine = number;
                    m_firstUnreadFile = file;
                }
                return;
            }
            // An end code from "/=" shows as "<End>", and a line break from "*=" has no text of
            // its own.
            const std::u32string scriptText = kind == StandardKind::End ? U"<End>" : U"";
            StandardEntry& entry = m_entries.emplace_back();
            entry.bytes = {*code};
            entry.text = scriptText;
            entry.kind = kind;
            entry.line = static_cast<std::uint32_t>(number);
            entry.codeAfterEquals = true;
            entry.table = current;
            tally(entry);
            ++entriesInTable;
            return;
        }
        // "/41" and "*0D" need no "=", but text, "$" and "!" lines do.
        const bool needsEquals = kind != StandardKind::End && kind != StandardKind::LineBreak;
        if (!isKey(key) || (needsEquals && !parts.hasEquals)) {
            if (m_unreadLines++ == 0) {
                m_firstUnreadLine = number;
                m_firstUnreadFile = file;
            }
            return;
        }
        // Made in place: an entry is large, and moving it in costs as much as the rest of its line.
        StandardEntry& entry = m_entries.emplace_back();
        putKeyBytes(key, entry.bytes);
        entry.text = parts.text;
        entry.kind = kind;
        entry.line = static_cast<std::uint32_t>(number);
        entry.table = current;
        if (kind == StandardKind::Linked) {
            if (auto control = controlParams(parts.text)) {
                std::u32string_view label = control->first;
                // For "[Color],palette=%X" the "]" is cut off and kept in closing; parameterText
                // adds it again after the parameters, giving "[Color palette=$03]".
                if (label.ends_with(U']')) {
                    entry.closing = U"]";
                    label.remove_suffix(1);
                }
                entry.text = label;
                entry.params = std::move(control->second);
            } else {
                // Otherwise the text is read as "label,N", where N is the number of bytes
                // following the key.
                entry.text = linkedLabel(parts.text);
                entry.linkedBytes = static_cast<std::uint32_t>(linkedCount(parts.text));
            }
        }
        tally(entry);
        ++entriesInTable;
    });
    // A later file of comments alone adds no table.
    if (file > 0 && entriesInTable == 0 && m_tables.back().ids.empty()) m_tables.pop_back();
}

void StandardTable::tally(const StandardEntry& entry) {
    // These totals size index's reserves and basic-plane arrays, and the flags let parseFiles skip
    // the line-mark and switch passes.
    m_totals.keyBytes += entry.bytes.size();
    m_totals.textCharacters += entry.text.size();
    for (const char32_t c : entry.text) {
        if (c < kBasicPlane) m_totals.highestBasic = std::max(m_totals.highestBasic, c);
        m_totals.backslashes = m_totals.backslashes || c == U'\\';
    }
    m_totals.switchEntries = m_totals.switchEntries || entry.kind == StandardKind::Switch;
}

void StandardTable::putFirst(std::size_t startTable) {
    // The start table moves to the front, the others keeping their order after it.
    std::vector<int> moved(m_tables.size());
    // With four tables and start table 2, moved becomes [1,2,0,3], and the rotate turns the order
    // 0,1,2,3 into 2,0,1,3.
    for (std::size_t t = 0; t < m_tables.size(); ++t)
        moved[t] = static_cast<int>(t == startTable ? 0 : t < startTable ? t + 1 : t);
    std::rotate(m_tables.begin(), m_tables.begin() + static_cast<std::ptrdiff_t>(startTable),
                m_tables.begin() + static_cast<std::ptrdiff_t>(startTable) + 1);
    for (StandardEntry& entry : m_entries) entry.table = moved[static_cast<std::size_t>(entry.table)];
}

void StandardTable::index() {
    // Each key byte and each text character adds at most one node. The basic-plane arrays
    // reach only the highest character the texts hold.
    const std::size_t keyByteCount = m_totals.keyBytes + 1;
    const std::size_t textCharacters = m_totals.textCharacters + 1;
    const char32_t highestBasic = m_totals.highestBasic;
    m_byteNodes.reserve(keyByteCount);
    m_textNodes.reserve(textCharacters);
    // The first m_tables.size() nodes of each trie are the roots, and table t's root is node t; so
    // node 0 is the start table's text root.
    m_byteNodes.assign(m_tables.size(), ByteNode{});
    m_byteRoots.resize(m_tables.size());
    m_textNodes.assign(m_tables.size(), TextNode{});
    m_textRoots.resize(m_tables.size());
    for (std::size_t t = 0; t < m_tables.size(); ++t) {
        m_byteRoots[t] = static_cast<int>(t);
        m_textRoots[t] = static_cast<int>(t);
    }
    // Sized to the highest character in use, so textStep and knowsCharacter treat any higher basic
    // character as unknown through their bounds checks.
    m_textRootBasic.assign(std::size_t{highestBasic} + 1, -1);
    m_knownBasic.assign(std::size_t{highestBasic} + 1, false);
    // Marking the parent lets matchBytes and textStep stop at a leaf without a lookup.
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
        // An end or line-break entry with no text, or from "/=" or "*=", shows as "/" or "*". All
        // shown texts share one pool, addressed by offset and length.
        if ((shown.empty() || entry.codeAfterEquals) && entry.kind == StandardKind::End) shown = U"/";
        if ((shown.empty() || entry.codeAfterEquals) && entry.kind == StandardKind::LineBreak) shown = U"*";
        m_shown.emplace_back(static_cast<std::uint32_t>(m_shownPool.size()), static_cast<std::uint32_t>(shown.size()));
        m_shownPool += shown;
    }

    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const StandardEntry& entry = m_entries[i];
        const int index = static_cast<int>(i);

        int node = m_byteRoots[static_cast<std::size_t>(entry.table)];
        for (std::size_t depth = 0; depth < entry.bytes.size(); ++depth) {
            const std::uint8_t b = entry.bytes[depth];
            // Roots and their children each take a dense block of 256 slots; deeper bytes use
            // hashed edges keyed by parent << 8 | byte.
            if (depth <= 1) {
                if (m_byteNodes[static_cast<std::size_t>(node)].dense < 0) {
                    // dense holds a block number, so byte b of that node sits at slot dense * 256
                    // + b.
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

        // An entry with empty text goes into the byte trie only, so it can be read but not
        // written.
        if (entry.text.empty()) continue;
        node = m_textRoots[static_cast<std::size_t>(entry.table)];
        std::u32string withoutMarks;
        std::u32string_view read = entry.text;
        // Line marks are removed so the trie matches the text they stand for.
        if (entry.lineMarks) read = withoutMarks = withoutLineMarks(entry.text);
        for (char32_t c : read) {
            if (c < kBasicPlane)
                m_knownBasic[c] = true;
            else
                m_knownOther.insert(c);
            const int parent = node;
            // Only node 0's children use the flat array. Other steps are keyed by parent << 21 |
            // c, and 21 bits hold any code point.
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
        // "A" keyed 8141 and then "A" keyed 41 keeps 41; a later "A" keyed 42 replaces it, since
        // equal lengths go to the later entry.
        if (holder < 0 || entry.bytes.size() <= m_entries[static_cast<std::size_t>(holder)].bytes.size())
            holder = index;
    }
}

StandardMatch StandardTable::matchBytes(std::span<const std::uint8_t> bytes, int table) const {
    StandardMatch best;
    if (bytes.empty()) return best;
    // Finds the longest key that starts the bytes. With keys 41 and 4142, the bytes 41 42 43 match
    // 4142 with length 2. When nothing matches, the length is still 1, so the caller moves past
    // one byte.
    best.length = 1;
    int node = m_byteRoots[static_cast<std::size_t>(table)];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const ByteNode& at = m_byteNodes[static_cast<std::size_t>(node)];
        if (!at.hasChildren) break;
        // Roots and depth-1 nodes have dense blocks; every node below them uses the edge table.
        if (at.dense >= 0)
            node = m_denseChildren[static_cast<std::size_t>(at.dense) * 256 + bytes[i]];
        else
            node = m_byteEdges.find(static_cast<std::uint64_t>(node) << 8 | bytes[i]);
        if (node < 0) break;
        if (const int entry = m_byteNodes[static_cast<std::size_t>(node)].entry; entry >= 0) best = {entry, i + 1};
    }
    return best;
}

void StandardTable::fallBack(ReadState& state) {
    // The base frame is never popped.
    if (state.size() > 1) state.pop_back();
    // A counted table whose matches ran out while its switch was followed falls back too.
    while (state.size() > 1 && state.back().mode == ReadFrame::Mode::Count && state.back().remaining <= 0)
        state.pop_back();
}

void StandardTable::advance(ReadState& state, int entry) const {
    const StandardEntry& found = m_entries[static_cast<std::size_t>(entry)];
    // An end entry resets the state to a single base frame, whatever switches were being followed.
    if (found.kind == StandardKind::End) {
        state.assign(1, ReadFrame{});
        return;
    }
    ReadFrame& top = state.back();
    // In a table entered until its switch comes again, that same switch leaves the table instead
    // of entering it again.
    if (top.mode == ReadFrame::Mode::UntilSwitchAgain && top.entry == entry) {
        fallBack(state);
        return;
    }
    // Every match in a counted table uses up one of its matches, including a switch match.
    if (top.mode == ReadFrame::Mode::Count) --top.remaining;
    if (found.followed() && state.size() + found.targets.size() <= kDeepestSwitch) {
        // Pushed in reverse, so the first target is on top and is read first. A count of 0 reads
        // until an entry fails to match, and -1 reads until the switch's bytes come again.
        for (auto target = found.targets.rbegin(); target != found.targets.rend(); ++target) {
            ReadFrame frame{target->table, ReadFrame::Mode::Count, target->matches, entry};
            if (target->matches == 0) frame.mode = ReadFrame::Mode::UntilNoEntry;
            if (target->matches < 0) frame.mode = ReadFrame::Mode::UntilSwitchAgain;
            state.push_back(frame);
        }
        return;
    }
    // A plain match that uses up a counted table's last match returns to the table below it.
    if (top.mode == ReadFrame::Mode::Count && top.remaining <= 0) fallBack(state);
}

StandardMatch StandardTable::read(std::span<const std::uint8_t> bytes, ReadState& state) const {
    for (;;) {
        // The loop only repeats after a failed match in an until-no-entry table, and each repeat
        // pops one frame.
        const ReadFrame top = state.back();
        if (top.mode == ReadFrame::Mode::UntilSwitchAgain) {
            // The switch's own bytes end its table.
            const KeyBytes& own = m_entries[static_cast<std::size_t>(top.entry)].bytes;
            // Checked before the table's own keys, so the switch's bytes end its table even if
            // that table has the same key.
            if (bytes.size() >= own.size() && std::equal(own.begin(), own.end(), bytes.begin())) {
                advance(state, top.entry);
                return {top.entry, own.size()};
            }
        }
        const StandardMatch match = matchBytes(bytes, top.table);
        if (match.entry < 0 && top.mode == ReadFrame::Mode::UntilNoEntry) {
            // Read again in the table before.
            fallBack(state);
            continue;
        }
        if (match.entry < 0) {
            // A byte that matches nothing also uses up one match of a counted table.
            if (top.mode == ReadFrame::Mode::Count && --state.back().remaining <= 0) fallBack(state);
            return match;
        }
        advance(state, match.entry);
        // A control code's parameter bytes belong to it.
        const std::size_t parameters = m_entries[static_cast<std::size_t>(match.entry)].parameterBytes();
        // Parameter bytes are cut at the end of the input: a key of 1 byte with 2 parameter bytes,
        // followed by only 1 more byte, gives length 2.
        return {match.entry, match.length + std::min(parameters, bytes.size() - match.length)};
    }
}

int StandardTable::textStep(int node, char32_t c) const {
    // Any basic character above the highest one in use finds nothing from node 0.
    if (node == 0 && c < kBasicPlane) return c < m_textRootBasic.size() ? m_textRootBasic[c] : -1;
    if (!m_textNodes[static_cast<std::size_t>(node)].hasChildren) return -1;
    return m_textEdges.find(static_cast<std::uint64_t>(node) << 21 | c);
}

StandardMatch StandardTable::matchText(std::u32string_view text, int table) const {
    StandardMatch best;
    int node = textRoot(table);
    // Keeps the longest text that is an entry and stops early once the node has no longer texts
    // below it.
    for (std::size_t i = 0; i < text.size(); ++i) {
        node = textStep(node, text[i]);
        if (node < 0) break;
        if (const int entry = entryAt(node); entry >= 0) best = {entry, i + 1};
        if (!hasLongerTexts(node)) break;
    }
    return best;
}

std::u32string StandardTable::parameterText(int entry, std::span<const std::uint8_t> parameters) const {
    static constexpr char32_t kDigits[] = U"0123456789ABCDEF";
    const StandardEntry& found = m_entries[static_cast<std::size_t>(entry)];
    std::u32string text;
    if (found.params.empty()) {
        // Without named parameters every byte is shown raw, so 0x0A becomes "<$0A>".
        for (const std::uint8_t b : parameters) text += {U'<', U'$', kDigits[b >> 4], kDigits[b & 15], U'>'};
        return text;
    }
    // With params palette %X and index %D, the bytes 03 0C give " palette=$03 index=12"; bytes
    // beyond the params are dropped.
    for (std::size_t i = 0; i < parameters.size() && i < found.params.size(); ++i) {
        const std::uint8_t b = parameters[i];
        text += U' ';
        text += found.params[i].name;
        text += U'=';
        text += parameterValue(found.params[i].format, b);
    }
    return text + found.closing;
}

std::u32string StandardTable::parameterValue(char32_t format, std::uint8_t value) {
    static constexpr char32_t kDigits[] = U"0123456789ABCDEF";
    std::u32string text;
    // For the value 5, "D" gives "5", "B" gives "%00000101", and any other format gives "$05".
    switch (format) {
        case U'D': {
            const std::string digits = std::to_string(value);
            text.assign(digits.begin(), digits.end());
            break;
        }
        case U'B':
            text = U"%";
            for (int bit = 7; bit >= 0; --bit) text += ((value >> bit) & 1) != 0 ? U'1' : U'0';
            break;
        default: text = {U'$', kDigits[value >> 4], kDigits[value & 15]}; break;
    }
    return text;
}

namespace {

// Goes through a text's "\\n" marks, "\\\\" standing for a backslash.
template <typename OnMark, typename OnOther>
void forLineMarks(std::u32string_view text, OnMark onMark, OnOther onOther) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A doubled backslash passes through whole, so in "\\\\n" the "n" is plain text and not a
        // mark.
        if (text[i] == U'\\' && i + 1 < text.size() && (text[i + 1] == U'n' || text[i + 1] == U'\\')) {
            if (text[i + 1] == U'n')
                onMark();
            else
                onOther(text.substr(i, 2));
            ++i;
        } else {
            onOther(text.substr(i, 1));
        }
    }
}

}  // namespace

// "a\\nb" becomes "ab".
std::u32string StandardTable::withoutLineMarks(std::u32string_view text) {
    std::u32string out;
    forLineMarks(
        text, [] {}, [&](std::u32string_view other) { out += other; });
    return out;
}

// "a\\nb" becomes "a\r\nb".
std::u32string StandardTable::withLineEnds(std::u32string_view text) {
    std::u32string out;
    forLineMarks(
        text, [&] { out += U"\r\n"; }, [&](std::u32string_view other) { out += other; });
    return out;
}

std::u32string_view StandardTable::shownText(int entry) const {
    const auto [offset, length] = m_shown[static_cast<std::size_t>(entry)];
    // Returns a view into m_shownPool, which is valid only until the pool changes.
    return std::u32string_view(m_shownPool).substr(offset, length);
}

bool StandardTable::knowsCharacter(char32_t c) const {
    // True only for characters found in some entry's text once line marks are removed.
    if (c < kBasicPlane) return c < m_knownBasic.size() && m_knownBasic[c];
    return m_knownOther.contains(c);
}

}  // namespace tessary
