#pragma once
// What a table codec's script reader and writer exchange with the script windows: progress,
// the room an insert has, what it would lose, and the first place it cannot read.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tessary {

// Called a few dozen times during a long conversion with the share done, 0 to 100.
using ScriptProgress = std::function<void(double percent)>;

inline constexpr int kScriptProgressSteps = 40;

// A place in the script file; lines and columns count from 1 over the whole file, head
// included, each of CR LF, a lone CR and a lone LF ending a line as an editor shows it.
struct ScriptPlace {
    std::size_t line = 0;
    std::size_t column = 0;
};

// The first place of a script that gives no byte the table can name; the insert stops there.
struct ScriptProblem {
    enum class Kind {
        BadEscape,         // "<$" not followed by two hex digits and ">"
        NoEndEntry,        // "<End>" without an end entry in the table
        NoLineBreakEntry,  // a line break without a line-break entry
        KeyNamesNoByte,    // character's entry has a key (key) that names no single byte
    };
    Kind kind = Kind::BadEscape;
    std::size_t line = 0;
    std::size_t column = 0;
    char32_t character = 0;  // KeyNamesNoByte
    std::u32string key;      // KeyNamesNoByte
};

// How an insert chooses among entries whose texts overlap: the longest text at each place
// (what a dump's own texts read back as), or the way through the text that gives the fewest
// bytes in the table the reading is in.
enum class InsertEncoding { LongestMatch, FewestBytes };

// How many bytes an insert can write from its starting offset.
struct InsertRoom {
    std::size_t bytes = std::numeric_limits<std::size_t>::max();
    bool documentEnd = false;  // the document ends before the range does
};

// What an insert would drop of a script, found before anything is written.
struct ScriptLoss {
    // Characters that give no byte: no entry's text begins there (a lone CR before CR LF
    // among them).
    std::size_t uncovered = 0;
    ScriptPlace firstUncovered;
    char32_t firstUncoveredCharacter = 0;
    // "<end>", "<END>"...: read as plain characters, not as the end mark.
    std::size_t otherCaseEndMarks = 0;
    ScriptPlace firstOtherCaseEndMark;
    // Bytes beyond the room, counted without being kept; the end marks among them.
    std::size_t overflow = 0;
    std::size_t overflowEndMarks = 0;
    ScriptPlace firstOverflow;
    // Bytes written for an entry that the game would read as other text: a switch's table
    // still holding the reading where the text needs another, or a longer key the next bytes
    // complete. firstMisread is the first such entry's text.
    std::size_t misread = 0;
    ScriptPlace firstMisread;
    InsertRoom room;
    // Fewer bytes than the room holds now: the room's last shortBy bytes keep their old
    // content. The text is cut into strings after each end and line-break byte, in the new
    // bytes and in the room's current ones alike; the first string of the script that starts
    // at another offset than the string of the same number does now has moved, by movedBy
    // bytes, earlier or later. Its first character stands at firstMoved. No string moves when
    // only the last one is shorter, or when the script ends its strings before the room does
    // (fewerStrings) or cuts the room's last string into several (moreStrings).
    std::size_t shortBy = 0;
    bool moved = false;
    bool fewerStrings = false;
    bool moreStrings = false;
    ScriptPlace firstMoved;
    std::size_t movedBy = 0;
    bool movedEarlier = true;

    bool lost() const { return uncovered > 0 || otherCaseEndMarks > 0 || overflow > 0 || misread > 0; }
    bool any() const { return lost() || shortBy > 0; }
    // The question put to the user before anything is written.
};

// What a script gives: the bytes that fit the room, and what does not reach the document.
struct ScriptBytes {
    std::vector<std::uint8_t> bytes;
    ScriptLoss loss;
    // With InsertEncoding::FewestBytes: the bytes the longest match would give, kept and
    // overflowing alike, to tell what the choice saved.
    std::optional<std::size_t> longestMatchBytes;
    // Bytes fewer than the longest match (negative: more, for characters it would lose).
    long long savedBytes() const {
        if (!longestMatchBytes) return 0;
        return static_cast<long long>(*longestMatchBytes) - static_cast<long long>(bytes.size() + loss.overflow);
    }
};

}  // namespace tessary
