/*
 * Turns a file of Cartographer commands into Atlas scripts that dump a ROM's strings and insert
 * them back in place. dumpCartographer builds one Dumper and calls dump once. read parses the
 * lines into Blocks and #SUB TABLE names, and finished checks each block when its #END BLOCK is
 * reached. Every sub table is loaded before any block is written. dumpBlock loads and declares the
 * block's table, then reads its strings through the shared AtlasStrings twice: once to size the
 * output and find runs, once to write #JMP, pointer and text lines. Errors gather in m_result, and
 * any error leaves no script at all; with perBlock each block gets its own script, head and
 * declarations, otherwise all blocks share one.
 */
#include "atlas/cartographer_dump.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "atlas/atlas_text.h"
#include "atlas/command_text.h"
#include "core/number_text.h"
#include "core/table_load.h"
#include "core/text_codec.h"
#include "tables/standard_table.h"

namespace tessary {
namespace {

using command_text::dollarHex;
using command_text::upperAscii;

// "$1A3" added to out.
void appendHex(std::uint64_t value, std::string& out) {
    // Digit characters indexed by a nibble's value.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Sixteen nibbles hold any 64-bit value.
    char digits[16];
    std::size_t count = 0;
    // The do-while writes one digit even for zero, giving "$0". Digits are gathered lowest first,
    // so $1A3 collects '3', 'A', '1' and is written back reversed.
    do {
        digits[count++] = kDigits[value & 15];
        value >>= 4;
    } while (value != 0);
    out += '$';
    while (count > 0) out += digits[--count];
}

// A negative value drops dollarHex's first character and puts "$-" in its place, so the sign
// follows the dollar. If dollarHex(16) gives "$10", then -16 gives "$-10".
std::string signedHex(std::int64_t value) {
    return value < 0 ? "$-" + dollarHex(static_cast<std::uint64_t>(-value)).substr(1)
                     : dollarHex(static_cast<std::uint64_t>(value));
}

// Strips only spaces and tabs, not '\r'. A line that is all blanks gives an empty string.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// "$1F", "$-10", "-$10" or decimal digits.
std::optional<std::int64_t> cartographerNumber(std::string_view text) {
    bool negative = false;
    if (text.starts_with('-')) {
        negative = true;
        text.remove_prefix(1);
    }
    const bool hexNumber = text.starts_with('$');
    if (hexNumber) text.remove_prefix(1);
    if (!negative && text.starts_with('-')) {
        negative = true;
        text.remove_prefix(1);
    }
    // A bare "$" or "-" leaves nothing and fails. The 15-digit cap keeps the value inside int64:
    // 15 hex digits are 60 bits.
    if (text.empty() || text.size() > 15) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (hexNumber && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (hexNumber && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit < 0) return std::nullopt;
        value = value * (hexNumber ? 16 : 10) + digit;
    }
    return negative ? -value : value;
}

// Relative needs #BASE POINTER. RelativePc also adds each pointer's own offset, and Raw reads one
// script range with no pointer table.
enum class Method { Pointer, Relative, RelativePc, Raw };

// One block's settings, filled in by its commands and checked by finished; the optional fields are
// the ones whose presence finished tests.
struct Block {
    // The line of the first command that opened the block, which need not be #BLOCK NAME.
    std::size_t line = 0;  // where it began
    std::string name;
    std::optional<Method> method;
    bool fixedString = false;
    std::int64_t stringLength = 0;
    bool bigEndian = false;
    std::optional<std::int64_t> tableStart, tableStop, pointerSize, scriptStart, scriptStop, base;
    // Bytes skipped between one pointer and the next.
    std::int64_t pointerSpace = 0;
    std::int64_t stringsPerPointer = 1;
    std::string table;
    bool comments = false;
    bool atlasPointers = false;
};

// A single-use dump: errors, tables and table variables gather in members, and dump moves m_result
// out at its end.
class Dumper {
public:
    // Holds references to file, loadTable and tableName, so these must outlive the Dumper.
    Dumper(std::span<const std::uint8_t> rom, const std::string& file, const TableLoader& loadTable,
           const TableNameInOutput& tableName)
        : m_rom(rom), m_file(file), m_loadTable(loadTable), m_tableName(tableName) {}

