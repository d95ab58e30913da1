#pragma once
// Every message of Script Dump's and Script Insert's errors, as UTF-8 (core/messages.h holds
// the core's): the errors carry data, the words are chosen here alone.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/file_io.h"
#include "script/script_dump.h"
#include "script/script_insert.h"
#include "script/script_range.h"

namespace tessary {

// A dump that writes no file; size is the file's size for TooLarge.
std::string dumpFailureMessage(DumpFailure failure, std::uint64_t size = 0);
// The dump's file could not be written, or was written with a warning (error.left).
std::string dumpWriteMessage(const FileError& error);

// Why the script cannot be inserted, without where: "an escape must be ...".
std::string scriptProblemReason(const ScriptProblem& problem);
// "The script was not inserted. Line 3, column 7: <why>".
std::string scriptProblemMessage(const ScriptProblem& problem);
std::string scriptRefusalMessage(const ScriptRefusal& refusal);
// The script file could not be read.
std::string scriptUnreadableMessage(const FileError& error);
// The question asked before an insert that would lose text, overflow or leave the range's
// last bytes as they were.
std::string scriptLossMessage(const ScriptLoss& loss);
// What reading by the fewest bytes gave, against the longest text at each place.
std::string fewestBytesMessage(const ScriptBytes& read);
// Why the offsets cannot be used; empty for Ok and NotANumber (the box says that itself).
std::string rangeMessage(RangeStatus status);
// Reading the script ran out of memory: the document and its unsaved edits are untouched.
inline constexpr std::string_view kInsertOutOfMemory =
    "The script was not inserted: there is not enough memory to read it.";

}  // namespace tessary
