/*
 * Dumps a ROM's text as a Cartographer command file describes it and writes the resulting scripts.
 * runCartographerCommand reads the options and three file names. run reads the ROM and the command
 * file and lets dumpCartographer do the dump, with a table loader that records every table file it
 * reads and a function that turns table names into names valid from the output's folder. No output
 * is written when the dump reports any error or when an output name is the ROM, the command file
 * or a table read. blockScriptName gives the per-block names used with -m.
 */
#include "cli/cartographer_command.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <variant>
#include <vector>

#include "atlas/cartographer_dump.h"
#include "cli/command_line.h"
#include "cli/script_commands.h"
#include "core/file_io.h"
#include "core/messages.h"
#include "core/table_load.h"
#include "core/text_codec.h"

namespace tessary {
namespace {

int run(const std::string& romPath, const std::string& commandsPath, const std::string& outPath, bool perBlock,
        std::string& out, std::string& err, CommandProgress* progress) {
    // No stamp is taken: the ROM is only read, and the check below keeps it from being an output.
    auto read = readWholeFileBytes(romPath);
    if (const auto* failed = std::get_if<FileError>(&read)) {
        err += fileErrorMessage(*failed) + "\n";
        return kCommandRefused;
    }
    auto commands = readWholeFile(commandsPath);
    if (const auto* failed = std::get_if<FileError>(&commands)) {
        err += fileErrorMessage(*failed) + "\n";
        return kCommandRefused;
    }
    // A reference into read, which outlives the dump.
    const ByteBuffer& rom = std::get<ByteBuffer>(read);
    // Tables are named beside the command file; the scripts name them from where they lie.
    const std::filesystem::path commandsFolder = std::filesystem::path(commandsPath).parent_path();
    const std::filesystem::path outFolder = std::filesystem::path(outPath).parent_path();
    // With commands cmd/game.txt, output out/dump.txt and table t.tbl, the name is ../cmd/t.tbl.
    // An absolute name, or an output in the command file's folder, keeps the name as given.
    const auto tableName = [&](const std::string& name) {
        const std::filesystem::path table(name);
        if (table.is_absolute() || commandsFolder == outFolder) return name;
        std::error_code failed;
        // An output given without a folder counts from the working folder.
        const auto from = std::filesystem::absolute(outFolder.empty() ? "." : outFolder, failed);
        const auto relative = std::filesystem::absolute(commandsFolder / table, failed).lexically_relative(from);
        // When no relative path leads to the table, the absolute path is named instead.
        return relative.empty() ? std::filesystem::absolute(commandsFolder / table, failed).string()
                                : relative.string();
    };
    // The tables read, as found beside the command file: an output must not be one of them.
    std::vector<std::string> tables;
    const TableLoader besideCommands = tablesBeside(commandsPath);
    // Each file of the set is recorded before loading, whether or not the load succeeds; relative
    // names are joined to the command file's folder.
    const TableLoader loadTable = [&](const std::string& name) {
        for (const std::string& each : tableSetPaths(name)) {
            const std::filesystem::path table(each);
            tables.push_back(table.is_relative() ? (commandsFolder / table).string() : each);
        }
        return besideCommands(name);
    };
    const CartographerDump dumped =
        dumpCartographer(std::span<const std::uint8_t>(rom.data(), rom.size()), commandsPath,
                         decodeText(std::get<std::string>(commands)).text, loadTable, perBlock, tableName,
                         progressStep(progress, "tessary cartographer"));
    for (const AtlasMessage& error : dumped.errors) err += error.message() + "\n";
    // Any error means no script at all, not only the failing block's.
    if (!dumped.errors.empty()) {
        err += outPath + ": nothing was written\n";
        return kCommandRefused;
    }
    std::vector<CommandInput> inputs{CommandInput{romPath, "ROM"}, CommandInput{commandsPath, "command file"}};
    for (const std::string& table : tables) inputs.push_back(CommandInput{table, "table"});
    // Every output name is checked before the first is written, so a clash with an input stops the
    // command with no file written.
    for (std::size_t i = 0; i < dumped.scripts.size(); ++i) {
        const std::string name = perBlock ? blockScriptName(outPath, i + 1) : outPath;
        if (const std::string refusal = sameFileRefusal(name, inputs); !refusal.empty()) {
            err += refusal + "\n";
            return kCommandRefused;
        }
    }
    for (std::size_t i = 0; i < dumped.scripts.size(); ++i) {
        const std::string name = perBlock ? blockScriptName(outPath, i + 1) : outPath;
        if (const std::optional<FileError> failed = writeFileSafely(name, dumped.scripts[i])) {
            err += fileErrorMessage(*failed) + "\n";
            // A failure that still left the new content counts as written and the loop goes on.
            // Any other failure stops it, with earlier scripts already written.
            if (failed->left != FileLeft::NewContent) return kCommandRefused;
        }
        out += name + ": written\n";
    }
    return kCommandDone;
}

}  // namespace

// Pads the number to three digits, more when needed: dump.txt with block 2 gives dump_002.txt,
// dump with block 12 gives dump_012.txt, and block 1234 gives dump_1234.txt.
std::string blockScriptName(const std::string& out, std::size_t block) {
    std::string number = std::to_string(block);
    if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
    const std::filesystem::path path(out);
    std::string extension = path.extension().string();
    // The stem keeps any folders; only the extension of the last name is cut off.
    std::string stem = out.substr(0, out.size() - extension.size());
    if (extension.empty()) extension = ".txt";
    return stem + "_" + number + extension;
}

std::string cartographerHelpText() {
    return "Usage: tessary cartographer ROM COMMANDS OUT [-s|-m]\n"
           "Dump the text of ROM as a Cartographer command file describes it, to OUT.\n"
           "COMMANDS holds blocks, each from #BLOCK NAME: to #END BLOCK, of lines\n"
           "\"#NAME: value\" (// begins a comment):\n"
           "  #GAME NAME            kept as a comment at the top of each script\n"
           "  #BLOCK NAME           kept as a comment before the block\n"
           "  #TYPE                 NORMAL, or FIXED_STRING with #STRING LENGTH: n\n"
           "  #METHOD               POINTER, POINTER_RELATIVE (each pointer plus\n"
           "                        #BASE POINTER), POINTER_RELATIVE_PC (plus the\n"
           "                        pointer's own offset and #BASE POINTER) or RAW\n"
           "  #POINTER TABLE START, #POINTER TABLE STOP   the table's first and last byte\n"
           "  #POINTER SIZE         bytes a pointer takes (1 to 4)\n"
           "  #POINTER SPACE        bytes skipped after each pointer\n"
           "  #POINTER ENDIAN       LITTLE or BIG\n"
           "  #STRINGS PER POINTER  strings dumped after each pointed place\n"
           "  #SCRIPT START, #SCRIPT STOP   RAW: the first and last byte dumped\n"
           "  #TABLE                the table (a relative name is found beside COMMANDS)\n"
           "  #SUB TABLE            for every block, a table file more: a switch naming a\n"
           "                        table the block's own file lacks reads on in it, and\n"
           "                        the script loads it too (may be given several times)\n"
           "  #COMMENTS             Yes: each string also as // lines before it\n"
           "  #ATLAS PTRS           Yes: an Atlas command file (#JMP, #W16 ...) that\n"
           "                        puts every string and pointer back as it was\n"
           "Numbers are decimal or, after $, hex. A string ends at its table's end entry,\n"
           "at the next place a pointer points to, or at the block's end; a place several\n"
           "pointers share is dumped once. Bytes that would not read back as they are\n"
           "are written <$XX>. A pointer outside the file is noted and left alone.\n"
           "\n"
           "  -s          one script OUT for every block (the default)\n"
           "  -m          one script per block: OUT's name with _001, _002 ... before its\n"
           "              extension (.txt when it has none)\n"
           "  -h, --help  show this help and exit\n"
           "\n"
           "Nothing is written when a command is unknown, missing or wrong, or a range lies\n"
           "outside ROM; each problem is shown as COMMANDS:LINE: text.\n"
           "\n"
           "Exit status: 0 written, 1 refused or failed, 2 the command line could not be read.\n";
}

int runCartographerCommand(std::span<const std::string_view> args, std::string& out, std::string& err,
                           CommandProgress* progress) {
    const std::string see = " (see tessary cartographer --help)";
    std::vector<std::string> files;
    bool perBlock = false;
    bool options = true;
    // Skips the command's own name; after -- every argument is a file.
    for (const std::string_view arg : args.subspan(std::min<std::size_t>(1, args.size()))) {
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "--help" || arg == "-h")) {
            out += cartographerHelpText();
            return kCommandDone;
        } else if (options && (arg == "-s" || arg == "-m")) {
            // -s and -m may both be given; the last one wins.
            perBlock = arg == "-m";
        } else if (options && arg.size() > 1 && arg.front() == '-') {
            err += "tessary cartographer: unknown option '" + std::string(arg) + "'" + see + "\n";
            return kUsageExitStatus;
        } else {
            files.emplace_back(arg);
        }
    }
    // The ROM, the command file and the output, in that order.
    if (files.size() != 3) {
        err += "tessary cartographer: give the ROM, the command file and the output" + see + "\n";
        return kUsageExitStatus;
    }
    if (std::ranges::any_of(files, [](const std::string& name) { return name.empty(); })) {
        err += "tessary cartographer: an empty file name was given" + see + "\n";
        return kUsageExitStatus;
    }
    try {
        return run(files[0], files[1], files[2], perBlock, out, err, progress);
    } catch (const std::bad_alloc&) {
        // Running out of memory anywhere in run ends the command with a refusal instead of an
        // exception.
        err += files[0] + ": there is not enough memory for this command; nothing was written\n";
        return kCommandRefused;
    }
}

}  // namespace tessary