    CartographerDump dump(std::u32string_view commands, bool perBlock, const AtlasProgress& progress) {
        read(commands);
        // A sub table is read even when no switch needs it: the user named it.
        for (const auto& [name, line] : m_subTables)
            if (!loaded(name, line, "#SUB TABLE")) break;
        // A failure while reading the commands or loading a sub table stops the dump before any
        // block is written.
        if (!m_result.errors.empty()) return std::move(m_result);
        // The single script gets one head here, while per-block scripts each get their own at 178.
        std::string whole = perBlock ? std::string() : head();
        // Cleared for each block in perBlock mode so every script declares its own tables; in
        // whole mode a table is declared once for all blocks.
        std::vector<std::string> declared;  // the tables the script has loaded, in #ADDTBL order
        // The loop stops after the first block that reports an error.
        for (std::size_t i = 0; i < m_blocks.size() && m_result.errors.empty(); ++i) {
            if (perBlock) declared.clear();
            // Each block a like share of the whole.
            m_blockDone = [&, i](double part) {
                // Example: with 4 blocks and block i=1 half done, progress is (1 + 0.5) * 100 / 4
                // = 37.5.
                if (progress) progress((static_cast<double>(i) + part) * 100.0 / static_cast<double>(m_blocks.size()));
            };
            if (perBlock) {
                std::string text = head();
                dumpBlock(m_blocks[i], i + 1, declared, text);
                m_result.scripts.push_back(std::move(text));
            } else {
                dumpBlock(m_blocks[i], i + 1, declared, whole);
            }
            // Reports the block as complete even when dumpBlock returned early.
            m_blockDone(1.0);
        }
        // Any error discards every script, so partial output is not returned.
        if (!m_result.errors.empty()) {
            m_result.scripts.clear();
        } else if (!perBlock) {
            m_result.scripts.push_back(std::move(whole));
        }
        // Moving m_result out leaves the Dumper spent, so dump is called once.
        return std::move(m_result);
    }

private:
    void error(std::size_t line, std::string text) { m_result.errors.push_back({m_file, line, 0, std::move(text)}); }

    std::string head() const {
        std::string text = "// Dumped by Cartographer commands from " + m_file + "\n";
        if (!m_game.empty()) text += "//GAME NAME: " + m_game + "\n";
        return text;
    }

    void read(std::u32string_view commands) {
        // A leading byte-order mark is skipped.
        std::size_t at = commands.starts_with(U'\uFEFF') ? 1 : 0;
        std::size_t lineNumber = 0;
        std::optional<Block> open;
        // Using <= lets a final line after the last '\n' be read; the loop stops after any line
        // that records an error, so reading reports at most one error per line read.
        while (at <= commands.size() && m_result.errors.empty()) {
            const std::size_t end = std::min(commands.find(U'\n', at), commands.size());
            std::string line = toUtf8(commands.substr(at, end - at));
            ++lineNumber;
            // Cutting at "//" before trimming also cuts a value that contains "//".
            if (const auto comment = line.find("//"); comment != std::string::npos) line.resize(comment);
            line = trimmed(line);
            // trimmed keeps '\r', so on a CRLF line the '\r' is dropped after the first trim and
            // the text is trimmed again.
            if (line.ends_with('\r')) line = trimmed(line.substr(0, line.size() - 1));
            if (!line.empty()) readLine(line, lineNumber, open);
            if (end == commands.size()) break;
            at = end + 1;
        }
        // An unclosed block is reported at the line where it began.
        if (m_result.errors.empty() && open) error(open->line, "this block has no #END BLOCK");
        if (m_result.errors.empty() && m_blocks.empty())
            error(0, "the file holds no block (#BLOCK NAME ... #END BLOCK)");
    }

