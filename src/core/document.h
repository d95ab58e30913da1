#pragma once
// The document buffer: the whole image file, held once, overwritten in place.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/byte_buffer.h"
#include "core/file_io.h"

namespace tessary {

class Document {
public:
    Document() = default;
    Document(std::string path, ByteBuffer bytes);
    Document(std::string path, const std::vector<std::uint8_t>& bytes);

    // Reads the file whole; never creates it.
    static std::variant<Document, FileError> load(const std::string& path);

    // Writes the whole buffer back over the file, safely; clears the modified mark on success.
    std::optional<FileError> save();

    const ByteBuffer& bytes() const { return m_bytes; }
    std::size_t size() const { return m_bytes.size(); }
    const std::string& path() const { return m_path; }
    bool modified() const { return m_modified; }

    // Overwrites bytes from offset on; bytes past the end are not written (the length never
    // changes). Returns how many were written.
    std::size_t overwrite(std::size_t offset, std::span<const std::uint8_t> bytes);
    void setByte(std::size_t offset, std::uint8_t value);

private:
    std::string m_path;
    ByteBuffer m_bytes;
    bool m_modified = false;
};

}  // namespace tessary
