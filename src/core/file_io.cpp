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

std::optional<std::string> notRegularReason(mode_t mode) {
    if (S_ISREG(mode)) return std::nullopt;
    if (S_ISDIR(mode)) return "it is a folder, not a file";
    return "it is not a regular file";
}

}  // namespace

namespace file_io_detail {

std::string systemReason(int error) { return std::strerror(error); }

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
        if (auto reason = notRegularReason(before.st_mode)) return FileError{path, *reason};
    fd.reset(calls.open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0));
    if (fd.get() < 0) return FileError{path, systemReason(errno)};
    if (calls.fstat(fd.get(), &info) != 0) return FileError{path, systemReason(errno)};
    if (auto reason = notRegularReason(info.st_mode)) return FileError{path, *reason};
    const int status = calls.fcntl(fd.get(), F_GETFL, 0);
    if (status < 0 || calls.fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0)
        return FileError{path, systemReason(errno)};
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
using file_io_detail::folderOf;
using file_io_detail::openRegular;
using file_io_detail::syncFolder;
using file_io_detail::systemReason;
using file_io_detail::writeAll;

FileStamp stampFrom(const struct stat& info) {
    return FileStamp{static_cast<std::uint64_t>(info.st_dev),         static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::int64_t>(info.st_size),         static_cast<std::int64_t>(info.st_mtim.tv_sec),
                     static_cast<std::int64_t>(info.st_mtim.tv_nsec), static_cast<std::int64_t>(info.st_ctim.tv_sec),
                     static_cast<std::int64_t>(info.st_ctim.tv_nsec)};
}

// "512 bytes", "1.5 MiB", "1 TiB".
std::string sizeText(std::int64_t bytes) {
    static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    auto value = static_cast<double>(bytes);
    std::size_t unit = 0;
    for (value /= 1024; value >= 1024 && unit + 1 < std::size(kUnits); value /= 1024) ++unit;
    char number[32];
    std::snprintf(number, sizeof number, "%.1f", value);
    std::string text = number;
    if (text.ends_with(".0")) text.resize(text.size() - 2);
    return text + " " + kUnits[unit];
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
    if (const auto limit = memoryLimit(); limit && info.st_size > *limit)
        return FileError{path, "it is " + sizeText(info.st_size) + ", more than this computer's memory (" +
                                   sizeText(*limit) + ") can hold"};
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
                return FileError{path, systemReason(errno)};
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
            return FileError{path, systemReason(errno)};
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    if (stamp) {
        if (calls.fstat(fd.get(), &info) != 0) return FileError{path, systemReason(errno)};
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
        return FileError{path, "there is not enough memory to hold the whole file"};
    } catch (const std::length_error&) {
        return FileError{path, "there is not enough memory to hold the whole file"};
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

std::string folderNotFlushed(int error) {
    return "it was written, but its folder could not be flushed to disk (" + systemReason(error) + ")";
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
    // Removes the file now. What a failure's reason must add: nothing when it is gone.
    std::string discard() {
        m_fd.reset(-1);
        const std::string name = std::exchange(m_path, std::string());
        if (name.empty() || m_calls.unlink(name.c_str()) == 0) return {};
        return "; the temporary file " + name + " is left behind (" + systemReason(errno) + ") and may be deleted";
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
    if (auto error = openRegular(calls, target, readable ? O_RDWR : O_WRONLY, fd, info))
        return FileError{path, error->reason};
    if ((info.st_mode & 0222) == 0) return FileError{path, "it is read-only"};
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
                return FileError{path, systemReason(error)};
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
            return FileError{path, systemReason(error)};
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
        std::string reason = systemReason(error);
        if (!wroteAny()) {
            // The file holds its old bytes; room reserved for it to grow is given back.
            if (newSize > oldSize) calls.ftruncate(fd.get(), oldSize);
            journal.remove();
            return FileError{path, reason};
        }
        if (unkept)
            return FileError{path,
                             reason +
                                 "; the file is left partly written, since its old bytes could not be read to "
                                 "be put back",
                             FileLeft::Unknown};
        if (const int undone = undo(); undone != 0)
            return FileError{path,
                             reason +
                                 "; the file is left partly written, since putting its old bytes back failed too (" +
                                 systemReason(undone) + "); they are kept in " + journal.path() +
                                 ", and opening the file again offers to put them back",
                             FileLeft::Unknown};
        if (const std::string notRemoved = journal.remove(); !notRemoved.empty())
            reason += "; the file holds its old bytes again, but the save's journal " + journal.path() +
                      " could not be removed (" + notRemoved + ") and may be deleted";
        return FileError{path, reason};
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
        if (std::string reason = journal.write(target, info, newSize, kept); !reason.empty()) {
            if (newSize > oldSize) calls.ftruncate(fd.get(), oldSize);
            return FileError{path, reason};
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
    if (const std::string notRemoved = journal.remove(); !notRemoved.empty())
        return FileError{path,
                         "it was saved, but the save's journal " + journal.path() + " could not be removed (" +
                             notRemoved + "); it may be deleted",
                         FileLeft::NewContent};
    // Every byte is on disk already, whatever the close says.
    fd.close();
    return std::nullopt;
}

// A new file appears whole or not at all: a flushed copy is given the name, unless some
// other program took the name meanwhile.
std::optional<FileError> createNew(const FileSystemCalls& calls, const std::string& path, const std::string& target,
                                   std::string_view bytes) {
    TemporaryFile temporary(calls, target, 0666);
    if (temporary.fd() < 0) return FileError{path, systemReason(temporary.openError())};
    auto fail = [&](const std::string& reason) { return FileError{path, reason + temporary.discard()}; };
    if (const int error = temporary.write(bytes)) return fail(systemReason(error));
    if (const int error = temporary.finish()) return fail(systemReason(error));
    if (calls.renameNoReplace(temporary.path().c_str(), target.c_str()) != 0) {
        if (errno == EEXIST) return fail("another program created a file of that name meanwhile");
        if ((errno != EINVAL && errno != ENOSYS) || calls.rename(temporary.path().c_str(), target.c_str()) != 0)
            return fail(systemReason(errno));
    }
    temporary.keep();
    if (const int error = syncFolder(calls, folderOf(target))) return FileError{path, folderNotFlushed(error)};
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
    if (!entryExists && errno != ENOENT) return FileError{path, systemReason(errno)};
    const bool isLink = entryExists && S_ISLNK(entry.st_mode);
    std::string target = path;
    if (isLink) {
        char* resolved = calls.realpath(path.c_str());
        if (!resolved) {
            if (errno == ENOENT) return FileError{path, "it is a link to " + linkText(calls, path) + ", which does not exist"};
            return FileError{path, systemReason(errno)};
        }
        target = resolved;
        std::free(resolved);
    }

    struct stat info {};
    if (calls.stat(target.c_str(), &info) != 0) {
        if (errno != ENOENT) return FileError{path, systemReason(errno)};
        if (ifMissing == IfMissing::Refuse) return FileError{path, "the file no longer exists"};
        return createNew(calls, path, target, bytes);
    }
    if (auto reason = notRegularReason(info.st_mode)) return FileError{path, *reason};
    // No write permission bit at all is the user's "do not write this", which root would
    // otherwise override.
    if ((info.st_mode & 0222) == 0) return FileError{path, "it is read-only"};
    if (calls.faccessat(target.c_str(), W_OK) != 0)
        return FileError{path, "it is read-only (" + systemReason(errno) + ")"};
    return writeInPlace(calls, path, target, bytes, onlyRuns);
}

}  // namespace tessary
