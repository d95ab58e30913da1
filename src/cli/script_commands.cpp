/*
 * Runs tessary dump and tessary insert without a window. parseScriptCommand turns the arguments
 * into a ScriptCommandLine, reading offsets through parseOffset. runScriptCommand then prints
 * help, reports a usage error with status 2, or runs dump or insert. Each loads the ROM and the
 * table, reports every load problem before refusing, and checks the start against the ROM's size.
 * dump turns a ROM range into script text through ScriptDump; insert reads a script through
 * ScriptInsert and writes its bytes over the ROM in place. Messages go to err as lines starting
 * with the file they concern, and results go to out.
 */
#include "cli/script_commands.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <new>
#include <variant>
#include <vector>

#include "cli/command_line.h"
#include "core/char_table.h"
#include "core/file_io.h"
#include "core/messages.h"
#include "core/table_load.h"
#include "core/text_codec.h"
#include "script/insert_apply.h"
#include "script/script_dump.h"
#include "script/script_insert.h"
#include "script/script_messages.h"
#include "script/script_range.h"

namespace tessary {
namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Meant only for characters isHexDigit accepts. Digits are taken first, since the letter formula
// would give them wrong values. OR with 0x20 lowers an ASCII letter, so 'B' and 'b' both give 11.
// parseOffset also uses it for decimal digits, where it gives c - '0'.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return (c | 0x20) - 'a' + 10;
}

std::string number(std::size_t value) { return std::to_string(value); }

// plural(1, "byte", "bytes") gives "1 byte"; plural(0, ...) gives "0 bytes".
std::string plural(std::size_t count, std::string_view one, std::string_view many) {
    return number(count) + " " + std::string(count == 1 ? one : many);
}

// The "FILE:LINE:COLUMN: " prefix of a message about a place in the script.
std::string placed(const std::string& file, const ScriptPlace& place) {
    return file + ":" + number(place.line) + ":" + number(place.column) + ": ";
}

// Views the bytes as chars without copying, so the changed ROM can be passed where text is
// expected; the buffer must outlive the view.
std::string_view asText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A message of several lines as one line of standard error.
std::string oneLine(std::string text) {
    std::ranges::replace(text, '\n', ' ');
    return text;
}

// The table as the window loads it, of TABLE and the --table files; nothing, with the
// message said, when it cannot be read.
std::optional<CharTable> loadTable(const ScriptCommandLine& line, std::string& err) {
    // TABLE comes first and the -t files follow in the order given. A lone table goes through
    // loadTableFile and several through loadTableFiles, and warnings are named by the same single
    // path or by the list.
    std::vector<std::string> paths{line.table};
    paths.insert(paths.end(), line.moreTables.begin(), line.moreTables.end());
    auto loaded = paths.size() == 1 ? loadTableFile(line.table) : loadTableFiles(paths);
    if (const auto* failed = std::get_if<TableLoadError>(&loaded)) {
        err += failed->path + ": " + tableLoadErrorReason(*failed) + "\n";
        return std::nullopt;
    }
    LoadedTable& table = std::get<LoadedTable>(loaded);
    const std::vector<std::string> warnings = paths.size() == 1 ? tableLoadWarningMessages(table.warnings, line.table)
                                                                : tableLoadWarningMessages(table.warnings, paths);
    // Warnings are written but do not stop the command; only a load failure does.
    for (const std::string& warning : warnings) err += oneLine(warning) + "\n";
    return std::move(table.table);
}

// stamp is passed to readWholeFileBytes; insert later compares it with the file's current stamp to
// tell whether the ROM changed on disk.
std::optional<ByteBuffer> loadRom(const std::string& path, std::string& err, FileStamp* stamp = nullptr) {
    auto read = readWholeFileBytes(path, stamp);
    if (const auto* failed = std::get_if<FileError>(&read)) {
        err += fileErrorMessage(*failed) + "\n";
        return std::nullopt;
    }
    return std::move(std::get<ByteBuffer>(read));
}

