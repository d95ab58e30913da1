#include "cli/atlas_command.h"

#include <algorithm>
#include <new>
#include <variant>
#include <vector>

#include "atlas/atlas_script.h"
#include "cli/cartographer_command.h"
#include "cli/command_line.h"
#include "cli/script_commands.h"
#include "core/file_io.h"
#include "core/messages.h"
#include "core/text_codec.h"

namespace tessary {
namespace {

int run(const std::string& romPath, const std::vector<std::string>& scripts, bool yes, std::string& out,
        std::string& err, CommandProgress* progress) {
    const auto shown = progressStep(progress, "tessary atlas");
    FileStamp stamp;
    auto read = readWholeFileBytes(romPath, &stamp);
    if (const auto* failed = std::get_if<FileError>(&read)) {
        err += fileErrorMessage(*failed) + "\n";
        return kCommandRefused;
    }
    const ByteBuffer& original = std::get<ByteBuffer>(read);
    std::vector<std::uint8_t> rom(original.begin(), original.end());
    bool failed = false;
    bool passedBounds = false;
    for (std::size_t index = 0; index < scripts.size(); ++index) {
        const std::string& scriptPath = scripts[index];
        // Each file a like share of the whole.
        const AtlasProgress fileProgress = [&](double percent) {
            if (shown)
                shown((static_cast<double>(index) + percent / 100.0) * 100.0 / static_cast<double>(scripts.size()));
        };
        auto file = readWholeFile(scriptPath);
        if (const auto* error = std::get_if<FileError>(&file)) {
            err += fileErrorMessage(*error) + "\n";
            failed = true;
            continue;
        }
        const AtlasResult result = runAtlas(rom, scriptPath, decodeText(std::get<std::string>(file)).text,
                                            tablesBeside(scriptPath), textsBeside(scriptPath), fileProgress);
        err += result.report();
        failed = failed || !result.errors.empty();
        passedBounds = passedBounds || !result.bounds.empty();
    }
    if (failed) {
        err += romPath + ": nothing was written\n";
        return kCommandRefused;
    }
    if (passedBounds && !yes) {
        err += romPath + ": nothing was written (give --yes to write what fits)\n";
        return kCommandRefused;
    }
    if (stampOf(romPath) != std::optional<FileStamp>(stamp)) {
        err += romPath + ": the file changed on disk while the scripts ran; nothing was written\n";
        return kCommandRefused;
    }
    std::size_t changed = 0;
    for (std::size_t i = 0; i < rom.size(); ++i) changed += rom[i] != original.data()[i] ? 1u : 0u;
    const std::string_view bytes(reinterpret_cast<const char*>(rom.data()), rom.size());
    if (const std::optional<FileError> error = writeFileSafely(romPath, bytes, IfMissing::Refuse)) {
        err += fileErrorMessage(*error) + "\n";
        if (error->left != FileLeft::NewContent) return kCommandRefused;
    }
    out += romPath + ": " + std::to_string(changed) + (changed == 1 ? " byte" : " bytes") + " changed\n";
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
           "  #ACTIVETBL(name)           encode the text that follows with that table\n"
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
           "pointed. #SETTARGETFILE and #SETPTRFILE are refused. With --yes, text\n"
           "stops at its bound, such a pointer is left out, and the rest is written. ROM\n"
           "is saved as the window saves it (links, owner and permissions kept, a\n"
           "read-only file refused).\n"
           "\n"
           "  -y, --yes   write what fits\n"
           "  -h, --help  show this help and exit\n"
           "\n"
           "Exit status: 0 written, 1 refused or failed, 2 the command line could not be read.\n";
}

int runAtlasCommand(std::span<const std::string_view> args, std::string& out, std::string& err,
                    CommandProgress* progress) {
    if (!args.empty() && args.front() == "cartographer") return runCartographerCommand(args, out, err, progress);
    const std::string see = " (see tessary atlas --help)";
    std::vector<std::string> files;
    bool yes = false;
    bool options = true;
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
