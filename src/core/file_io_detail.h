#pragma once
// The low-level steps file_io.cpp and save_journal.cpp share. Not for other modules: they
// use writeFileSafely, readWholeFile and the journal's functions.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/file_io.h"

namespace tessary::file_io_detail {

// A failure of a kind, on the file path names.
inline FileError fileError(const std::string& path, FileError::Kind kind, int code = 0, std::string other = {}) {
    FileError error;
    error.path = path;
    error.kind = kind;
    error.code = code;
    error.other = std::move(other);
    return error;
}

// A failed call (error is its error number).
inline FileError systemError(const std::string& path, int error) {
    return fileError(path, FileError::Kind::System, error);
}

// Closes a file descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(const FileSystemCalls& calls, int fd = -1) : m_calls(&calls), m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) m_calls->close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    void reset(int fd) {
        if (m_fd >= 0) m_calls->close(m_fd);
        m_fd = fd;
    }
    // Closes now and reports the result (a failed close can mean a failed write).
    int close() {
        const int fd = std::exchange(m_fd, -1);
        return m_calls->close(fd);
    }

private:
    const FileSystemCalls* m_calls;
    int m_fd;
};

// The folder part of a path ("." for a bare name).
std::string folderOf(const std::string& path);

// The part of a path after its last "/".
std::string bareFileName(const std::string& path);

// Opens a regular file. The open does not wait (a FIFO without a writer would block it
// for good); once the file is known to be regular, reads and writes block as usual.
[[nodiscard]] std::optional<FileError> openRegular(const FileSystemCalls& calls, const std::string& path, int flags,
                                                   FileDescriptor& fd, struct stat& info);

// Returns 0 or the error number; written, when given, receives how many bytes were written.
int writeAll(const FileSystemCalls& calls, int fd, std::string_view bytes, off_t offset,
             std::size_t* written = nullptr);

// Makes a rename or a new name in a folder survive a crash; 0 or the error number.
int syncFolder(const FileSystemCalls& calls, const std::string& folder);

}  // namespace tessary::file_io_detail
