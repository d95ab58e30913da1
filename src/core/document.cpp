#include "core/document.h"

#include <algorithm>

namespace tessary {

Document::Document(std::string path, ByteBuffer bytes) : m_path(std::move(path)), m_bytes(std::move(bytes)) {}

Document::Document(std::string path, const std::vector<std::uint8_t>& bytes)
    : m_path(std::move(path)), m_bytes(bytes) {}

std::variant<Document, FileError> Document::load(const std::string& path) {
    auto read = readWholeFileBytes(path);
    if (auto* error = std::get_if<FileError>(&read)) return *error;
    return Document(path, std::move(std::get<ByteBuffer>(read)));
}

std::optional<FileError> Document::save() {
    const std::string_view data(reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size());
    auto error = writeFileSafely(m_path, data);
    if (!error) m_modified = false;
    return error;
}

std::size_t Document::overwrite(std::size_t offset, std::span<const std::uint8_t> bytes) {
    if (offset >= m_bytes.size()) return 0;
    const std::size_t count = std::min(bytes.size(), m_bytes.size() - offset);
    std::copy_n(bytes.begin(), count, m_bytes.begin() + offset);
    if (count > 0) m_modified = true;
    return count;
}

void Document::setByte(std::size_t offset, std::uint8_t value) {
    if (offset >= m_bytes.size()) return;
    m_bytes[offset] = value;
    m_modified = true;
}

}  // namespace tessary
