#pragma once
// A table in the standard form translators share: keys of any whole number of bytes, end
// and line-break entries that carry their byte in the key, logical tables ("@ID"), linked
// entries and table switches. Bytes are read by the longest key that matches in the table
// the reading is in, text by the longest entry text that matches. Where the simple form
// gives a line a meaning, it keeps it: "*=XX" and "/=XX" name the line-break and end bytes;
// of two entries with one key the later is read; of two with one text the shorter key is
// written, of keys as long the later one.
//
// Logical tables: every "@ID" line starts one (consecutive "@" lines name the same table),
// and entries belong to the table above them; entries before any "@" line, or else the
// first "@" table, make the start table. A switch entry, "!XX=[ID],N" or "!XX=label,<@ID>:N"
// with several "<@ID>:N" in order, sends the reading to table ID after its bytes: N > 0 for
// that many matches, N = 0 until bytes have no entry there (they are then read in the table
// before), N = -1 until the switch's own bytes come again. Then the reading falls back to the
// table before (a stack). A switch's own match counts as one of the matches of the table it
// is found in. An end entry ends the string: the next is read from the start table. A
// switch naming no table of the file is read as a plain entry, its text after "=" shown.
//
// Several files read as one table: each file's logical tables follow the last file's, a
// file's entries before its first "@" line making a table of their own (no switch can name
// it), and a switch may name a table of any of the files. The first file's start table is
// the start table unless another is chosen.
//
// Control codes: "$XX=[label],name=%X,name=%D,..." takes one parameter byte after its key for
// each name, shown inside the label in hex (%X, "$A4"), decimal (%D, "52") or binary (%B,
// "%00110100"): "[Color palette=$A4 index=52]". The older "$XX=label,N" takes N bytes, shown
// after the label as escapes. Parameter bytes are never read as text.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tessary {

enum class StandardKind : std::uint8_t {
    Text,       // XX=text
    End,        // /XX=text or /XX: ends a string
    LineBreak,  // *XX=text or *XX: a line break in the game's text
    Linked,     // $XX=label,count: its label stands for the bytes
    Switch,     // !XX=...: switches tables
};

// One parameter byte of a control code: its name and how it is shown (U'X', U'D' or U'B').
struct ControlParam {
    std::u32string name;
    char32_t format = U'X';
};

// Where a switch sends the reading, and for how long.
struct SwitchTarget {
    std::u32string id;
    int table = -1;   // the logical table; -1 when no table has the ID
    int matches = 0;  // > 0: that many matches; 0: until bytes have no entry; -1: until the switch comes again
};

// An entry's key. Keys of up to 12 bytes, those of every real table, are held in place and
// longer ones on the heap: a table of tens of thousands of entries allocates nothing per key.
class KeyBytes {
public:
    KeyBytes() = default;
    KeyBytes(std::initializer_list<std::uint8_t> bytes) { std::copy(bytes.begin(), bytes.end(), resize(bytes.size())); }
    KeyBytes(const KeyBytes& other) { std::copy(other.begin(), other.end(), resize(other.size())); }
    KeyBytes(KeyBytes&& other) noexcept
        : m_size(std::exchange(other.m_size, 0)), m_short(other.m_short), m_long(std::move(other.m_long)) {}
    KeyBytes& operator=(const KeyBytes& other) {
        if (this != &other) std::copy(other.begin(), other.end(), resize(other.size()));
        return *this;
    }
    KeyBytes& operator=(KeyBytes&& other) noexcept {
        m_size = std::exchange(other.m_size, 0);
        m_short = other.m_short;
        m_long = std::move(other.m_long);
        return *this;
    }
    ~KeyBytes() = default;

    // Makes the key size bytes long, its bytes unset, and gives where they go.
    std::uint8_t* resize(std::size_t size) {
        m_long.reset(size > kInPlace ? new std::uint8_t[size] : nullptr);
        m_size = static_cast<std::uint32_t>(size);
        return m_long ? m_long.get() : m_short.data();
    }
    const std::uint8_t* data() const { return m_long ? m_long.get() : m_short.data(); }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const std::uint8_t* begin() const { return data(); }
    const std::uint8_t* end() const { return data() + m_size; }
    std::uint8_t front() const { return *data(); }
    std::uint8_t operator[](std::size_t i) const { return data()[i]; }
    operator std::span<const std::uint8_t>() const { return {data(), m_size}; }
    operator std::vector<std::uint8_t>() const { return {begin(), end()}; }
    bool operator==(const KeyBytes& other) const { return std::equal(begin(), end(), other.begin(), other.end()); }
    friend bool operator==(const KeyBytes& key, std::span<const std::uint8_t> bytes) {
        return std::equal(key.begin(), key.end(), bytes.begin(), bytes.end());
    }

private:
    static constexpr std::size_t kInPlace = 12;
    std::uint32_t m_size = 0;
    std::array<std::uint8_t, kInPlace> m_short{};
    std::unique_ptr<std::uint8_t[]> m_long;
};

