#include "core/file_io.h"

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessary {
namespace {

std::string systemReason(int error) { return std::strerror(error); }

// Closes a file descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() { if (m_fd >= 0) ::close(m_fd); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    // Closes now and reports the result (a failed close can mean a failed write).
    int close() { const int fd = m_fd; m_fd = -1; return ::close(fd); }
private:
    int m_fd;
};

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Reads into any contiguous byte container; a regular file is read into a buffer of its
// size, so the document is held once.
template <typename Buffer>
std::variant<Buffer, FileError> readInto(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return FileError{path, systemReason(errno)};
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return FileError{path, systemReason(errno)};
    if (S_ISDIR(info.st_mode)) return FileError{path, "it is a folder, not a file"};
    Buffer bytes;
    std::size_t capacity = S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) : 0;
    bytes.resize(capacity);
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            // Probe for more before growing: a file of the expected size is not copied again.
            char probe[4096];
            const ssize_t got = ::read(fd.get(), probe, sizeof probe);
            if (got < 0) {
                if (errno == EINTR) continue;
                return FileError{path, systemReason(errno)};
            }
            if (got == 0) break;
            bytes.resize(done + static_cast<std::size_t>(got) + done / 2 + 65536);
            std::copy(probe, probe + got, reinterpret_cast<char*>(bytes.data()) + done);
            done += static_cast<std::size_t>(got);
            continue;
        }
        const ssize_t got = ::read(fd.get(), reinterpret_cast<char*>(bytes.data()) + done, bytes.size() - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return FileError{path, systemReason(errno)};
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace

// A file larger than the memory the program can have is a failure to report, not a crash.
template <typename Buffer>
std::variant<Buffer, FileError> readReportingMemory(const std::string& path) {
    try {
        return readInto<Buffer>(path);
    } catch (const std::bad_alloc&) {
        return FileError{path, "there is not enough memory to hold the whole file"};
    } catch (const std::length_error&) {
        return FileError{path, "there is not enough memory to hold the whole file"};
    }
}

std::variant<std::string, FileError> readWholeFile(const std::string& path) {
    return readReportingMemory<std::string>(path);
}

std::variant<ByteBuffer, FileError> readWholeFileBytes(const std::string& path) {
    return readReportingMemory<ByteBuffer>(path);
}

std::optional<FileError> writeFileSafely(const std::string& linkOrPath, std::string_view bytes) {
    // Write the file a link names, not over the link.
    std::string path = linkOrPath;
    if (char* resolved = ::realpath(linkOrPath.c_str(), nullptr)) {
        path = resolved;
        std::free(resolved);
    }
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) return FileError{path, "it is a folder, not a file"};

    std::string temporary = folderOf(path) + "/.tessary-XXXXXX";
    FileDescriptor fd(::mkstemp(temporary.data()));
    if (fd.get() < 0) return FileError{path, systemReason(errno)};

    auto fail = [&](int error) {
        ::unlink(temporary.c_str());
        return FileError{path, systemReason(error)};
    };
    const mode_t mode = exists ? (existing.st_mode & 07777) : 0666 & ~[] { const mode_t m = ::umask(0); ::umask(m); return m; }();
    if (::fchmod(fd.get(), mode) != 0) return fail(errno);

    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (::fsync(fd.get()) != 0) return fail(errno);
    if (fd.close() != 0) return fail(errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(errno);
    return std::nullopt;
}

std::string bareFileName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace tessary
