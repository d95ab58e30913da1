#pragma once
// The document buffer: the whole image file, held once, overwritten in place.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/byte_buffer.h"
#include "core/edit_history.h"
#include "core/file_io.h"

namespace tessary {

// What became of the document's file since it was opened or last saved.
enum class DiskChange {
    None,     // the same file, as it was (or nothing to tell: the save reports what it finds)
    Changed,  // another file at the path, or the file's size or modification time changed
    Deleted,  // no file at the path any more
};

class Document {
public:
    Document() = default;
    Document(std::string path, ByteBuffer bytes);
    Document(std::string path, const std::vector<std::uint8_t>& bytes);

    // Reads the file whole; never creates it. Remembers which file it read.
    [[nodiscard]] static std::variant<Document, FileError> load(const std::string& path);

    // Compares the file at the path with the one read or last saved. A path that now
    // holds something the save cannot write (a folder, a link to nothing) is None: the
    // save says what is wrong without a question first.
    DiskChange diskChange() const;

    // Writes the whole buffer back over the file, keeping it the user's file
    // (writeFileSafely); clears the modified mark on success. The file is created again
    // only when recreateDeleted is set (the user agreed to it); a save never creates it
    // otherwise. A failed save keeps the edits and the modified mark; one that only warns
    // (FileLeft::NewContent: the file holds the whole new content) counts as saved.
    [[nodiscard]] std::optional<FileError> save(bool recreateDeleted = false,
                                                const FileSystemCalls& calls = realFileSystemCalls());

    const ByteBuffer& bytes() const { return m_bytes; }
    std::size_t size() const { return m_bytes.size(); }
    const std::string& path() const { return m_path; }
    // True while the bytes differ from the file's, as far as the history can tell: undoing
    // back to the state last saved (or opened) clears it.
    bool modified() const { return m_history.modified(); }

    // Overwrites bytes from offset on; bytes past the end are not written (the length never
    // changes). Returns how many were written. Each call is one step of the history.
    // A typed edit may join the step of the typing before it (EditHistory::record).
    std::size_t overwrite(std::size_t offset, std::span<const std::uint8_t> bytes,
                          std::optional<Typing> typing = std::nullopt);
    void setByte(std::size_t offset, std::uint8_t value, std::optional<Typing> typing = std::nullopt);
    // The next typed edit is a step of its own.
    void endTyping() { m_history.endTyping(); }

    // Takes back the newest edit, or makes the newest undone one again; returns the bytes
    // that changed, nothing when there is no such step.
    std::optional<ChangedRange> undo() { return noteChanged(m_history.undo(m_bytes)); }
    std::optional<ChangedRange> redo() { return noteChanged(m_history.redo(m_bytes)); }
    const EditHistory& history() const { return m_history; }

private:
    std::string m_path;
    ByteBuffer m_bytes;
    EditHistory m_history;
    // The file as read or last written; nothing for a document that never touched disk.
    std::optional<FileStamp> m_stamp;
    bool m_stampSettled = false;  // stampSettled(*m_stamp) when it was taken
    // Where the bytes may differ from that file, so a save looks only there; past a few
    // thousand runs, or after a failed save, the whole file is compared.
    static constexpr std::size_t kMostRuns = 4096;
    std::vector<ByteRun> m_unsavedRuns;
    bool m_unsavedAnywhere = false;
    std::optional<ChangedRange> noteChanged(std::optional<ChangedRange> changed);
};

}  // namespace tessary
