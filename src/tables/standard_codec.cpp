#include "tables/standard_codec.h"

#include <algorithm>
#include <array>
#include <limits>

#include "core/editor.h"
#include "core/hex_format.h"

namespace tessary {
namespace {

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

// What the script holds for an entry: its text (its "\\n" marks as line ends), or a line end.
std::u32string writtenText(const StandardTable& table, int entry) {
    const StandardEntry& found = table.entries()[static_cast<std::size_t>(entry)];
    if (writesLineEnd(table, found)) return std::u32string(kLineEnd);
    return found.lineMarks ? StandardTable::withLineEnds(found.text) : found.text;
}

// A line end after the entry's text is layout, unless the table reads line ends as a byte:
// after each end and line break, and after a text with a "\\n" that is not a line end itself.
bool endsLine(const StandardTable& table, const StandardEntry& entry) {
    if (table.lineBreakCode()) return false;
    if (entry.lineMarks)
        return (entry.kind == StandardKind::End || entry.kind == StandardKind::LineBreak) &&
               !StandardTable::withLineEnds(entry.text).ends_with(kLineEnd);
    return entry.kind == StandardKind::End || entry.kind == StandardKind::LineBreak ||
           entry.text.find(U"\\n") != std::u32string::npos;
}

// Entries of the start table that a reading there takes for their own text, whatever text
// comes after and leaving the reading where it was: plain texts (no switch, parameter, end
// or layout line end) that no longer text of the start table begins with, and that begin
// with no escape or line end. The insert writes their keys without the reading's steps, and
// the dump knows without reading them back that they read back.
struct StartShortcuts {
    std::vector<char> standalone;  // by entry
    // The BMP: the bytes, up to three, a reading in the start table writes for a character
    // read alone when that leaves it in the start table (a one-character standalone entry,
    // or a switch and the entry of the table it leads to), their count in the low byte and
    // the bytes above; 0 for every other character.
    std::vector<std::uint32_t> byLetter;
};

// An entry whose text a reading writes as its key and nothing else, wherever it stands.
bool plainText(const StandardTable& table, const StandardEntry& entry) {
    const std::u32string& text = entry.text;
    return entry.kind == StandardKind::Text && !entry.followed() && entry.parameterBytes() == 0 && !entry.lineMarks &&
           !text.empty() && text.front() != U'<' && !endsLine(table, entry) &&
           text.find_first_of(U"\r\n") == std::u32string::npos;
}

// Whether a reading in the table at the entry's text takes that entry, whatever comes after.
bool takenAlone(const StandardTable& table, int root, int entry, std::u32string_view text) {
    int node = root;
    for (std::size_t k = 0; k < text.size() && node >= 0; ++k) {
        node = table.textStep(node, text[k]);
        // The reading stops where no longer text goes on.
        if (node >= 0 && k + 1 < text.size() && !table.hasLongerTexts(node)) node = -1;
    }
    return node >= 0 && table.entryAt(node) == entry && !table.hasLongerTexts(node);
}

// Whether the entry's key, read in its own table, is read as this entry.
bool readsAsItself(const StandardTable& table, int entry) {
    const StandardEntry& found = table.entries()[static_cast<std::size_t>(entry)];
    const StandardMatch match = table.matchBytes(std::span<const std::uint8_t>(found.bytes), found.table);
    return match.entry == entry && match.length == found.bytes.size();
}

std::uint32_t packedKey(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second = {}) {
    std::uint32_t packed = static_cast<std::uint32_t>(first.size() + second.size());
    std::size_t at = 1;
    for (const std::uint8_t b : first) packed |= std::uint32_t{b} << (8 * at++);
    for (const std::uint8_t b : second) packed |= std::uint32_t{b} << (8 * at++);
    return packed;
}

StartShortcuts startShortcuts(const StandardTable& table, bool byLetter) {
    StartShortcuts shortcuts;
    const std::vector<StandardEntry>& entries = table.entries();
    shortcuts.standalone.assign(entries.size(), 0);
    if (byLetter) shortcuts.byLetter.assign(0x10000, 0);
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const StandardEntry& entry = entries[e];
        if (!plainText(table, entry) || !takenAlone(table, table.textRoot(0), static_cast<int>(e), entry.text))
            continue;
        shortcuts.standalone[e] = 1;
        // Written by its key only where that key reads as this entry (of two with one key, the later).
        if (byLetter && entry.text.size() == 1 && entry.text.front() < 0x10000 && entry.bytes.size() <= 3 &&
            readsAsItself(table, static_cast<int>(e)))
            shortcuts.byLetter[entry.text.front()] = packedKey(entry.bytes);
    }
    // A character no text of the start table begins with, that the one table a switch of it
    // for one match holds as a whole text: the switch's key, then the entry's, and the
    // reading is back in the start table.
    const std::vector<int>& switches = table.switchesOf(0);
    if (!byLetter || switches.empty() || switches.size() > 16) return shortcuts;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const StandardEntry& entry = entries[e];
        if (entry.text.size() != 1 || entry.text.front() >= 0x10000 || !plainText(table, entry)) continue;
        const char32_t c = entry.text.front();
        if (shortcuts.byLetter[c] != 0 || table.textStep(table.textRoot(0), c) >= 0) continue;
        int via = -1;
        bool alone = true;
        for (const int sw : switches) {
            const int target = entries[static_cast<std::size_t>(sw)].targets.front().table;
            if (table.textStep(table.textRoot(target), c) < 0) continue;
            alone = via < 0;
            via = sw;
        }
        if (via < 0 || !alone) continue;
        const StandardEntry& viaEntry = entries[static_cast<std::size_t>(via)];
        if (viaEntry.targets.size() != 1 || viaEntry.targets.front().matches != 1 || viaEntry.parameterBytes() != 0 ||
            viaEntry.bytes.size() + entry.bytes.size() > 3 || !readsAsItself(table, via) ||
            !readsAsItself(table, static_cast<int>(e)) ||
            !takenAlone(table, table.textRoot(viaEntry.targets.front().table), static_cast<int>(e), entry.text))
            continue;
        shortcuts.byLetter[c] = packedKey(viaEntry.bytes, entry.bytes);
    }
    return shortcuts;
}

// ----- reading back what the insert writes

// Reads the bytes an insert writes as the game does, from the state the writing began in, and
// counts the bytes of each entry written that would read back as other text: a switch's table
// still holding the reading where the text needs another, or a longer key the next bytes
// complete. A raw byte is the script's own choice and is not compared.
class ReadBack {
public:
    ReadBack(const StandardTable& table, ReadState state) : m_table(table), m_state(std::move(state)) {}

    // The next entry written (-1: a raw byte) begins at byte start of all written, for the
    // script text at at.
    void begin(int entry, std::size_t start, std::size_t at) {
        close(start);
        m_written.push_back({start, kOpen, entry, at});
    }
    // The last entry ends at end, where something not read back begins.
    void close(std::size_t end) {
        if (!m_written.empty() && m_written.back().length == kOpen)
            m_written.back().length = end - m_written.back().start;
    }
    // Entries written and not yet read back.
    std::size_t waiting() const { return m_written.size() - m_next; }
    // Reads on while more than window bytes follow (the most one read takes), so that what
    // is written next cannot change the reading.
    void readOn(std::span<const std::uint8_t> kept, std::size_t window) {
        readOn(kept, false, window);
        if (m_next >= 1024 && m_next * 2 >= m_written.size()) {
            m_written.erase(m_written.begin(), m_written.begin() + static_cast<std::ptrdiff_t>(m_next));
            m_next = 0;
        }
    }
    // Reads the rest: kept are the bytes that reach the document, total all bytes written.
    void finish(std::span<const std::uint8_t> kept, std::size_t total) {
        close(total);
        readOn(kept, true, 0);
    }
    std::size_t misread() const { return m_misread; }
    std::size_t firstMisreadAt() const { return m_firstMisreadAt; }

private:
    static constexpr std::size_t kOpen = static_cast<std::size_t>(-1);
    struct Written {
        std::size_t start = 0;
        std::size_t length = kOpen;
        int entry = -1;
        std::size_t at = 0;
    };

