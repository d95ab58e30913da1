#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/file_io_detail.h"
#include "core/save_journal.h"

namespace tessary {
namespace {

class RealFileSystemCalls final : public FileSystemCalls {
public:
    int open(const char* path, int flags, mode_t mode) const override { return ::open(path, flags, mode); }
    int close(int fd) const override { return ::close(fd); }
    ssize_t read(int fd, void* buffer, std::size_t size) const override { return ::read(fd, buffer, size); }
    ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) const override {
        return ::pread(fd, buffer, size, offset);
    }
    ssize_t pwrite(int fd, const void* bytes, std::size_t size, off_t offset) const override {
        return ::pwrite(fd, bytes, size, offset);
    }
    int fsync(int fd) const override { return ::fsync(fd); }
    int fcntl(int fd, int command, int argument) const override { return ::fcntl(fd, command, argument); }
    int fcntlLock(int fd, int command, struct flock* lock) const override { return ::fcntl(fd, command, lock); }
    int fstat(int fd, struct stat* info) const override { return ::fstat(fd, info); }
    int stat(const char* path, struct stat* info) const override { return ::stat(path, info); }
    int lstat(const char* path, struct stat* info) const override { return ::lstat(path, info); }
    int faccessat(const char* path, int mode) const override { return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS); }
    char* realpath(const char* path) const override { return ::realpath(path, nullptr); }
    ssize_t readlink(const char* path, char* buffer, std::size_t size) const override {
        return ::readlink(path, buffer, size);
    }
    int fchmod(int fd, mode_t mode) const override { return ::fchmod(fd, mode); }
    int fallocate(int fd, int mode, off_t offset, off_t length) const override {
        return ::fallocate(fd, mode, offset, length);
    }
    int ftruncate(int fd, off_t length) const override { return ::ftruncate(fd, length); }
    int rename(const char* from, const char* to) const override { return ::rename(from, to); }
    int renameNoReplace(const char* from, const char* to) const override {
        return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    }
    int unlink(const char* path) const override { return ::unlink(path); }
    int mkdir(const char* path, mode_t mode) const override { return ::mkdir(path, mode); }
};

std::optional<FileError::Kind> notRegularKind(mode_t mode) {
    if (S_ISREG(mode)) return std::nullopt;
    if (S_ISDIR(mode)) return FileError::Kind::IsFolder;
    return FileError::Kind::NotRegular;
}

}  // namespace

namespace file_io_detail {

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string bareFileName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<FileError> openRegular(const FileSystemCalls& calls, const std::string& path, int flags,
                                     FileDescriptor& fd, struct stat& info) {
    struct stat before {};
    if (calls.stat(path.c_str(), &before) == 0)
        if (auto kind = notRegularKind(before.st_mode)) return fileError(path, *kind);
    fd.reset(calls.open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0));
    if (fd.get() < 0) return systemError(path, errno);
    if (calls.fstat(fd.get(), &info) != 0) return systemError(path, errno);
    if (auto kind = notRegularKind(info.st_mode)) return fileError(path, *kind);
    const int status = calls.fcntl(fd.get(), F_GETFL, 0);
    if (status < 0 || calls.fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) return systemError(path, errno);
    return std::nullopt;
}

int writeAll(const FileSystemCalls& calls, int fd, std::string_view bytes, off_t offset, std::size_t* written) {
    std::size_t done = 0;
    auto report = [&](int result) {
        if (written) *written = done;
        return result;
    };
    while (done < bytes.size()) {
        const ssize_t wrote =
            calls.pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return report(errno);
        }
        if (wrote == 0) return report(EIO);
        done += static_cast<std::size_t>(wrote);
    }
    return report(0);
}

int syncFolder(const FileSystemCalls& calls, const std::string& folder) {
    FileDescriptor fd(calls, calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (fd.get() < 0) return errno;
    // Some file systems cannot flush a folder; there is nothing more to do on them.
    if (calls.fsync(fd.get()) != 0 && errno != EINVAL) return errno;
    return 0;
}

}  // namespace file_io_detail

