#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/byte_buffer.h"
#include "core/text_codec.h"

struct flock;

namespace tessary {

// What a failed write left in the file.
enum class FileLeft {
    AsItWas,     // its old content (nothing written, or everything put back)
    NewContent,  // the whole new content, flushed: the reason is a warning, the save is done
    Unknown,     // possibly part of the new content
};

// What a failure went on to leave behind, told after its reason; other is the file it
// names, code the error number of the call that failed.
struct FileErrorNote {
    enum class Kind {
        OldBytesUnkept,       // the file is left partly written: its old bytes could not be read
        UndoFailed,           // partly written: putting the old bytes back failed (code), kept in other
        JournalKept,          // the file holds its old bytes, but its journal other was not removed (code)
        TemporaryLeftBehind,  // the temporary file other could not be removed (code)
        JournalLeftBehind,    // an unfinished journal other could not be removed (code)
        NotInStateFolder,     // the journal could not be written in the state folder other either (code)
        PartlyPutBack,        // putting the old bytes back stopped: the file may be partly put back
    };
    Kind kind = Kind::OldBytesUnkept;
    std::string other;
    int code = 0;
};

// A failed file operation: what failed on which file, as data; core/messages.h words it.
// path is the file the user named; code the error number of the failed call; other the
// journal, link text, temporary file or folder a kind names.
struct FileError {
    enum class Kind {
        System,                  // a call failed (code)
        IsFolder,                // the path names a folder
        NotRegular,              // the path names a FIFO, a device...
        IsLink,                  // a journal's path names a link
        TooLargeForMemory,       // the file (size) is larger than the computer's memory (limit)
        OutOfMemory,             // memory ran out holding the file
        ReadOnly,                // no write permission bit, or access refused (code, when not 0)
        DanglingLink,            // the path is a link to other, which does not exist
        NoLongerExists,          // a file to save over is gone
        CreatedMeanwhile,        // another program created the new file's name meanwhile
        FolderNotFlushed,        // written, but its folder could not be flushed (code)
        SavedJournalNotRemoved,  // saved, but its journal other could not be removed (code)
        JournalNotWritten,       // the save's journal could not be written (code)
        JournalInTheWay,         // an interrupted save's journal other is still there
        NoJournal,               // there is no journal to put back
        NotInterrupted,          // the journal other is not of a save stopped half way
        ReadOnlyJournalKept,     // read-only, so the journal other is not put back and is kept
        JournalBusy,             // the journal other is held by another program
        JournalUnreadable,       // the journal other cannot be read (cause, code)
        JournalNotRemoved,       // the journal other could not be removed (code)
        Unstorable,              // the text holds character (0: unnamed) that encoding cannot store
        ReadsBack,               // saved as savedAs the table would read back as readAs: changedLines
                                 // lines change, the first at firstChangedLine
    };
    std::string path;
    Kind kind = Kind::System;
    int code = 0;
    FileLeft left = FileLeft::AsItWas;
    std::string other;
    std::int64_t size = 0;
    std::int64_t limit = 0;
    Kind cause = Kind::System;  // JournalUnreadable: why the journal could not be read
    char32_t character = 0;
    TextFormat savedAs;
    TextFormat readAs;
    std::size_t changedLines = 0;
    std::size_t firstChangedLine = 0;
    std::vector<FileErrorNote> notes;
};

// What tells whether the file at a path is still the one that was read or written:
// device, inode, size, modification time and change time. The change time moves on every
// write, chmod or utimensat and cannot be set back, so a program that writes the file and
// puts its modification time back still changes the stamp.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

// Whether a stamp taken just now will tell any later write apart. A file system that keeps
// whole seconds (FAT keeps two) gives a write in the same second or two the same times:
// such a stamp is settled only once it was taken 2 s after the file's last change.
bool stampSettled(const FileStamp& stamp);

// The system calls the readers and savers make, in one place, so that a test can make any
// one of them fail. Each member is the call of the same name and fails the same way (-1, or nullptr,
// with errno set). faccessat resolves paths from the current folder and checks the
// effective user (AT_EACCESS); realpath allocates the result, to be released with
// std::free; renameNoReplace is renameat2 with RENAME_NOREPLACE. The real calls are
// realFileSystemCalls(), an object that holds nothing.
class FileSystemCalls {
public:
    virtual ~FileSystemCalls() = default;
    virtual int open(const char* path, int flags, mode_t mode) const = 0;
    virtual int close(int fd) const = 0;
    virtual ssize_t read(int fd, void* buffer, std::size_t size) const = 0;
    virtual ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) const = 0;
    virtual ssize_t pwrite(int fd, const void* bytes, std::size_t size, off_t offset) const = 0;
    virtual int fsync(int fd) const = 0;
    virtual int fcntl(int fd, int command, int argument) const = 0;
    // fcntl with a lock's description (F_OFD_SETLK, F_OFD_GETLK).
    virtual int fcntlLock(int fd, int command, struct flock* lock) const = 0;
    virtual int fstat(int fd, struct stat* info) const = 0;
    virtual int stat(const char* path, struct stat* info) const = 0;
    virtual int lstat(const char* path, struct stat* info) const = 0;
    virtual int faccessat(const char* path, int mode) const = 0;
    virtual char* realpath(const char* path) const = 0;
    virtual ssize_t readlink(const char* path, char* buffer, std::size_t size) const = 0;
    virtual int fchmod(int fd, mode_t mode) const = 0;
    virtual int fallocate(int fd, int mode, off_t offset, off_t length) const = 0;
    virtual int ftruncate(int fd, off_t length) const = 0;
    virtual int rename(const char* from, const char* to) const = 0;
    virtual int renameNoReplace(const char* from, const char* to) const = 0;
    virtual int unlink(const char* path) const = 0;
    virtual int mkdir(const char* path, mode_t mode) const = 0;
};

