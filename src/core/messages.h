#pragma once
// Every message the core's errors and warnings give the user, as UTF-8. The errors carry
// data (a kind, the numbers and paths it names); the words are chosen here alone, and the
// windows and the command line show them as they are (qtText at the window's edge).
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_io.h"
#include "core/table_load.h"
#include "core/text_codec.h"

namespace tessary {

// Why a file operation failed, with what it left behind: "it is read-only",
// "Input/output error; the file is left partly written, since ...".
std::string fileErrorReason(const FileError& error);
// "<path>: <reason>".
std::string fileErrorMessage(const FileError& error);

// "Saved as Windows-1252, this table would read back as Shift-JIS, and 2 lines of it would
// change meaning (the first is line 2)."
std::string tableReadBackMessage(const TextFormat& savedAs, const TextFormat& readAs, std::size_t changedLines,
                                 std::size_t firstChangedLine);

// Why the table file is not used: "it is larger than 16 MiB, ...".
std::string tableLoadErrorReason(const TableLoadError& error);
// "Cannot read the table file <path>:\n<reason>".
std::string tableLoadErrorMessage(const TableLoadError& error);

// The warnings' messages, naming the table as tableName: one message for all that the table
// does not use (unread lines, repeated keys, no text at all), a line for each kind, and one
// for texts the page shows cut.
std::vector<std::string> tableLoadWarningMessages(const TableLoadWarnings& warnings, std::string_view tableName);
// The same for a table read from several files, named in their order.
std::vector<std::string> tableLoadWarningMessages(const TableLoadWarnings& warnings,
                                                  std::span<const std::string> fileNames);

}  // namespace tessary
