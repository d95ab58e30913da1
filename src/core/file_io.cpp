#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <stdexcept>

namespace tessary {
namespace {

std::string systemReason(int error) { return std::strerror(error); }

bool noRoom(int error) { return error == ENOSPC || error == EDQUOT; }

// Closes a file descriptor when it goes out of scope.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    void reset(int fd) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }
    // Closes now and reports the result (a failed close can mean a failed write).
    int close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd);
    }

private:
    int m_fd = -1;
};

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

FileStamp stampFrom(const struct stat& info) {
    return FileStamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                     static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

std::optional<std::string> notRegularReason(mode_t mode) {
    if (S_ISREG(mode)) return std::nullopt;
    if (S_ISDIR(mode)) return "it is a folder, not a file";
    return "it is not a regular file";
}

// Opens a regular file. The open does not wait (a FIFO without a writer would block it
// for good); once the file is known to be regular, reads and writes block as usual.
std::optional<FileError> openRegular(const std::string& path, int flags, FileDescriptor& fd, struct stat& info) {
    struct stat before {};
    if (::stat(path.c_str(), &before) == 0)
        if (auto reason = notRegularReason(before.st_mode)) return FileError{path, *reason};
    fd.reset(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return FileError{path, systemReason(errno)};
    if (::fstat(fd.get(), &info) != 0) return FileError{path, systemReason(errno)};
    if (auto reason = notRegularReason(info.st_mode)) return FileError{path, *reason};
    const int status = ::fcntl(fd.get(), F_GETFL);
    if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0)
        return FileError{path, systemReason(errno)};
    return std::nullopt;
}

// Reads into any contiguous byte container, sized once from the file's length, so the
// document is held once; a file that grows while being read is read to its end.
template <typename Buffer>
std::variant<Buffer, FileError> readInto(const std::string& path, FileStamp* stamp) {
    FileDescriptor fd;
    struct stat info {};
    if (auto error = openRegular(path, O_RDONLY, fd, info)) return *error;
    Buffer bytes;
    bytes.resize(static_cast<std::size_t>(info.st_size));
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
    if (stamp) {
        if (::fstat(fd.get(), &info) != 0) return FileError{path, systemReason(errno)};
        *stamp = stampFrom(info);
    }
    return bytes;
}

// A file larger than the memory the program can have is a failure to report, not a crash.
template <typename Buffer>
std::variant<Buffer, FileError> readReportingMemory(const std::string& path, FileStamp* stamp) {
    try {
        return readInto<Buffer>(path, stamp);
    } catch (const std::bad_alloc&) {
        return FileError{path, "there is not enough memory to hold the whole file"};
    } catch (const std::length_error&) {
        return FileError{path, "there is not enough memory to hold the whole file"};
    }
}

// Returns 0 or the error number.
int writeAll(int fd, std::string_view bytes, off_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return 0;
}

// Makes a rename or a new name in a folder survive a crash.
int syncFolder(const std::string& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return errno;
    // Some file systems cannot flush a folder; there is nothing more to do on them.
    if (::fsync(fd.get()) != 0 && errno != EINVAL) return errno;
    return 0;
}

// The part of a path after its last "/".
std::string bareFileName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new file next to the target, removed again unless kept. Created with the given
// permissions, less the umask.
class TemporaryFile {
public:
    TemporaryFile(const std::string& target, mode_t mode) {
        std::random_device random;
        const std::string base = folderOf(target) + "/." + bareFileName(target).substr(0, 200) + ".tessary-";
        for (int attempt = 0; attempt < 100; ++attempt) {
            static constexpr char kDigits[] = "0123456789abcdef";
            std::string name = base;
            for (unsigned value = random(), n = 0; n < 8; ++n, value >>= 4) name.push_back(kDigits[value & 15]);
            m_fd.reset(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
            if (m_fd.get() >= 0) {
                m_path = std::move(name);
                return;
            }
            if (errno != EEXIST) return;
        }
    }
    ~TemporaryFile() {
        if (!m_path.empty()) ::unlink(m_path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return m_fd.get(); }
    const std::string& path() const { return m_path; }
    // Writes the bytes and flushes them to disk; 0 or the error number.
    int fill(std::string_view bytes) {
        if (const int error = writeAll(m_fd.get(), bytes, 0)) return error;
        if (::fsync(m_fd.get()) != 0) return errno;
        if (m_fd.close() != 0) return errno;
        return 0;
    }
    // The file now has its final name.
    void keep() { m_path.clear(); }

private:
    FileDescriptor m_fd;
    std::string m_path;
};

// Extended attributes (an access list, say) would not follow a copy; only the security
// label, which the folder gives a new file anyway, is left out of the question.
bool hasExtendedAttributes(const std::string& path) {
    const ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
    if (size <= 0) return false;
    std::string names(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::listxattr(path.c_str(), names.data(), names.size());
    if (got < 0) return true;
    names.resize(static_cast<std::size_t>(got));
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = std::min(names.find('\0', at), names.size());
        if (names.compare(at, end - at, "security.selinux") != 0) return true;
        at = end + 1;
    }
    return false;
}

// Replacing the file by a renamed copy gives it a new inode; that is only the same file
// to the user when nothing else holds the old one (one link), it is the user's own, and
// the folder is one the user may change.
bool mayReplace(const std::string& target, const struct stat& info) {
    if (info.st_nlink != 1 || info.st_uid != ::geteuid()) return false;
    const std::string folder = folderOf(target);
    struct stat folderInfo {};
    if (::stat(folder.c_str(), &folderInfo) != 0 || (folderInfo.st_mode & 0222) == 0) return false;
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
    return !hasExtendedAttributes(target);
}

struct Attempt {
    int error = 0;            // 0 when done
    bool tryInPlace = false;  // the old file is untouched and an in-place write may still work
};

Attempt replaceViaTemporary(const std::string& target, std::string_view bytes, const struct stat& info) {
    TemporaryFile temporary(target, 0600);
    if (temporary.fd() < 0) return {errno, true};
    struct stat created {};
    if (::fstat(temporary.fd(), &created) != 0) return {errno, true};
    if (const int error = temporary.fill(bytes)) return {error, noRoom(error)};
    // After the write, which clears set-id bits; the group before the mode, since changing
    // it clears them too. Flushed again so the copy has its mode before it takes the name.
    if (created.st_gid != info.st_gid && ::fchown(temporary.fd(), static_cast<uid_t>(-1), info.st_gid) != 0)
        return {errno, true};
    if (::fchmod(temporary.fd(), info.st_mode & 07777) != 0) return {errno, true};
    if (::fsync(temporary.fd()) != 0) return {errno, true};
    if (::rename(temporary.path().c_str(), target.c_str()) != 0) return {errno, false};
    temporary.keep();
    return {syncFolder(folderOf(target)), false};
}

// Overwrites the file's bytes through its own inode. Growing space is reserved before
// anything is overwritten, so a full disk leaves the old content whole.
std::optional<FileError> writeInPlace(const std::string& path, const std::string& target, std::string_view bytes) {
    FileDescriptor fd;
    struct stat info {};
    if (auto error = openRegular(target, O_WRONLY, fd, info)) return FileError{path, error->reason};
    if ((info.st_mode & 0222) == 0) return FileError{path, "it is read-only"};
    const auto newSize = static_cast<off_t>(bytes.size());
    if (newSize > info.st_size && ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, newSize) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS)
        return FileError{path, systemReason(errno)};
    if (const int error = writeAll(fd.get(), bytes, 0)) return FileError{path, systemReason(error)};
    if (newSize < info.st_size && ::ftruncate(fd.get(), newSize) != 0) return FileError{path, systemReason(errno)};
    // A write by anyone but root clears set-id bits; the owner may put them back.
    struct stat written {};
    if (::fstat(fd.get(), &written) == 0 && (written.st_mode & 07777) != (info.st_mode & 07777) &&
        written.st_uid == ::geteuid() && ::fchmod(fd.get(), info.st_mode & 07777) != 0)
        return FileError{path, systemReason(errno)};
    if (::fsync(fd.get()) != 0) return FileError{path, systemReason(errno)};
    if (fd.close() != 0) return FileError{path, systemReason(errno)};
    return std::nullopt;
}

// A new file appears whole or not at all: a flushed copy is given the name, unless some
// other program took the name meanwhile.
std::optional<FileError> createNew(const std::string& path, const std::string& target, std::string_view bytes) {
    TemporaryFile temporary(target, 0666);
    if (temporary.fd() < 0) return FileError{path, systemReason(errno)};
    if (const int error = temporary.fill(bytes)) return FileError{path, systemReason(error)};
    if (::renameat2(AT_FDCWD, temporary.path().c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) return FileError{path, "another program created a file of that name meanwhile"};
        if ((errno != EINVAL && errno != ENOSYS) || ::rename(temporary.path().c_str(), target.c_str()) != 0)
            return FileError{path, systemReason(errno)};
    }
    temporary.keep();
    if (const int error = syncFolder(folderOf(target))) return FileError{path, systemReason(error)};
    return std::nullopt;
}

std::string linkText(const std::string& path) {
    std::string text(4096, '\0');
    const ssize_t got = ::readlink(path.c_str(), text.data(), text.size());
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text;
}

}  // namespace

std::optional<FileStamp> stampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return stampFrom(info);
}