struct StandardEntry {
    KeyBytes bytes;
    std::u32string text;     // the text after "=" (the label for a linked entry)
    std::uint32_t line = 0;  // 1-based line of the file
    int table = 0;           // the logical table it belongs to
    StandardKind kind = StandardKind::Text;
    // A "*=XX" or "/=XX" line, its byte after "=": the page shows "*" or "/", and a script
    // holds a line end (text empty) or "<End>" (the text).
    bool codeAfterEquals = false;
    // The text's "\\n" marks are line ends of a script's layout: a dump writes a line end for
    // each, and the insert, which passes over line ends, reads the text without them. Not
    // for a text of marks alone, nor in a table whose line ends are a byte ("*=XX").
    bool lineMarks = false;
    std::uint32_t linkedBytes = 0;
    // A switch: its targets in order. Followed when every one names a table; the text is
    // then the label (empty for "[ID],N"), otherwise everything after "=".
    std::vector<SwitchTarget> targets;
    bool followed() const { return kind == StandardKind::Switch && !targets.empty(); }
    // A control code: its named parameters (the text is then the label without a closing
    // "]", kept in closing), or the count of bytes the older linked form takes (linkedBytes).
    std::vector<ControlParam> params;
    std::u32string closing;
    std::size_t parameterBytes() const { return params.empty() ? linkedBytes : params.size(); }
};

// A logical table: its "@" names and the line of the first, in which file.
struct LogicalTable {
    std::vector<std::u32string> ids;
    std::size_t line = 0;   // 0 for a file's entries before any "@" line
    std::size_t file = 0;   // which of the files read, from 0
    std::size_t order = 0;  // its place in the files, the first file's start table 0
};

// One table a reading is in: the start table at the bottom of the stack, a switch's
// target above it.
struct ReadFrame {
    enum class Mode : std::uint8_t { Start, Count, UntilNoEntry, UntilSwitchAgain };
    int table = 0;
    Mode mode = Mode::Start;
    int remaining = 0;  // Count: matches left
    int entry = -1;     // the switch that made the frame
    bool operator==(const ReadFrame&) const = default;
};
using ReadState = std::vector<ReadFrame>;

// The longest entry found at a place; entry -1 when none matches.
struct StandardMatch {
    int entry = -1;
    std::size_t length = 0;  // bytes or characters matched
};

// Trie edges: (node, label) -> child, in one open-addressed array that grows by doubling, so
// a table of tens of thousands of entries costs a few allocations, not one per edge.
class EdgeMap {
public:
    // The child for key, made by calling make() when there is none yet.
    template <typename Make>
    int findOrAdd(std::uint64_t key, Make make) {
        if ((m_used + 1) * 4 > m_slots.size() * 3) grow();
        std::size_t at = slotOf(key);
        while (m_slots[at].child >= 0) {
            if (m_slots[at].key == key) return m_slots[at].child;
            at = (at + 1) & (m_slots.size() - 1);
        }
        const int child = make();
        m_slots[at] = {key, child};
        ++m_used;
        return child;
    }
    int find(std::uint64_t key) const {
        if (m_slots.empty()) return -1;
        for (std::size_t at = slotOf(key);; at = (at + 1) & (m_slots.size() - 1)) {
            if (m_slots[at].child < 0) return -1;
            if (m_slots[at].key == key) return m_slots[at].child;
        }
    }

private:
    struct Slot {
        std::uint64_t key = 0;
        int child = -1;
    };
    std::size_t slotOf(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 20) & (m_slots.size() - 1);
    }
    void grow() {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        for (const Slot& slot : old) {
            if (slot.child < 0) continue;
            std::size_t at = slotOf(slot.key);
            while (m_slots[at].child >= 0) at = (at + 1) & (m_slots.size() - 1);
            m_slots[at] = slot;
        }
    }
    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
};

class StandardTable {
public:
    // Whether some line uses a construct only the standard form gives a meaning: a key of
    // two bytes or more or with a lower-case hex digit, "/XX" or "*XX" with the byte in the
    // key, "@name", "$XX=" or "!XX=".
    static bool usesStandardForm(std::u32string_view text);

    static StandardTable parse(std::u32string_view text);
    // Several files as one table, startTable (a place in the files, LogicalTable::order)
    // the start table. The start table is always tables()[0]: the others follow in order.
    static StandardTable parseFiles(std::span<const std::u32string_view> texts, std::size_t startTable = 0);