namespace {

using file_io_detail::bareFileName;
using file_io_detail::FileDescriptor;
using file_io_detail::fileError;
using file_io_detail::folderOf;
using file_io_detail::openRegular;
using file_io_detail::syncFolder;
using file_io_detail::systemError;
using file_io_detail::writeAll;

FileStamp stampFrom(const struct stat& info) {
    return FileStamp{static_cast<std::uint64_t>(info.st_dev),         static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::int64_t>(info.st_size),         static_cast<std::int64_t>(info.st_mtim.tv_sec),
                     static_cast<std::int64_t>(info.st_mtim.tv_nsec), static_cast<std::int64_t>(info.st_ctim.tv_sec),
                     static_cast<std::int64_t>(info.st_ctim.tv_nsec)};
}

// The most a file may hold to be read whole: the computer's memory. A larger file could
// only be held by swapping all of it out, and where the system overcommits memory its
// buffer may even be granted, the read then filling memory until the system kills the
// program. Memory free at the moment is no limit: the page cache gives way to a file
// being read. Nothing when the system does not tell; a failed allocation is still
// reported then.
std::optional<std::int64_t> memoryLimit() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return std::nullopt;
    return static_cast<std::int64_t>(pages) * pageSize;
}

// Reads into any contiguous byte container, sized once from the file's length, so the
// document is held once; a file that grows while being read is read to its end.
template <typename Buffer>
std::variant<Buffer, FileError> readInto(const std::string& path, FileStamp* stamp, const FileSystemCalls& calls) {
    FileDescriptor fd(calls);
    struct stat info {};
    if (auto error = openRegular(calls, path, O_RDONLY, fd, info)) return *error;
    if (const auto limit = memoryLimit(); limit && info.st_size > *limit) {
        FileError error = fileError(path, FileError::Kind::TooLargeForMemory);
        error.size = info.st_size;
        error.limit = *limit;
        return error;
    }
    Buffer bytes;
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            // Probe for more before growing: a file of the expected size is not copied again.
            char probe[4096];
            const ssize_t got = calls.read(fd.get(), probe, sizeof probe);
            if (got < 0) {
                if (errno == EINTR) continue;
                return systemError(path, errno);
            }
            if (got == 0) break;
            bytes.resize(done + static_cast<std::size_t>(got) + done / 2 + 65536);
            std::copy(probe, probe + got, reinterpret_cast<char*>(bytes.data()) + done);
            done += static_cast<std::size_t>(got);
            continue;
        }
        const ssize_t got = calls.read(fd.get(), reinterpret_cast<char*>(bytes.data()) + done, bytes.size() - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return systemError(path, errno);
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    if (stamp) {
        if (calls.fstat(fd.get(), &info) != 0) return systemError(path, errno);
        *stamp = stampFrom(info);
    }
    return bytes;
}

// A file larger than the memory the program can have is a failure to report, not a crash.
template <typename Buffer>
std::variant<Buffer, FileError> readReportingMemory(const std::string& path, FileStamp* stamp,
                                                    const FileSystemCalls& calls) {
    try {
        return readInto<Buffer>(path, stamp, calls);
    } catch (const std::bad_alloc&) {
        return fileError(path, FileError::Kind::OutOfMemory);
    } catch (const std::length_error&) {
        return fileError(path, FileError::Kind::OutOfMemory);
    }
}