// A start at or past the ROM's end leaves no byte to dump or to write over.
std::string startPastEnd(const std::string& rom, std::size_t size) {
    return rom + ": the starting offset lies at or past the ROM's end (the ROM holds " + plural(size, "byte", "bytes") +
           "); nothing was written\n";
}

// Both loads run before either result is checked, so a missing ROM and a bad table are reported in
// one run. END may lie past the ROM, in which case the bytes dumpRange gives stop at the ROM's end
// and a note says so. Without -o the script goes to out.
int dump(const ScriptCommandLine& line, std::string& out, std::string& err, CommandProgress* progress) {
    const std::optional<ByteBuffer> rom = loadRom(line.rom, err);
    const std::optional<CharTable> table = loadTable(line, err);
    if (!rom || !table) return kCommandRefused;
    // For a 0x200-byte ROM, START 0x200 is refused, while START 0x1FF with END 0x200 dumps one
    // byte.
    if (line.start >= rom->size()) {
        err += startPastEnd(line.rom, rom->size());
        return kCommandRefused;
    }
    // A script written over the ROM or a table would destroy an input, so such a -o is refused
    // before anything is built. A script file that does not exist yet cannot match.
    if (!line.script.empty()) {
        std::vector<CommandInput> inputs{CommandInput{line.rom, "ROM"}, CommandInput{line.table, "table"}};
        for (const std::string& more : line.moreTables) inputs.push_back(CommandInput{more, "table"});
        if (const std::string refusal = sameFileRefusal(line.script, inputs); !refusal.empty()) {
            err += refusal + "\n";
            return kCommandRefused;
        }
    }
    const ScriptDump dumper(*table);
    const std::u32string startText = fromUtf8(line.startText);
    const std::u32string endText = fromUtf8(line.endText);
    const auto bytes = dumpRange(*rom, static_cast<long long>(line.start), static_cast<long long>(line.end));
    // check runs first, so a range the dumper cannot write fails before build runs. Its failure is
    // put into the same variant build returns, so one branch below reports both, with check.size.
    const DumpCheck check = dumper.check(startText, endText, bytes, *table);
    auto file = check.failure ? std::variant<std::string, DumpFailure>(*check.failure)
                              : dumper.build(startText, endText, bytes, *table, progressStep(progress, "tessary dump"));
    // Messages name the script file, or the ROM when the script goes to standard output.
    const std::string& target = line.script.empty() ? line.rom : line.script;
    if (const DumpFailure* failure = std::get_if<DumpFailure>(&file)) {
        err += target + ": " + dumpFailureMessage(*failure, check.size) + "\n";
        return kCommandRefused;
    }
    const std::string& script = std::get<std::string>(file);
    // Written after a successful build and without changing the exit status: START 0x100 and END
    // 0x300 on a 0x200-byte ROM give a script of 256 bytes and this note.
    if (line.end > rom->size())
        err += target + ": the ROM ends before the ending offset; the script holds the " +
               plural(bytes.size(), "byte", "bytes") + " up to its end\n";
    if (line.script.empty()) {
        out += script;
        return kCommandDone;
    }
    // A failed write that still left the new content in place is reported, but the command counts
    // as done.
    if (const std::optional<FileError> failed = writeFileSafely(line.script, script)) {
        err += fileErrorMessage(*failed) + "\n";
        if (failed->left != FileLeft::NewContent) return kCommandRefused;
    }
    out += line.script + ": " + plural(bytes.size(), "byte", "bytes") + " of " + line.rom + " written as a script\n";
    return kCommandDone;
}

