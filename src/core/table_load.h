#pragma once
// Reading a table file for use: the size limit, the table, its file text and stamp, and
// what the user is told about lines that give no byte a meaning.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "core/char_table.h"
#include "core/file_io.h"
#include "core/table_save.h"

namespace tessary {

// What reading gave but does not stop the table from being used.
struct TableLoadWarnings {
    std::size_t unreadLines = 0;      // lines that are neither entries nor comments
    std::size_t firstUnreadLine = 0;  // from 1
    // Unread lines of the form "text=$hex": most of them means a table written character first.
    std::size_t characterFirstLines = 0;
    std::size_t duplicateKeys = 0;  // entries whose key an earlier line of their logical table gave
    std::string firstDuplicateKey;  // UTF-8, as the key reads ("41", "*", "/FF", "8140")
    std::size_t firstDuplicateEarlierLine = 0;
    std::size_t firstDuplicateLaterLine = 0;
    // Table switches naming an ID no "@" line of the file gives, read as plain entries.
    std::size_t unknownTargets = 0;
    std::size_t firstUnknownTargetLine = 0;
    std::string firstUnknownTarget;  // UTF-8, the ID as written
    bool noText = false;             // lines there are, but none gives a byte a text
    int shortenedTexts = 0;          // byte values whose text the page shows cut

    bool looksCharacterFirst() const { return characterFirstLines * 2 > unreadLines; }
    bool anyUnused() const { return unreadLines > 0 || duplicateKeys > 0 || unknownTargets > 0 || noText; }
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

// Reads and parses the table file at path. A file larger than limit is refused from its
// size alone, before anything is read: tables are text of a few hundred kilobytes, and a
// far larger file is no table, its text taking four bytes a character.
[[nodiscard]] std::variant<LoadedTable, TableLoadError> loadTableFile(
    const std::string& path, std::int64_t limit = kTableFileLimit,
    const FileSystemCalls& calls = realFileSystemCalls());

}  // namespace tessary
