#pragma once
// How the table editor's text becomes the table file's bytes.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/file_io.h"
#include "core/text_codec.h"

namespace tessary {

// A table file as read or last written: its lines, each with its own line end, and how it
// is stored. The parsed table only keeps CR LF, so this is what lets a save give every
// untouched line back as it was.
struct TableFileText {
    struct Line {
        std::u32string text;
        std::u32string end;  // U"\r\n", U"\n", U"\r", or empty for a last line without one
        bool operator==(const Line&) const = default;
    };
    std::vector<Line> lines;
    TextFormat format;

    static TableFileText fromFileBytes(std::string_view bytes);
};

// Bytes that the next start would read as other lines than the editor holds: the encoding
// is detected from the bytes alone, so an added character can make a whole Windows-1252
// file valid Shift-JIS or UTF-8.
struct TableReadBack {
    TextFormat savedAs;
    TextFormat readAs;                 // what the next start would detect
    std::size_t changedLines = 0;      // lines, by position, whose text would differ
    std::size_t firstChangedLine = 0;  // from 1
    // Worded by tableReadBackMessage (core/messages.h).
};

struct TableSaveResult {
    std::u32string shownText;  // the editor's text after the save: one final CR LF removed
    std::string fileBytes;     // what the file receives
    TableFileText written;     // the file's lines as written, for the next save
    // Set when fileBytes, read the way the next start reads them, give other lines than
    // written holds; such bytes are never written without the user's word.
    std::optional<TableReadBack> readBack;
};

// The editor's text (lines separated by CR LF, the last one optionally ended) becomes the
// file's lines, encoded in the file's format. A line the editing left alone (a line diff
// against kept) keeps its own line end, the last line's missing one included, so an
// unedited save gives back the file's bytes; a changed line takes the end of the line it
// replaced; an added line the end of the line before it (the file's first line end at
// the top). Nothing when the text holds a character the file's encoding cannot store.
[[nodiscard]] std::optional<TableSaveResult> prepareTableSave(const std::u32string& editorText,
                                                              const TableFileText& kept);

// The lines kept, stored as UTF-8 with a byte-order mark: the mark decides the reading, so
// every line reads back as written.
TableFileText inUtf8WithMark(TableFileText kept);

// What a save asks before writing, when the file's own format would not read back as the
// editor's text: the question, and the file's lines in a format that reads back right, to
// save with instead when the user agrees. Nothing when there is nothing to ask (the save
// reads back right, or no other format would either, which saveTableFile then refuses).
struct TableSaveQuestion {
    std::u32string text;
    TableFileText instead;
};
std::optional<TableSaveQuestion> tableSaveQuestion(const std::u32string& editorText, const TableFileText& kept);

// prepareTableSave and a safe write of the bytes to path (created when missing), making
// its system calls through calls. Bytes that would not read back as the editor's text are
// refused with a reason, never written.
[[nodiscard]] std::variant<TableSaveResult, FileError> saveTableFile(
    const std::string& path, const std::u32string& editorText, const TableFileText& kept,
    const FileSystemCalls& calls = realFileSystemCalls());

}  // namespace tessary