    void readLine(const std::string& line, std::size_t lineNumber, std::optional<Block>& open) {
        if (!line.starts_with('#')) {
            error(lineNumber, "\"" + line + "\" is not a command (#NAME: value)");
            return;
        }
        // The name is the text between '#' and the first ':', trimmed and uppercased. A line with
        // no colon, such as "#END BLOCK", gets an empty value.
        const auto colon = line.find(':');
        const std::string name =
            upperAscii(trimmed(line.substr(1, colon == std::string::npos ? std::string::npos : colon - 1)));
        const std::string value = colon == std::string::npos ? std::string() : trimmed(line.substr(colon + 1));
        // Applies to the whole file; a later #GAME NAME replaces an earlier one.
        if (name == "GAME NAME") {
            m_game = value;
            return;
        }
        // The name is written inside #ADDTBL("..."), so a quote would break that line. A name
        // given twice keeps the line of its first appearance.
        if (name == "SUB TABLE") {  // for every block, wherever it is written
            if (value.empty()) {
                error(lineNumber, "#SUB TABLE: give a table file");
            } else if (value.find('"') != std::string::npos || value.find('\0') != std::string::npos) {
                error(lineNumber, "#SUB TABLE: a table name with '\"' cannot be written in an Atlas script's #ADDTBL");
            } else if (std::ranges::find(m_subTables, value, &SubTable::name) == m_subTables.end()) {
                m_subTables.push_back({value, lineNumber});
            }
            return;
        }
        if (name == "END BLOCK") {
            if (!open) {
                error(lineNumber, "#END BLOCK ends no block");
                return;
            }
            // The block is closed whether or not it passes, so the next command opens a fresh one.
            if (finished(*open, lineNumber)) m_blocks.push_back(std::move(*open));
            open.reset();
            return;
        }
        // Any other command opens a block implicitly; #BLOCK NAME is not required to start one.
        if (!open) {
            open = Block{};
            open->line = lineNumber;
        }
        Block& block = *open;
        // lowest picks the message: negative means any number, 0 means 0 or more, and anything
        // above 0 means above 0.
        const auto number = [&](std::int64_t lowest) -> std::optional<std::int64_t> {
            const auto parsed = cartographerNumber(value);
            if (!parsed || *parsed < lowest) {
                error(lineNumber, "#" + name + ": \"" + value + "\" is not " +
                                      (lowest < 0    ? "a number"
                                       : lowest == 0 ? "a number of 0 or more"
                                                     : "a number above 0") +
                                      " (write hex as $1F, decimal as plain digits)");
                return std::nullopt;
            }
            return parsed;
        };
        // An answer that is neither Yes nor No records an error and leaves the flag false.
        const auto yesNo = [&](bool& flag) {
            const std::string answer = upperAscii(value);
            if (answer != "YES" && answer != "NO")
                error(lineNumber, "#" + name + " takes Yes or No, not \"" + value + "\"");
            flag = answer == "YES";
        };
        if (name == "BLOCK NAME") {
            block.name = value;
        } else if (name == "TYPE") {
            const std::string type = upperAscii(value);
            if (type != "NORMAL" && type != "FIXED_STRING")
                error(lineNumber, "#TYPE: \"" + value + "\" is not a type Tessary dumps (NORMAL or FIXED_STRING)");
            block.fixedString = type == "FIXED_STRING";
        } else if (name == "STRING LENGTH") {
            if (const auto n = number(1)) block.stringLength = *n;
        } else if (name == "METHOD") {
            const std::string method = upperAscii(value);
            if (method == "POINTER")
                block.method = Method::Pointer;
            else if (method == "POINTER_RELATIVE")
                block.method = Method::Relative;
            else if (method == "POINTER_RELATIVE_PC")
                block.method = Method::RelativePc;
            else if (method == "RAW")
                block.method = Method::Raw;
            else
                error(lineNumber, "#METHOD: \"" + value +
                                      "\" is not a method (POINTER, POINTER_RELATIVE, POINTER_RELATIVE_PC or RAW)");
        } else if (name == "POINTER ENDIAN") {
            const std::string endian = upperAscii(value);
            if (endian != "BIG" && endian != "LITTLE")
                error(lineNumber, "#POINTER ENDIAN takes BIG or LITTLE, not \"" + value + "\"");
            block.bigEndian = endian == "BIG";
        } else if (name == "POINTER TABLE START") {
            block.tableStart = number(0);
        } else if (name == "POINTER TABLE STOP") {
            block.tableStop = number(0);
        } else if (name == "POINTER SIZE") {
            // Only sizes 1 to 4 pass, because pointer values are read into an int64 byte by byte.
            block.pointerSize = number(1);
            if (block.pointerSize && *block.pointerSize > 4)
                error(lineNumber, "#POINTER SIZE: pointers of 1 to 4 bytes are read, not " + value);
        } else if (name == "POINTER SPACE") {
            if (const auto n = number(0)) block.pointerSpace = *n;
        } else if (name == "BASE POINTER") {
            // The base may be negative, down to -2^40.
            block.base = number(-(std::int64_t{1} << 40));
        } else if (name == "STRINGS PER POINTER") {
            if (const auto n = number(1)) block.stringsPerPointer = *n;
        } else if (name == "SCRIPT START") {
            block.scriptStart = number(0);
        } else if (name == "SCRIPT STOP") {
            block.scriptStop = number(0);
        } else if (name == "TABLE") {
            if (value.find('"') != std::string::npos || value.find('\0') != std::string::npos)
                error(lineNumber, "#TABLE: a table name with '\"' cannot be written in an Atlas script's #ADDTBL");
            block.table = value;
        } else if (name == "COMMENTS") {
            yesNo(block.comments);
        } else if (name == "ATLAS PTRS") {
            yesNo(block.atlasPointers);
        } else if (name == "STRING END" || name == "END CTRL" || name == "LINE LENGTH" || name == "LINE END" ||
                   name == "LINE CTRL" || name == "RELATIVE PC") {
            // These are known Cartographer commands that are rejected rather than ignored, since
            // the dump would not match what they ask for.
            error(lineNumber, "#" + name + " is a Cartographer command Tessary does not carry out");
        } else {
            error(lineNumber, "#" + name + " is not a Cartographer command");
        }
    }

