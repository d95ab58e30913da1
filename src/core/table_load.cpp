/*
 * Reads one or several table files into a LoadedTable. Each file is refused by its stamp's size
 * before reading, then read whole. Its bytes are parsed twice, as the table and as its line text.
 * unusedTableParts then sets the parsed entries against the lines to count what gives no byte a
 * meaning, and the loader adds the shortened-text count afterwards. Running out of memory while
 * parsing becomes an OutOfMemory error; tableSetText and tableSetPaths turn a path list into one
 * NUL-joined text and back.
 */
#include "core/table_load.h"

#include <map>
#include <new>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/number_text.h"
#include "core/text_codec.h"

namespace tessary {
namespace {

bool isHexDigit(char32_t c) { return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'F') || (c >= U'a' && c <= U'f'); }

// "A=$41", "0-9=$D0", "==$FE": the text first and the bytes after "=$", a form of table this
// program does not read.
bool writtenCharacterFirst(std::u32string_view line) {
    // The last "=" is the split, so "==$FE" reads as text "=" with bytes FE. Nothing before it, or
    // no digit after "$", is not this form.
    const std::size_t equals = line.rfind(U'=');
    if (equals == std::u32string_view::npos || equals == 0 || equals + 2 >= line.size()) return false;
    if (line[equals + 1] != U'$') return false;
    for (std::size_t i = equals + 2; i < line.size(); ++i)
        if (!isHexDigit(line[i])) return false;
    return true;
}

std::string keyName(const StandardEntry& entry) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string name;
    switch (entry.kind) {
        case StandardKind::End: name = "/"; break;
        case StandardKind::LineBreak: name = "*"; break;
        case StandardKind::Linked: name = "$"; break;
        case StandardKind::Switch: name = "!"; break;
        case StandardKind::Text: break;
    }
    // Each byte adds two uppercase hex digits after the kind's sign: a Linked entry of bytes 81 40
    // reads "$8140", a Text entry of byte 41 reads "41".
    for (const std::uint8_t byte : entry.bytes) {
        name += kDigits[byte >> 4];
        name += kDigits[byte & 15];
    }
    return name;
}

class UnusedParts {
public:
    void unread(std::u32string_view line, std::size_t file, std::size_t number) {
        // The post-increment test holds only for the first unread line, so the recorded file and
        // line stay that line's.
        if (m_warnings.unreadLines++ == 0) {
            m_warnings.firstUnreadLine = number;
            m_warnings.firstUnreadFile = file;
        }
        if (writtenCharacterFirst(line)) ++m_warnings.characterFirstLines;
    }
    template <typename Key>
    void keyed(std::map<Key, std::size_t>& seen, const Key& key, const std::string& name, std::size_t number,
               std::size_t file = 0) {
        // emplace leaves an existing key in place and reports it, so on a repeat, at holds the
        // earlier line.
        const auto [at, added] = seen.emplace(key, number);
        if (added) return;
        if (m_warnings.duplicateKeys++ == 0) {
            m_warnings.firstDuplicateKey = name;
            m_warnings.firstDuplicateEarlierLine = at->second;
            m_warnings.firstDuplicateLaterLine = number;
            m_warnings.firstDuplicateFile = file;  // a logical table is in one file
        }
        at->second = number;  // a third line repeats the second
    }
    TableLoadWarnings& warnings() { return m_warnings; }

private:
    TableLoadWarnings m_warnings;
};

}  // namespace

TableLoadWarnings unusedTableParts(const CharTable& table, const TableFileText& file) {
    return unusedTableParts(table, std::span(&file, 1));
}

TableLoadWarnings unusedTableParts(const CharTable& table, std::span<const TableFileText> files) {
    UnusedParts parts;
    bool anyLine = false;
    bool anyText = false;
    if (const StandardTable* standard = table.standard()) {
        const std::vector<LogicalTable>& tables = standard->tables();
        // An entry knows its logical table by index, and that table knows its file by place among
        // the files.
        auto fileOf = [&](const StandardEntry& entry) { return tables[static_cast<std::size_t>(entry.table)].file; };
        std::set<std::pair<std::size_t, std::size_t>> entryLines;  // file, line
        // A key is given twice when one logical table has it twice.
        std::map<std::tuple<int, StandardKind, std::vector<std::uint8_t>>, std::size_t> seen;
        std::vector<bool> unnamedSeen(tables.size(), false);
        TableLoadWarnings& warnings = parts.warnings();
        for (const StandardEntry& entry : standard->entries()) {
            // Records every (file, line) that produced an entry; the line scan below counts any
            // other line as unread unless it is a comment or "@" line.
            entryLines.emplace(fileOf(entry), entry.line);
            anyText = anyText || entry.kind == StandardKind::Text || entry.kind == StandardKind::Linked;
            // The key joins table, kind and bytes, so the same bytes as a "/" entry and a plain
            // entry, or in two logical tables, are no duplicate.
            parts.keyed(seen, std::tuple{entry.table, entry.kind, std::vector<std::uint8_t>(entry.bytes)},
                        keyName(entry), entry.line, fileOf(entry));
            const auto t = static_cast<std::size_t>(entry.table);
            // Only tables of files after the first that have no IDs count, each once; the line
            // noted is that of its first entry in entry order.
            if (tables[t].file > 0 && tables[t].ids.empty() && !unnamedSeen[t]) {
                unnamedSeen[t] = true;
                if (warnings.unnamedTables++ == 0) {
                    warnings.firstUnnamedTableFile = tables[t].file;
                    warnings.firstUnnamedTableLine = entry.line;
                }
            }
        }
        warnings.unknownTargets = standard->unknownTargets();
        warnings.firstUnknownTargetLine = standard->firstUnknownTargetLine();
        warnings.firstUnknownTarget = toUtf8(standard->firstUnknownTarget());
        warnings.firstUnknownTargetFile = standard->firstUnknownTargetFile();
        // Lines number from 1 to match entry.line; any non-empty line, comments included, sets
        // anyLine.
        for (std::size_t f = 0; f < files.size(); ++f)
            for (std::size_t i = 0; i < files[f].lines.size(); ++i) {
                const std::u32string& line = files[f].lines[i].text;
                if (line.empty()) continue;
                anyLine = true;
                if (line[0] == U'#' || line[0] == U';' || line[0] == U'@' || entryLines.count({f, i + 1}) > 0) continue;
                parts.unread(line, f, i + 1);
            }
    } else {
        // In this form only the first file's lines are checked.
        const TableFileText& file = files.front();
        // The simple form: a line without "=" is a note; an entry names a byte in hex, or is
        // the "*" (line break) or "/" (end) entry.
        std::map<std::u32string, std::size_t> seen;
        for (std::size_t i = 0; i < file.lines.size(); ++i) {
            const std::u32string_view line = file.lines[i].text;
            if (line.empty()) continue;
            anyLine = true;
            const std::size_t equals = line.find(U'=');
            if (equals == std::u32string_view::npos) continue;
            const std::u32string_view key = line.substr(0, equals);
            const bool special = key == U"*" || key == U"/";
            if (!special && !parseByteKey(key)) {
                parts.unread(line, 0, i + 1);
                continue;
            }
            anyText = anyText || !special;
            // Duplicates are matched by the key's exact text, and the file is always 0.
            parts.keyed(seen, std::u32string(key), toUtf8(key), i + 1);
        }
    }
    // noText needs some non-empty line, so an empty file gives no such warning.
    parts.warnings().noText = anyLine && !anyText;
    return parts.warnings();
}

