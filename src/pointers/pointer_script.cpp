/*
 * Turns a pointer table into an Atlas command file and reads such a file back for an insert by
 * pointers. pointedStrings groups the pointers by the offset they point to, and dumpByPointers
 * writes one block of pointer commands and text for each group. readPointerScript accepts only the
 * commands that dump writes, and turns a script into text areas plus strings, each with its bytes
 * and its pointer numbers. parseFreeRanges and freeRangeOverlap check the extra room the user
 * lists. planInsert assigns each string an offset, and applyInsertPlan then writes the bytes and
 * rewrites the pointers from that plan, whose places run parallel to the script's strings.
 */
#include "pointers/pointer_script.h"

#include <algorithm>
#include <array>
#include <map>

#include "atlas/atlas_text.h"
#include "atlas/command_text.h"
#include "atlas/places_dump.h"
#include "core/char_table.h"
#include "core/number_text.h"
#include "core/table_load.h"

namespace tessary {

namespace {

using command_text::dollarHex;
using command_text::upperAscii;

// Bytes before the first NES bank. atlasHeader subtracts them before working out which bank a
// pointer's place lies in, then adds them back.
constexpr std::uint64_t kNesHeader = 16;
// The size of one bank. It rounds a place down to the start of its bank.
constexpr std::uint64_t kNesBank = 0x4000;
constexpr std::int64_t kGbaBase = 0x08000000;

// dollarHex gives the "$" form of a magnitude, so a negative value is written as "$-" followed by
// the digits of its magnitude. For example, -0x3FF0 becomes "$-3FF0". atlasNumber reads this form
// back.
std::string signedHex(std::int64_t value) {
    return value < 0 ? "$-" + dollarHex(static_cast<std::uint64_t>(-value)).substr(1)
                     : dollarHex(static_cast<std::uint64_t>(value));
}

// How Atlas is told to write the definition's pointers: the #SMA mode, and the #HDR that
// makes each pointer's value the one the definition maps to the same offset.
struct AtlasForm {
    // Linear, Relative, the two NES mappings and 4-byte GBA tables all keep this default.
    const char* mode = "LINEAR";
};

// Refuses tables Atlas cannot write back, and otherwise names the #SMA mode. Only 1-byte widths
// and non-4-byte GBA tables are refused. The header offsets come from atlasHeader, pointer by
// pointer.
std::variant<AtlasForm, PointerRefusal> atlasForm(const PointerTableDefinition& definition,
                                                  const std::vector<PointerEntry>& entries) {
    if (definition.width == 1)
        return PointerRefusal{
            "Atlas writes pointers of 2, 3 or 4 bytes; this table's pointers are 1 byte, so it cannot be dumped "
            "as an Atlas command file."};
    switch (definition.mapping) {
        case PointerMapping::SnesLoRom: {
            // Values in banks $80 and up are written back there.
            const auto high =
                std::find_if(entries.begin(), entries.end(), [](const PointerEntry& e) { return e.target; });
            // Only the first pointer that reaches inside the file decides, and only when the
            // pointers are wide enough to hold a bank. For example, a 3-byte value 0x808000 has
            // bit 23 set and gives LOROM80. A 2-byte table always gives LOROM00.
            const bool bank80 = definition.width >= 3 && high != entries.end() && (high->value & 0x800000) != 0;
            return AtlasForm{bank80 ? "LOROM80" : "LOROM00"};
        }
        case PointerMapping::SnesHiRom: return AtlasForm{"HIROM"};
        case PointerMapping::GameBoy: return AtlasForm{"GB"};
        case PointerMapping::Gba:
            // A 2- or 3-byte pointer cannot hold an address at $08000000 or above.
            if (definition.width != 4)
                return PointerRefusal{
                    "Atlas writes a GBA address ($08000000 and up) only in a 4-byte pointer; this table's pointers "
                    "are " +
                    std::to_string(definition.width) + " bytes, so it cannot be dumped as an Atlas command file."};
            return AtlasForm{};
        default: return AtlasForm{};
    }
}

// The #HDR value for the pointer at place. It depends on place only for the NES and Relative
// mappings, so dumpByPointers writes a new #HDR only when this value changes. Example for Nes8000
// with place 0x4015: the bank start is (0x4015-16)/0x4000*0x4000 = 0x4000, so the header is
// 16+0x4000-0x8000 = -0x3FF0.
std::int64_t atlasHeader(const PointerTableDefinition& definition, std::uint64_t place, std::uint64_t fileSize) {
    switch (definition.mapping) {
        case PointerMapping::Nes8000:
        case PointerMapping::NesC000: {
            const std::uint64_t bankStart = place < kNesHeader ? 0 : (place - kNesHeader) / kNesBank * kNesBank;
            const std::int64_t window = definition.mapping == PointerMapping::Nes8000 ? 0x8000 : 0xC000;
            return static_cast<std::int64_t>(kNesHeader + bankStart) - window;
        }
        case PointerMapping::SnesLoRom:
        // An explicit copier-header setting wins; without one, hasCopierHeader judges from the
        // file's size.
        case PointerMapping::SnesHiRom: return definition.copierHeader.value_or(hasCopierHeader(fileSize)) ? 512 : 0;
        case PointerMapping::GameBoy: return 0;
        case PointerMapping::Gba: return -kGbaBase;
        case PointerMapping::Linear: return -definition.base;
        case PointerMapping::Relative: return static_cast<std::int64_t>(place) + definition.base;
    }
    // Reached only for a mapping value outside the listed cases.
    return 0;
}

// Trims only spaces and tabs, so a trailing '\r' stays. A line of blanks gives an empty view.
std::u32string_view trimmedView(std::u32string_view text) {
    const std::size_t first = text.find_first_not_of(U" \t");
    if (first == std::u32string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(U" \t");
    return text.substr(first, last + 1 - first);
}

// "$1F", "$-1F", "-$1F" or decimal digits.
std::optional<std::int64_t> atlasNumber(std::u32string_view text) {
    // Accepts a minus either before or after the '$', but not both. "-$-1F" keeps its second '-',
    // which is no digit, so it is refused.
    text = trimmedView(text);
    bool negative = false;
    if (text.starts_with(U'-')) {
        negative = true;
        text.remove_prefix(1);
    }
    const bool hex = text.starts_with(U'$');
    if (hex) text.remove_prefix(1);
    if (!negative && hex && text.starts_with(U'-')) {
        negative = true;
        text.remove_prefix(1);
    }
    // At most 15 digits, so even 15 hex digits (60 bits) cannot overflow the int64 accumulator. A
    // bare "$" or "-" is refused here as empty.
    if (text.empty() || text.size() > 15) return std::nullopt;
    std::int64_t value = 0;
    for (const char32_t c : text) {
        int digit = -1;
        if (c >= U'0' && c <= U'9') digit = static_cast<int>(c - U'0');
        if (hex && c >= U'A' && c <= U'F') digit = static_cast<int>(c - U'A') + 10;
        if (hex && c >= U'a' && c <= U'f') digit = static_cast<int>(c - U'a') + 10;
        if (digit < 0) return std::nullopt;
        value = value * (hex ? 16 : 10) + digit;
    }
    return negative ? -value : value;
}

// Removes one pair of surrounding double quotes after trimming. A lone quote, or text quoted on
// one side only, is kept as it is.
std::string unquoted(std::u32string_view text) {
    text = trimmedView(text);
    if (text.size() >= 2 && text.front() == U'"' && text.back() == U'"') text = text.substr(1, text.size() - 2);
    return toUtf8(text);
}

// The simple form's text for each byte, for comments and line ends: an entry's text even
// where the script writes the byte raw (a text of several characters, or one typed as
// another byte).
std::array<std::u32string, 256> simpleTexts(const CharTable& table) {
    // Only single-byte keys that parseByteKey accepts take part. The first non-empty text for a
    // byte wins over later entries with the same byte.
    std::array<std::u32string, 256> texts;
    for (const TableEntry& entry : table.entries()) {
        const auto byte = parseByteKey(entry.key);
        if (byte && !entry.text.empty() && texts[*byte].empty()) texts[*byte] = std::u32string(entry.text);
    }
    return texts;
}

// A string's text as the table reads it, each line after "//": bytes no entry covers as
// "<$XX>". Read before the script text, which may write more of them as raw bytes.
void appendOriginal(std::span<const std::uint8_t> file, std::span<const AtlasPiece> pieces,
                    const std::array<std::u32string, 256>* simple, std::string& out) {
    // Non-raw pieces add their text. A raw piece adds the simple text of its first byte when there
    // is one; otherwise each of its bytes is added, for example 0x3A as "<$3A>". A line is written
    // out at each piece marked breaksLine, and once more at the end for any unfinished line.
    static constexpr char32_t kDigits[] = U"0123456789ABCDEF";
    std::u32string line;
    const auto flush = [&] {
        out += "//" + toUtf8(line) + "\n";
        line.clear();
    };
    for (const AtlasPiece& piece : pieces) {
        if (!piece.raw) {
            line += piece.text;
        } else if (simple && !(*simple)[file[piece.start]].empty()) {
            line += (*simple)[file[piece.start]];
        } else {
            for (const std::uint8_t byte : file.subspan(piece.start, piece.size))
                line += {U'<', U'$', kDigits[byte >> 4], kDigits[byte & 15], U'>'};
        }
        if (piece.breaksLine) flush();
    }
    if (!line.empty()) flush();
}

}  // namespace

// The map keys pointers by target, in ascending offset order. Pointers that share a target become
// one string listing all their numbers. Pointers with no target inside the file are left out. Each
// string is read no further than the next target, or the file's end. For example, targets 0x100
// (pointers 0 and 2) and 0x120 (pointer 1) give a string at 0x100 that stops by 0x120 at the
// latest.
std::vector<PointedString> pointedStrings(std::span<const std::uint8_t> file, const std::vector<PointerEntry>& entries,
                                          const CharTable& table) {
    std::map<std::uint64_t, std::vector<std::size_t>> targets;
    for (const PointerEntry& entry : entries)
        if (entry.target) targets[*entry.target].push_back(entry.number);
    std::vector<PointedString> strings;
    strings.reserve(targets.size());
    AtlasStrings reader(file);
    std::vector<AtlasPiece> pieces;
    for (auto it = targets.begin(); it != targets.end(); ++it) {
        const auto next = std::next(it);
        const std::uint64_t bound = next == targets.end() ? file.size() : next->first;
        pieces.clear();
        reader.readString(table, static_cast<std::size_t>(it->first), static_cast<std::size_t>(bound), std::nullopt,
                          pieces);
        // With no pieces read, the string is taken to run up to its bound.
        const std::uint64_t end = pieces.empty() ? bound : pieces.back().start + pieces.back().size;
        strings.push_back({{it->first, end}, std::move(it->second)});
    }
    return strings;
}

// Checks run in this order: the definition, the Atlas form, the table names, the table commands,
// and whether any pointer reaches the file. Nothing is written until all of them pass. The script
// then has a summary comment, one comment per pointer outside the file, the table commands, #SMA,
// #ENDIANSWAP and #JMP, then one block per string.
std::variant<std::string, PointerRefusal> dumpByPointers(std::span<const std::uint8_t> file,
                                                         const PointerTableDefinition& definition,
                                                         const CharTable& table, const PointerDumpOptions& options) {
    if (const auto problem = definitionProblem(definition, file.size())) return PointerRefusal{*problem};
    const std::vector<PointerEntry> entries = readPointerTable(file, definition);
    const auto form = atlasForm(definition, entries);
    if (const auto* refusal = std::get_if<PointerRefusal>(&form)) return *refusal;
    for (const std::string& name : options.tableNames)
        if (name.find('"') != std::string::npos)
            return PointerRefusal{"The table's name " + name + " holds '\"', which an Atlas #ADDTBL cannot name."};
    const std::optional<std::string> tableCommands = atlasTableCommands(table, options.tableNames, "Table1");
    if (!tableCommands) return PointerRefusal{startTableRefusal(table)};
    const std::vector<PointedString> strings = pointedStrings(file, entries, table);
    if (strings.empty())
        return PointerRefusal{"No pointer of the table points inside the file: there is no text to dump."};

    const std::string sizes =
        definition.highBytes ? "split low and high bytes" : std::to_string(definition.width) + "-byte";
    std::string script = "// Dumped by pointers from " + options.romName + ": " + std::to_string(definition.count) +
                         " " + sizes + " pointer(s) at " + dollarHex(definition.first) + ", " +
                         std::string(pointerMappingName(definition.mapping)) + "\n";
    for (const PointerEntry& entry : entries)
        if (!entry.target)
            script += "// the pointer at " + dollarHex(entry.place) + " holds " + dollarHex(entry.value) +
                      ", which points outside the file: it is left as it is\n";
    script += *tableCommands;
    script += std::string("#SMA(\"") + std::get<AtlasForm>(form).mode + "\")\n";
    // Split tables write single bytes through #WLB and #WHB, so byte order does not apply to them.
    if (!definition.highBytes)
        script += std::string("#ENDIANSWAP(\"") + (definition.bigEndian ? "TRUE" : "FALSE") + "\")\n";
    // #JMP takes an inclusive last byte, hence the -1 below. For example, strings at 0x100-0x120
    // and 0x120-0x131 give #JMP($100, $130).
    const std::uint64_t areaEnd =
        std::max_element(strings.begin(), strings.end(), [](const PointedString& a, const PointedString& b) {
            return a.bytes.end < b.bytes.end;
        })->bytes.end;
    script += "#JMP(" + dollarHex(strings.front().bytes.start) + ", " + dollarHex(areaEnd - 1) + ")\n";

    AtlasStrings reader(file);
    std::vector<AtlasPiece> pieces;
    std::optional<std::array<std::u32string, 256>> simple;
    // Only a table that is not standard gets simple texts. For a standard table, simple stays
    // empty and simpleBreak is -1, which matches no byte.
    if (!table.standard()) simple = simpleTexts(table);
    // The simple form's line-break byte, where it has a text, ends a script line; -1 for none.
    const std::optional<std::uint8_t> nl = simple ? parseByteKey(table.nl()) : std::nullopt;
    const int simpleBreak = nl && !(*simple)[*nl].empty() ? int{*nl} : -1;
    // For example, width 2 gives "#W16", the name readPointerScript requires for such a table.
    const std::string command = "#W" + std::to_string(8 * definition.width);
    // Starts empty, so the first pointer always writes its #HDR.
    std::optional<std::int64_t> header;
    for (const PointedString& string : strings) {
        script += "\n";
        for (const std::size_t number : string.pointers) {
            const std::uint64_t place = definition.placeOf(number);
            const std::int64_t pointerHeader = atlasHeader(definition, place, file.size());
            if (header != pointerHeader) {
                script += "#HDR(" + signedHex(pointerHeader) + ")\n";
                header = pointerHeader;
            }
            // A split pointer's high byte sits in the high table at the same number of steps as
            // its low byte.
            if (definition.highBytes)
                script += "#WLB(" + dollarHex(place) + ")\n#WHB(" +
                          dollarHex(*definition.highBytes + number * definition.step()) + ")\n";
            else
                script += command + "(" + dollarHex(place) + ")\n";
        }
        pieces.clear();
        reader.readString(table, static_cast<std::size_t>(string.bytes.start),
                          static_cast<std::size_t>(string.bytes.end), std::nullopt, pieces);
        // The marks are set before the comments and the script text are written, so appendOriginal
        // ends a comment line at each break byte.
        for (AtlasPiece& piece : pieces)
            if (file[piece.start] == simpleBreak) piece.breaksLine = true;
        if (options.comments) appendOriginal(file, pieces, simple ? &*simple : nullptr, script);
        // Adds a final newline only when the text itself added something and did not end a line.
        // This keeps the next block's blank line separate.
        const std::size_t textFrom = script.size();
        reader.appendScriptText(table, pieces, script);
        if (script.size() > textFrom && !script.ends_with('\n')) script += '\n';
    }
    return script;
}

// Reads the script line by line, tracking which table is active. Each #JMP adds a text area and
// opens a new string. A pointer line opens a new string only when the current one already has
// text, so pointer lines that come before a text belong to it. Each text line appends its encoded
// bytes to the last string. Any error returns at once with the file name and the current line
// number.
std::variant<PointerScript, AtlasMessage> readPointerScript(std::u32string_view script, const std::string& fileName,
                                                            const PointerTableDefinition& definition,
                                                            std::uint64_t fileSize, const TableLoader& loadTable,
                                                            const CharTable* pageTable) {
    PointerScript result;
    std::map<std::string, CharTable> tables;
    // The page's table serves for text until the script makes another active. With no page table
    // and no #ACTIVETBL, text is refused.
    const CharTable* active = pageTable;
    // As an Atlas run reads them: a switch the active table's file lacks reaches the tables of
    // every file added, its own file first, then the others in #ADDTBL order.
    std::map<std::string, std::string> tableFiles;  // variable -> file
    std::vector<std::string> addedFiles;
    std::map<std::string, CharTable> tableSets;  // by tableSetText
    std::string activeName;
    std::map<std::size_t, std::size_t> pointerLines;  // pointer number -> its line
    bool textSeen = false;                            // the string being read has text
    std::size_t lineNumber = 0;
    // Every failure here reports column 0; only encoding problems carry a column.
    const auto fail = [&](std::string text) { return AtlasMessage{fileName, lineNumber, 0, std::move(text)}; };
    const auto newString = [&] {
        result.strings.emplace_back();
        textSeen = false;
    };
    // Makes a variable's table active; why it cannot be when a table set fails to load.
    const auto activate = [&](const std::string& variable) -> std::optional<std::string> {
        const CharTable& own = tables.at(variable);
        activeName = variable;
        active = &own;
        if (!own.standard() || own.standard()->unknownTargets() == 0 || addedFiles.size() < 2) return std::nullopt;
        const std::string& file = tableFiles[variable];
        std::vector<std::string> files{file};
        for (const std::string& other : addedFiles)
            if (other != file) files.push_back(other);
        const std::string set = tableSetText(files);
        auto found = tableSets.find(set);
        if (found == tableSets.end()) {
            auto loaded = loadTable(set);
            if (auto* reason = std::get_if<std::string>(&loaded)) return std::move(*reason);
            found = tableSets.emplace(set, std::move(std::get<CharTable>(loaded))).first;
        }
        active = &found->second;
        return std::nullopt;
    };
    // The number of the definition's pointer at place, through the table of low bytes or of high.
    const auto pointerAt = [&](std::uint64_t place, bool highTable) -> std::optional<std::size_t> {
        const std::uint64_t first = highTable ? *definition.highBytes : definition.first;
        if (place < first || (place - first) % definition.step() != 0) return std::nullopt;
        const std::uint64_t number = (place - first) / definition.step();
        if (number >= definition.count) return std::nullopt;
        return static_cast<std::size_t>(number);
    };

    // Skips a leading byte-order mark.
    std::size_t at = script.starts_with(U'\uFEFF') ? 1 : 0;
    // The <= lets a last line without a newline be read. Every path breaks once end reaches the
    // script's end, so at never passes it.
    while (at <= script.size()) {
        const std::size_t end = std::min(script.find(U'\n', at), script.size());
        std::u32string_view line = script.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        if (line.ends_with(U'\r')) line.remove_suffix(1);
        const std::u32string_view trimmed = trimmedView(line);
        if (trimmed.empty() || trimmed.starts_with(U"//")) {
            if (end == script.size()) break;
            continue;
        }
        if (!trimmed.starts_with(U'#')) {
            // strings is never empty once an area exists, because each #JMP opens a string. That
            // makes back() below valid.
            if (result.areas.empty()) return fail("text before the first #JMP: the script names no text area");
            if (!active) return fail("text before any #ACTIVETBL, and the page has no table");
            const auto encoded = encodeAtlasLine(*active, line);
            if (const auto* problem = std::get_if<LineProblem>(&encoded))
                return AtlasMessage{
                    fileName, lineNumber, problem->column,
                    problem->misread ? problem->text(line) : "no entry of the table gives this character"};
            ScriptString& string = result.strings.back();
            // Records the first text line of each string.
            if (!textSeen) string.line = lineNumber;
            textSeen = true;
            const auto& bytes = std::get<EncodedLine>(encoded).bytes;
            string.bytes.insert(string.bytes.end(), bytes.begin(), bytes.end());
            if (end == script.size()) break;
            continue;
        }
        // A command runs from '#' to its last ')'. Its name is the text between '#' and the first
        // '(', trimmed and uppercased.
        const std::size_t open = trimmed.find(U'(');
        const std::size_t close = trimmed.rfind(U')');
        if (open == std::u32string_view::npos || close == std::u32string_view::npos || close < open)
            return fail("\"" + toUtf8(trimmed) + "\" is not a command (#NAME(arguments))");
        const std::string name = upperAscii(toUtf8(trimmedView(trimmed.substr(1, open - 1))));
        std::vector<std::u32string_view> arguments;
        // Splits at every comma. Empty parentheses still give one empty argument, so arguments[0]
        // always exists.
        for (std::u32string_view rest = trimmed.substr(open + 1, close - open - 1);;) {
            const std::size_t comma = rest.find(U',');
            arguments.push_back(trimmedView(rest.substr(0, comma)));
            if (comma == std::u32string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        const auto number = [&](std::size_t i) -> std::optional<std::int64_t> {
            return i < arguments.size() ? atlasNumber(arguments[i]) : std::nullopt;
        };
        if (name == "VAR") {
            if (arguments.size() != 2 || upperAscii(toUtf8(arguments[1])) != "TABLE")
                return fail("#VAR: an insert by pointers reads table variables only (#VAR(name, TABLE))");
        } else if (name == "ADDTBL") {
            if (arguments.size() != 2) return fail("#ADDTBL takes a file name and a variable");
            const std::string tableFile = unquoted(arguments[0]);
            auto loaded = loadTable(tableFile);
            if (const auto* reason = std::get_if<std::string>(&loaded)) return fail("#ADDTBL: " + *reason);
            tables.insert_or_assign(toUtf8(arguments[1]), std::move(std::get<CharTable>(loaded)));
            tableFiles[toUtf8(arguments[1])] = tableFile;
            if (std::ranges::find(addedFiles, tableFile) == addedFiles.end()) addedFiles.push_back(tableFile);
            if (!activeName.empty()) {
                if (auto reason = activate(activeName)) return fail("#ADDTBL: " + *reason);
            }
        } else if (name == "ACTIVETBL") {
            if (!tables.contains(toUtf8(arguments[0])))
                return fail("#ACTIVETBL: no table was added as " + toUtf8(arguments[0]));
            if (auto reason = activate(toUtf8(arguments[0]))) return fail("#ACTIVETBL: " + *reason);
        } else if (name == "JMP") {
            const auto start = number(0);
            const auto last = arguments.size() > 1 ? number(1) : std::optional<std::int64_t>(fileSize - 1);
            if (!start || !last || *start < 0 || *last < *start || static_cast<std::uint64_t>(*start) >= fileSize)
                return fail("#JMP: the text area is not a range of the file");
            result.areas.push_back(
                {static_cast<std::uint64_t>(*start), std::min(static_cast<std::uint64_t>(*last) + 1, fileSize)});
            newString();
        } else if (name == "HDR" || name == "SMA" || name == "ENDIANSWAP") {
            // The definition maps every pointer.
        } else if (name == "W16" || name == "W24" || name == "W32" || name == "WLB" || name == "WHB") {
            // A split table takes only #WLB and #WHB. Any other table takes only the #W command
            // for its own width.
            const bool split = definition.highBytes.has_value();
            const bool oneByte = name == "WLB" || name == "WHB";
            if (oneByte != split || (!split && name != "W" + std::to_string(8 * definition.width)))
                return fail("#" + name + " does not write this table's pointers (" +
                            (split ? std::string("#WLB and #WHB, split low and high bytes")
                                   : "#W" + std::to_string(8 * definition.width)) +
                            ")");
            const auto place = number(0);
            const auto pointer =
                place && *place >= 0 ? pointerAt(static_cast<std::uint64_t>(*place), name == "WHB") : std::nullopt;
            if (!pointer) return fail("#" + name + ": " + toUtf8(arguments[0]) + " is not a pointer of the table");
            // #WHB only confirms a pointer already given by #WLB. It adds nothing to the string.
            if (name == "WHB") {
                if (!pointerLines.contains(*pointer))
                    return fail("#WHB: the low byte of this pointer has no #WLB line before it");
            } else {
                if (result.areas.empty()) return fail("a pointer before the first #JMP: the script names no text area");
                // A pointer may appear once in the whole script, so no pointer can be given two
                // strings.
                if (const auto seen = pointerLines.find(*pointer); seen != pointerLines.end())
                    return fail("the pointer at " + dollarHex(definition.placeOf(*pointer)) +
                                " has a line already, at line " + std::to_string(seen->second));
                // A pointer line after text starts the next string; consecutive pointer lines
                // share one.
                if (textSeen) newString();
                pointerLines[*pointer] = lineNumber;
                result.strings.back().pointers.push_back(*pointer);
            }
        } else {
            // Any command not handled above stops the read.
            return fail("#" + name +
                        " is not a command an insert by pointers reads; Script Insert runs any Atlas command file");
        }
        if (end == script.size()) break;
    }
    if (result.areas.empty()) {
        // The error concerns the whole script, so it names no line.
        lineNumber = 0;
        return fail("the script has no #JMP: it names no text area");
    }
    // Drops strings with neither pointers nor bytes, such as the one a #JMP opens just before
    // another #JMP. Text without pointers, and pointers without text, both stay.
    std::erase_if(result.strings, [](const ScriptString& s) { return s.pointers.empty() && s.bytes.empty(); });
    return result;
}

// One range per line, "start-end" in hex with the end exclusive. Each range must end after it
// starts, lie inside the file, and not overlap an earlier range. Blank lines are skipped but still
// counted, so the line numbers in errors match the text. For example, "7F00-8000" gives the range
// 0x7F00-0x8000.
std::variant<std::vector<ByteSpan>, std::string> parseFreeRanges(std::u32string_view text, std::uint64_t fileSize) {
    std::vector<ByteSpan> ranges;
    std::size_t lineNumber = 0;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find(U'\n', at), text.size());
        const std::u32string_view line = trimmedView(text.substr(at, end - at));
        at = end + 1;
        ++lineNumber;
        // trimmedView keeps '\r', so a CRLF blank line is checked for separately.
        if (line.empty() || line == U"\r") continue;
        const std::string where = "Free range line " + std::to_string(lineNumber) + ": ";
        const std::size_t dash = line.find(U'-');
        const auto start =
            dash == std::u32string_view::npos ? std::nullopt : parseHexNumberText(trimmedView(line.substr(0, dash)));
        const auto stop =
            dash == std::u32string_view::npos ? std::nullopt : parseHexNumberText(trimmedView(line.substr(dash + 1)));
        if (!start || !stop)
            return where + "\"" + toUtf8(line) + "\" is not start-end in hex (the end exclusive, as in 7F00-8000).";
        if (*stop <= *start || *stop > static_cast<double>(fileSize))
            return where + "the end must lie after the start and at most at the file's end (" +
                   toUtf8(hexUpper(fileSize)) + ").";
        const ByteSpan range{static_cast<std::uint64_t>(*start), static_cast<std::uint64_t>(*stop)};
        for (const ByteSpan& other : ranges)
            if (range.start < other.end && other.start < range.end) return where + "it overlaps an earlier free range.";
        ranges.push_back(range);
    }
    return ranges;
}

namespace {

// The first of count places, first then one step apart, whose bytes reach into range.
std::optional<std::uint64_t> firstPlaceIn(const ByteSpan& range, std::uint64_t first, std::uint64_t bytes,
                                          std::uint64_t step, std::size_t count) {
    // Takes the lowest pointer number whose bytes end after range.start, then checks that its
    // place lies before range.end. Example: first 0x100, 2 bytes, step 2, range 0x105-0x200:
    // (0x105-0x100-2)/2+1 = 2, so place 0x104, whose bytes 0x104-0x105 reach 0x105.
    const std::uint64_t number = range.start < first + bytes ? 0 : (range.start - first - bytes) / step + 1;
    if (number >= count) return std::nullopt;
    const std::uint64_t place = first + number * step;
    if (place >= range.end) return std::nullopt;
    return place;
}

std::string spanText(const ByteSpan& span) { return toUtf8(hexUpper(span.start)) + "-" + toUtf8(hexUpper(span.end)); }

}  // namespace

// Returns a message for the first free range that overlaps a text area or any table's pointer
// bytes; nothing when none does. For each range, text areas are checked before tables.
std::optional<std::string> freeRangeOverlap(std::span<const ByteSpan> freeRanges, std::span<const ByteSpan> textAreas,
                                            std::span<const PointerTableDefinition> tables) {
    for (const ByteSpan& range : freeRanges) {
        const std::string start = "Free range " + spanText(range) + " overlaps ";
        for (const ByteSpan& area : textAreas)
            if (range.start < area.end && area.start < range.end)
                return start + "the script's text area " + spanText(area) +
                       ", which the strings fill first: a string placed there could be written over another. "
                       "List only bytes outside the text area.";
        for (const PointerTableDefinition& table : tables) {
            auto place = firstPlaceIn(range, table.first, table.bytesAtPlace(), table.step(), table.count);
            // The high bytes are one byte per pointer, the same step apart.
            if (!place && table.highBytes) place = firstPlaceIn(range, *table.highBytes, 1, table.step(), table.count);
            if (place)
                return start + "the pointer table at " + toUtf8(hexUpper(table.first)) + " (a pointer's bytes at " +
                       toUtf8(hexUpper(*place)) + "): a string placed there would be written over the pointers.";
        }
    }
    return std::nullopt;
}

// The index of the first string that no range could take; nothing when every string has a place.
std::optional<std::size_t> InsertPlan::firstMisfit() const {
    const auto misfit = std::find(places.begin(), places.end(), std::nullopt);
    if (misfit == places.end()) return std::nullopt;
    return static_cast<std::size_t>(misfit - places.begin());
}

// First fit in script order. Strings are packed back to back, with the script's areas tried before
// the free ranges. A range is taken only if the rest of it holds the whole string and every
// pointer of the string can hold a value for that offset. A string that fits nowhere gets nothing,
// and later strings still try. Example: in an area of 0x100-0x110, a 12-byte string goes to 0x100,
// and a following 6-byte string (with 4 bytes left) moves on to a free range.
InsertPlan planInsert(const PointerScript& script, std::span<const ByteSpan> freeRanges,
                      const PointerTableDefinition& definition, std::uint64_t fileSize) {
    InsertPlan plan;
    for (const ByteSpan& area : script.areas) plan.ranges.push_back({area, 0});
    for (const ByteSpan& range : freeRanges) plan.ranges.push_back({range, 0});
    for (const ScriptString& string : script.strings) {
        std::optional<std::uint64_t> placed;
        for (InsertPlan::Use& use : plan.ranges) {
            const std::uint64_t at = use.range.start + use.used;
            if (use.range.end - at < string.bytes.size()) continue;
            const bool reached = std::ranges::all_of(string.pointers, [&](std::size_t number) {
                return pointerValueFor(definition, definition.placeOf(number), at, fileSize).has_value();
            });
            if (!reached) continue;
            placed = at;
            use.used += string.bytes.size();
            break;
        }
        plan.places.push_back(placed);
    }
    return plan;
}

// Expects a plan made by planInsert for this same script, since places is indexed like
// script.strings. Only strings before count are written, and strings without a place are skipped.
// Each string's bytes are copied first, then its pointers are rewritten.
void applyInsertPlan(std::span<std::uint8_t> file, const PointerScript& script, const InsertPlan& plan,
                     const PointerTableDefinition& definition, std::size_t count) {
    count = std::min(count, script.strings.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (!plan.places[i]) continue;
        const ScriptString& string = script.strings[i];
        const std::uint64_t at = *plan.places[i];
        std::ranges::copy(string.bytes, file.begin() + static_cast<std::ptrdiff_t>(at));
        for (const std::size_t number : string.pointers) {
            const std::uint64_t place = definition.placeOf(number);
            const auto value = pointerValueFor(definition, place, at, file.size());
            if (!value) continue;  // planInsert placed the string where every pointer reaches
            // Split pointers take the low byte of the value at place and the next byte in the high
            // table.
            if (definition.highBytes) {
                file[static_cast<std::size_t>(place)] = static_cast<std::uint8_t>(*value);
                file[static_cast<std::size_t>(*definition.highBytes + number * definition.step())] =
                    static_cast<std::uint8_t>(*value >> 8);
                continue;
            }
            const auto width = static_cast<std::size_t>(definition.width);
            // For example, value 0x8123 at width 2 is written 23 81 little-endian and 81 23
            // big-endian.
            for (std::size_t b = 0; b < width; ++b)
                file[static_cast<std::size_t>(place) + b] =
                    static_cast<std::uint8_t>(*value >> (8 * (definition.bigEndian ? width - 1 - b : b)));
        }
    }
}

}  // namespace tessary
