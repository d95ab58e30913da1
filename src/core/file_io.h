#pragma once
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

// Reads a whole file.
std::variant<std::string, FileError> readWholeFile(const std::string& path);
std::variant<ByteBuffer, FileError> readWholeFileBytes(const std::string& path);

// Writes bytes to a temporary file in the target's folder, flushes it to disk and renames
// it over the target, so a failure leaves the old file as it was. An existing target keeps
// its permissions.
std::optional<FileError> writeFileSafely(const std::string& path, std::string_view bytes);

// The part of a path after its last "/".
std::string bareFileName(const std::string& path);

}  // namespace tessary