    // Whether the block has what its method needs, each problem reported at #END BLOCK.
    bool finished(const Block& block, std::size_t line) {
        // Records the first missing setting at the #END BLOCK line. It returns whether the setting
        // was given, so the checks below stop at the first gap.
        const auto need = [&](bool given, const char* what) {
            if (!given) error(line, "the block that begins at line " + std::to_string(block.line) + " needs " + what);
            return given;
        };
        if (!need(block.method.has_value(), "#METHOD") || !need(!block.table.empty(), "#TABLE")) return false;
        if (block.fixedString && !need(block.stringLength > 0, "#STRING LENGTH for FIXED_STRING")) return false;
        const auto size = static_cast<std::int64_t>(m_rom.size());
        if (*block.method == Method::Raw) {
            if (!need(block.scriptStart && block.scriptStop, "#SCRIPT START and #SCRIPT STOP")) return false;
            // number(0) already keeps the start at 0 or more; this check keeps stop at or after
            // start and inside the ROM.
            if (*block.scriptStop < *block.scriptStart || *block.scriptStop >= size) {
                error(line, "the script range " + dollarHex(static_cast<std::uint64_t>(*block.scriptStart)) + " to " +
                                dollarHex(static_cast<std::uint64_t>(*block.scriptStop)) + " is not inside the file (" +
                                std::to_string(size) + " bytes)");
                return false;
            }
            return true;
        }
        if (!need(block.tableStart && block.tableStop && block.pointerSize,
                  "#POINTER TABLE START, #POINTER TABLE STOP and #POINTER SIZE"))
            return false;
        // Pointer and RelativePc fall back to a base of 0 through header's value_or.
        if (*block.method == Method::Relative && !need(block.base.has_value(), "#BASE POINTER")) return false;
        if (*block.tableStop < *block.tableStart || *block.tableStop >= size) {
            error(line, "the pointer table " + dollarHex(static_cast<std::uint64_t>(*block.tableStart)) + " to " +
                            dollarHex(static_cast<std::uint64_t>(*block.tableStop)) + " is not inside the file (" +
                            std::to_string(size) + " bytes)");
            return false;
        }
        if (block.atlasPointers && *block.pointerSize == 1) {
            error(line, "#ATLAS PTRS: Atlas writes pointers of 2, 3 or 4 bytes, not 1");
            return false;
        }
        return true;
    }

