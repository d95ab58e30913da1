/*
 * Runs one or more Atlas command files over a ROM and writes the result only when every file ran
 * cleanly. Each file the run may change is a Target read once into memory, the ROM first. Each
 * file it reads is an Input recorded by device and inode, and the two sets are checked against
 * each other whichever is met first. All command files are scanned for their #JMP blocks before
 * any runs, then each runs in turn through runAtlas, which opens further targets and loads tables
 * and pointer lists through the lambdas built here. Disk is touched only after all runs, the
 * cross-file pointer check and a writability check of every changed file.
 */
#include "cli/atlas_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <new>
#include <variant>
#include <vector>

#include "atlas/atlas_script.h"
#include "cli/cartographer_command.h"
#include "cli/command_line.h"
#include "cli/script_commands.h"
#include "core/file_io.h"
#include "core/messages.h"
#include "core/table_load.h"

namespace tessary {
namespace {

// A file the run may change: the ROM, then each file #SETTARGETFILE or #SETPTRFILE named, each
// read once and changed in memory; none is written until every command file ran.
struct Target {
    std::string path;  // the ROM as given, another file with its links resolved
    // The stamp taken when the file was read; it is compared again before writing to catch a
    // change on disk.
    FileStamp stamp;
    ByteBuffer original;
    // The working copy the scripts change; original stays as it was read, so changed() can count
    // the difference.
    std::vector<std::uint8_t> bytes;
    // Counts the positions where bytes differs from original. Two bytes rewritten to new values
    // give 2; a byte written with its old value counts 0.
    std::size_t changed() const {
        std::size_t count = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) count += bytes[i] != original.data()[i] ? 1u : 0u;
        return count;
    }
};

// Why a file read at stamp may not be written now: changed since, or read-only.
std::string cannotWrite(const Target& target) {
    // A file whose stamp now differs, or that can no longer be stamped, is refused.
    if (stampOf(target.path) != std::optional<FileStamp>(target.stamp))
        return target.path + ": the file changed on disk while the scripts ran";
    struct stat info {};
    // Refused when the mode has no write bit for anyone or this process may not write the file; a
    // failing stat counts as read-only too. An empty result means the file may be written.
    if (::stat(target.path.c_str(), &info) != 0 || (info.st_mode & 0222) == 0 ||
        ::access(target.path.c_str(), W_OK) != 0) {
        FileError readOnly;
        readOnly.path = target.path;
        readOnly.kind = FileError::Kind::ReadOnly;
        return fileErrorMessage(readOnly);
    }
    return {};
}

// A file the run reads: a command file, a table or a pointer list. None may be a target.
struct Input {
    FileStamp stamp;
    std::string what;
};

bool sameFile(const FileStamp& one, const FileStamp& other) {
    // Compares device and inode, so a link or another spelling of the same path is the same file.
    return one.device == other.device && one.inode == other.inode;
}

std::string countText(std::size_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

int run(const std::string& romPath, const std::vector<std::string>& scripts, bool yes, std::string& out,
        std::string& err, CommandProgress* progress) {
    const auto shown = progressStep(progress, "tessary atlas");
    // A deque keeps references to its elements valid when one is appended at the end, so bytes
    // handed out by earlier opens stay in place as new targets are added.
    std::deque<Target> targets;  // the ROM first; a deque keeps each one's bytes where they are
    {
        Target rom;
        rom.path = romPath;
        auto read = readWholeFileBytes(romPath, &rom.stamp);
        if (const auto* failed = std::get_if<FileError>(&read)) {
            err += fileErrorMessage(*failed) + "\n";
            return kCommandRefused;
        }
        rom.original = std::move(std::get<ByteBuffer>(read));
        rom.bytes.assign(rom.original.begin(), rom.original.end());
        targets.push_back(std::move(rom));
    }
    std::vector<Input> inputs;
    // A command file that cannot be stamped is not recorded; reading it fails below and is
    // reported there.
    for (const std::string& scriptPath : scripts)
        if (const std::optional<FileStamp> stamp = stampOf(scriptPath)) inputs.push_back({*stamp, "a command file"});
    // A table or list must not be a file #SETTARGETFILE or #SETPTRFILE named before; noted when read.
    const auto readInput = [&](const std::string& path, std::string_view what) -> std::string {
        const std::optional<FileStamp> stamp = stampOf(path);
        if (!stamp) return {};
        // Starts at 1, so only files opened by #SETTARGETFILE or #SETPTRFILE are compared, not the
        // ROM. Together with openTarget's check of inputs, a file is refused whether it is read
        // first or opened as a target first.
        for (std::size_t i = 1; i < targets.size(); ++i)
            if (sameFile(*stamp, targets[i].stamp))
                return path +
                       ": the run writes this file (#SETTARGETFILE or #SETPTRFILE named it), so it may not "
                       "be read as " +
                       std::string(what);
        inputs.push_back({*stamp, std::string(what)});
        // An empty string means the file may be read. A path that cannot be stamped is not
        // recorded and is left to the loader.
        return {};
    };
    bool failed = false;
    bool passedBounds = false;
    // Every file's #JMP blocks are known before any runs, so that a pointer one file writes
    // is checked against the text of the others, before or after it.
    AtlasRunSet set;
    // A command file that cannot be read is skipped here; the main loop reports it.
    for (const std::string& scriptPath : scripts) {
        auto file = readWholeFile(scriptPath);
        if (const auto* bytes = std::get_if<std::string>(&file)) set.noteJumps(*bytes);
    }
    for (std::size_t index = 0; index < scripts.size(); ++index) {
        const std::string& scriptPath = scripts[index];
        // Each file a like share of the whole.
        const AtlasProgress fileProgress = [&](double percent) {
            if (shown)
                shown((static_cast<double>(index) + percent / 100.0) * 100.0 / static_cast<double>(scripts.size()));
        };
        // A file named twice, or by two names, is one target: the same bytes each time.
        const TargetOpener openTarget = [&](const std::string& name) -> AtlasTarget {
            // targetBeside decides where the name leads; its error goes back to runAtlas as the
            // open's error.
            const TargetPath where = targetBeside(scriptPath, romPath, name);
            if (!where.error.empty()) return {{}, where.error};
            const std::optional<FileStamp> now = stampOf(where.path);
            for (const Input& input : inputs)
                if (now && sameFile(*now, input.stamp))
                    return {{}, where.path + " is " + input.what + " this run reads; it may not be written"};
            // Matches the ROM too, so naming the ROM gives the same bytes the run is already
            // changing. When no stamp could be taken, nothing matches and the read below decides.
            for (Target& target : targets)
                if (now && now->device == target.stamp.device && now->inode == target.stamp.inode)
                    return {target.bytes, {}};
            // A file not seen before is read once and appended; it is written later only if its
            // bytes change.
            Target target;
            target.path = where.path;
            auto read = readWholeFileBytes(where.path, &target.stamp);
            if (const auto* error = std::get_if<FileError>(&read)) return {{}, fileErrorMessage(*error)};
            target.original = std::move(std::get<ByteBuffer>(read));
            target.bytes.assign(target.original.begin(), target.original.end());
            targets.push_back(std::move(target));
            return {targets.back().bytes, {}};
        };
        auto file = readWholeFile(scriptPath);
        if (const auto* error = std::get_if<FileError>(&file)) {
            err += fileErrorMessage(*error) + "\n";
            failed = true;
            // The other command files still run, so every problem is reported in one go, but
            // failed keeps anything from being written.
            continue;
        }
        const TableLoader tables =
            [&, loadTable = tablesBeside(scriptPath)](const std::string& name) -> std::variant<CharTable, std::string> {
            // Each file of a table set is checked against the targets before loading, and a
            // refusal comes back as the loader's error text.
            for (const std::string& each : tableSetPaths(name))
                if (std::string why = readInput(fileBeside(scriptPath, each), "a table"); !why.empty()) return why;
            return loadTable(name);
        };
        const TextLoader texts = [&, loadText = textsBeside(scriptPath)](const std::string& name) {
            if (std::string why = readInput(fileBeside(scriptPath, name), "a pointer list"); !why.empty())
                return LoadedText{{}, std::move(why)};
            return loadText(name);
        };
        // Every command file writes into the same ROM bytes, so later files see earlier files'
        // changes; other targets are reached through openTarget.
        const AtlasResult result =
            runAtlas(targets.front().bytes, scriptPath, std::string_view(std::get<std::string>(file)), tables, texts,
                     fileProgress, openTarget, &set);
        err += result.report();
        failed = failed || !result.errors.empty();
        passedBounds = passedBounds || !result.bounds.empty();
    }
    // The check for pointers written over the text of another file's #JMP blocks runs only when
    // every file ran cleanly.
    if (!failed) {
        for (const AtlasMessage& error : set.pointersInText()) {
            err += error.message() + "\n";
            failed = true;
        }
    }
    // Only a file whose bytes changed is written, the ROM too: one left as it was may be read-only.
    std::vector<const Target*> toWrite;
    for (const Target& target : targets)
        if (target.changed() > 0) toWrite.push_back(&target);
    // Names the ROM when it is unchanged, since it is not in toWrite then, and every changed file.
    // Unchanged extra targets are not named.
    const auto nothingWritten = [&](std::string_view why) {
        if (targets.front().changed() == 0) err += romPath + ": nothing was written" + std::string(why) + "\n";
        for (const Target* target : toWrite) err += target->path + ": nothing was written" + std::string(why) + "\n";
        return kCommandRefused;
    };
    if (failed) return nothingWritten("");
    // Something passed its bound; without --yes nothing is written, and the hint says how to write
    // what fits.
    if (passedBounds && !yes) return nothingWritten(" (give --yes to write what fits)");
    // Every file is checked before any is written, so that a run is not left half done.
    bool refused = false;
    for (const Target* target : toWrite) {
        if (const std::string why = cannotWrite(*target); !why.empty()) {
            err += why + "\n";
            refused = true;
        }
    }
    if (refused) return nothingWritten("");
    // Files earlier in toWrite are already on disk when a later one fails.
    for (std::size_t i = 0; i < toWrite.size(); ++i) {
        const Target& target = *toWrite[i];
        const std::string_view bytes(reinterpret_cast<const char*>(target.bytes.data()), target.bytes.size());
        if (const std::optional<FileError> error = writeFileSafely(target.path, bytes, IfMissing::Refuse)) {
            err += fileErrorMessage(*error) + "\n";
            // A failure that still left the new content in place counts as written and the loop
            // goes on. Any other failure stops the loop and names each file not yet written.
            if (error->left != FileLeft::NewContent) {
                for (std::size_t rest = i + 1; rest < toWrite.size(); ++rest)
                    err += toWrite[rest]->path + ": nothing was written, since writing " + target.path + " failed\n";
                return kCommandRefused;
            }
        }
        out += target.path + ": " + countText(target.changed()) + " changed\n";
    }
    // The ROM is never in toWrite when unchanged, so it is reported here instead.
    if (targets.front().changed() == 0) out += romPath + ": unchanged, not written\n";
    return kCommandDone;
}

}  // namespace

std::string atlasHelpText() {
    return "Usage: tessary atlas ROM SCRIPT... [--yes]\n"
           "Insert the text of Atlas command files into ROM, with the pointers to it.\n"
           "Each SCRIPT holds text lines, encoded through the active table, and commands:\n"
           "  #VAR(name, TABLE)          declare a table variable\n"
           "  #ADDTBL(\"file\", name)      load a table (a relative name is found beside\n"
           "                             SCRIPT)\n"
           "  #ACTIVETBL(name)           encode the text that follows with that table; a\n"
           "                             switch naming a table its file lacks finds it in\n"
           "                             the other files #ADDTBL loaded, in their order\n"
           "  #JMP(start[, last])        write the text that follows from start, at most\n"
           "                             up to last (included)\n"
           "  #HDR(n)                    the header's size, taken off every address\n"
           "  #SMA(\"mode\")               how offsets become addresses: LINEAR, LOROM00,\n"
           "                             LOROM80, HIROM or GB\n"
           "  #W16(p), #W24(p), #W32(p)  write at p the pointer to the text that follows\n"
           "  #ENDIANSWAP(\"TRUE\")        write pointers big-endian (\"FALSE\": little)\n"
           "  #WUB(p), #WBB(p), #WHB(p), #WLB(p)   write at p one byte of the address:\n"
           "                             upper, bank, high or low\n"
           "  #VAR(name, CUSTOMPOINTER), #CREATEPTR(name, \"mode\", less, bits)\n"
           "                             a pointer of 8 to 32 bits: the address less less\n"
           "  #WRITE(name, p)            write that pointer at p (#WLB(name, p) ...: a byte)\n"
           "  #VAR(t, POINTERTABLE), #PTRTBL(t, start, step, name)\n"
           "                             a pointer table of such pointers\n"
           "  #WRITE(t), #WRITE(t, n)    write its next entry, or entry n\n"
           "  #AUTOWRITE(t, \"end\")       each string ending with that end entry gets the\n"
           "                             table's (or list's) next entry\n"
           "  #VAR(l, POINTERLIST), #PTRLIST(l, \"file\", name)\n"
           "                             pointers at the offsets listed in file (one a\n"
           "                             line, beside SCRIPT), written in turn by #WRITE(l)\n"
           "  #STRTYPE(\"PASCAL\"), #PASCALLEN(n)   each string after its length in n bytes\n"
           "                             (#STRTYPE(\"ENDTERM\"): strings as they are)\n"
           "  #FIXEDLENGTH(n, pad)       every string n bytes: padded with pad, or cut\n"
           "  #STRINGALIGN(n)            each string at a multiple of n (less #HDR)\n"
           "  #EMBTYPE(\"mode\", bits, less), #EMBSET(k), #EMBWRITE(k)\n"
           "                             embedded pointer k: its room in the text, and\n"
           "                             the place it points to\n"
           "  // tessary-fill: $XX       pad each #JMP(start, last) block after it up to\n"
           "                             last, and refuse text past last\n"
           "  #SETTARGETFILE(\"file\")     write the text from the next #JMP on into file\n"
           "  #SETPTRFILE(\"file\")        write the pointers that follow into file\n"
           "  // comment\n"
           "Numbers are decimal or, after $, hex. Line ends between text are layout; <$XX>\n"
           "and ($XX) are the raw byte XX; the table's end entry writes its end byte.\n"
           "\n"
           "Each block (#JMP) is summed up on standard error: bytes written and space\n"
           "remaining, or by how much it overflowed and which string first did not fit.\n"
           "Nothing is written when a command is unknown or wrong, a character has no\n"
           "table entry, text passes its bound (#JMP's last offset, the file's end), a\n"
           "pointer would pass the file's end or does not fit its width, a string is cut\n"
           "by #FIXEDLENGTH, a pointer list runs out or an embedded pointer is never\n"
           "pointed. With --yes, text stops at its bound, such a pointer is left out,\n"
           "and the rest is written. A pointer written over the text of a #JMP block,\n"
           "of the same SCRIPT or another, is refused even with --yes.\n"
           "\n"
           "A file #SETTARGETFILE or #SETPTRFILE names must already exist in SCRIPT's\n"
           "folder or below it: an absolute path, a name with \"..\" or a link that leads\n"
           "out of that folder is refused, unless it is ROM itself, and so is a SCRIPT,\n"
           "table or pointer list file the run reads. Files are written only after\n"
           "every SCRIPT ran, each only when its bytes changed (ROM too), and none is\n"
           "written when one of them is read-only or changed on disk meanwhile. Each\n"
           "is saved as the window saves a file (links, owner and permissions kept).\n"
           "\n"
           "  -y, --yes   write what fits\n"
           "  -h, --help  show this help and exit\n"
           "\n"
           "Exit status: 0 written, 1 refused or failed, 2 the command line could not be read.\n";
}

int runAtlasCommand(std::span<const std::string_view> args, std::string& out, std::string& err,
                    CommandProgress* progress) {
    // The whole argument list, its first entry included, goes to the Cartographer command.
    if (!args.empty() && args.front() == "cartographer") return runCartographerCommand(args, out, err, progress);
    const std::string see = " (see tessary atlas --help)";
    std::vector<std::string> files;
    bool yes = false;
    bool options = true;
    // Skips the command's own name. After -- every argument is a file, and a lone - is taken as a
    // file too.
    for (const std::string_view arg : args.subspan(std::min<std::size_t>(1, args.size()))) {
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "--help" || arg == "-h")) {
            out += atlasHelpText();
            return kCommandDone;
        } else if (options && (arg == "--yes" || arg == "-y")) {
            yes = true;
        } else if (options && arg.size() > 1 && arg.front() == '-') {
            err += "tessary atlas: unknown option '" + std::string(arg) + "'" + see + "\n";
            return kUsageExitStatus;
        } else {
            files.emplace_back(arg);
        }
    }
    // files[0] is the ROM; the rest are command files, run in the order given.
    if (files.size() < 2) {
        err += "tessary atlas: give the ROM and at least one command file" + see + "\n";
        return kUsageExitStatus;
    }
    if (std::ranges::any_of(files, [](const std::string& name) { return name.empty(); })) {
        err += "tessary atlas: an empty file name was given" + see + "\n";
        return kUsageExitStatus;
    }
    try {
        return run(files[0], std::vector<std::string>(files.begin() + 1, files.end()), yes, out, err, progress);
    } catch (const std::bad_alloc&) {
        err += files[0] + ": there is not enough memory for this command; nothing was written\n";
        return kCommandRefused;
    }
}

}  // namespace tessary
