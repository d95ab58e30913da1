#include "script/script_messages.h"

#include "core/messages.h"
#include "core/text_codec.h"

namespace tessary {
namespace {

std::string plural(std::uint64_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string sizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    return plural(bytes, "byte", "bytes");
}

}  // namespace

std::string dumpFailureMessage(DumpFailure failure, std::uint64_t size) {
    std::string lead = "The script dump was not written: ";
    switch (failure) {
        case DumpFailure::NotEncodable:
            return lead + "it holds characters that the table file's encoding cannot store.";
        case DumpFailure::TooLarge:
            return lead + "it would take " + std::to_string(size) + " bytes, more than the " +
                   std::to_string(kScriptDumpLimit) + " bytes (" + std::to_string(kScriptDumpLimit >> 20) +
                   " MiB) a script file may take. Dump a shorter range.";
        case DumpFailure::OutOfMemory: return lead + "there is not enough memory to build it.";
    }
    return lead;
}

std::string dumpWriteMessage(const FileError& error) {
    // Every byte is on disk when only a last step (a close, the journal's removal) failed.
    return (error.left == FileLeft::NewContent ? "The script dump was written.\n"
                                               : "The script dump was not written.\n") +
           fileErrorMessage(error);
}

std::string scriptProblemReason(const ScriptProblem& problem) {
    switch (problem.kind) {
        case ScriptProblem::Kind::BadEscape: return "an escape must be \"<$\", two hex digits and \">\".";
        case ScriptProblem::Kind::NoEndEntry: return "<End> needs an end entry (/=XX) in the table.";
        case ScriptProblem::Kind::NoLineBreakEntry: return "a line break needs a line-break entry (*=XX) in the table.";
        case ScriptProblem::Kind::KeyNamesNoByte:
            return "the character \"" + toUtf8(std::u32string(1, problem.character)) +
                   "\" stands for the table key \"" + toUtf8(problem.key) + "\", which names no single byte.";
    }
    return "the script cannot be read here.";
}

std::string scriptProblemMessage(const ScriptProblem& problem) {
    return "The script was not inserted. Line " + std::to_string(problem.line) + ", column " +
           std::to_string(problem.column) + ": " + scriptProblemReason(problem);
}

std::string scriptRefusalMessage(const ScriptRefusal& refusal) {
    switch (refusal.kind) {
        case ScriptRefusal::Kind::TooLarge:
            return "The script was not inserted: it holds " + plural(refusal.size, "byte", "bytes") +
                   ", more than the " + sizeText(refusal.limit) + " an insert reads.";
        case ScriptRefusal::Kind::NotItsMark: {
            const std::string name = toUtf8(encodingName(refusal.mark));
            return "The script was not inserted: it begins with the byte-order mark of " + name + " but is not valid " +
                   name + " text.";
        }
    }
    return "The script was not inserted.";
}

std::string scriptUnreadableMessage(const FileError& error) {
    return "The script could not be read.\n" + fileErrorMessage(error);
}

}  // namespace tessary