    void readOn(std::span<const std::uint8_t> kept, bool done, std::size_t window) {
        for (;;) {
            // An entry that begins inside the last read is not read as written.
            while (m_next < m_written.size() && m_written[m_next].start < m_at) {
                if (m_written[m_next].length == kOpen) return;
                missed(m_written[m_next++], kept.size());
            }
            if (m_at >= kept.size()) return;
            const Written* here =
                m_next < m_written.size() && m_written[m_next].start == m_at ? &m_written[m_next] : nullptr;
            if (!done && (kept.size() - m_at <= window || (here && here->length == kOpen))) return;
            const StandardMatch match = m_table.read(kept.subspan(m_at), m_state);
            if (here) {
                if (!readsAs(*here, match)) missed(*here, kept.size());
                ++m_next;
            }
            m_at += match.length;
        }
    }
    bool readsAs(const Written& written, const StandardMatch& match) const {
        if (written.entry < 0) return true;
        if (match.entry < 0 || match.length < written.length) return false;
        // A linked entry takes its count of bytes after its key, raw bytes the script wrote
        // after it among them (an entry there is not read as written).
        if (match.entry == written.entry) return true;
        if (match.length != written.length) return false;
        // Another entry with the same text reads back the same.
        const StandardEntry& meant = m_table.entries()[static_cast<std::size_t>(written.entry)];
        const StandardEntry& read = m_table.entries()[static_cast<std::size_t>(match.entry)];
        return !meant.followed() && !read.followed() && meant.text == read.text;
    }
    // Bytes cut off by the room are told as such, not here.
    void missed(const Written& written, std::size_t kept) {
        if (written.entry < 0 || written.start + written.length > kept) return;
        if (m_misread == 0) m_firstMisreadAt = written.at;
        m_misread += written.length;
    }

    const StandardTable& m_table;
    ReadState m_state;
    std::vector<Written> m_written;
    std::size_t m_next = 0;  // the first entry not read back yet
    std::size_t m_at = 0;    // where the reading is in the bytes
    std::size_t m_misread = 0;
    std::size_t m_firstMisreadAt = 0;
};

// The most bytes one read takes: the longest key and the most parameter bytes after one.
std::size_t longestRead(const StandardTable& table) {
    std::size_t key = 1;
    std::size_t parameters = 0;
    for (const StandardEntry& entry : table.entries()) {
        key = std::max(key, entry.bytes.size());
        parameters = std::max(parameters, entry.parameterBytes());
    }
    return key + parameters;
}

// For a table in which the insert's own entries always read back (no switches, no parameter
// bytes, no key of the start table that begins a longer one), the raw bytes after which the
// reading may still differ: those no key is that begin longer keys. Nothing for other tables.
std::optional<std::array<bool, 256>> rawBytesToCheck(const StandardTable& table) {
    if (table.switches()) return std::nullopt;
    std::vector<const KeyBytes*> keys;
    for (const StandardEntry& entry : table.entries()) {
        if (entry.table != 0) continue;
        if (entry.parameterBytes() > 0) return std::nullopt;
        keys.push_back(&entry.bytes);
    }
    std::ranges::sort(keys, [](const KeyBytes* a, const KeyBytes* b) {
        return std::lexicographical_compare(a->begin(), a->end(), b->begin(), b->end());
    });
    std::array<bool, 256> leads{};
    std::array<bool, 256> keyed{};
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const KeyBytes& key = *keys[k];
        // A key that begins a longer one sorts just before one such.
        if (k + 1 < keys.size() && keys[k + 1]->size() > key.size() &&
            std::equal(key.begin(), key.end(), keys[k + 1]->begin()))
            return std::nullopt;
        (key.size() == 1 ? keyed : leads)[key.front()] = true;
    }
    for (std::size_t b = 0; b < leads.size(); ++b) leads[b] = leads[b] && !keyed[b];
    return leads;
}

// Whether no key of a logical table begins a longer key of it: then an entry written in a
// table's reading is read back as that entry whatever bytes come after it.
bool keysPrefixFree(const StandardTable& table) {
    std::vector<std::pair<int, const KeyBytes*>> keys;
    keys.reserve(table.entries().size());
    for (const StandardEntry& entry : table.entries()) keys.emplace_back(entry.table, &entry.bytes);
    std::ranges::sort(keys, [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return std::lexicographical_compare(a.second->begin(), a.second->end(), b.second->begin(), b.second->end());
    });
    for (std::size_t k = 0; k + 1 < keys.size(); ++k) {
        const KeyBytes& key = *keys[k].second;
        const KeyBytes& next = *keys[k + 1].second;
        // A key that begins a longer one sorts just before one such.
        if (keys[k].first == keys[k + 1].first && next.size() > key.size() &&
            std::equal(key.begin(), key.end(), next.begin()))
            return false;
    }
    return true;
}

// How far past its place a switch is tried before it is chosen (see TextReading::keeps).
constexpr std::size_t kTrialReach = 64;

// ----- reading script text

// The script text a reading goes through: has(k) says whether position k exists, at(k) gives it.
struct StringText {
    std::u32string_view text;
    bool has(std::size_t k) const { return k < text.size(); }
    char32_t at(std::size_t k) const { return text[k]; }
};

// The insert's reading of script text, one step at a time: an escape (after which the
// reading is back in the start table), a line end the table reads as a byte, or the longest
// entry text in the table the reading is in; a text only a table it switches to has is
// written with the switch's bytes first (one whose reading the text after it keeps), and a
// text no table on the stack has makes the reading leave the top table (writing a switch
// again where its own bytes end it).
template <typename Text>
class TextReading {
public:
    // fewest: within a run of plain entries of one table, the way through that gives the
    // fewest bytes rather than the longest text at each place.
    TextReading(const StandardTable& table, Text& text, bool escapes = true, bool fewest = false)
        : m_table(table), m_text(text), m_lineBreak(table.lineBreakCode()), m_escapes(escapes), m_fewest(fewest) {}

    // The script's line ends are layout: every reading passes over them. A table that names
    // its line-break byte the simple form's way ("*=XX") reads them as that byte, as that form does.
    std::size_t skipLineEnds(std::size_t at) const {
        while (!m_lineBreak && m_text.has(at) && (m_text.at(at) == U'\r' || m_text.at(at) == U'\n')) ++at;
        return at;
    }

    // Reads at i (a place that has a character); sink.put(data, count, at) takes bytes,
    // sink.uncovered(at) a character no entry has, and sink.begin(entry, at), where the sink
    // has it, learns that the next bytes are an entry's (-1: a raw byte). Returns where the
    // next step reads.
    template <typename Sink>
    std::size_t step(std::size_t i, ReadState& state, Sink& sink) const {
        return stepAt(i, state, sink, false);
    }

private:
    // trial: a step of a switch's trial, which chooses switches by their first text alone.
    template <typename Sink>
    std::size_t stepAt(std::size_t i, ReadState& state, Sink& sink, bool trial) const {
        const char32_t c = m_text.at(i);
        if (m_lineBreak && (c == U'\r' || c == U'\n')) {
            // CR LF, a lone CR and a lone LF are one line break each; CRs doubled before an LF
            // are characters no entry has.
            std::size_t run = 1;
            if (c == U'\r')
                while (m_text.has(i + run) && m_text.at(i + run) == U'\r') ++run;
            if (c == U'\r' && m_text.has(i + run) && m_text.at(i + run) == U'\n') {
                for (std::size_t k = 0; k + 1 < run; ++k) sink.uncovered(i + k);
                putLineBreak(state, sink, i + run - 1);
                return i + run + 1;
            }
            for (std::size_t k = 0; k < run; ++k) putLineBreak(state, sink, i + k);
            return i + run;
        }
        if (const std::optional<Escape> escape = escapeAt(i)) {
            beginEntry(sink, -1, i);
            sink.put(&escape->value, 1, i);
            // A raw byte returns the reading to the start table.
            state = StandardTable::startState();
            return skipLineEnds(escape->end);
        }
        if (m_fewest && !trial) {
            if (const std::optional<PlannedEntry> planned = plannedAt(i, state)) {
                putEntry(planned->entry, state, sink, i);
                return planned->after;
            }
        }
        for (;;) {
            const ReadFrame top = state.back();
            if (const auto [entry, after] = longestText(i, top.table); entry >= 0) {
                const std::optional<std::size_t> end = putControl(entry, after, state, sink, i);
                if (!end) break;
                return skipLineEnds(*end);
            }
            // A table this one switches to has the text. A switch whose reading the text
            // after it would not keep is written only where no table is left to fall back
            // to; the read-back then tells what it changes.
            if (const Via via = chooseSwitch(i, state, trial);
                via.entry >= 0 && (via.keeps || trial || state.size() == 1)) {
                std::vector<std::uint8_t> parameters;
                const std::optional<std::size_t> end = parametersAfter(via.entry, via.after, parameters);
                if (!end) break;
                putEntry(via.sw, state, sink, i);
                putEntry(via.entry, state, sink, i);
                sink.put(parameters.data(), parameters.size(), i);
                return skipLineEnds(*end);
            }
            if (state.size() == 1) break;
            if (top.mode == ReadFrame::Mode::UntilSwitchAgain)
                putEntry(top.entry, state, sink, i);
            else
                StandardTable::fallBack(state);
        }
        sink.uncovered(i);
        return skipLineEnds(i + 1);
    }