    // The table of name: one file, or several as tableSetText joins them.
    const CharTable* loaded(const std::string& name, std::size_t line, const std::string& command) {
        // Tables are cached by name, and a std::map keeps the returned pointer valid as more are
        // added. A failed load is not cached; it is reported with the command's name and gives
        // nullptr.
        auto found = m_tables.find(name);
        if (found == m_tables.end()) {
            auto read = m_loadTable(name);
            if (auto* reason = std::get_if<std::string>(&read)) {
                error(line, command + ": " + *reason);
                return nullptr;
            }
            found = m_tables.emplace(name, std::move(std::get<CharTable>(read))).first;
        }
        return &found->second;
    }

    // Variables are numbered in the order tables are first asked for, so the first is "Table1" and
    // the second "Table2". A table keeps its variable across every block and script.
    const std::string& variableOf(const std::string& name) {
        auto found = m_tableVariables.find(name);
        if (found == m_tableVariables.end())
            found = m_tableVariables.emplace(name, "Table" + std::to_string(m_tableVariables.size() + 1)).first;
        return found->second;
    }

    // The #VAR and #ADDTBL lines of a table the script has not loaded yet.
    void declare(const std::string& name, std::vector<std::string>& declared, std::string& lines) {
        // A table is declared once per declared list.
        if (std::ranges::find(declared, name) != declared.end()) return;
        declared.push_back(name);
        const std::string& variable = variableOf(name);
        lines += "#VAR(" + variable + ", TABLE)\n#ADDTBL(\"" + m_tableName(name) + "\", " + variable + ")\n";
    }

    // The block's table, declared in lines. A switch naming a table its file lacks reads
    // through the sub tables, which are declared too, and is read as the Atlas run will read
    // the script: the block's file first, then every table the script loaded, in order (those
    // of the blocks before it too).
    const CharTable* table(const Block& block, std::vector<std::string>& declared, std::string& lines) {
        // The block's own file is loaded and declared first.
        const CharTable* own = loaded(block.table, block.line, "#TABLE");
        if (!own) return nullptr;
        declare(block.table, declared, lines);
        // With no standard part, or no switch to a table its file lacks, the block reads through
        // its own table alone.
        if (!own->standard() || own->standard()->unknownTargets() == 0) return own;
        // Every sub table is declared. The combined table lists the block's file first, then the
        // other declared tables in declaration order, and is cached under tableSetText's joined
        // name.
        for (const SubTable& sub : m_subTables) declare(sub.name, declared, lines);
        std::vector<std::string> files{block.table};
        for (const std::string& name : declared)
            if (name != block.table) files.push_back(name);
        if (files.size() == 1) return own;
        return loaded(tableSetText(files), block.line, "#SUB TABLE");
    }

    // Gives a length only for FIXED_STRING blocks, which finished has checked is above 0.
    static std::optional<std::size_t> fixedLength(const Block& block) {
        if (!block.fixedString) return std::nullopt;
        return static_cast<std::size_t>(block.stringLength);
    }

    // Adds text's lines, each as a comment.
    static void appendCommented(std::string_view text, std::string& out) {
        // A last line without '\n' is still written, and no empty comment follows a trailing
        // newline: "A\nB\n" becomes "//A\n//B\n".
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = std::min(text.find('\n', at), text.size());
            out += "//";
            out += text.substr(at, end - at);
            out += '\n';
            at = end + 1;
        }
    }

