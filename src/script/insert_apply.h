#pragma once
// The Script Insert command around the reading of the script (script_insert.h): the room the
// document gives the range, the last step that writes the bytes, and what the user is told
// when the script is not read.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "script/script_insert.h"
#include "script/script_range.h"

namespace tessary {

class Editor;
struct FileError;

// What the document can take from the range's start on: the range, cut at the document's end.
InsertRoom insertRoom(const ScriptRange& range, std::size_t documentSize);

// Reads the script for the range of the document (the room is the range cut at the
// document's end), with everything the user is asked about before anything is written: what
// would be lost, and bytes fewer than the range holds now, which leave the range's last bytes
// as they were and move the strings after the shorter one. Every insert, from a window or
// not, reads through here so that the same question is asked.
[[nodiscard]] std::variant<ScriptBytes, ScriptProblem> readForInsert(const ScriptInsert& reader,
                                                                     std::u32string_view script,
                                                                     const ScriptRange& range,
                                                                     std::span<const std::uint8_t> document,
                                                                     const ScriptProgress& progress = {});

// The same from the script file's bytes (ScriptInsert::readFile, refused as decodeScript
// refuses); the text is decoded only to place a shorter script's moved strings.
[[nodiscard]] std::variant<ScriptBytes, ScriptProblem, ScriptRefusal> readFileForInsert(
    const ScriptInsert& reader, std::string_view file, const CharTable& table, const ScriptRange& range,
    std::span<const std::uint8_t> document, const ScriptProgress& progress = {});

// The last step, once the user has agreed to any loss: the bytes go over the document from
// the range's start (one step of the history) and the page shows the range's row
// (insertRow), redrawn with the new bytes.
void applyInsert(Editor& editor, const ScriptRange& range, std::span<const std::uint8_t> bytes);

// The script file's bytes. A file larger than limit is refused from its size alone, before
// anything is read, so a huge file never fills memory first.
[[nodiscard]] std::variant<std::string, ScriptRefusal, FileError> readScriptFile(const std::string& path,
                                                                                 std::size_t limit = kScriptFileLimit);

}  // namespace tessary
