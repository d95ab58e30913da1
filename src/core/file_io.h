#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/byte_buffer.h"

namespace tessary {

// A failed file operation, for a message that names the file and the reason.
struct FileError {
    std::string path;
    std::string reason;
    std::string message() const { return path + ": " + reason; }
};

// What tells whether the file at a path is still the one that was read or written:
// device, inode, size and modification time.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file a path names (through links); nothing when there is none.
std::optional<FileStamp> stampOf(const std::string& path);

// Reads a whole regular file. Anything else (a FIFO, a device, a folder) is refused without
// waiting on it. stamp, when given, receives the stamp of the file that was read.
std::variant<std::string, FileError> readWholeFile(const std::string& path, FileStamp* stamp = nullptr);
std::variant<ByteBuffer, FileError> readWholeFileBytes(const std::string& path, FileStamp* stamp = nullptr);

enum class IfMissing { Create, Refuse };

// Writes bytes as the whole new content of the file a path names, keeping the file the
// user's (docs/saving.md): a file without any write permission bit is refused (even for
// root), a link is followed and kept, a dangling link is refused. Where the file has one
// link, belongs to the running user and sits in a writable folder, a flushed temporary
// copy is renamed over it; otherwise (or when the disk has no room for a copy) the file
// is overwritten in place, keeping its inode, links, owner and mode. A missing file is
// created (umask permissions) unless ifMissing says Refuse.
std::optional<FileError> writeFileSafely(const std::string& path, std::string_view bytes,
                                         IfMissing ifMissing = IfMissing::Create);

}  // namespace tessary