// One line per thing the window would ask about before an insert.
std::string lossLines(const ScriptLoss& loss, const std::string& script) {
    std::string lines;
    if (loss.uncovered > 0) {
        lines += placed(script, loss.firstUncovered) + plural(loss.uncovered, "character gives", "characters give") +
                 " no byte: no table entry's text begins there; the first is '" +
                 toUtf8(std::u32string(1, loss.firstUncoveredCharacter)) + "'\n";
    }
    if (loss.otherCaseEndMarks > 0)
        lines += placed(script, loss.firstOtherCaseEndMark) +
                 plural(loss.otherCaseEndMarks, "end mark is", "end marks are") +
                 " not written \"<End>\" and would be read as plain characters\n";
    if (loss.misread > 0)
        lines += placed(script, loss.firstMisread) + plural(loss.misread, "byte", "bytes") +
                 " would read back as other text: the table's switches leave the reading in another logical table "
                 "here, or the next bytes complete a longer key\n";
    if (loss.overflow > 0) {
        lines += placed(script, loss.firstOverflow) + plural(loss.overflow, "byte does", "bytes do") + " not fit: " +
                 (loss.room.documentEnd
                      ? "the ROM ends " + plural(loss.room.bytes, "byte", "bytes") + " after the starting offset"
                      : "the range holds " + plural(loss.room.bytes, "byte", "bytes"));
        if (loss.overflowEndMarks > 0)
            lines += ", and they hold " + plural(loss.overflowEndMarks, "end mark", "end marks");
        lines += "\n";
    }
    // shortBy counts the range's bytes the script leaves as they were. When moved is set, the text
    // from firstMoved on lies movedBy bytes from where it is in the ROM now.
    if (loss.shortBy > 0) {
        const std::string shorter = "the script gives " + plural(loss.shortBy, "byte", "bytes") +
                                    " fewer than the range, whose last " + plural(loss.shortBy, "byte", "bytes") +
                                    " would keep their old content";
        if (loss.moved)
            lines += placed(script, loss.firstMoved) + shorter + "; from here on the text starts " +
                     plural(loss.movedBy, "byte", "bytes") + (loss.movedEarlier ? " earlier" : " later") +
                     " than it does in the ROM now\n";
        else
            lines += script + ": " + shorter + "\n";
    }
    return lines;
}

