#pragma once
// Reading a table file for use: the size limit, the table, its file text and stamp, and
// what the user is told about lines that give no byte a meaning.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/char_table.h"
#include "core/file_io.h"
#include "core/table_save.h"

namespace tessary {

// What reading gave but does not stop the table from being used. A table of several files
// names each first line's file by its place among them (from 0).
struct TableLoadWarnings {
    std::size_t unreadLines = 0;      // lines that are neither entries nor comments
    std::size_t firstUnreadLine = 0;  // from 1
    std::size_t firstUnreadFile = 0;
    // Unread lines of the form "text=$hex": most of them means a table written character first.
    std::size_t characterFirstLines = 0;
    std::size_t duplicateKeys = 0;  // entries whose key an earlier line of their logical table gave
    std::string firstDuplicateKey;  // UTF-8, as the key reads ("41", "*", "/FF", "8140")
    std::size_t firstDuplicateEarlierLine = 0;
    std::size_t firstDuplicateLaterLine = 0;
    std::size_t firstDuplicateFile = 0;
    // Table switches naming an ID no "@" line of the file gives, read as plain entries.
    std::size_t unknownTargets = 0;
    std::size_t firstUnknownTargetLine = 0;
    std::string firstUnknownTarget;  // UTF-8, the ID as written
    std::size_t firstUnknownTargetFile = 0;
    // Entries of a later file before its first "@" line: a table no switch can name.
    std::size_t unnamedTables = 0;
    std::size_t firstUnnamedTableFile = 0;
    std::size_t firstUnnamedTableLine = 0;  // its first entry's
    bool noText = false;                    // lines there are, but none gives a byte a text
    int shortenedTexts = 0;                 // byte values whose text the page shows cut

    bool looksCharacterFirst() const { return characterFirstLines * 2 > unreadLines; }
    bool anyUnused() const {
        return unreadLines > 0 || duplicateKeys > 0 || unknownTargets > 0 || unnamedTables > 0 || noText;
    }
    bool any() const { return anyUnused() || shortenedTexts > 0; }
};

struct LoadedTable {
    CharTable table;
    TableFileText file;
    FileStamp stamp;
    TableLoadWarnings warnings;
};

// Why a table file is not used.
struct TableLoadError {
    enum class Kind {
        TooLarge,     // larger than kTableFileLimit (limit)
        Unreadable,   // the file could not be read (file)
        OutOfMemory,  // its table does not fit in memory
    };
    Kind kind = Kind::Unreadable;
    std::string path;
    FileError file;                        // for Unreadable
    std::int64_t limit = kTableFileLimit;  // for TooLarge
};

// What a parsed table does not use of its file's lines; shortenedTexts is left at 0.
TableLoadWarnings unusedTableParts(const CharTable& table, const TableFileText& file);
// The same for a table read from several files, in their order.
TableLoadWarnings unusedTableParts(const CharTable& table, std::span<const TableFileText> files);

// Reads and parses the table file at path. A file larger than limit is refused from its
// size alone, before anything is read: tables are text of a few hundred kilobytes, and a
// far larger file is no table, its text taking four bytes a character.
[[nodiscard]] std::variant<LoadedTable, TableLoadError> loadTableFile(
    const std::string& path, std::int64_t limit = kTableFileLimit,
    const FileSystemCalls& calls = realFileSystemCalls());
// Reads several table files as one table (CharTable::fromFilesBytes); file and stamp are the
// first file's, the one the table editor edits. The error names the file that failed.
[[nodiscard]] std::variant<LoadedTable, TableLoadError> loadTableFiles(
    const std::vector<std::string>& paths, std::int64_t limit = kTableFileLimit,
    const FileSystemCalls& calls = realFileSystemCalls());

// The files of a table kept as one text (File > Recent, the project file, the window): the
// paths in order joined by NUL, which no path holds, so one path is kept as it is.
std::string tableSetText(const std::vector<std::string>& paths);
std::vector<std::string> tableSetPaths(std::string_view text);

}  // namespace tessary