    // ----- choosing a switch
    struct Via {
        int sw = -1;
        int entry = -1;  // the target's entry for the text
        std::size_t after = 0;
        bool keeps = false;
    };
    // Of the top table's switches whose first target has the text at i: of those whose
    // reading the text after them keeps, the one covering the most text, then the longest
    // first text; when none keeps (and in a trial), the longest first text, the first of equals.
    Via chooseSwitch(std::size_t i, const ReadState& state, bool trial) const {
        const std::vector<int>& switches = m_table.switchesOf(state.back().table);
        Via longest{-1, -1, i, false};
        std::size_t candidates = 0;
        for (const int sw : switches) {
            const int target = m_table.entries()[static_cast<std::size_t>(sw)].targets.front().table;
            const auto [entry, after] = longestText(i, target);
            if (entry < 0) continue;
            ++candidates;
            if (after > longest.after) longest = {sw, entry, after, false};
        }
        // One switch in the start table is written whether it keeps the text or not.
        if (trial || candidates == 0 || (candidates == 1 && state.size() == 1)) return longest;
        Via kept;
        std::size_t keptCovers = 0;
        for (const int sw : switches) {
            const int target = m_table.entries()[static_cast<std::size_t>(sw)].targets.front().table;
            const auto [entry, after] = longestText(i, target);
            std::size_t covers = 0;
            if (entry >= 0 && keeps(sw, entry, after, i, state, covers) &&
                (kept.sw < 0 || covers > keptCovers || (covers == keptCovers && after > kept.after))) {
                kept = {sw, entry, after, true};
                keptCovers = covers;
            }
        }
        return kept.sw >= 0 ? kept : longest;
    }
    // A trial's bytes, with the entries they hold for reading back.
    struct TrialSink {
        ReadBack& readBack;
        std::vector<std::uint8_t> bytes;
        void begin(int entry, std::size_t at) { readBack.begin(entry, bytes.size(), at); }
        void put(const std::uint8_t* data, std::size_t count, std::size_t) {
            bytes.insert(bytes.end(), data, data + count);
        }
        void uncovered(std::size_t) {}
    };
    // Whether the reading a switch begins at i keeps the text after it: the switch and the
    // entry are written, then the text on until the reading has left the switch's tables (no
    // further than kTrialReach) and one step more, and those bytes, read back from the state
    // at i, must give every entry written. covers: where the text the switch's tables read ends.
    bool keeps(int sw, int entry, std::size_t after, std::size_t i, const ReadState& state, std::size_t& covers) const {
        std::vector<std::uint8_t> parameters;
        const std::optional<std::size_t> end = parametersAfter(entry, after, parameters);
        if (!end) return false;
        ReadBack readBack(m_table, state);
        TrialSink sink{readBack, {}};
        ReadState trying = state;
        putEntry(sw, trying, sink, i);
        putEntry(entry, trying, sink, i);
        sink.put(parameters.data(), parameters.size(), i);
        const std::size_t below = state.size();  // the switch's tables are above these
        std::size_t k = skipLineEnds(*end);
        covers = k;
        bool left = trying.size() <= below;
        while (m_text.has(k) && k < i + kTrialReach) {
            // A counted table is left by the match that uses its count up: that text is its.
            const bool counted = trying.back().mode == ReadFrame::Mode::Count;
            k = stepAt(k, trying, sink, true);
            if (left) break;
            left = trying.size() <= below;
            if (!left || counted) covers = k;
        }
        readBack.finish(sink.bytes, sink.bytes.size());
        return readBack.misread() == 0;
    }

    template <typename Sink>
    static void beginEntry(Sink& sink, int entry, std::size_t at) {
        if constexpr (requires { sink.begin(entry, at); }) sink.begin(entry, at);
    }

    struct Escape {
        std::uint8_t value = 0;
        std::size_t end = 0;  // past its ">"
    };
    // A whole "<$XX>" at i; anything else is text, which an entry may hold.
    std::optional<Escape> escapeAt(std::size_t i) const {
        if (!m_escapes || m_text.at(i) != U'<') return std::nullopt;
        std::array<std::size_t, 5> at{};
        std::size_t got = 0;
        for (std::size_t k = i; got < at.size() && m_text.has(k); k = skipLineEnds(k + 1)) at[got++] = k;
        if (got < 5 || m_text.at(at[1]) != U'$' || hexDigitValue(m_text.at(at[2])) < 0 ||
            hexDigitValue(m_text.at(at[3])) < 0 || m_text.at(at[4]) != U'>')
            return std::nullopt;
        const auto value =
            static_cast<std::uint8_t>(hexDigitValue(m_text.at(at[2])) * 16 + hexDigitValue(m_text.at(at[3])));
        return Escape{value, at[4] + 1};
    }

    // ----- fewest bytes
    struct PlannedEntry {
        std::size_t at = 0;
        int entry = -1;
        std::size_t after = 0;  // line ends passed over
    };
    struct PlanEdge {
        int entry = -1;
        std::size_t after = 0;
    };
    // A plan's working space, kept between plans so that short runs allocate nothing.
    struct PlanWork {
        std::vector<char> reached;
        std::vector<std::uint32_t> firstEdge;
        std::vector<PlanEdge> edges;
        std::vector<std::pair<int, std::size_t>> texts;
        std::vector<std::size_t> cost;
        std::vector<std::uint32_t> chosen;
    };
    // How far ahead one plan looks, so its memory stays small whatever the script's length.
    static constexpr std::size_t kPlanReach = std::size_t{1} << 16;

    // An entry that writes its key and leaves the reading where it was: the only kind a plan
    // chooses, so that the table stays the same along it.
    bool plain(int entry) const {
        const StandardEntry& found = m_table.entries()[static_cast<std::size_t>(entry)];
        return (found.kind == StandardKind::Text || found.kind == StandardKind::LineBreak) && !found.followed() &&
               found.parameterBytes() == 0;
    }
    // Every entry text of the table at i, shortest first, with where each ends.
    void textsAt(std::size_t i, int table, std::vector<std::pair<int, std::size_t>>& out) const {
        out.clear();
        int node = m_table.textRoot(table);
        for (std::size_t k = i; m_text.has(k); k = skipLineEnds(k + 1)) {
            node = m_table.textStep(node, m_text.at(k));
            if (node < 0) break;
            if (const int entry = m_table.entryAt(node); entry >= 0) out.emplace_back(entry, k + 1);
            if (!m_table.hasLongerTexts(node)) break;
        }
    }
    // Where a plan stops: what the step reads otherwise (a line break read as a byte, an
    // escape), and a place whose longest text is a control code, a switch or an end.
    bool planStops(std::size_t k, const std::vector<std::pair<int, std::size_t>>& texts) const {
        if (!m_text.has(k)) return true;
        const char32_t c = m_text.at(k);
        if (m_lineBreak && (c == U'\r' || c == U'\n')) return true;
        if (escapeAt(k)) return true;
        return !texts.empty() && !plain(texts.back().first);
    }