std::variant<LoadedTable, TableLoadError> loadTableFile(const std::string& path, std::int64_t limit,
                                                        const FileSystemCalls& calls) {
    // When no stamp can be had, the size check is skipped and the read decides.
    if (const auto stamp = stampOf(path, calls); stamp && stamp->size > limit)
        return TableLoadError{TableLoadError::Kind::TooLarge, path, {}, limit};
    FileStamp stamp;
    auto read = readWholeFile(path, &stamp, calls);
    if (auto* error = std::get_if<FileError>(&read))
        return TableLoadError{TableLoadError::Kind::Unreadable, path, std::move(*error), limit};
    const std::string& bytes = std::get<std::string>(read);
    try {
        // The table and its line text are parsed from the same bytes; a bad_alloc from either is
        // caught below.
        LoadedTable loaded{CharTable::fromFileBytes(bytes), TableFileText::fromFileBytes(bytes), stamp, {}};
        loaded.warnings = unusedTableParts(loaded.table, loaded.file);
        // unusedTableParts leaves this at 0, so it is filled from the table afterwards.
        loaded.warnings.shortenedTexts = loaded.table.shortenedDisplayCount();
        return loaded;
    } catch (const std::bad_alloc&) {
        return TableLoadError{TableLoadError::Kind::OutOfMemory, path, {}, limit};
    }
}

std::variant<LoadedTable, TableLoadError> loadTableFiles(const std::vector<std::string>& paths, std::int64_t limit,
                                                         const FileSystemCalls& calls) {
    // No path or one path takes the single-file route; an empty list tries the empty path.
    if (paths.size() <= 1) return loadTableFile(paths.empty() ? std::string() : paths.front(), limit, calls);
    std::vector<std::string> contents;
    FileStamp firstStamp;
    // Every file is size-checked and read before any parsing, so the error names the first path
    // that fails.
    for (const std::string& path : paths) {
        if (const auto stamp = stampOf(path, calls); stamp && stamp->size > limit)
            return TableLoadError{TableLoadError::Kind::TooLarge, path, {}, limit};
        FileStamp stamp;
        auto read = readWholeFile(path, &stamp, calls);
        if (auto* error = std::get_if<FileError>(&read))
            return TableLoadError{TableLoadError::Kind::Unreadable, path, std::move(*error), limit};
        if (contents.empty()) firstStamp = stamp;
        contents.push_back(std::move(std::get<std::string>(read)));
    }
    try {
        std::vector<TableFileText> files;
        files.reserve(contents.size());
        for (const std::string& bytes : contents) files.push_back(TableFileText::fromFileBytes(bytes));
        // The table is built from all files, but only the first file's text is kept; the warnings
        // still scan every file.
        LoadedTable loaded{CharTable::fromFilesBytes(contents), files.front(), firstStamp, {}};
        loaded.warnings = unusedTableParts(loaded.table, files);
        loaded.warnings.shortenedTexts = loaded.table.shortenedDisplayCount();
        return loaded;
    } catch (const std::bad_alloc&) {
        // Names the first path whichever file's parsing ran out of memory.
        return TableLoadError{TableLoadError::Kind::OutOfMemory, paths.front(), {}, limit};
    }
}

std::string tableSetText(const std::vector<std::string>& paths) {
    std::string text;
    for (const std::string& path : paths) {
        // A NUL goes only between paths: {"a","b"} gives "a\0b", and {"a"} gives "a" unchanged.
        if (!text.empty()) text += '\0';
        text += path;
    }
    return text;
}

std::vector<std::string> tableSetPaths(std::string_view text) {
    std::vector<std::string> paths;
    while (!text.empty()) {
        const std::size_t end = text.find('\0');
        // An empty piece, from a leading or doubled NUL, adds no path.
        if (end > 0) paths.emplace_back(text.substr(0, end));
        // With no NUL left, substr above took the rest whole as the last path.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return paths;
}

}  // namespace tessary