// As in dump, the ROM, table and script are all loaded and their problems reported before any is
// checked. The script is read into bytes for the room, any loss is reported and refuses the insert
// unless --yes is given, and the ROM is written only if it is unchanged on disk since it was read.
int insert(const ScriptCommandLine& line, std::string& out, std::string& err, CommandProgress* progress) {
    FileStamp romStamp;
    const std::optional<ByteBuffer> rom = loadRom(line.rom, err, &romStamp);
    const std::optional<CharTable> table = loadTable(line, err);
    const auto file = readScriptFile(line.script);
    if (const auto* failed = std::get_if<FileError>(&file)) err += fileErrorMessage(*failed) + "\n";
    if (const auto* refusal = std::get_if<ScriptRefusal>(&file))
        err += line.script + ": " + scriptRefusalMessage(*refusal) + "\n";
    if (!rom || !table || !std::holds_alternative<std::string>(file)) return kCommandRefused;
    if (line.start >= rom->size()) {
        err += startPastEnd(line.rom, rom->size());
        return kCommandRefused;
    }

    const std::string& script = std::get<std::string>(file);
    const InsertEncoding encoding = line.fewestBytes ? InsertEncoding::FewestBytes : InsertEncoding::LongestMatch;
    const ScriptInsert reader(*table, encoding);
    const auto start = static_cast<long long>(line.start);
    std::variant<ScriptBytes, ScriptProblem, ScriptRefusal> result;
    // With END, readFileForInsert receives the ROM bytes as well as the bounded range. Without it,
    // readFile gets only the room insertRoom works out from the open range and the ROM's size.
    if (line.endText.empty()) {
        // No end: the room runs to the ROM's end and a short script is what was asked for.
        const ScriptRange toEnd{RangeStatus::Ok, start, static_cast<long long>(kOffsetLimit)};
        result =
            reader.readFile(script, *table, insertRoom(toEnd, rom->size()), progressStep(progress, "tessary insert"));
    } else {
        result = readFileForInsert(reader, script, *table,
                                   ScriptRange{RangeStatus::Ok, start, static_cast<long long>(line.end)}, *rom,
                                   progressStep(progress, "tessary insert"));
    }
    // A refusal names only the script; a problem also gives its line and column. Either stops the
    // command before anything is written.
    if (const auto* refusal = std::get_if<ScriptRefusal>(&result)) {
        err += line.script + ": " + scriptRefusalMessage(*refusal) + "\n";
        return kCommandRefused;
    }
    if (const auto* problem = std::get_if<ScriptProblem>(&result)) {
        err += placed(line.script, {problem->line, problem->column}) + scriptProblemReason(*problem) +
               "; nothing was written\n";
        return kCommandRefused;
    }
    const ScriptBytes& read = std::get<ScriptBytes>(result);
    // The --fewest-bytes message goes to out even when a loss refuses the insert below.
    if (line.fewestBytes) out += line.script + ": " + fewestBytesMessage(read) + "\n";
    err += lossLines(read.loss, line.script);
    // Loss lines are always written to err. Without --yes any loss refuses the insert; with --yes
    // the bytes read are written.
    if (read.loss.any() && !line.yes) {
        err += line.rom + ": nothing was written (give --yes to insert all the same)\n";
        return kCommandRefused;
    }

    // An empty result counts as done and leaves the ROM untouched, without checking its stamp.
    if (read.bytes.empty()) {
        out += line.rom + ": the script gives no bytes; nothing was written\n";
        return kCommandDone;
    }
    // The copy is changed, not *rom, so the ROM as loaded stays as it was.
    ByteBuffer changed(*rom);
    std::copy(read.bytes.begin(), read.bytes.end(), changed.begin() + static_cast<std::ptrdiff_t>(line.start));
    // Checked after the script has been read, which may take long: a ROM changed since loadRom is
    // left alone rather than overwritten with bytes built from its old content. A ROM now missing
    // gives no stamp, so it is refused as well.
    if (stampOf(line.rom) != std::optional<FileStamp>(romStamp)) {
        err += line.rom + ": the file changed on disk while the script was read; nothing was written\n";
        return kCommandRefused;
    }
    // Only the inserted bytes can differ, so only their blocks are compared and written.
    const std::vector<ByteRun> runs{ByteRun{static_cast<std::size_t>(line.start), read.bytes.size()}};
    // As in dump, a failed write that still left the new content in place is reported, but the
    // command counts as done.
    if (const std::optional<FileError> failed =
            writeFileSafely(line.rom, asText(changed), IfMissing::Refuse, realFileSystemCalls(), &runs)) {
        err += fileErrorMessage(*failed) + "\n";
        if (failed->left != FileLeft::NewContent) return kCommandRefused;
    }
    out += line.rom + ": " + plural(read.bytes.size(), "byte", "bytes") + " of " + line.script +
           " inserted from offset " + line.startText + "\n";
    return kCommandDone;
}

}  // namespace

// Returns a message for the first input that is the same file as out, or an empty string when none
// is. Files are compared, not names, so another path or a link to an input is caught. An error
// from equivalent, as when out does not exist yet, counts as no match.
std::string sameFileRefusal(const std::string& out, std::span<const CommandInput> inputs) {
    for (const CommandInput& input : inputs) {
        std::error_code failed;
        if (std::filesystem::equivalent(out, input.path, failed) && !failed)
            return out + ": is also the " + std::string(input.what) + "; nothing was written";
    }
    return {};
}

// A prefix 0x, 0X or $, or else a suffix h or H, makes the rest hex. The digits left must not be
// empty and must all be of that base. Each step is checked against kOffsetLimit, so any number
// above it is refused. "0x1F", "$1F", "1Fh" and "31" all give 31; "1F" gives nothing; "12h" gives
// 18; "0x" and "0x1Fh" give nothing.
std::optional<std::uint64_t> parseOffset(std::string_view text) {
    std::string_view digits = text;
    bool hex = false;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
        hex = true;
    } else if (digits.starts_with("$")) {
        digits.remove_prefix(1);
        hex = true;
    } else if (digits.ends_with('h') || digits.ends_with('H')) {
        digits.remove_suffix(1);
        hex = true;
    }
    if (digits.empty()) return std::nullopt;
    constexpr auto kLimit = static_cast<std::uint64_t>(kOffsetLimit);
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (hex ? !isHexDigit(c) : (c < '0' || c > '9')) return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(hexValue(c));
        if (value > kLimit) return std::nullopt;
    }
    return value;
}