const FileSystemCalls& realFileSystemCalls();

// The stamp of the file a path names (through links); nothing when there is none.
[[nodiscard]] std::optional<FileStamp> stampOf(const std::string& path,
                                               const FileSystemCalls& calls = realFileSystemCalls());

// Reads a whole regular file. Anything else (a FIFO, a device, a folder) is refused without
// waiting on it, and so is a file larger than the computer's memory, before anything is
// allocated. stamp, when given, receives the stamp of the file that was read. A read that
// fails part way is an error: half a file is never returned.
[[nodiscard]] std::variant<std::string, FileError> readWholeFile(const std::string& path, FileStamp* stamp = nullptr,
                                                                 const FileSystemCalls& calls = realFileSystemCalls());
[[nodiscard]] std::variant<ByteBuffer, FileError> readWholeFileBytes(
    const std::string& path, FileStamp* stamp = nullptr, const FileSystemCalls& calls = realFileSystemCalls());

enum class IfMissing { Create, Refuse };

// Bytes of a file known to differ from the new content; everything else is known to be the
// same, so a save need not even read it.
struct ByteRun {
    std::size_t offset = 0;
    std::size_t count = 0;
};

// Writes bytes as the whole new content of the file a path names, keeping the file the
// user's (docs/saving.md): a file without any write permission bit is refused (even for
// root), a link is followed and kept, a dangling link is refused. An existing file is
// overwritten in place through its own inode, so it keeps its inode, links, owner, group,
// mode and extended attributes: only the pages that differ are written, room for a file
// that grows is reserved first, and a failure puts the old bytes, length and mode back.
// A missing file is created (umask permissions) unless ifMissing says Refuse; it appears
// whole or not at all. Every system call goes through calls. onlyRuns, for a file of the
// same length known to hold the old content, limits the comparing and writing to the 1 MiB
// blocks those runs touch, so a save costs the bytes changed, not the file.
//
// An in-place write is journalled (core/save_journal.h, docs/saving.md): the old bytes of every page it will
// overwrite go first to a journal file, flushed, beside the file (".<name>.tessary-journal")
// or, when its folder cannot take it, in the user's state folder; the journal is removed
// once the file is flushed. A failure whose reason is only a warning (the new content is on
// disk) has left == FileLeft::NewContent.
[[nodiscard]] std::optional<FileError> writeFileSafely(const std::string& path, std::string_view bytes,
                                                       IfMissing ifMissing = IfMissing::Create,
                                                       const FileSystemCalls& calls = realFileSystemCalls(),
                                                       const std::vector<ByteRun>* onlyRuns = nullptr);

}  // namespace tessary