// Reads up to size bytes at offset, fewer only at the file's end; returns 0 or the error
// number.
int readAll(const FileSystemCalls& calls, int fd, char* buffer, std::size_t size, off_t offset, std::size_t& got) {
    got = 0;
    while (got < size) {
        const ssize_t read = calls.pread(fd, buffer + got, size - got, offset + static_cast<off_t>(got));
        if (read < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (read == 0) break;
        got += static_cast<std::size_t>(read);
    }
    return 0;
}

// A new file next to the target, removed again unless kept. Created with the given
// permissions, less the umask.
class TemporaryFile {
public:
    TemporaryFile(const FileSystemCalls& calls, const std::string& target, mode_t mode) : m_calls(calls), m_fd(calls) {
        std::random_device random;
        const std::string base = folderOf(target) + "/." + bareFileName(target).substr(0, 200) + ".tessary-";
        for (int attempt = 0; attempt < 100; ++attempt) {
            static constexpr char kDigits[] = "0123456789abcdef";
            std::string name = base;
            for (unsigned value = random(), n = 0; n < 8; ++n, value >>= 4) name.push_back(kDigits[value & 15]);
            m_fd.reset(calls.open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
            if (m_fd.get() >= 0) {
                m_path = std::move(name);
                return;
            }
            m_openError = errno;
            if (m_openError != EEXIST) return;
        }
    }
    ~TemporaryFile() {
        if (!m_path.empty()) m_calls.unlink(m_path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return m_fd.get(); }
    int openError() const { return m_openError; }
    const std::string& path() const { return m_path; }
    // 0 or the error number.
    int write(std::string_view bytes) { return writeAll(m_calls, m_fd.get(), bytes, 0); }
    // Flushes the file to disk and closes it; 0 or the error number.
    int finish() {
        if (m_calls.fsync(m_fd.get()) != 0) return errno;
        if (m_fd.close() != 0) return errno;
        return 0;
    }
    // The file now has its final name.
    void keep() { m_path.clear(); }
    // Removes the file now; adds to error that it is left behind when it cannot be removed.
    FileError discard(FileError error) {
        m_fd.reset(-1);
        const std::string name = std::exchange(m_path, std::string());
        if (!name.empty() && m_calls.unlink(name.c_str()) != 0)
            error.notes.push_back(FileErrorNote{FileErrorNote::Kind::TemporaryLeftBehind, name, errno});
        return error;
    }

private:
    const FileSystemCalls& m_calls;
    FileDescriptor m_fd;
    std::string m_path;
    int m_openError = 0;
};

// Overwrites the file through its own inode, so that it stays the user's file: the same
// inode, links, owner, group, mode and extended attributes, which a renamed copy would not
// keep. Only the pages whose bytes differ are written, so a save costs what changed. Their
// old bytes go to a flushed journal before the first of them is overwritten, so that a crash
// can be undone at the next open, and stay in memory until the file is flushed, so that a
// failed call puts them back at once. Room for a file that grows is reserved before anything
// is overwritten.
std::optional<FileError> writeInPlace(const FileSystemCalls& calls, const std::string& path, const std::string& target,
                                      std::string_view bytes, const std::vector<ByteRun>* onlyRuns) {
    // A file the user may write but not read (mode 0200) is written whole, without a way back.
    const bool readable = calls.faccessat(target.c_str(), R_OK) == 0;
    FileDescriptor fd(calls);
    struct stat info {};
    if (auto error = openRegular(calls, target, readable ? O_RDWR : O_WRONLY, fd, info)) {
        error->path = path;
        return error;
    }
    if ((info.st_mode & 0222) == 0) return fileError(path, FileError::Kind::ReadOnly);
    const off_t oldSize = info.st_size;
    const auto newSize = static_cast<off_t>(bytes.size());

    // What the save overwrites: the new bytes at an offset and the old bytes they replace
    // (all of them when the file could be read; none past its old end).
    struct Change {
        off_t offset;
        std::string_view fresh;
        std::string old;
        bool written = false;  // some byte of it reached the file
    };
    std::vector<Change> changes;
    bool unkept = false;  // bytes will be overwritten whose old value is not known
    std::string cutOff;   // the old end of a file that shrinks

    // Read and compared a block at a time; a run of differing pages is one change.
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    constexpr std::size_t kPage = 4096;
    std::string old(std::min(kBlock, bytes.size()), '\0');
    // Runs are a promise about a file of the same length only.
    const bool runsHold = onlyRuns != nullptr && newSize == oldSize;
    auto blockChanged = [&](std::size_t at, std::size_t length) {
        return !runsHold || std::any_of(onlyRuns->begin(), onlyRuns->end(), [&](const ByteRun& run) {
            return run.count > 0 && run.offset < at + length && at < run.offset + run.count;
        });
    };
    for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
        const std::size_t length = std::min(kBlock, bytes.size() - at);
        if (!blockChanged(at, length)) continue;
        const auto offset = static_cast<off_t>(at);
        std::size_t got = 0;  // old bytes at offset
        const std::size_t oldHere = offset < oldSize ? std::min(length, static_cast<std::size_t>(oldSize - offset)) : 0;
        if (readable && oldHere > 0)
            if (const int error = readAll(calls, fd.get(), old.data(), oldHere, offset, got))
                return systemError(path, error);
        const char* fresh = bytes.data() + at;
        auto samePage = [&](std::size_t page) {
            const std::size_t size = std::min(kPage, length - page);
            return page + size <= got && std::memcmp(old.data() + page, fresh + page, size) == 0;
        };
        for (std::size_t page = 0; page < length;) {
            if (samePage(page)) {
                page += kPage;
                continue;
            }
            std::size_t end = page + kPage;
            while (end < length && !samePage(end)) end += kPage;
            end = std::min(end, length);
            changes.push_back(Change{offset + static_cast<off_t>(page), std::string_view(fresh + page, end - page),
                                     page < got ? old.substr(page, std::min(end, got) - page) : std::string()});
            if (end > got && got < oldHere) unkept = true;
            page = end;
        }
    }
    if (newSize < oldSize) {
        cutOff.resize(readable ? static_cast<std::size_t>(oldSize - newSize) : 0);
        std::size_t got = 0;
        if (const int error = readAll(calls, fd.get(), cutOff.data(), cutOff.size(), newSize, got))
            return systemError(path, error);
        cutOff.resize(got);
        unkept = unkept || got < static_cast<std::size_t>(oldSize - newSize);
    }
    bool cut = false;  // the file was (or may have been) cut to its new length

    SaveJournalFile journal(calls);
    // A write by anyone but root clears set-id bits; the owner may put them back.
    auto restoreMode = [&]() -> int {
        struct stat written {};
        if (calls.fstat(fd.get(), &written) == 0 && (written.st_mode & 07777) != (info.st_mode & 07777) &&
            written.st_uid == ::geteuid() && calls.fchmod(fd.get(), info.st_mode & 07777) != 0)
            return errno;
        return 0;
    };
    auto wroteAny = [&] {
        return cut || std::any_of(changes.begin(), changes.end(), [](const Change& change) { return change.written; });
    };
    // Puts back what was written; 0 or the first error.
    auto undo = [&]() -> int {
        int first = 0;
        auto note = [&](int error) {
            if (first == 0) first = error;
        };
        if (newSize != oldSize && calls.ftruncate(fd.get(), oldSize) != 0) note(errno);
        for (const Change& change : changes)
            if (change.written) note(writeAll(calls, fd.get(), change.old, change.offset));
        if (cut) note(writeAll(calls, fd.get(), cutOff, newSize));
        note(restoreMode());
        if (calls.fsync(fd.get()) != 0) note(errno);
        return first;
    };
    auto fail = [&](int error) {
        FileError failure = systemError(path, error);
        if (!wroteAny()) {
            // The file holds its old bytes; room reserved for it to grow is given back.
            if (newSize > oldSize) calls.ftruncate(fd.get(), oldSize);
            journal.remove();
            return failure;
        }
        if (unkept) {
            failure.left = FileLeft::Unknown;
            failure.notes.push_back(FileErrorNote{FileErrorNote::Kind::OldBytesUnkept, {}, 0});
            return failure;
        }
        if (const int undone = undo(); undone != 0) {
            failure.left = FileLeft::Unknown;
            failure.notes.push_back(FileErrorNote{FileErrorNote::Kind::UndoFailed, journal.path(), undone});
            return failure;
        }
        const std::string journalPath = journal.path();
        if (const int notRemoved = journal.remove(); notRemoved != 0)
            failure.notes.push_back(FileErrorNote{FileErrorNote::Kind::JournalKept, journalPath, notRemoved});
        return failure;
    };

    if (changes.empty() && newSize == oldSize) {
        fd.close();
        return std::nullopt;
    }
    if (newSize > oldSize) {
        if (calls.fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, newSize) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
            return fail(errno);
    }
    // The journal holds every old byte the save overwrites; without them all (a file that
    // cannot be read) there is no way back to keep.
    if (!unkept) {
        std::vector<KeptBytes> kept;
        kept.reserve(changes.size() + 1);
        for (const Change& change : changes)
            if (!change.old.empty())
                kept.push_back(KeptBytes{change.offset, change.old, change.fresh.substr(0, change.old.size())});
        if (!cutOff.empty()) kept.push_back(KeptBytes{newSize, cutOff, {}});
        if (std::optional<FileError> error = journal.write(target, info, newSize, kept)) {
            if (newSize > oldSize) calls.ftruncate(fd.get(), oldSize);
            error->path = path;
            return error;
        }
    }
    for (Change& change : changes) {
        std::size_t written = 0;
        const int error = writeAll(calls, fd.get(), change.fresh, change.offset, &written);
        change.written = written > 0;
        if (error != 0) return fail(error);
    }
    if (newSize < oldSize) {
        cut = true;
        if (calls.ftruncate(fd.get(), newSize) != 0) return fail(errno);
    }
    if (const int error = restoreMode()) return fail(error);
    if (calls.fsync(fd.get()) != 0) return fail(errno);
    // The file is flushed: the save is done, and its journal goes.
    const std::string journalPath = journal.path();
    if (const int notRemoved = journal.remove(); notRemoved != 0) {
        FileError error = fileError(path, FileError::Kind::SavedJournalNotRemoved, notRemoved, journalPath);
        error.left = FileLeft::NewContent;
        return error;
    }
    // Every byte is on disk already, whatever the close says.
    fd.close();
    return std::nullopt;
}

// A new file appears whole or not at all: a flushed copy is given the name, unless some
// other program took the name meanwhile.
std::optional<FileError> createNew(const FileSystemCalls& calls, const std::string& path, const std::string& target,
                                   std::string_view bytes) {
    TemporaryFile temporary(calls, target, 0666);
    if (temporary.fd() < 0) return systemError(path, temporary.openError());
    auto fail = [&](FileError error) { return temporary.discard(std::move(error)); };
    if (const int error = temporary.write(bytes)) return fail(systemError(path, error));
    if (const int error = temporary.finish()) return fail(systemError(path, error));
    if (calls.renameNoReplace(temporary.path().c_str(), target.c_str()) != 0) {
        if (errno == EEXIST) return fail(fileError(path, FileError::Kind::CreatedMeanwhile));
        if ((errno != EINVAL && errno != ENOSYS) || calls.rename(temporary.path().c_str(), target.c_str()) != 0)
            return fail(systemError(path, errno));
    }
    temporary.keep();
    if (const int error = syncFolder(calls, folderOf(target)))
        return fileError(path, FileError::Kind::FolderNotFlushed, error);
    return std::nullopt;
}

std::string linkText(const FileSystemCalls& calls, const std::string& path) {
    std::string text(4096, '\0');
    const ssize_t got = calls.readlink(path.c_str(), text.data(), text.size());
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text;
}

}  // namespace

const FileSystemCalls& realFileSystemCalls() {
    static const RealFileSystemCalls calls;
    return calls;
}

std::optional<FileStamp> stampOf(const std::string& path, const FileSystemCalls& calls) {
    struct stat info {};
    if (calls.stat(path.c_str(), &info) != 0) return std::nullopt;
    return stampFrom(info);
}

std::variant<std::string, FileError> readWholeFile(const std::string& path, FileStamp* stamp,
                                                   const FileSystemCalls& calls) {
    return readReportingMemory<std::string>(path, stamp, calls);
}

std::variant<ByteBuffer, FileError> readWholeFileBytes(const std::string& path, FileStamp* stamp,
                                                       const FileSystemCalls& calls) {
    return readReportingMemory<ByteBuffer>(path, stamp, calls);
}

bool stampSettled(const FileStamp& stamp) {
    if (stamp.modifiedNanoseconds != 0 || stamp.changedNanoseconds != 0) return true;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec >= std::max(stamp.modifiedSeconds, stamp.changedSeconds) + 2;
}

std::optional<FileError> writeFileSafely(const std::string& path, std::string_view bytes, IfMissing ifMissing,
                                         const FileSystemCalls& calls, const std::vector<ByteRun>* onlyRuns) {
    // The file a link names is written; the link stays. A link to nothing is not a file
    // to create.
    struct stat entry {};
    const bool entryExists = calls.lstat(path.c_str(), &entry) == 0;
    if (!entryExists && errno != ENOENT) return systemError(path, errno);
    const bool isLink = entryExists && S_ISLNK(entry.st_mode);
    std::string target = path;
    if (isLink) {
        char* resolved = calls.realpath(path.c_str());
        if (!resolved) {
            if (errno == ENOENT) return fileError(path, FileError::Kind::DanglingLink, 0, linkText(calls, path));
            return systemError(path, errno);
        }
        target = resolved;
        std::free(resolved);
    }

    struct stat info {};
    if (calls.stat(target.c_str(), &info) != 0) {
        if (errno != ENOENT) return systemError(path, errno);
        if (ifMissing == IfMissing::Refuse) return fileError(path, FileError::Kind::NoLongerExists);
        return createNew(calls, path, target, bytes);
    }
    if (auto kind = notRegularKind(info.st_mode)) return fileError(path, *kind);
    // No write permission bit at all is the user's "do not write this", which root would
    // otherwise override.
    if ((info.st_mode & 0222) == 0) return fileError(path, FileError::Kind::ReadOnly);
    if (calls.faccessat(target.c_str(), W_OK) != 0) return fileError(path, FileError::Kind::ReadOnly, errno);
    return writeInPlace(calls, path, target, bytes, onlyRuns);
}

}  // namespace tessary