    // The planned entry at i, making a new plan when the reading is not on one: from i, the
    // furthest place plain entries of the top table reach, by the way with the fewest key
    // bytes; of equal ways, the one that takes the longer text first.
    std::optional<PlannedEntry> plannedAt(std::size_t i, const ReadState& state) const {
        const ReadFrame& top = state.back();
        // A table left after a count of matches changes with every entry.
        if (top.mode == ReadFrame::Mode::Count && state.size() > 1) return std::nullopt;
        if (m_planNext < m_plan.size() && m_plan[m_planNext].at == i && m_planTable == top.table)
            return m_plan[m_planNext++];
        m_plan.clear();
        m_planNext = 0;
        m_planTable = top.table;

        const std::size_t limit = i + kPlanReach;
        // Forwards: the places plain texts reach from i, and each place's texts (edges from
        // firstEdge[k] to firstEdge[k + 1], shortest first), relative to i.
        std::vector<char>& reached = m_work.reached;
        std::vector<std::uint32_t>& firstEdge = m_work.firstEdge;
        std::vector<PlanEdge>& edges = m_work.edges;
        std::vector<std::pair<int, std::size_t>>& texts = m_work.texts;
        reached.assign(1, 1);
        firstEdge.clear();
        edges.clear();
        std::size_t furthest = i;
        for (std::size_t k = i; k <= furthest; ++k) {
            firstEdge.push_back(static_cast<std::uint32_t>(edges.size()));
            if (!reached[k - i] || !m_text.has(k)) continue;
            textsAt(k, top.table, texts);
            if (planStops(k, texts)) continue;
            for (const auto& [entry, end] : texts) {
                const std::size_t after = skipLineEnds(end);
                if (!plain(entry) || after > limit) continue;
                edges.push_back({entry, after});
                if (after > furthest) {
                    furthest = after;
                    reached.resize(furthest - i + 1, 0);
                }
                reached[after - i] = 1;
            }
        }
        firstEdge.push_back(static_cast<std::uint32_t>(edges.size()));
        if (furthest == i) return std::nullopt;

        // Backwards from the furthest place: the fewest bytes to it from each place.
        constexpr std::size_t kNoWay = static_cast<std::size_t>(-1);
        const std::size_t span = furthest - i;
        std::vector<std::size_t>& cost = m_work.cost;
        std::vector<std::uint32_t>& chosen = m_work.chosen;
        cost.assign(span + 1, kNoWay);
        chosen.assign(span + 1, 0);
        cost[span] = 0;
        for (std::size_t k = span; k-- > 0;) {
            if (!reached[k]) continue;
            // Longest first: a way only replaces one that is strictly dearer.
            for (std::uint32_t e = firstEdge[k + 1]; e-- > firstEdge[k];) {
                const PlanEdge& edge = edges[e];
                if (edge.after > furthest || cost[edge.after - i] == kNoWay) continue;
                const std::size_t total =
                    m_table.entries()[static_cast<std::size_t>(edge.entry)].bytes.size() + cost[edge.after - i];
                if (total < cost[k]) {
                    cost[k] = total;
                    chosen[k] = e;
                }
            }
        }
        if (cost[0] == kNoWay) return std::nullopt;
        for (std::size_t k = i; k < furthest;) {
            const PlanEdge& edge = edges[chosen[k - i]];
            m_plan.push_back({k, edge.entry, edge.after});
            k = edge.after;
        }
        return m_plan[m_planNext++];
    }

    // The word at k, line ends between its characters passed over; where it ends.
    std::optional<std::size_t> literal(std::size_t k, std::u32string_view word) const {
        for (const char32_t c : word) {
            if (!m_text.has(k) || m_text.at(k) != c) return std::nullopt;
            k = skipLineEnds(k + 1);
        }
        return k;
    }
    // A parameter's value at k: "$A4" (X), "52" (D) or "%00110100" (B).
    std::optional<std::size_t> value(std::size_t k, char32_t format, std::uint8_t& out) const {
        int total = 0;
        if (format == U'X') {
            const std::optional<std::size_t> digits = literal(k, U"$");
            if (!digits) return std::nullopt;
            k = *digits;
            for (int n = 0; n < 2; ++n, k = skipLineEnds(k + 1)) {
                const int digit = m_text.has(k) ? hexDigitValue(m_text.at(k)) : -1;
                if (digit < 0) return std::nullopt;
                total = total * 16 + digit;
            }
        } else if (format == U'B') {
            const std::optional<std::size_t> digits = literal(k, U"%");
            if (!digits) return std::nullopt;
            k = *digits;
            for (int n = 0; n < 8; ++n, k = skipLineEnds(k + 1)) {
                if (!m_text.has(k) || (m_text.at(k) != U'0' && m_text.at(k) != U'1')) return std::nullopt;
                total = total * 2 + (m_text.at(k) == U'1' ? 1 : 0);
            }
        } else {
            int count = 0;
            for (; count < 3 && m_text.has(k) && m_text.at(k) >= U'0' && m_text.at(k) <= U'9';
                 ++count, k = skipLineEnds(k + 1))
                total = total * 10 + static_cast<int>(m_text.at(k) - U'0');
            if (count == 0 || total > 255) return std::nullopt;
        }
        out = static_cast<std::uint8_t>(total);
        return k;
    }
    // A control code's parameter bytes written after its text, which ends at k: the named
    // parameters and the closing text, or the older form's escapes (as many as stand there).
    // Where they end; nothing when a named parameter is missing.
    std::optional<std::size_t> parametersAfter(int entry, std::size_t k, std::vector<std::uint8_t>& out) const {
        const StandardEntry& found = m_table.entries()[static_cast<std::size_t>(entry)];
        if (!found.params.empty()) {
            for (const ControlParam& param : found.params) {
                std::optional<std::size_t> at = literal(k, U" ");
                if (at) at = literal(*at, param.name);
                if (at) at = literal(*at, U"=");
                std::uint8_t b = 0;
                if (at) at = value(*at, param.format, b);
                if (!at) return std::nullopt;
                out.push_back(b);
                k = *at;
            }
            return literal(k, found.closing);
        }
        for (std::size_t n = 0; n < found.linkedBytes; ++n) {
            std::optional<std::size_t> at = literal(k, U"<");
            std::uint8_t b = 0;
            if (at) at = value(*at, U'X', b);
            if (at) at = literal(*at, U">");
            if (!at) break;
            out.push_back(b);
            k = *at;
        }
        return k;
    }
    // Writes an entry and its parameter bytes; where its text ends, or nothing.
    template <typename Sink>
    std::optional<std::size_t> putControl(int entry, std::size_t after, ReadState& state, Sink& sink,
                                          std::size_t at) const {
        if (m_table.entries()[static_cast<std::size_t>(entry)].parameterBytes() == 0) {
            putEntry(entry, state, sink, at);
            return after;
        }
        std::vector<std::uint8_t> parameters;
        const std::optional<std::size_t> end = parametersAfter(entry, after, parameters);
        if (!end) return std::nullopt;
        putEntry(entry, state, sink, at);
        sink.put(parameters.data(), parameters.size(), at);
        return end;
    }

    // The longest entry text of a table at i, and where it ends; entry -1 when none.
    std::pair<int, std::size_t> longestText(std::size_t i, int table) const {
        int node = m_table.textRoot(table);
        int found = -1;
        std::size_t after = i;
        for (std::size_t k = i; m_text.has(k); k = skipLineEnds(k + 1)) {
            node = m_table.textStep(node, m_text.at(k));
            if (node < 0) break;
            if (const int entry = m_table.entryAt(node); entry >= 0) {
                found = entry;
                after = k + 1;
            }
            if (!m_table.hasLongerTexts(node)) break;
        }
        return {found, after};
    }
    template <typename Sink>
    void putEntry(int entry, ReadState& state, Sink& sink, std::size_t at) const {
        const KeyBytes& key = m_table.entries()[static_cast<std::size_t>(entry)].bytes;
        beginEntry(sink, entry, at);
        sink.put(key.data(), key.size(), at);
        m_table.advance(state, entry);
    }
    template <typename Sink>
    void putLineBreak(ReadState& state, Sink& sink, std::size_t at) const {
        const StandardMatch match = m_table.read(std::span<const std::uint8_t>(&*m_lineBreak, 1), state);
        beginEntry(sink, match.entry, at);
        sink.put(&*m_lineBreak, 1, at);
    }

    const StandardTable& m_table;
    Text& m_text;
    std::optional<std::uint8_t> m_lineBreak;
    bool m_escapes;
    bool m_fewest;
    // The way the last plan chose, the next entry of it, and the table it was made in.
    mutable std::vector<PlannedEntry> m_plan;
    mutable std::size_t m_planNext = 0;
    mutable int m_planTable = -1;
    mutable PlanWork m_work;
};

// ----- the writer

// One entry of the dumped range, or one byte no entry covers.
struct DumpToken {
    int entry = -1;
    std::uint32_t first = 0;
    std::uint32_t length = 1;
    bool escaped = false;
};

// About how many tokens the dump decides before it writes them and forgets them.
constexpr std::size_t kDumpWindow = std::size_t{1} << 16;

