#pragma once
// The save journal (docs/saving.md): the old bytes of every page an in-place save
// overwrites, written and flushed before the file is touched, so that a save stopped half
// way (the program killed, the system down) can be undone at the next open.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_io.h"
#include "core/file_io_detail.h"

namespace tessary {

// A journal left by a save that did not finish (the program or the system stopped), and what
// the file holds now compared with it.
struct SaveJournal {
    enum class State {
        Interrupted,  // the file holds part of the old bytes and part of the new: putting back is offered
        Untouched,    // the file holds all the old bytes at the old size: the save never wrote it
        Finished,     // the file holds all the new bytes at the new size: only the journal's removal was lost
        Changed,      // the file holds other bytes or a size that save could not leave: changed since
        Torn,         // cut short or damaged: its save had not yet written the file
        Unreadable,   // it could not be read (unreadable says why); it is kept
        Busy,         // another program holds it: that program is saving the file right now
    };
    State state = State::Torn;
    std::string journalPath;
    FileError unreadable;      // why an unreadable journal could not be read (its path: the journal)
    std::int64_t oldSize = 0;  // the file's size before the save
    std::int64_t newSize = 0;  // the size the save was giving it
    std::size_t runs = 0;      // separate stretches of old bytes kept
    std::uint64_t bytes = 0;   // old bytes kept
    bool readOnly = false;     // the file has no write permission bit: nothing may be put back
};

// The journal of an interrupted save of the file a path names, beside it (found by its name)
// or in the state folder (found by the file's full path); nothing when there is none. The
// file's bytes at the journal's runs and its size tell the state.
std::optional<SaveJournal> findSaveJournal(const std::string& path,
                                           const FileSystemCalls& calls = realFileSystemCalls());

// Puts the old bytes, size and mode an interrupted save's journal holds back into the file
// (the same inode), flushes it and removes the journal. A journal in any other state, and a
// read-only file, are refused. When putting back fails, the journal stays, for another try.
[[nodiscard]] std::optional<FileError> rollBackSaveJournal(const std::string& path,
                                                           const FileSystemCalls& calls = realFileSystemCalls());

// Removes the journal of the file a path names, keeping the file as it is. A journal another
// program holds, or one that cannot be read, is refused.
[[nodiscard]] std::optional<FileError> discardSaveJournal(const std::string& path,
                                                          const FileSystemCalls& calls = realFileSystemCalls());

// Old bytes a save keeps: at offset, before it overwrote them;
// fresh holds the new bytes the save puts over them (shorter where the file is cut short).
struct KeptBytes {
    off_t offset;
    std::string_view bytes;
    std::string_view fresh;
};

// The journal of one in-place save (writeFileSafely's): written and flushed before the file
// is touched, removed once the file is flushed.
class SaveJournalFile {
public:
    explicit SaveJournalFile(const FileSystemCalls& calls) : m_calls(calls), m_fd(calls) {}
    SaveJournalFile(const SaveJournalFile&) = delete;
    SaveJournalFile& operator=(const SaveJournalFile&) = delete;

    // Writes and flushes the journal of the file target (info: its state before the save)
    // beside it ("." + its name + ".tessary-journal") or, when its folder cannot take it
    // (not writable, or full), in the user's state folder; nothing or why it could not (the
    // error's path is left for the caller to fill in). A journal already there (an earlier save's, not yet settled) is never
    // replaced: the save is refused. The journal stays locked until it is removed, so that
    // another program opening the file meanwhile knows the save is under way.
    [[nodiscard]] std::optional<FileError> write(const std::string& target, const struct stat& info, off_t newSize,
                                                 const std::vector<KeptBytes>& kept);
    const std::string& path() const { return m_path; }
    // Removes the journal and flushes its folder; 0 or the error number of the failed removal.
    int remove();

private:
    int writeAt(const std::string& place, const std::string& target, const struct stat& info, off_t newSize,
                const std::vector<KeptBytes>& kept);
    // Removes a journal that could not be finished; notes on error when it is left behind.
    void leftBehind(FileError& error);

    const FileSystemCalls& m_calls;
    file_io_detail::FileDescriptor m_fd;
    std::string m_path;
};

}  // namespace tessary
