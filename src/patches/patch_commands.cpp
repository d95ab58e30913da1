#include "patches/patch_commands.h"

#include <algorithm>
#include <optional>
#include <variant>
#include <vector>

#include "core/file_io.h"
#include "core/messages.h"
#include "patches/patch_format.h"

namespace tessary {
namespace {

struct Arguments {
    std::vector<std::string> files;
    std::optional<std::string> output;
    bool help = false;
    std::string error;  // a usage error
};

Arguments readArguments(std::string_view command, std::span<const std::string_view> args) {
    Arguments read;
    bool options = true;
    const std::string see = " (see tessary " + std::string(command) + " --help)";
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "--help" || arg == "-h")) {
            read.help = true;
            return read;
        } else if (options && (arg == "-o" || arg == "--output" || arg.starts_with("--output="))) {
            std::string_view value;
            if (arg.starts_with("--output=")) {
                value = arg.substr(9);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                read.error = "tessary " + std::string(command) + ": " + std::string(arg) + " needs a file name" + see;
                return read;
            }
            if (read.output) {
                read.error = "tessary " + std::string(command) + ": the output file is given twice" + see;
                return read;
            }
            read.output = std::string(value);
        } else if (options && arg.size() > 1 && arg.front() == '-') {
            read.error = "tessary " + std::string(command) + ": unknown option '" + std::string(arg) + "'" + see;
            return read;
        } else {
            read.files.emplace_back(arg);
        }
    }
    const auto empty = [](const std::string& name) { return name.empty(); };
    if (std::ranges::any_of(read.files, empty) || (read.output && read.output->empty()))
        read.error = "tessary " + std::string(command) + ": an empty file name was given" + see;
    return read;
}

std::string_view asText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string sizeText(std::uint64_t bytes) { return groupDigits(bytes) + (bytes == 1 ? " byte" : " bytes"); }

// Writes bytes into path by the save rules; false, with the message said, when it failed.
bool write(const std::string& path, std::string_view bytes, IfMissing ifMissing, std::string& err) {
    const std::optional<FileError> failed = writeFileSafely(path, bytes, ifMissing);
    if (!failed) return true;
    err += fileErrorMessage(*failed) + "\n";
    return failed->left == FileLeft::NewContent;  // only a warning: the file is written
}

int makePatch(const Arguments& args, std::string& out, std::string& err) {
    const std::string see = " (see tessary patch --help)";
    if (args.files.size() != 2 || !args.output) {
        err += "tessary patch: give the original file, the modified file and -o PATCH" + see + "\n";
        return kPatchUsage;
    }
    const std::string& patchPath = *args.output;
    const PatchFormat* format = formatForPath(patchPath);
    if (format == nullptr) {
        err += "tessary patch: the patch's name must end in .bps or .ips, which chooses its format" + see + "\n";
        return kPatchUsage;
    }
    int status = kPatchDone;
    std::vector<ByteBuffer> files;
    for (const std::string& path : args.files) {
        auto read = readWholeFileBytes(path);
        if (auto* failed = std::get_if<FileError>(&read)) {
            err += fileErrorMessage(*failed) + "\n";
            status = kPatchRefused;
        } else {
            files.push_back(std::move(std::get<ByteBuffer>(read)));
        }
    }
    if (status != kPatchDone) return status;
    auto patch = format->create(files[0], files[1]);
    if (auto* problem = std::get_if<PatchProblem>(&patch)) {
        err += patchPath + ": " + problem->message + "\n";
        return kPatchRefused;
    }
    const auto& bytes = std::get<std::vector<std::uint8_t>>(patch);
    if (!write(patchPath, asText(bytes), IfMissing::Create, err)) return kPatchRefused;
    out += patchPath + ": " + std::string(format->name()) + " patch of " + sizeText(bytes.size()) + ", " +
           describeChanges(countChanges(files[0], files[1])) + "\n";
    return kPatchDone;
}