// Pieces: the 256 escapes, a line end, then each entry's written text with its layout line end.
constexpr std::uint32_t kLineEndPiece = 256;
constexpr std::uint32_t kFirstEntryPiece = 257;

class StandardWriter final : public ScriptWriter {
public:
    explicit StandardWriter(std::shared_ptr<const StandardTable> table, bool shortcuts = true,
                            std::size_t window = kDumpWindow)
        : m_table(std::move(table)), m_shortcuts(shortcuts), m_window(std::max<std::size_t>(1, window)) {
        const StandardTable& t = *m_table;
        if (shortcuts) m_standalone = startShortcuts(t, false).standalone;
        m_endsLine.reserve(t.entries().size());
        for (const StandardEntry& entry : t.entries()) m_endsLine.push_back(endsLine(t, entry) ? 1 : 0);
        m_pieces.reserve(kFirstEntryPiece + t.entries().size());
        for (int value = 0; value < 256; ++value)
            m_pieces.push_back(U"<$" + hex2(static_cast<std::uint8_t>(value)) + U">");
        m_pieces.emplace_back(kLineEnd);
        for (std::size_t i = 0; i < t.entries().size(); ++i) {
            std::u32string piece = writtenText(t, static_cast<int>(i));
            m_written.push_back(piece);
            // A control code's line end comes after its parameters.
            if (endsLine(t, t.entries()[i]) && t.entries()[i].parameterBytes() == 0) piece += kLineEnd;
            m_pieces.push_back(std::move(piece));
        }
        // Parameter values in each format, then each control code's " name=" pieces and its closing.
        m_valuePieces = static_cast<std::uint32_t>(m_pieces.size());
        for (const char32_t format : {U'X', U'D', U'B'}) {
            for (int value = 0; value < 256; ++value) {
                m_pieces.push_back(StandardTable::parameterValue(format, static_cast<std::uint8_t>(value)));
            }
        }
        m_controlPieces.assign(t.entries().size(), 0);
        for (std::size_t i = 0; i < t.entries().size(); ++i) {
            const StandardEntry& entry = t.entries()[i];
            if (entry.params.empty()) continue;
            m_controlPieces[i] = static_cast<std::uint32_t>(m_pieces.size());
            for (const ControlParam& param : entry.params) m_pieces.push_back(U" " + param.name + U"=");
            m_pieces.push_back(entry.closing + (endsLine(t, entry) ? std::u32string(kLineEnd) : std::u32string()));
        }
    }
    const std::vector<std::u32string>& pieces() const override { return m_pieces; }
    void write(std::span<const std::uint8_t> bytes, const Sink& sink) const override;

private:
    // The pieces a token is written as.
    template <typename Put>
    void piecesOf(const DumpToken& token, std::span<const std::uint8_t> bytes, Put put) const {
        const bool lineEnd = token.entry >= 0 && m_endsLine[static_cast<std::size_t>(token.entry)];
        if (!token.escaped) {
            put(kFirstEntryPiece + static_cast<std::uint32_t>(token.entry));
            const StandardEntry& entry = m_table->entries()[static_cast<std::size_t>(token.entry)];
            const std::size_t key = entry.bytes.size();
            if (token.length <= key && entry.parameterBytes() == 0) return;
            const std::span<const std::uint8_t> parameters = bytes.subspan(token.first + key, token.length - key);
            if (entry.params.empty()) {
                for (const std::uint8_t b : parameters) put(b);
                if (lineEnd) put(kLineEndPiece);
                return;
            }
            const std::uint32_t names = m_controlPieces[static_cast<std::size_t>(token.entry)];
            for (std::size_t n = 0; n < parameters.size(); ++n) {
                put(names + static_cast<std::uint32_t>(n));
                put(m_valuePieces + 256 * formatIndex(entry.params[n].format) + parameters[n]);
            }
            put(names + static_cast<std::uint32_t>(entry.params.size()));
            return;
        }
        for (std::uint32_t k = 0; k < token.length; ++k) put(bytes[token.first + k]);
        if (lineEnd) put(kLineEndPiece);
    }

    static std::uint32_t formatIndex(char32_t format) { return format == U'X' ? 0 : format == U'D' ? 1 : 2; }

    std::shared_ptr<const StandardTable> m_table;
    std::vector<std::u32string> m_pieces;
    std::uint32_t m_valuePieces = 0;
    std::vector<std::uint32_t> m_controlPieces;  // each control code's first " name=" piece
    std::vector<std::u32string> m_written;       // each entry's written text
    std::vector<char> m_endsLine;                // each entry's: endsLine
    std::vector<char> m_standalone;              // each entry's: StartShortcuts::standalone; empty without
    bool m_shortcuts;
    std::size_t m_window;  // tokens decided before the written ones are forgotten
};

// What reading two bytes in the start table gives when that is all it depends on and it
// leaves the reading there: by the two bytes, (entry + 1) << 2 | bytes matched, entry -1
// for a byte no entry covers; -1 where it takes the full reading (a longer key begins with
// them, a switch, a control code).
std::vector<std::int32_t> startPairs(const StandardTable& table) {
    std::vector<std::int32_t> pairs(std::size_t{1} << 16, 0);
    for (const StandardEntry& entry : table.entries())
        if (entry.bytes.size() > 2) pairs[std::size_t{entry.bytes[0]} << 8 | entry.bytes[1]] = -1;
    for (std::size_t pair = 0; pair < pairs.size(); ++pair) {
        if (pairs[pair] < 0) continue;
        const std::array<std::uint8_t, 2> two{static_cast<std::uint8_t>(pair >> 8), static_cast<std::uint8_t>(pair)};
        const StandardMatch match = table.matchBytes(two, 0);
        if (match.entry >= 0) {
            const StandardEntry& found = table.entries()[static_cast<std::size_t>(match.entry)];
            if (found.followed() || found.parameterBytes() != 0) {
                pairs[pair] = -1;
                continue;
            }
        }
        pairs[pair] = (match.entry + 1) << 2 | static_cast<std::int32_t>(match.length);
    }
    return pairs;
}
// Below this many bytes the pairs cost more to make than they save.
constexpr std::size_t kPairsWorthIt = std::size_t{1} << 18;

// The dumped range's tokens from a first one kept on, read from the bytes as they are asked
// for, with the insert's reading before each (a number into a pool of readings) and how far
// the checks up to each looked ahead.
class DumpTokens {
public:
    DumpTokens(const StandardTable& table, std::span<const std::uint8_t> bytes,
               const std::vector<std::u32string>& written, bool shortcuts)
        : m_table(table),
          m_bytes(bytes),
          m_written(written),
          m_pairs(shortcuts && bytes.size() >= kPairsWorthIt ? startPairs(table) : std::vector<std::int32_t>()) {}

    std::size_t base() const { return m_base; }
    std::size_t end() const { return m_base + m_tokens.size(); }
    // Whether token t exists, reading on as far as it.
    bool has(std::size_t t) {
        while (t >= m_base + m_tokens.size() && m_next < m_bytes.size()) readOne();
        return t < m_base + m_tokens.size();
    }
    bool last(std::size_t t) { return !has(t + 1); }
    DumpToken& operator[](std::size_t t) { return m_tokens[t - m_base]; }
    // The reading before token t (t up to one past the last token read).
    std::uint32_t& state(std::size_t t) { return m_states[t - m_base]; }
    // The furthest reach of the checks of tokens m_base to t, in the order made.
    std::uint64_t& reach(std::size_t t) { return m_reach[t - m_base]; }
    // The first token from `from` on whose reach is at least `least`, below `to` (reaches
    // only grow along the tokens).
    std::size_t firstReaching(std::size_t from, std::size_t to, std::uint64_t least) const {
        const auto begin = m_reach.begin() + static_cast<std::ptrdiff_t>(from - m_base);
        const auto end = m_reach.begin() + static_cast<std::ptrdiff_t>(to - m_base);
        return from + static_cast<std::size_t>(std::lower_bound(begin, end, least) - begin);
    }
    // Forgets the tokens before t.
    void dropBefore(std::size_t t) {
        const auto count = static_cast<std::ptrdiff_t>(t - m_base);
        m_tokens.erase(m_tokens.begin(), m_tokens.begin() + count);
        m_states.erase(m_states.begin(), m_states.begin() + count);
        m_reach.erase(m_reach.begin(), m_reach.begin() + count);
        m_base = t;
    }
    std::vector<std::uint32_t>& states() { return m_states; }

private:
    void readOne() {
        StandardMatch match;
        const std::size_t i = m_next;
        if (const std::int32_t pair = !m_pairs.empty() && m_reading.size() == 1 && i + 1 < m_bytes.size()
                                          ? m_pairs[std::size_t{m_bytes[i]} << 8 | m_bytes[i + 1]]
                                          : -1;
            pair >= 0)
            match = {(pair >> 2) - 1, static_cast<std::size_t>(pair & 3)};
        else
            match = m_table.read(m_bytes.subspan(i), m_reading);
        DumpToken token{match.entry, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(match.length)};
        token.escaped = match.entry < 0 || (m_written[static_cast<std::size_t>(match.entry)].empty() &&
                                            !m_table.entries()[static_cast<std::size_t>(match.entry)].followed());
        m_tokens.push_back(token);
        m_states.push_back(0);
        m_reach.push_back(0);
        m_next += match.length;
    }

