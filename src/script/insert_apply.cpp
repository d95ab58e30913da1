/*
 * Wraps the script reader for the insert command. insertRoom cuts the range at the document's end.
 * The two read functions call the reader with that room and then compare the result with the bytes
 * now in the range. applyInsert writes the bytes and scrolls, and readScriptFile loads a file
 * behind a size check.
 */
#include "script/insert_apply.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/editor.h"
#include "core/file_io.h"

namespace tessary {

InsertRoom insertRoom(const ScriptRange& range, std::size_t documentSize) {
    // The signed offsets become unsigned long long so they compare with size_t without mixing
    // signs.
    const auto rangeBytes = static_cast<unsigned long long>(range.end - range.start);
    const auto start = static_cast<unsigned long long>(range.start);
    // For example, take a range 0x100 to 0x200 in a 0x180-byte document. rangeBytes is 256 and
    // fromStart is 128, so room.bytes is 128 and documentEnd is true. A start at or past the end
    // gives fromStart 0 and a room of 0 bytes.
    const std::size_t fromStart = start < documentSize ? documentSize - static_cast<std::size_t>(start) : 0;
    InsertRoom room;
    room.bytes = static_cast<std::size_t>(std::min<unsigned long long>(rangeBytes, fromStart));
    room.documentEnd = fromStart < rangeBytes;
    return room;
}

std::variant<ScriptBytes, ScriptProblem> readForInsert(const ScriptInsert& reader, std::u32string_view script,
                                                       const ScriptRange& range, std::span<const std::uint8_t> document,
                                                       const ScriptProgress& progress) {
    const InsertRoom room = insertRoom(range, document.size());
    auto result = reader.read(script, room, progress);
    if (auto* bytes = std::get_if<ScriptBytes>(&result)) {
        // With an empty room the start falls back to 0, so subspan(start, 0) stays inside the
        // document even when range.start lies past its end.
        const std::size_t start = room.bytes > 0 ? static_cast<std::size_t>(range.start) : 0;
        // Unlike the file version, the comparison runs for every successful read, not only a short
        // one.
        reader.compareWithCurrent(script, document.subspan(start, room.bytes), *bytes);
    }
    return result;
}

std::variant<ScriptBytes, ScriptProblem, ScriptRefusal> readFileForInsert(const ScriptInsert& reader,
                                                                          std::string_view file, const CharTable& table,
                                                                          const ScriptRange& range,
                                                                          std::span<const std::uint8_t> document,
                                                                          const ScriptProgress& progress) {
    const InsertRoom room = insertRoom(range, document.size());
    auto result = reader.readFile(file, table, room, progress);
    // The script is decoded again only when the bytes fall short of the room, since the comparison
    // is needed only then. If decoding fails, the comparison is skipped and the bytes are still
    // returned.
    if (auto* bytes = std::get_if<ScriptBytes>(&result); bytes && bytes->bytes.size() < room.bytes) {
        const auto text = decodeScript(file, table);
        const std::size_t start = room.bytes > 0 ? static_cast<std::size_t>(range.start) : 0;
        if (const auto* script = std::get_if<std::u32string>(&text))
            reader.compareWithCurrent(*script, document.subspan(start, room.bytes), *bytes);
    }
    return result;
}

void applyInsert(Editor& editor, const ScriptRange& range, std::span<const std::uint8_t> bytes) {
    // The offset fits size_t because a range reaching here has status Ok and a non-negative start.
    editor.overwrite(static_cast<std::size_t>(range.start), bytes);
    editor.setScrollValue(insertRow(range));
    // The row may be the one shown already: the page is drawn again all the same.
    editor.vScrHex_Change();
}

std::variant<std::string, ScriptRefusal, FileError> readScriptFile(const std::string& path, std::size_t limit) {
    // A size that cannot be learnt is left to the reading, which says why the file is unreadable.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // The size check applies only when the size is known. An error from file_size lets the read
    // itself report the problem.
    if (!error)
        if (std::optional<ScriptRefusal> refusal = scriptSizeRefusal(size, limit)) return *refusal;
    auto file = readWholeFile(path);
    // The bytes are moved out, so a large script is not copied on return.
    if (auto* bytes = std::get_if<std::string>(&file)) return std::move(*bytes);
    return std::get<FileError>(std::move(file));
}

}  // namespace tessary