// args starts with the command name, and anything but "insert" is read as dump. The first problem
// stops the reading, and the line comes back with error set. A --help met before any problem stops
// it with help set.
ScriptCommandLine parseScriptCommand(std::span<const std::string_view> args) {
    ScriptCommandLine line;
    const std::string_view command = args.empty() ? std::string_view() : args.front();
    line.command = command == "insert" ? ScriptCommandLine::Command::Insert : ScriptCommandLine::Command::Dump;
    const bool isInsert = line.command == ScriptCommandLine::Command::Insert;
    const std::string name = "tessary " + std::string(command);
    const std::string see = " (see " + name + " --help)";
    // usage fills error and returns the line as it stands, so each check can end with return
    // usage(...).
    const auto usage = [&](const std::string& text) {
        line.error = name + ": " + text + see;
        return line;
    };
    std::vector<std::string_view> files;
    bool options = true;
    bool output = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "--help" || arg == "-h")) {
            line.help = true;
            return line;
        } else if (options && isInsert && (arg == "--yes" || arg == "-y")) {
            line.yes = true;
        } else if (options && isInsert && arg == "--fewest-bytes") {
            line.fewestBytes = true;
        } else if (options && !isInsert && (arg == "-o" || arg == "--output" || arg.starts_with("--output="))) {
            std::string_view value;
            if (arg.starts_with("--output=")) {
                value = arg.substr(9);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                return usage(std::string(arg) + " needs a file name");
            }
            // A second -o, or one with an empty name, is refused. -t may be repeated, each adding
            // a further table.
            if (output || value.empty()) {
                return usage("give one output file, by a name that is not empty");
            }
            output = true;
            line.script = value;
        } else if (options && (arg == "-t" || arg == "--table" || arg.starts_with("--table="))) {
            std::string_view value;
            if (arg.starts_with("--table=")) {
                value = arg.substr(8);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                return usage(std::string(arg) + " needs a table file");
            }
            if (value.empty()) return usage("an empty file name was given");
            line.moreTables.emplace_back(value);
        } else if (options && arg.size() > 1 && arg.front() == '-' && !parseOffset(arg.substr(1))) {
            return usage("unknown option '" + std::string(arg) + "'");
        } else {
            files.push_back(arg);
        }
    }
    // fileCount is the number of file names before the offsets: ROM and TABLE, plus SCRIPT for
    // insert. insert takes four or five positional arguments, END being optional, and dump exactly
    // four. Only the file names are checked for emptiness here; an empty offset fails parseOffset
    // below.
    const std::size_t fileCount = isInsert ? 3 : 2;
    const bool countOk = isInsert ? files.size() == 4 || files.size() == 5 : files.size() == 4;
    if (!countOk)
        return usage(isInsert ? "give the ROM, the table, the script, the starting offset and at most an ending offset"
                              : "give the ROM, the table, the starting and the ending offset");
    if (std::any_of(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(fileCount),
                    [](std::string_view file) { return file.empty(); }))
        return usage("an empty file name was given");
    line.rom = files[0];
    line.table = files[1];
    if (isInsert) line.script = files[2];
    line.startText = files[fileCount];
    if (files.size() > fileCount + 1) line.endText = files[fileCount + 1];
    const auto notAnOffset = [&](const std::string& text) {
        return usage("'" + text + "' is not an offset: write hex as 0x1F, $1F or 1Fh and decimal as plain digits");
    };
    const std::optional<std::uint64_t> start = parseOffset(line.startText);
    if (!start) return notAnOffset(line.startText);
    line.start = *start;
    if (!line.endText.empty()) {
        const std::optional<std::uint64_t> end = parseOffset(line.endText);
        if (!end) return notAnOffset(line.endText);
        line.end = *end;
        // END equal to START is accepted and gives an empty range.
        if (line.end < line.start) return usage("the ending offset lies before the starting offset");
    }
    return line;
}