    const StandardTable& m_table;
    std::span<const std::uint8_t> m_bytes;
    const std::vector<std::u32string>& m_written;
    std::vector<std::int32_t> m_pairs;
    ReadState m_reading = StandardTable::startState();
    std::size_t m_next = 0;  // the first byte not read into a token
    std::size_t m_base = 0;
    std::vector<DumpToken> m_tokens;
    std::vector<std::uint32_t> m_states{0};
    std::vector<std::uint64_t> m_reach;
};

// The script text written for the tokens from one on, put together only as far as a reading
// looks.
template <typename PiecesOf>
class WrittenText {
public:
    WrittenText(DumpTokens& tokens, const std::vector<std::u32string>& pieces, PiecesOf piecesOf)
        : m_tokens(tokens), m_pieces(pieces), m_piecesOf(piecesOf) {}
    void startAt(std::size_t token) {
        m_first = token;
        m_next = token;
        m_text.clear();
        m_starts.clear();
        m_furthest = 0;
    }
    // Where the first token's text ends.
    std::size_t firstEnd() {
        has(0);
        return m_firstEnd;
    }
    bool has(std::size_t k) {
        m_furthest = std::max(m_furthest, k);
        while ((k >= m_text.size() || m_next == m_first) && m_tokens.has(m_next)) {
            m_starts.push_back(m_text.size());
            m_piecesOf(m_next, [&](std::uint32_t piece) { m_text += m_pieces[piece]; });
            if (m_next++ == m_first) m_firstEnd = m_text.size();
        }
        return k < m_text.size();
    }
    char32_t at(std::size_t k) const { return m_text[k]; }
    // How far the reading since startAt looked: 2 * the token it looked furthest into, plus 1
    // when it looked past that token's first character; past the last token, the most.
    std::uint64_t reach() const {
        if (m_furthest >= m_text.size()) return std::numeric_limits<std::uint64_t>::max();
        const auto found = std::upper_bound(m_starts.begin(), m_starts.end(), m_furthest) - 1;
        const auto token = m_first + static_cast<std::size_t>(found - m_starts.begin());
        return 2 * std::uint64_t{token} + (*found == m_furthest ? 0 : 1);
    }

private:
    DumpTokens& m_tokens;
    const std::vector<std::u32string>& m_pieces;
    PiecesOf m_piecesOf;
    std::size_t m_first = 0;
    std::size_t m_next = 0;
    std::size_t m_firstEnd = 0;
    std::u32string m_text;
    std::vector<std::size_t> m_starts;  // where each token's text begins
    std::size_t m_furthest = 0;
};

// Keeps the bytes a step gives and counts the characters it passes over.
struct CollectingSink {
    std::vector<std::uint8_t> bytes;
    std::size_t uncoveredCount = 0;
    void put(const std::uint8_t* data, std::size_t count, std::size_t) {
        bytes.insert(bytes.end(), data, data + count);
    }
    void uncovered(std::size_t) { ++uncoveredCount; }
};

void StandardWriter::write(std::span<const std::uint8_t> bytes, const Sink& sink) const {
    const StandardTable& table = *m_table;
    std::size_t longestText = 5;  // an escape's length
    for (const StandardEntry& entry : table.entries()) longestText = std::max(longestText, entry.text.size());
    DumpTokens tokens(table, bytes, m_written, m_shortcuts);
    // A switch written as no text is written by the insert when the next text needs it: it
    // is read together with the next token that has a text.
    auto pending = [&](const DumpToken& token) {
        return !token.escaped && token.entry >= 0 && m_written[static_cast<std::size_t>(token.entry)].empty();
    };
    auto tokenPieces = [&](std::size_t t, const auto& put) { piecesOf(tokens[t], bytes, put); };
    WrittenText written(tokens, m_pieces, tokenPieces);
    TextReading reader(table, written);
    // The insert's readings: a run of tokens read in one state shares one, and a table
    // without switches has the start state alone.
    std::vector<ReadState> pool{StandardTable::startState()};
    auto keep = [&](ReadState state) {
        if (state == pool.front()) return std::uint32_t{0};
        if (state != pool.back()) pool.push_back(std::move(state));
        return static_cast<std::uint32_t>(pool.size() - 1);
    };
    CollectingSink collected;
    auto writtenSize = [&](const DumpToken& token) {
        return token.escaped ? 5 * token.length : m_written[static_cast<std::size_t>(token.entry)].size();
    };

    const std::size_t chunk =
        std::max<std::size_t>(1, (bytes.size() + kScriptProgressSteps - 1) / kScriptProgressSteps);
    std::vector<std::uint32_t> batch;
    std::size_t reported = 0;
    auto flushBefore = [&](std::size_t end) {
        for (std::size_t t = tokens.base(); t < end; ++t) {
            piecesOf(tokens[t], bytes, [&](std::uint32_t piece) { batch.push_back(piece); });
            const std::size_t done = std::min<std::size_t>(bytes.size(), tokens[t].first + tokens[t].length);
            if (done - reported >= chunk || tokens.last(t)) {
                sink(batch, done);
                batch.clear();
                reported = done;
            }
        }
        // Only the readings the kept tokens start in stay.
        std::vector<std::uint32_t> renumbered(pool.size(), 0);
        std::vector<ReadState> kept{StandardTable::startState()};
        std::vector<std::uint32_t>& states = tokens.states();
        const auto from = static_cast<std::ptrdiff_t>(end - tokens.base());
        for (auto s = states.begin() + from; s != states.end(); ++s) {
            if (*s == 0) continue;
            if (renumbered[*s] == 0) {
                renumbered[*s] = static_cast<std::uint32_t>(kept.size());
                kept.push_back(std::move(pool[*s]));
            }
            *s = renumbered[*s];
        }
        pool = std::move(kept);
        tokens.dropBefore(end);
    };

    // A token whose text would not read back is escaped. That changes what the tokens just
    // before it read on into, so those within reach of a text (and of a switch's trial) are
    // looked at again; a token is escaped at most once, so this ends.
    // The tokens before t are written and forgotten, a window at a time, once nothing after
    // can change them: every check before t looked at most at t's first character, which is
    // "<" escaped or not, and none looked at a token escaped since without being made again.
    const std::size_t lookAhead = table.switches() ? kTrialReach + 2 * longestText : longestText;
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::size_t unsure = kNone;  // the first token whose check looked at a token escaped since
    auto record = [&](std::size_t from, std::size_t to, std::uint64_t reach) {
        const std::uint64_t before = from > tokens.base() ? tokens.reach(from - 1) : 0;
        for (std::size_t k = from; k <= to; ++k) tokens.reach(k) = std::max(before, reach);
    };
    auto beginsWithEscape = [&](const DumpToken& token) {
        if (token.escaped) return true;
        const std::u32string& piece = m_pieces[kFirstEntryPiece + static_cast<std::uint32_t>(token.entry)];
        return !piece.empty() && piece.front() == U'<';
    };
    for (std::size_t t = 0; tokens.has(t);) {
        if (t - tokens.base() >= m_window && unsure >= t) {
            const std::uint64_t reach = tokens.reach(t - 1);
            if (reach < 2 * std::uint64_t{t} || (reach == 2 * std::uint64_t{t} && beginsWithEscape(tokens[t])))
                flushBefore(t);
        }
        if (tokens[t].escaped) {
            tokens.state(t + 1) = 0;
            record(t, t, 2 * std::uint64_t{t} + 1);
            ++t;
            continue;
        }
        if (tokens.state(t) == 0 && !m_standalone.empty() && m_standalone[static_cast<std::size_t>(tokens[t].entry)]) {
            // Read in the start table, its text alone gives its key and leaves the reading there.
            tokens.state(t + 1) = 0;
            record(t, t, 2 * std::uint64_t{t} + 1);
            ++t;
            continue;
        }
        std::size_t g = t;
        while (tokens.has(g) && pending(tokens[g])) {
            tokens.state(g + 1) = tokens.state(t);
            ++g;
        }
        if (tokens.has(g) && !tokens[g].escaped) {
            // The insert, reading at the group's text, must take exactly that text and make
            // exactly the group's bytes.
            written.startAt(g);
            const std::size_t textEnd = reader.skipLineEnds(written.firstEnd());
            const std::size_t textStart = reader.skipLineEnds(0);
            ReadState state = pool[tokens.state(t)];
            collected.bytes.clear();
            collected.uncoveredCount = 0;
            const std::size_t next = written.has(textStart) ? reader.step(textStart, state, collected) : textStart;
            const auto groupBytes =
                bytes.subspan(tokens[t].first, tokens[g].first + tokens[g].length - tokens[t].first);
            const bool readsBack =
                collected.uncoveredCount == 0 && next == textEnd && std::ranges::equal(collected.bytes, groupBytes);
            if (readsBack) {
                tokens.state(g + 1) = keep(std::move(state));
                record(t, g, written.reach());
                t = g + 1;
                continue;
            }
        }
        tokens[t].escaped = true;
        const std::size_t escaped = t;
        std::size_t reach = 0;
        while (t > tokens.base() && reach < lookAhead) reach += writtenSize(tokens[--t]);
        // Never back into the middle of a group: its reading starts at its first switch.
        while (t > tokens.base() && pending(tokens[t - 1])) --t;
        // From t on every check is made again; one before that looked at the escaped token stays.
        if (unsure >= t) unsure = kNone;
        if (t > tokens.base() && tokens.reach(t - 1) >= 2 * std::uint64_t{escaped})
            unsure = std::min(unsure, tokens.firstReaching(tokens.base(), t, 2 * std::uint64_t{escaped}));
    }
    flushBefore(tokens.end());
}