    // Reads up to count strings from start, never past bound, into m_pieces; gives where they end.
    std::size_t readStrings(const CharTable& table, const Block& block, std::size_t start, std::size_t bound,
                            std::int64_t count) {
        // m_pieces is cleared but keeps its room; each readString call appends to it.
        m_pieces.clear();
        std::size_t end = start;
        for (std::int64_t n = 0; n < count && end < bound; ++n) {
            const std::size_t from = m_pieces.size();
            m_strings.readString(table, end, bound, fixedLength(block), m_pieces);
            // end moves to just past the last piece read. A read that adds no piece leaves end
            // where it was, and the result is start when nothing was read.
            if (m_pieces.size() > from) end = m_pieces.back().start + m_pieces.back().size;
        }
        return end;
    }

    // A run of adjoining strings: where it starts and its last byte.
    struct Run {
        std::size_t start = 0;
        std::size_t last = 0;
    };

    // The block's strings are read twice: first to learn where each run of adjoining strings
    // ends (its #JMP comes before it) and the most bytes the script can take, then again to
    // write each into out, whose room is reserved once. No string's text is held beyond its
    // own writing.
    void dumpBlock(const Block& block, std::size_t number, std::vector<std::string>& declared, std::string& out) {
        // Every block inserts back in place; pointers are written only when asked.
        std::string preamble;
        const CharTable* blockTable = table(block, declared, preamble);
        // A table that fails to load leaves the block unwritten; its error stops the dump.
        if (!blockTable) return;
        const std::string variable = variableOf(block.table);
        out += "\n//BLOCK #";
        // The block number is padded to three digits, so 7 becomes "007" and 42 becomes "042".
        out += number < 10 ? "00" : number < 100 ? "0" : "";
        out += std::to_string(number) + " NAME: " + block.name + "\n";
        const bool pointers = *block.method != Method::Raw;
        const bool atlas = block.atlasPointers;
        // What #HDR takes off a pointer's target to give its value.
        const auto header = [&](std::size_t at) {
            // Example: RelativePc with base $10 and a pointer at $200 gives a header of $210, so a
            // pointer value of $30 points to $240.
            std::int64_t value = block.base.value_or(0);
            if (*block.method == Method::RelativePc) value += static_cast<std::int64_t>(at);
            return value;
        };

        // Where each pointer of the table lies, by the place it points to (and the pointers to
        // one place in the table's order); the places are read again from the file when needed,
        // to hold one number a pointer.
        std::vector<std::size_t> byTarget;
        const auto size = static_cast<std::size_t>(block.pointerSize.value_or(0));
        // Reads size bytes in the block's byte order: little-endian bytes 34 12 give $1234, and
        // big-endian bytes 12 34 give the same value.
        const auto value = [&](std::size_t at) {
            std::int64_t read = 0;
            for (std::size_t i = 0; i < size; ++i)
                read |= std::int64_t{m_rom[at + i]} << (8 * (block.bigEndian ? size - 1 - i : i));
            return read;
        };
        // Cast to size_t, which holds a real offset only for pointers that passed the range check
        // below.
        const auto target = [&](std::size_t at) { return static_cast<std::size_t>(value(at) + header(at)); };
        if (pointers) {
            // Example: 2-byte pointers with a #POINTER SPACE of 2 step 4 bytes.
            const auto step = size + static_cast<std::size_t>(block.pointerSpace);
            const auto first = static_cast<std::size_t>(*block.tableStart);
            const auto last = static_cast<std::size_t>(*block.tableStop);
            // The guard avoids unsigned underflow when the table is smaller than one pointer.
            // Example: $100 to $10F with size 2 and step 4 reserves (16 - 2) / 4 + 1 = 4 slots,
            // for pointers at $100, $104, $108 and $10C.
            if (last + 1 >= first + size) byTarget.reserve((last + 1 - first - size) / step + 1);
            // A pointer is taken only when its last byte lies at or before the table's stop.
            for (auto at = first; at + size - 1 <= last; at += step) {
                const std::int64_t place = value(at) + header(at);
                // A pointer outside the ROM is noted as a comment and kept out of byTarget, so the
                // script does not rewrite it.
                if (place < 0 || place >= static_cast<std::int64_t>(m_rom.size())) {
                    out += "// the pointer at " + dollarHex(at) + " holds " +
                           dollarHex(static_cast<std::uint64_t>(value(at))) +
                           ", which points outside the file: it is left as it is\n";
                    continue;
                }
                byTarget.push_back(at);
            }
            // Orders by target, then by the pointer's position, so pointers sharing a string stay
            // in table order.
            const auto before = [&](std::size_t a, std::size_t b) {
                const std::size_t ta = target(a);
                const std::size_t tb = target(b);
                return ta < tb || (ta == tb && a < b);
            };
            if (!std::ranges::is_sorted(byTarget, before)) std::ranges::sort(byTarget, before);
        }
        // Calls visit(start, end, where its pointers lie) for each string, its pieces in m_pieces.
        const auto forEachString = [&](const auto& visit) {
            // A Raw block reads one string at a time from its start until just past #SCRIPT STOP.
            if (!pointers) {
                const auto stop = static_cast<std::size_t>(*block.scriptStop) + 1;
                for (auto at = static_cast<std::size_t>(*block.scriptStart); at < stop;) {
                    const std::size_t end = readStrings(*blockTable, block, at, stop, 1);
                    visit(at, end, std::span<const std::size_t>());
                    at = end;
                }
                return;
            }
            // Pointers sharing a target form one group, and each group's strings are read once.
            for (std::size_t i = 0; i < byTarget.size();) {
                const std::size_t start = target(byTarget[i]);
                std::size_t next = i + 1;
                while (next < byTarget.size() && target(byTarget[next]) == start) ++next;
                // Reading stops at the next distinct target, or at the ROM's end, so one group's
                // strings do not run into the next group's.
                const std::size_t bound = next < byTarget.size() ? target(byTarget[next]) : m_rom.size();
                const std::size_t end = readStrings(*blockTable, block, start, bound, block.stringsPerPointer);
                visit(start, end, std::span<const std::size_t>(byTarget).subspan(i, next - i));
                i = next;
            }
        };

        // Per string its #JMP, //STRING and last line break, per pointer its lines; comments
        // double the text.
        static constexpr std::size_t kStringLines = 96;
        static constexpr std::size_t kPointerLines = 64;
        std::size_t room = 0;
        std::size_t count = 0;
        std::vector<Run> runs;
        std::optional<std::size_t> previousEnd;
        forEachString([&](std::size_t start, std::size_t end, std::span<const std::size_t> to) {
            const std::size_t text = AtlasStrings::scriptTextBound(m_pieces);
            // Example: a string with a 40-byte text bound, 2 pointers and no comments reserves 96
            // + 128 + 40 = 264 bytes.
            room += kStringLines + kPointerLines * to.size() + (block.comments ? 2 * text + 3 * m_pieces.size() : text);
            // A string that does not begin where the previous one ended opens a new run.
            // previousEnd starts empty, so the first string opens one too.
            if (previousEnd != start) runs.push_back({start, 0});
            // Example: a run starting at $100 whose strings end at $120 has its last byte at $11F.
            // A string that read nothing still covers its start byte.
            runs.back().last = std::max(end, runs.back().start + 1) - 1;
            previousEnd = end;
            ++count;
        });

        preamble += "#ACTIVETBL(" + variable + ")\n";
        // #SMA and #ENDIANSWAP are written only when Atlas is to rewrite the pointers.
        if (pointers && atlas)
            preamble +=
                std::string("#SMA(\"LINEAR\")\n#ENDIANSWAP(\"") + (block.bigEndian ? "TRUE" : "FALSE") + "\")\n";
        // The estimate from the first pass lets the whole block be appended without regrowing out.
        out.reserve(out.size() + preamble.size() + room);
        out += preamble;

        // Gives "#W16(", "#W24(" or "#W32(" for 2-, 3- or 4-byte pointers.
        const std::string write = "#W" + std::to_string(size * 8) + "(";
        // The last #HDR written in this block. With a fixed base one #HDR serves every pointer,
        // while RelativePc changes it with each pointer's offset.
        std::optional<std::int64_t> written;
        std::size_t run = 0;
        std::size_t done = 0;
        // Resetting previousEnd makes the second pass open runs exactly where the first did, so
        // run indexes runs in step.
        previousEnd.reset();
        forEachString([&](std::size_t start, std::size_t end, std::span<const std::size_t> to) {
            if (previousEnd != start) {
                out += "\n#JMP(";
                appendHex(start, out);
                out += ", ";
                appendHex(runs[run++].last, out);
                out += ")\n";
            }
            previousEnd = end;
            out += "\n//STRING ";
            appendHex(start, out);
            out += '\n';
            // Without Atlas pointers, each pointer is only listed as a comment.
            for (const std::size_t at : to) {
                if (!atlas) {
                    out += "//POINTER ";
                    appendHex(at, out);
                    out += '\n';
                    continue;
                }
                if (written != header(at)) {
                    written = header(at);
                    out += "#HDR(" + signedHex(*written) + ")\n";
                }
                out += write;
                appendHex(at, out);
                out += ")\n";
            }
            m_text.clear();
            m_strings.appendScriptText(*blockTable, m_pieces, m_text);
            // With comments on, the text appears twice: first as comments, then as script.
            if (block.comments) appendCommented(m_text, out);
            out += m_text;
            if (!m_text.empty() && !m_text.ends_with('\n')) out += '\n';
            // Pointer blocks report progress by strings written; raw blocks by bytes covered.
            // Example: for $1000 to $1FFF with end at $1800, the share is 0.5.
            if (pointers) {
                m_blockDone(static_cast<double>(++done) / static_cast<double>(count));
            } else {
                const auto first = static_cast<double>(*block.scriptStart);
                m_blockDone((static_cast<double>(end) - first) / (static_cast<double>(*block.scriptStop) + 1 - first));
            }
        });
    }

