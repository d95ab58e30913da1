#pragma once
// Dump and insert by pointers: a pointer table's strings written as an Atlas command file
// (one string per pointed place, every pointer's line before it), and such a file placed back
// into the text area and the free ranges the user lists, every pointer rewritten. Toolkit-free.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "atlas/atlas_script.h"
#include "pointers/pointer_table.h"

namespace tessary {

class CharTable;

// Bytes from start up to end (exclusive).
struct ByteSpan {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t size() const { return end - start; }
    bool operator==(const ByteSpan&) const = default;
};

// One string a table's pointers point to: it ends at an end entry of the table, at the next
// pointed place, or at the file's end.
struct PointedString {
    ByteSpan bytes;
    std::vector<std::size_t> pointers;  // the numbers of the pointers to it, in order
};

// The strings a table's pointers point to, by place (a place several pointers share once),
// each up to its end; pointers outside the file point to none.
std::vector<PointedString> pointedStrings(std::span<const std::uint8_t> file, const std::vector<PointerEntry>& entries,
                                          const CharTable& table);

struct PointerDumpOptions {
    std::string romName;  // for the script's first comment
    // The table's files in its order, as #ADDTBL names them from where the script lies.
    std::vector<std::string> tableNames;
    bool comments = false;  // each string's original text also as "//" lines before it
};

// Why a table cannot be dumped as an Atlas command file: a width or mapping Atlas cannot write.
struct PointerRefusal {
    std::string text;
};

// The Atlas command file for the table's strings: #JMP over the text area (from the first
// pointed string to the end of the last), the #SMA/#HDR that make Atlas write each pointer's
// value as the definition maps it, and for each string its pointers' #W16/#W24/#W32 lines
// (#WLB and #WHB for split tables) and its text, which an Atlas run reads back as the same
// bytes. Unchanged, running it gives back the same file. Refused when the table's start table
// is not the first of its file (startTableRefusal), which Atlas cannot start a run at.
std::variant<std::string, PointerRefusal> dumpByPointers(std::span<const std::uint8_t> file,
                                                         const PointerTableDefinition& definition,
                                                         const CharTable& table, const PointerDumpOptions& options);

// A script read for an insert by pointers: its text areas (#JMP), then each string with the
// pointers whose lines come before it.
struct ScriptString {
    std::size_t line = 0;  // of its first text line
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> pointers;  // numbers of the definition's pointers
};
struct PointerScript {
    std::vector<ByteSpan> areas;
    std::vector<ScriptString> strings;
};

// Reads an Atlas command file of the commands dumpByPointers writes (#VAR, #ADDTBL,
// #ACTIVETBL, #JMP, #SMA, #HDR, #ENDIANSWAP and the pointer lines; the definition, not #SMA
// and #HDR, decides each pointer's value). Text goes through the active table, or the page's
// table while the script names none. Any other command, a pointer line that is not one of the
// definition's pointers, or text no entry covers is refused with its line.
std::variant<PointerScript, AtlasMessage> readPointerScript(std::u32string_view script, const std::string& fileName,
                                                            const PointerTableDefinition& definition,
                                                            std::uint64_t fileSize, const TableLoader& loadTable,
                                                            const CharTable* pageTable);

// Free ranges as the user lists them: one "start-end" a line, hex, the end exclusive; blank
// lines are skipped. The ranges, or what is wrong with the first line that is not one.
std::variant<std::vector<ByteSpan>, std::string> parseFreeRanges(std::u32string_view text, std::uint64_t fileSize);

// Why the free ranges cannot take strings safely: the first that overlaps a text area (the
// strings fill those first, back to back, so one could be written over another) or a pointer
// of one of the tables (both tables of split ones), named with what it overlaps. Nothing when
// every free range lies clear of them.
std::optional<std::string> freeRangeOverlap(std::span<const ByteSpan> freeRanges, std::span<const ByteSpan> textAreas,
                                            std::span<const PointerTableDefinition> tables);

// Where each string goes: the first range (the text areas, then the free ranges, in order) with
// room left for it whose place every one of its pointers can point to; in each range the strings
// lie back to back in script order.
struct InsertPlan {
    struct Use {
        ByteSpan range;
        std::uint64_t used = 0;
    };
    std::vector<Use> ranges;
    std::vector<std::optional<std::uint64_t>> places;  // per string; nothing when it fits nowhere
    // The first string that fits nowhere; strings before it can be written alone.
    std::optional<std::size_t> firstMisfit() const;
};
InsertPlan planInsert(const PointerScript& script, std::span<const ByteSpan> freeRanges,
                      const PointerTableDefinition& definition, std::uint64_t fileSize);

// Writes the first count strings of the plan and their pointers into file.
void applyInsertPlan(std::span<std::uint8_t> file, const PointerScript& script, const InsertPlan& plan,
                     const PointerTableDefinition& definition, std::size_t count);

}  // namespace tessary
