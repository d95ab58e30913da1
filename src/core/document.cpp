#include "core/document.h"

#include <sys/stat.h>
#include <algorithm>
#include <cerrno>

namespace tessary {

Document::Document(std::string path, ByteBuffer bytes) : m_path(std::move(path)), m_bytes(std::move(bytes)) {}

Document::Document(std::string path, const std::vector<std::uint8_t>& bytes)
    : m_path(std::move(path)), m_bytes(bytes) {}

std::variant<Document, FileError> Document::load(const std::string& path) {
    FileStamp stamp;
    auto read = readWholeFileBytes(path, &stamp);
    if (auto* error = std::get_if<FileError>(&read)) return *error;
    Document document(path, std::move(std::get<ByteBuffer>(read)));
    document.m_stamp = stamp;
    document.m_stampSettled = stampSettled(stamp);
    return document;
}

DiskChange Document::diskChange() const {
    if (!m_stamp) return DiskChange::None;
    struct stat info {};
    if (::stat(m_path.c_str(), &info) != 0) {
        struct stat entry {};
        // A link left pointing at nothing is refused by the save itself.
        if (errno == ENOENT && ::lstat(m_path.c_str(), &entry) != 0) return DiskChange::Deleted;
        return DiskChange::None;
    }
    if (!S_ISREG(info.st_mode)) return DiskChange::None;
    const auto now = stampOf(m_path);
    return now && *now == *m_stamp ? DiskChange::None : DiskChange::Changed;
}

std::optional<FileError> Document::save(bool recreateDeleted, const FileSystemCalls& calls) {
    const std::string_view data(reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size());
    // The runs tell what differs only from the very file last read or written, and only
    // while its stamp would show a write by anyone else (docs/saving.md).
    const bool runsHold = m_stamp && m_stampSettled && !m_unsavedAnywhere && stampOf(m_path) == m_stamp;
    auto error = writeFileSafely(m_path, data, recreateDeleted ? IfMissing::Create : IfMissing::Refuse, calls,
                                 runsHold ? &m_unsavedRuns : nullptr);
    // The program's own writes (and a failure's putting back) move the file's times: the
    // stamp follows them, so that the next save does not take them for another program's.
    if (auto now = stampOf(m_path)) {
        m_stamp = now;
        m_stampSettled = stampSettled(*now);
    }
    if (!error || error->left == FileLeft::NewContent) {
        m_history.markSaved();
        m_unsavedRuns.clear();
        m_unsavedAnywhere = false;
    } else if (error->left != FileLeft::AsItWas || !runsHold) {
        // The file may hold part of this save, or the runs never told about it: the next
        // save compares it whole. A file as it was before keeps runs that held.
        m_unsavedAnywhere = true;
    }
    return error;
}

std::size_t Document::overwrite(std::size_t offset, std::span<const std::uint8_t> bytes, std::optional<Typing> typing) {
    if (offset >= m_bytes.size()) return 0;
    const std::size_t count = std::min(bytes.size(), m_bytes.size() - offset);
    if (count == 0) return 0;
    // Recorded first: when the history cannot hold the old bytes, nothing has changed yet.
    m_history.record(offset, std::span<const std::uint8_t>(m_bytes.data() + offset, count), typing);
    std::copy_n(bytes.begin(), count, m_bytes.begin() + offset);
    noteChanged(ChangedRange{offset, count});
    return count;
}

void Document::setByte(std::size_t offset, std::uint8_t value, std::optional<Typing> typing) {
    if (offset >= m_bytes.size()) return;
    m_history.record(offset, std::span<const std::uint8_t>(m_bytes.data() + offset, 1), typing);
    m_bytes[offset] = value;
    noteChanged(ChangedRange{offset, 1});
}

std::optional<ChangedRange> Document::noteChanged(std::optional<ChangedRange> changed) {
    if (!changed) return changed;
    if (!m_unsavedRuns.empty() && m_unsavedRuns.back().offset + m_unsavedRuns.back().count == changed->offset)
        m_unsavedRuns.back().count += changed->count;  // typing runs on
    else if (m_unsavedRuns.size() < kMostRuns)
        m_unsavedRuns.push_back(ByteRun{changed->offset, changed->count});
    else
        m_unsavedAnywhere = true;
    return changed;
}

}  // namespace tessary