    std::span<const std::uint8_t> m_rom;
    // These references come from dumpCartographer's arguments, which outlive the temporary Dumper.
    const std::string& m_file;
    const TableLoader& m_loadTable;
    const TableNameInOutput& m_tableName;
    CartographerDump m_result;
    std::string m_game;
    std::vector<Block> m_blocks;
    struct SubTable {
        std::string name;
        std::size_t line = 0;
    };
    std::vector<SubTable> m_subTables;          // #SUB TABLE's files, in order
    // The map's stable nodes keep pointers from loaded valid.
    std::map<std::string, CharTable> m_tables;  // by file name, or names as tableSetText joins them
    std::map<std::string, std::string> m_tableVariables;
    // Declared after m_rom, so it is built from an m_rom that is already set.
    AtlasStrings m_strings{m_rom};
    // Set for each block in dump before that block's dumpBlock call.
    std::function<void(double)> m_blockDone;  // the share of the block being dumped done, 0 to 1
    std::vector<AtlasPiece> m_pieces;         // the strings being read, kept for their room
    std::string m_text;                       // the script text of the string being written
};

}  // namespace

CartographerDump dumpCartographer(std::span<const std::uint8_t> rom, const std::string& fileName,
                                  std::u32string_view commands, const TableLoader& loadTable, bool perBlock,
                                  const TableNameInOutput& tableNameInOutput, const AtlasProgress& progress) {
    // The Dumper is a temporary, so each call gets fresh state and one dump.
    return Dumper(rom, fileName, loadTable, tableNameInOutput).dump(commands, perBlock, progress);
}

}  // namespace tessary