int applyPatch(const Arguments& args, std::string& out, std::string& err) {
    const std::string see = " (see tessary apply --help)";
    if (args.files.size() != 2) {
        err += "tessary apply: give the patch and the file to apply it to" + see + "\n";
        return kPatchUsage;
    }
    const std::string& patchPath = args.files[0];
    const std::string& romPath = args.files[1];
    const std::string& outPath = args.output ? *args.output : romPath;
    // A new file is never written over one that exists: it may be another ROM.
    if (args.output && stampOf(outPath)) {
        err += outPath + ": this file exists; nothing was written (give a new name, or leave out -o to patch " +
               romPath + " itself)\n";
        return kPatchRefused;
    }
    auto patch = readWholeFileBytes(patchPath);
    FileStamp romStamp;
    auto rom = readWholeFileBytes(romPath, &romStamp);
    int status = kPatchDone;
    for (const auto* read : {&patch, &rom}) {
        if (auto* failed = std::get_if<FileError>(read)) {
            err += fileErrorMessage(*failed) + "\n";
            status = kPatchRefused;
        }
    }
    if (status != kPatchDone) return status;
    const ByteBuffer& patchBytes = std::get<ByteBuffer>(patch);
    const ByteBuffer& romBytes = std::get<ByteBuffer>(rom);
    const PatchFormat* format = formatOfPatch(patchBytes);
    if (format == nullptr) {
        err += patchPath + ": this is neither a BPS patch (which starts with \"BPS1\") nor an IPS patch (\"PATCH\")\n";
        return kPatchRefused;
    }
    auto patched = format->apply(patchBytes, romBytes);
    if (auto* problem = std::get_if<PatchProblem>(&patched)) {
        err += (problem->aboutOriginal ? romPath : patchPath) + ": " + problem->message + " Nothing was written.\n";
        return kPatchRefused;
    }
    const ByteBuffer& result = std::get<ByteBuffer>(patched);
    if (!args.output && stampOf(romPath) != std::optional<FileStamp>(romStamp)) {
        err += romPath + ": the file changed on disk while the patch was applied; nothing was written\n";
        return kPatchRefused;
    }
    if (!write(outPath, asText(result), args.output ? IfMissing::Create : IfMissing::Refuse, err)) return kPatchRefused;
    out += outPath + ": " + std::string(format->name()) + " patch applied, " +
           describeChanges(countChanges(romBytes, result)) + " (" + sizeText(result.size()) + ")\n";
    return kPatchDone;
}

}  // namespace

std::string patchHelpText() {
    return "Usage: tessary patch ORIGINAL MODIFIED -o PATCH\n"
           "Write a patch that turns ORIGINAL into MODIFIED, to publish a translation\n"
           "without the game itself. PATCH's extension chooses the format:\n"
           "  .bps  BPS: any size; holds the CRC32 of both files, so patchers refuse\n"
           "        another revision of the game\n"
           "  .ips  IPS: read by almost every patcher; files of up to 16 MiB\n"
           "An existing PATCH is replaced, keeping its permissions.\n"
           "\n"
           "  -o, --output=PATCH  the patch file to write\n"
           "  -h, --help          show this help and exit\n"
           "\n"
           "Exit status: 0 written, 1 refused or failed, 2 the command line could not be read.\n";
}

std::string applyHelpText() {
    return "Usage: tessary apply PATCH ROM [-o OUT]\n"
           "Apply a BPS or IPS patch (told apart by its first bytes) to ROM.\n"
           "Without -o, ROM itself is changed as a save in the window changes it: the same\n"
           "file (links, owner and permissions kept), a read-only file refused, and a\n"
           "journal kept until the bytes are on disk. With -o, the result goes to OUT, a\n"
           "new file: an existing OUT is refused. A damaged patch, or a BPS patch made for\n"
           "another file (its CRC32 differs), is refused and nothing is written.\n"
           "\n"
           "  -o, --output=OUT  write the patched file to OUT instead of into ROM\n"
           "  -h, --help        show this help and exit\n"
           "\n"
           "Exit status: 0 written, 1 refused or failed, 2 the command line could not be read.\n";
}

int runPatchCommand(std::span<const std::string_view> args, std::string& out, std::string& err) {
    const std::string_view command = args.empty() ? std::string_view() : args.front();
    if (command != "patch" && command != "apply") {
        err += "tessary: unknown command '" + std::string(command) + "' (see tessary --help)\n";
        return kPatchUsage;
    }
    const Arguments read = readArguments(command, args.subspan(1));
    if (read.help) {
        out += command == "patch" ? patchHelpText() : applyHelpText();
        return kPatchDone;
    }
    if (!read.error.empty()) {
        err += read.error + "\n";
        return kPatchUsage;
    }
    return command == "patch" ? makePatch(read, out, err) : applyPatch(read, out, err);
}

}  // namespace tessary