// Printed by tessary dump --help and also placed in the manual page by manualPage.
std::string dumpHelpText() {
    return "Usage: tessary dump ROM TABLE START END [-o SCRIPT] [-t FILE]...\n"
           "Write the bytes of ROM from START up to END (END itself not included) as a\n"
           "script, through TABLE, exactly as the Script Dump window writes it: the same\n"
           "header, byte texts, line ends and encoding. Without -o the script goes to\n"
           "standard output. A START at or past the ROM's end is refused; an END past it\n"
           "dumps up to the ROM's end, saying so.\n"
           "\n"
           "Offsets: 0x1F, $1F and 1Fh are hex; plain digits are decimal.\n"
           "\n"
           "  -o, --output=SCRIPT  write the script to SCRIPT (an existing file is replaced,\n"
           "                       keeping its permissions)\n"
           "  -t, --table=FILE     a further file of the table, read after TABLE as one\n"
           "                       table: switches reach its tables (may be repeated)\n"
           "  -h, --help           show this help and exit\n"
           "\n"
           "Exit status: 0 written, 1 refused or failed, 2 the command line could not be read.\n";
}

std::string insertHelpText() {
    return "Usage: tessary insert ROM TABLE SCRIPT START [END] [--yes] [--fewest-bytes]\n"
           "                      [-t FILE]...\n"
           "Read SCRIPT through TABLE, as the Script Insert window does, and write its bytes\n"
           "over ROM from START on; the ROM keeps its length. With END (not included), at\n"
           "most END - START bytes are written. A START at or past the ROM's end is\n"
           "refused. Whatever the window would ask about is refused, naming the script's\n"
           "line and column: characters no table entry covers, bytes that do not fit,\n"
           "and a script shorter than the range. Nothing is written then, unless --yes\n"
           "is given. ROM is saved as the window saves it: the same file (links, owner\n"
           "and permissions kept), a read-only file refused, and a ROM changed on disk\n"
           "while the script was read left alone.\n"
           "\n"
           "Offsets: 0x1F, $1F and 1Fh are hex; plain digits are decimal.\n"
           "\n"
           "  -y, --yes       insert all the same, writing what fits\n"
           "  --fewest-bytes  where entry texts overlap, choose the entries that give the\n"
           "                  fewest bytes rather than the longest text at each place\n"
           "  -t, --table=FILE  a further file of the table, read after TABLE as one\n"
           "                  table: switches reach its tables (may be repeated)\n"
           "  -h, --help      show this help and exit\n"
           "\n"
           "Exit status: 0 written, 1 refused or failed, 2 the command line could not be read.\n";
}

// Returns kCommandDone, kCommandRefused, or kUsageExitStatus (2) for a line that could not be
// read. Only std::bad_alloc is caught and turned into a refusal; any other exception passes to the
// caller.
int runScriptCommand(std::span<const std::string_view> args, std::string& out, std::string& err,
                     CommandProgress* progress) {
    const ScriptCommandLine line = parseScriptCommand(args);
    if (line.help) {
        out += line.command == ScriptCommandLine::Command::Insert ? insertHelpText() : dumpHelpText();
        return kCommandDone;
    }
    if (!line.error.empty()) {
        err += line.error + "\n";
        return kUsageExitStatus;
    }
    try {
        return line.command == ScriptCommandLine::Command::Insert ? insert(line, out, err, progress)
                                                                  : dump(line, out, err, progress);
    } catch (const std::bad_alloc&) {
        err += line.rom + ": there is not enough memory for this command; nothing was written\n";
        return kCommandRefused;
    }
}

}  // namespace tessary