// ----- the reader

// The bytes the insert gathers at a time while it writes shortcut keys.
constexpr std::size_t kQuickBlock = 4096;

class StandardReader final : public ScriptReader {
public:
    StandardReader(std::shared_ptr<const StandardTable> table, InsertEncoding encoding, bool shortcuts = true)
        : m_table(std::move(table)), m_encoding(encoding) {
        // A plan for the fewest bytes may read a standalone text otherwise. The keys the
        // shortcut writes are not read back one by one: they must read back whatever follows.
        if (shortcuts && encoding == InsertEncoding::LongestMatch && keysPrefixFree(*m_table))
            m_byLetter = startShortcuts(*m_table, true).byLetter;
    }
    std::variant<ScriptBytes, ScriptProblem> read(std::u32string_view script, std::size_t begin, InsertRoom room,
                                                  const ScriptProgress& progress) const override;
    std::size_t nextStringStart(std::span<const std::uint8_t> bytes, std::size_t from) const override {
        // Read entry by entry from the range's start, as the dump reads it.
        ReadState state = StandardTable::startState();
        std::size_t i = from;
        while (i < bytes.size()) {
            const StandardMatch match = m_table->read(bytes.subspan(i), state);
            i += match.length;
            if (match.entry < 0) continue;
            const StandardKind kind = m_table->entries()[static_cast<std::size_t>(match.entry)].kind;
            if (kind == StandardKind::End || kind == StandardKind::LineBreak) return i;
        }
        return static_cast<std::size_t>(-1);
    }

private:
    std::shared_ptr<const StandardTable> m_table;
    InsertEncoding m_encoding;
    std::vector<std::uint32_t> m_byLetter;  // StartShortcuts::byLetter; empty without
};

std::variant<ScriptBytes, ScriptProblem> StandardReader::read(std::u32string_view script, std::size_t begin,
                                                              InsertRoom room, const ScriptProgress& progress) const {
    ScriptBytes result;
    ScriptLoss& loss = result.loss;
    loss.room = room;
    std::vector<std::uint8_t>& bytes = result.bytes;
    const std::size_t size = script.size();
    bytes.reserve(std::min(room.bytes, size - begin));
    constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);
    std::size_t firstUncovered = kNowhere;
    std::size_t firstOverflow = kNowhere;

    struct RoomSink {
        std::vector<std::uint8_t>& bytes;
        ScriptLoss& loss;
        std::size_t& firstUncovered;
        std::size_t& firstOverflow;
        std::u32string_view script;
        ReadBack& readBack;
        const StandardTable& table;
        // Reading back from base on; with rawToCheck, only from the first such raw byte.
        const std::optional<std::array<bool, 256>>& rawToCheck;
        bool checking = true;
        std::size_t base = 0;
        std::optional<std::size_t> rawAt;  // a raw byte comes next, for the text there
        std::size_t window = 0;            // found when first needed: a short script reads back at its end
        void begin(int entry, std::size_t at) {
            const std::size_t start = bytes.size() + loss.overflow;
            if (!checking) {
                if (entry < 0) rawAt = at;
                return;
            }
            if (start >= loss.room.bytes) {
                readBack.close(start - base);
                return;
            }
            readBack.begin(entry, start - base, at);
            if (readBack.waiting() < 4096) return;
            if (window == 0) window = longestRead(table);
            readBack.readOn(std::span(bytes).subspan(base), window);
        }
        void put(const std::uint8_t* data, std::size_t count, std::size_t at) {
            if (rawAt && count > 0 && (*rawToCheck)[data[0]] && bytes.size() < loss.room.bytes) {
                // The reading is in the start table before any entry of such a table.
                checking = true;
                base = bytes.size();
                readBack.begin(-1, 0, *rawAt);
            }
            rawAt.reset();
            const std::size_t kept = std::min(count, loss.room.bytes - bytes.size());
            bytes.insert(bytes.end(), data, data + kept);
            if (kept == count) return;
            if (firstOverflow == kNowhere) firstOverflow = at;
            loss.overflow += count - kept;
        }
        void uncovered(std::size_t at) {
            ++loss.uncovered;
            if (firstUncovered == kNowhere) {
                firstUncovered = at;
                loss.firstUncoveredCharacter = script[at];
            }
        }
    };
    // What is written is read back as the game reads it, from the start table: all of a long
    // script only where the table can make it read otherwise.
    ReadBack readBack(*m_table, StandardTable::startState());
    constexpr std::size_t kLongScript = std::size_t{1} << 16;
    const std::optional<std::array<bool, 256>> rawToCheck =
        size - begin > kLongScript ? rawBytesToCheck(*m_table) : std::nullopt;
    RoomSink sink{bytes,       loss,     firstUncovered, firstOverflow,
                  script,      readBack, *m_table,       rawToCheck,
                  !rawToCheck, 0,        std::nullopt,   0};

    StringText text{script};
    const TextReading reader(*m_table, text, true, m_encoding == InsertEncoding::FewestBytes);
    ReadState state = StandardTable::startState();
    const std::size_t chunk =
        std::max<std::size_t>(1, (size - begin + kScriptProgressSteps - 1) / kScriptProgressSteps);
    std::size_t nextReport = begin + chunk;
    std::size_t i = reader.skipLineEnds(begin);
    const bool lineEndsAreLayout = !m_table->lineBreakCode();
    // After a raw byte the next key is written the full way, so that it is read back: the two
    // may make another key.
    bool afterRaw = false;
    while (i < size) {
        const char32_t c = script[i];
        if (!afterRaw && !m_byLetter.empty() && state.size() == 1 && c < 0x10000 && m_byLetter[c]) {
            // In the start table, a character that is a standalone entry's whole text is its
            // key: a run of them is gathered in a small buffer, up to the next progress report.
            const std::size_t runEnd = progress ? std::min(size, std::max(nextReport, i + 1)) : size;
            const std::size_t from = i;
            // The entry written before ends here: the run's keys read back on their own.
            if (sink.checking) readBack.close(bytes.size() + loss.overflow - sink.base);
            std::array<std::uint8_t, kQuickBlock> block;
            bool more = true;
            while (more && i < runEnd) {
                const std::size_t fits = std::min(block.size(), room.bytes - bytes.size());
                std::size_t used = 0;
                for (; i < runEnd && used + 3 <= fits; ++i) {
                    const char32_t letter = script[i];
                    const std::uint32_t key = letter < 0x10000 ? m_byLetter[letter] : 0;
                    if (key == 0) {
                        more = false;
                        break;
                    }
                    block[used] = static_cast<std::uint8_t>(key >> 8);
                    block[used + 1] = static_cast<std::uint8_t>(key >> 16);
                    block[used + 2] = static_cast<std::uint8_t>(key >> 24);
                    used += key & 0xFF;
                    if (lineEndsAreLayout && i + 1 < size && (script[i + 1] == U'\r' || script[i + 1] == U'\n'))
                        i = reader.skipLineEnds(i + 1) - 1;
                }
                bytes.insert(bytes.end(), block.data(), block.data() + used);
                more = more && used + 3 <= fits;
            }
            if (i == from) {
                // Too little room left for the buffer: kept as far as it goes, the rest counted.
                const std::uint32_t key = m_byLetter[c];
                const std::array<std::uint8_t, 3> data{static_cast<std::uint8_t>(key >> 8),
                                                       static_cast<std::uint8_t>(key >> 16),
                                                       static_cast<std::uint8_t>(key >> 24)};
                sink.put(data.data(), key & 0xFF, i);
                i = reader.skipLineEnds(i + 1);
            }
        } else {
            afterRaw = c == U'<';
            i = reader.step(i, state, sink);
        }
        if (progress && (i >= nextReport || i >= size)) {
            progress(static_cast<double>(std::min(i, size) - begin) / static_cast<double>(size - begin) * 100.0);
            nextReport = i + chunk;
        }
    }
    if (sink.checking) readBack.finish(std::span(bytes).subspan(sink.base), bytes.size() + loss.overflow - sink.base);
    loss.misread = readBack.misread();
    if (firstUncovered != kNowhere) loss.firstUncovered = placeOf(script, firstUncovered);
    if (firstOverflow != kNowhere) loss.firstOverflow = placeOf(script, firstOverflow);
    if (loss.misread > 0) loss.firstMisread = placeOf(script, readBack.firstMisreadAt());
    return result;
}

