/*
 * Builds Atlas command files that write each string of a byte range back at its own offset.
 * atlasTableCommands gives the table lines every such file starts with, or nothing when the start
 * table could not begin a run. dumpAtPlaces reads the range string by string through AtlasStrings
 * and writes a #JMP bounded by each string's last byte, plus a fill comment whenever the fill
 * changes. startTableName and startTableRefusal word the refusal, and tableNameFor gives the names
 * #ADDTBL carries.
 */
#include "atlas/places_dump.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "atlas/atlas_text.h"
#include "atlas/command_text.h"
#include "core/text_codec.h"

namespace tessary {

namespace {

// A string's fill when none is chosen: its end byte (the last byte of its end entry), or 00
// for a string without an end.
std::uint8_t endFill(std::span<const std::uint8_t> document, const std::vector<AtlasPiece>& pieces) {
    // pieces must hold at least one piece, and only the last one decides the fill: a last end
    // entry covering $200..$201 gives document[$201].
    const AtlasPiece& last = pieces.back();
    return last.ends ? document[last.start + last.size - 1] : 0;
}

}  // namespace

std::optional<std::string> atlasTableCommands(const CharTable& table, std::span<const std::string> tableNames,
                                              const std::string& firstVariable) {
    std::size_t startFile = 0;
    if (const StandardTable* coded = table.standard()) {
        // The start table is tables()[0]; the others keep their order in the files.
        const LogicalTable& startTable = coded->tables().front();
        startFile = startTable.file;
        // A table in the start table's file with a lower order would come before it, so the start
        // table could not begin the run, and nothing is given.
        for (const LogicalTable& other : coded->tables())
            if (other.file == startFile && other.order < startTable.order) return std::nullopt;
    }
    std::vector<std::size_t> files{startFile};
    // Every file up to the larger of the table's file count and the number of names gets a
    // variable, with the start file already placed first. For example, start file 1 of 3 gives the
    // order 1, 0, 2.
    for (std::size_t file = 0; file < std::max(table.fileCount(), tableNames.size()); ++file)
        if (file != startFile) files.push_back(file);
    std::string text;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // In that order, file 1 gets firstVariable, file 0 gets Table2 and file 2 gets Table3. A
        // file past the end of tableNames gets an empty #ADDTBL name.
        const std::string variable = i == 0 ? firstVariable : "Table" + std::to_string(i + 1);
        const std::string name = files[i] < tableNames.size() ? tableNames[files[i]] : std::string();
        text.append("#VAR(").append(variable).append(", TABLE)\n#ADDTBL(\"").append(name);
        text.append("\", ").append(variable).append(")\n");
    }
    return text + "#ACTIVETBL(" + firstVariable + ")\n";
}

std::string startTableName(const CharTable& table) {
    const StandardTable* coded = table.standard();
    if (!coded || coded->tables().front().ids.empty()) return "the start table";
    return "@" + toUtf8(coded->tables().front().ids.front());
}

std::string startTableRefusal(const CharTable& table) {
    const std::string name = startTableName(table);
    return "The Atlas command file was not written: its start table " + name +
           " is not the first table of its file, and an Atlas run starts at the first table of a file. Choose "
           "another start table, or put " +
           name + " first in its file.";
}

std::optional<std::string> dumpAtPlaces(std::span<const std::uint8_t> document, std::size_t start, std::size_t end,
                                        const CharTable& table, std::span<const std::string> tableNames,
                                        std::optional<std::uint8_t> fill) {
    using command_text::dollarHex;
    const std::optional<std::string> tables = atlasTableCommands(table, tableNames, "Table");
    if (!tables) return std::nullopt;
    end = std::min(end, document.size());
    std::string text = "// Script Dump of " + dollarHex(start) + " to " + dollarHex(end > start ? end - 1 : start) +
                       ", each string at its own place: #JMP gives its offset and its last byte\n" + *tables;
    // Holds the fill last written as a comment. A given fill is written once above and then always
    // matches, so per-string comments appear only when end fills change from one string to the
    // next.
    std::optional<std::uint8_t> written;
    if (fill) {
        text += "// " + std::string(kFillComment) + " " + fillText(*fill) + "\n";
        written = fill;
    }
    AtlasStrings strings(document);
    std::vector<AtlasPiece> pieces;
    for (std::size_t at = start; at < end;) {
        pieces.clear();
        strings.readString(table, at, end, std::nullopt, pieces);
        const std::size_t stringEnd = pieces.back().start + pieces.back().size;
        const std::uint8_t stringFill = fill.value_or(endFill(document, pieces));
        text += "\n";
        if (written != stringFill) {
            text += "// " + std::string(kFillComment) + " " + fillText(stringFill) + "\n";
            written = stringFill;
        }
        // A five-byte string at $100 gives #JMP($100, $104), the bound that keeps its replacement
        // inside its own room.
        text += "#JMP(" + dollarHex(at) + ", " + dollarHex(stringEnd - 1) + ")\n";
        const std::size_t scriptFrom = text.size();
        strings.appendScriptText(table, pieces, text);
        if (text.size() == scriptFrom || !text.ends_with('\n')) text += "\n";
        at = stringEnd;
    }
    return text;
}

std::string tableNameFor(const std::string& scriptPath, const std::string& tablePath) {
    std::error_code failed;
    const std::filesystem::path table = std::filesystem::absolute(tablePath, failed).lexically_normal();
    const std::filesystem::path folder = std::filesystem::absolute(scriptPath, failed).lexically_normal().parent_path();
    const std::filesystem::path relative = table.lexically_relative(folder);
    // lexically_relative is empty when no path leads from the folder to the table, and then the
    // absolute path is named. generic_string puts '/' between folders, so script /a/s/x.txt and
    // table /a/t/t.tbl give ../t/t.tbl.
    return (relative.empty() ? table : relative).generic_string();
}

}  // namespace tessary