std::variant<std::string, FileError> readWholeFile(const std::string& path, FileStamp* stamp) {
    return readReportingMemory<std::string>(path, stamp);
}

std::variant<ByteBuffer, FileError> readWholeFileBytes(const std::string& path, FileStamp* stamp) {
    return readReportingMemory<ByteBuffer>(path, stamp);
}

std::optional<FileError> writeFileSafely(const std::string& path, std::string_view bytes, IfMissing ifMissing) {
    // The file a link names is written; the link stays. A link to nothing is not a file
    // to create.
    struct stat entry {};
    const bool entryExists = ::lstat(path.c_str(), &entry) == 0;
    if (!entryExists && errno != ENOENT) return FileError{path, systemReason(errno)};
    const bool isLink = entryExists && S_ISLNK(entry.st_mode);
    std::string target = path;
    if (isLink) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (!resolved) {
            if (errno == ENOENT) return FileError{path, "it is a link to " + linkText(path) + ", which does not exist"};
            return FileError{path, systemReason(errno)};
        }
        target = resolved;
        std::free(resolved);
    }

    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) {
        if (errno != ENOENT) return FileError{path, systemReason(errno)};
        if (ifMissing == IfMissing::Refuse) return FileError{path, "the file no longer exists"};
        return createNew(path, target, bytes);
    }
    if (auto reason = notRegularReason(info.st_mode)) return FileError{path, *reason};
    // No write permission bit at all is the user's "do not write this", which root would
    // otherwise override.
    if ((info.st_mode & 0222) == 0) return FileError{path, "it is read-only"};
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return FileError{path, "it is read-only (" + systemReason(errno) + ")"};

    if (mayReplace(target, info)) {
        const Attempt attempt = replaceViaTemporary(target, bytes, info);
        if (attempt.error == 0) return std::nullopt;
        if (!attempt.tryInPlace) return FileError{path, systemReason(attempt.error)};
    }
    return writeInPlace(path, target, bytes);
}

}  // namespace tessary