// ----- the codec

class StandardCodec final : public TableCodec {
public:
    StandardCodec(std::shared_ptr<const StandardTable> table, bool shortcuts)
        : m_table(std::move(table)), m_shortcuts(shortcuts) {}

    void page(std::span<const std::uint8_t> document, std::size_t offset, std::size_t count,
              PageTexts& out) const override {
        // Entry by entry, the longest key first; an entry that runs past a row or the page's
        // end is read whole, from the document.
        out.tokens.reserve(count);
        ReadState state = stateAt(document, offset);
        std::size_t rowsBroken = 0;
        std::size_t k = 0;
        while (k < count) {
            for (; rowsBroken < k / kBytesPerRow; ++rowsBroken) out.text += U"\r\n";
            const int table = state.back().table;
            const StandardMatch match = m_table->read(document.subspan(offset + k), state);
            std::u32string_view shown = match.entry >= 0 ? m_table->shownText(match.entry) : U"#";
            std::u32string withParameters;
            if (match.entry >= 0) {
                const std::size_t key = m_table->entries()[static_cast<std::size_t>(match.entry)].bytes.size();
                if (match.length > key) {
                    withParameters =
                        std::u32string(shown) +
                        m_table->parameterText(match.entry, document.subspan(offset + k + key, match.length - key));
                    shown = withParameters;
                }
            }
            PageToken token;
            token.firstByte = static_cast<int>(k);
            token.byteCount = static_cast<int>(match.length);
            token.textStart = static_cast<int>(out.text.size());
            token.table = table;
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

    std::optional<std::vector<std::uint8_t>> typedBytes(char32_t c, int table) const override {
        // The table the caret's entry was read in, then through one of its switches, then
        // the start table.
        auto entryOf = [&](int in) {
            const int node = m_table->textStep(m_table->textRoot(in), c);
            return node < 0 ? -1 : m_table->entryAt(node);
        };
        const auto& entries = m_table->entries();
        if (const int entry = entryOf(table); entry >= 0) return entries[static_cast<std::size_t>(entry)].bytes;
        for (const int sw : m_table->switchesOf(table)) {
            const int entry = entryOf(entries[static_cast<std::size_t>(sw)].targets.front().table);
            if (entry < 0) continue;
            std::vector<std::uint8_t> bytes = entries[static_cast<std::size_t>(sw)].bytes;
            const KeyBytes& key = entries[static_cast<std::size_t>(entry)].bytes;
            bytes.insert(bytes.end(), key.begin(), key.end());
            return bytes;
        }
        if (const int entry = table == 0 ? -1 : entryOf(0); entry >= 0)
            return entries[static_cast<std::size_t>(entry)].bytes;
        return std::nullopt;
    }

    bool refusalIsTold() const override { return true; }

    std::vector<std::uint8_t> searchBytes(std::u32string_view text) const override {
        // As the insert reads text from the start table (escapes aside); a character that
        // begins no entry's text gives nothing.
        struct Collect {
            std::vector<std::uint8_t> bytes;
            void put(const std::uint8_t* data, std::size_t count, std::size_t) {
                bytes.insert(bytes.end(), data, data + count);
            }
            void uncovered(std::size_t) {}
        } collect;
        StringText source{text};
        const TextReading reader(*m_table, source, false);
        ReadState state = StandardTable::startState();
        for (std::size_t i = 0; i < text.size();) i = reader.step(i, state, collect);
        return std::move(collect.bytes);
    }

    bool knowsCharacter(char32_t c) const override { return m_table->knowsCharacter(c); }

    std::unique_ptr<ScriptWriter> writer() const override {
        return std::make_unique<StandardWriter>(m_table, m_shortcuts);
    }
    std::unique_ptr<ScriptReader> reader(InsertEncoding encoding) const override {
        return std::make_unique<StandardReader>(m_table, encoding, m_shortcuts);
    }

    std::u32string copyText(std::span<const std::uint8_t> document, std::size_t first,
                            std::size_t length) const override {
        // The range runs on to the end of the entry the page reads its last byte in.
        first = std::min(first, document.size());
        const std::size_t last = first + std::min(length, document.size() - first);
        ReadState state = stateAt(document, first);
        std::size_t end = first;
        while (end < last) end += m_table->read(document.subspan(end), state).length;
        // Written as the dump writes it, so the insert's reading (the paste's) gives it back.
        std::u32string text = StandardWriter(m_table, m_shortcuts).text(document.subspan(first, end - first));
        // That reading passes over line ends unless one is a byte: here they are the dump's layout.
        if (!m_table->lineBreakCode()) std::erase_if(text, [](char32_t c) { return c == U'\r' || c == U'\n'; });
        return text;
    }

    PasteReading pasteReading(std::u32string_view text) const override {
        // As the insert reads a script.
        struct Collect {
            PasteReading& out;
            void put(const std::uint8_t* data, std::size_t count, std::size_t) {
                out.bytes.insert(out.bytes.end(), data, data + count);
            }
            void uncovered(std::size_t at) { out.uncovered.push_back(at); }
        };
        PasteReading reading;
        Collect collect{reading};
        StringText source{text};
        const TextReading reader(*m_table, source);
        ReadState state = StandardTable::startState();
        for (std::size_t i = reader.skipLineEnds(0); i < text.size();) i = reader.step(i, state, collect);
        return reading;
    }

private:
    // The reading at offset: a page that begins inside a string is read from that string's
    // start, looking back no further than kStringLookBack bytes.
    ReadState stateAt(std::span<const std::uint8_t> document, std::size_t offset) const {
        ReadState state = StandardTable::startState();
        if (!m_table->switches()) return state;
        std::size_t at = offset > kStringLookBack ? offset - kStringLookBack : 0;
        while (at < offset) {
            ReadState before = state;
            const StandardMatch match = m_table->read(document.subspan(at), state);
            if (at + match.length > offset) return before;
            at += match.length;
        }
        return state;
    }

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
    bool m_shortcuts;
};

}  // namespace

std::unique_ptr<ScriptWriter> makeStandardWriter(std::shared_ptr<const StandardTable> table, std::size_t window) {
    return std::make_unique<StandardWriter>(std::move(table), true, window);
}

std::unique_ptr<TableCodec> makeStandardCodec(std::shared_ptr<const StandardTable> table, bool shortcuts) {
    return std::make_unique<StandardCodec>(std::move(table), shortcuts);
}

}  // namespace tessary
