#pragma once
// Every message the core's errors and warnings give the user, as UTF-8. The errors carry
// data (a kind, the numbers and paths it names); the words are chosen here alone, and the
// windows and the command line show them as they are.
#include <string>
#include <string_view>
#include <vector>

#include "core/file_io.h"
#include "core/table_load.h"

namespace tessary {

// Why a file operation failed, and "<path>: <why>".
std::string fileErrorReason(const FileError& error);
std::string fileErrorMessage(const FileError& error);

// "Cannot read the table file <path>:\n<reason>".
std::string tableLoadErrorMessage(const TableLoadError& error);

// One message per warning, naming the table as tableName.
std::vector<std::string> tableLoadWarningMessages(const TableLoadWarnings& warnings, std::string_view tableName);

}  // namespace tessary