    const std::vector<StandardEntry>& entries() const { return m_entries; }
    // The start table's first "@" name.
    const std::u32string& tableId() const { return m_tableId; }
    const std::vector<LogicalTable>& tables() const { return m_tables; }
    // Whether some switch is followed: a reading's table then depends on what came before.
    bool switches() const { return m_switches; }
    // The followed switches of a table, as entry numbers.
    const std::vector<int>& switchesOf(int table) const { return m_switchesOf[static_cast<std::size_t>(table)]; }
    // Switch targets that name no table: how many, and the first one's line and ID.
    std::size_t unknownTargets() const { return m_unknownTargets; }
    std::size_t firstUnknownTargetLine() const { return m_firstUnknownTargetLine; }
    const std::u32string& firstUnknownTarget() const { return m_firstUnknownTarget; }
    std::size_t firstUnknownTargetFile() const { return m_firstUnknownTargetFile; }
    // The byte of the last "*=XX" line: a script's line ends are that byte, not layout.
    std::optional<std::uint8_t> lineBreakCode() const { return m_lineBreakCode; }
    // Lines that are neither entries, comments ("#", ";"), IDs nor blank.
    std::size_t unreadLines() const { return m_unreadLines; }
    std::size_t firstUnreadLine() const { return m_firstUnreadLine; }
    std::size_t firstUnreadFile() const { return m_firstUnreadFile; }

    // The longest key of a logical table that bytes begin with.
    StandardMatch matchBytes(std::span<const std::uint8_t> bytes, int table = 0) const;

    // A reading in the start table.
    static ReadState startState() { return ReadState(1); }
    // Reads one entry (or one byte no entry covers) at the start of bytes in the state's
    // table, and moves the state on past it.
    StandardMatch read(std::span<const std::uint8_t> bytes, ReadState& state) const;
    // Moves the state on past an entry read or written in its top table.
    void advance(ReadState& state, int entry) const;
    // Leaves the top table for the one before.
    static void fallBack(ReadState& state);

    // The text trie, for reading text that runs across several pieces: textRoot(table) is
    // a table's root (0 for the start table); textStep gives the node after one more
    // character, or -1.
    int textRoot(int table) const { return m_textRoots[static_cast<std::size_t>(table)]; }
    int textStep(int node, char32_t c) const;
    int entryAt(int node) const { return m_textNodes[static_cast<std::size_t>(node)].entry; }
    bool hasLongerTexts(int node) const { return m_textNodes[static_cast<std::size_t>(node)].hasChildren; }
    // The longest entry text of a logical table that text begins with.
    StandardMatch matchText(std::u32string_view text, int table = 0) const;

    // What the page shows for an entry: its text; "/" or "*" for an end or line break without one.
    std::u32string_view shownText(int entry) const;
    // What the page and a script show for a control code's parameter bytes (those there are).
    std::u32string parameterText(int entry, std::span<const std::uint8_t> parameters) const;
    // One parameter's value: "$A4" (X), "52" (D) or "%00110100" (B).
    static std::u32string parameterValue(char32_t format, std::uint8_t value);
    // A text without its "\\n" marks ("\\\\" is a backslash, kept), and with each as CR LF.
    static std::u32string withoutLineMarks(std::u32string_view text);
    static std::u32string withLineEnds(std::u32string_view text);
    // Whether some entry's text holds the character.
    bool knowsCharacter(char32_t c) const;

private:
    void index();

    void readFile(std::u32string_view text, std::size_t file);
    void putFirst(std::size_t startTable);
    void resolveSwitches();

    // Gathered as the files are read, so that later steps need not each go over every entry.
    struct ReadTotals {
        std::size_t keyBytes = 0;
        std::size_t textCharacters = 0;
        char32_t highestBasic = 0;  // of the texts' characters in the basic plane
        bool switchEntries = false;
        bool backslashes = false;  // some text may hold "\\n" marks
    };
    void tally(const StandardEntry& entry);

    std::vector<StandardEntry> m_entries;
    ReadTotals m_totals;
    std::u32string m_tableId;
    std::vector<LogicalTable> m_tables;
    bool m_switches = false;
    std::vector<std::vector<int>> m_switchesOf;
    std::size_t m_unknownTargets = 0;
    std::size_t m_firstUnknownTargetLine = 0;
    std::u32string m_firstUnknownTarget;
    std::size_t m_firstUnknownTargetFile = 0;
    std::vector<int> m_byteRoots;  // each table's root node
    std::vector<int> m_textRoots;
    std::optional<std::uint8_t> m_lineBreakCode;
    std::size_t m_unreadLines = 0;
    std::size_t m_firstUnreadLine = 0;
    std::size_t m_firstUnreadFile = 0;

    struct ByteNode {
        int entry = -1;
        bool hasChildren = false;
        int dense = -1;  // a root's and its children's: their own 256 children in m_denseChildren
    };
    std::vector<ByteNode> m_byteNodes;
    std::vector<int> m_denseChildren;  // blocks of 256: a two-byte key takes two lookups
    EdgeMap m_byteEdges;               // (node << 8 | byte) -> node, below the dense blocks

    struct TextNode {
        int entry = -1;
        bool hasChildren = false;
    };
    std::vector<TextNode> m_textNodes;
    // What the page shows for each entry, in one pool: a redraw reads these, not the entries.
    std::u32string m_shownPool;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_shown;  // offset, length
    std::vector<int> m_textRootBasic;                              // the start table's root's children in the BMP
    EdgeMap m_textEdges;                                           // (node << 21 | character) -> node
    std::vector<bool> m_knownBasic;
    std::unordered_set<char32_t> m_knownOther;
};

}  // namespace tessary
