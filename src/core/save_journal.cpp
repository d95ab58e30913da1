#include "core/save_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>
#include <variant>

#include "core/file_io_detail.h"

namespace tessary {
namespace {

using file_io_detail::bareFileName;
using file_io_detail::FileDescriptor;
using file_io_detail::fileError;
using file_io_detail::folderOf;
using file_io_detail::openRegular;
using file_io_detail::syncFolder;
using file_io_detail::systemError;
using file_io_detail::writeAll;

// CRC-32 (the polynomial of zlib and PNG), a byte at a time.
class Crc32 {
public:
    void add(const void* data, std::size_t size) {
        static const auto kTable = [] {
            std::array<std::uint32_t, 256> table{};
            for (std::uint32_t n = 0; n < 256; ++n) {
                std::uint32_t c = n;
                for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                table[n] = c;
            }
            return table;
        }();
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) m_crc = kTable[(m_crc ^ bytes[i]) & 0xFF] ^ (m_crc >> 8);
    }
    std::uint32_t value() const { return m_crc ^ 0xFFFFFFFFu; }

private:
    std::uint32_t m_crc = 0xFFFFFFFFu;
};

constexpr char kJournalMagic[8] = {'T', 'S', 'Y', 'J', 'R', 'N', 'L', '2'};
constexpr const char* kJournalSuffix = ".tessary-journal";
// The new bytes of a run are checked in pieces of a disk sector, so that a save stopped in
// the middle of a run is told from a file changed since.
constexpr std::size_t kCheckedPiece = 512;

void putNumber(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint32_t crcOf(std::string_view bytes) {
    Crc32 crc;
    crc.add(bytes.data(), bytes.size());
    return crc.value();
}

// Little-endian numbers from a journal; false past its end.
class JournalReader {
public:
    explicit JournalReader(std::string_view data) : m_data(data) {}
    bool number(std::uint64_t& value, int bytes) {
        if (m_data.size() - m_at < static_cast<std::size_t>(bytes)) return false;
        value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= std::uint64_t{static_cast<unsigned char>(m_data[m_at + static_cast<std::size_t>(i)])} << (8 * i);
        m_at += static_cast<std::size_t>(bytes);
        return true;
    }
    bool skip(std::uint64_t count) {
        if (m_data.size() - m_at < count) return false;
        m_at += static_cast<std::size_t>(count);
        return true;
    }
    std::size_t at() const { return m_at; }

private:
    std::string_view m_data;
    std::size_t m_at = 0;
};

// FNV-1a, 64 bits, in 16 hexadecimal digits: a short name for a long one.
std::string hashText(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

// The journal's place beside the file: hidden, named after it. A long name is cut, and the
// hash of the whole name keeps two names that share their start apart.
std::string journalBeside(const std::string& target) {
    std::string name = bareFileName(target);
    if (name.size() > 200) name = name.substr(0, 180) + "~" + hashText(name);
    return folderOf(target) + "/." + name + kJournalSuffix;
}

// The per-user folder for the journals of files whose own folder cannot take one.
std::optional<std::string> journalStateFolder() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        return std::string(state) + "/tessary/journals";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::string(home) + "/.local/state/tessary/journals";
    return std::nullopt;
}

// A journal in that folder is named from the hash of the file's full path, which it also
// holds; device and inode numbers may change when the disk is mounted again.
std::string journalInState(const std::string& folder, const std::string& target) {
    return folder + "/" + hashText(target) + kJournalSuffix;
}

// A journal being written: buffered, its checksum kept as it goes. The first error sticks.
class JournalWriter {
public:
    JournalWriter(const FileSystemCalls& calls, int fd) : m_calls(calls), m_fd(fd) {}
    void put(std::string_view bytes) {
        m_crc.add(bytes.data(), bytes.size());
        m_buffer.append(bytes);
        if (m_buffer.size() >= (std::size_t{1} << 20)) flush();
    }
    // Writes the checksum and everything not yet written; 0 or the error number.
    int finish() {
        putNumber(m_buffer, m_crc.value(), 4);
        flush();
        return m_error;
    }

private:
    void flush() {
        if (m_error == 0) m_error = writeAll(m_calls, m_fd, m_buffer, m_offset);
        m_offset += static_cast<off_t>(m_buffer.size());
        m_buffer.clear();
    }
    const FileSystemCalls& m_calls;
    int m_fd;
    Crc32 m_crc;
    std::string m_buffer;
    off_t m_offset = 0;
    int m_error = 0;
};

// The journal's content: magic, old size, new size, mode, the file's full path (its length,
// then its bytes), count of runs, then each run (offset, length, length of new bytes, old
// bytes, CRC-32 of each 512 bytes of the new bytes), then the CRC-32 of all that.
int writeJournal(const FileSystemCalls& calls, int fd, const std::string& target, const struct stat& info,
                 off_t newSize, const std::vector<KeptBytes>& kept) {
    JournalWriter writer(calls, fd);
    std::string header(kJournalMagic, sizeof kJournalMagic);
    putNumber(header, static_cast<std::uint64_t>(info.st_size), 8);
    putNumber(header, static_cast<std::uint64_t>(newSize), 8);
    putNumber(header, info.st_mode & 07777, 4);
    putNumber(header, target.size(), 4);
    header += target;
    putNumber(header, kept.size(), 8);
    writer.put(header);
    for (const KeptBytes& run : kept) {
        std::string head;
        putNumber(head, static_cast<std::uint64_t>(run.offset), 8);
        putNumber(head, run.bytes.size(), 8);
        putNumber(head, run.fresh.size(), 8);
        writer.put(head);
        writer.put(run.bytes);
        std::string checks;
        for (std::size_t page = 0; page < run.fresh.size(); page += kCheckedPiece)
            putNumber(checks, crcOf(run.fresh.substr(page, kCheckedPiece)), 4);
        writer.put(checks);
    }
    return writer.finish();
}

// One run as read back: where its old bytes and its page checks lie in the journal.
struct JournalRun {
    off_t offset = 0;
    std::size_t oldAt = 0, oldLength = 0;
    std::size_t checksAt = 0, freshLength = 0;
};

// A journal as read back.
struct ParsedJournal {
    SaveJournal found;
    std::string data;
    std::string target;  // the full path of the file it was written for
    mode_t mode = 0;
    std::vector<JournalRun> runs;
};

ParsedJournal parseJournal(std::string journalPath, std::string data) {
    ParsedJournal parsed;
    parsed.found.journalPath = std::move(journalPath);
    parsed.data = std::move(data);
    const std::string_view all = parsed.data;
    auto torn = [&] {
        parsed.runs.clear();
        parsed.found.state = SaveJournal::State::Torn;
        return std::move(parsed);
    };
    if (all.size() < sizeof kJournalMagic + 4 ||
        all.compare(0, sizeof kJournalMagic, kJournalMagic, sizeof kJournalMagic) != 0)
        return torn();
    const std::string_view body = all.substr(0, all.size() - 4);
    JournalReader trailer(all.substr(all.size() - 4));
    std::uint64_t crc = 0;
    trailer.number(crc, 4);
    if (crcOf(body) != crc) return torn();

    JournalReader reader(body);
    std::uint64_t oldSize = 0, newSize = 0, mode = 0, pathLength = 0, count = 0;
    if (!reader.skip(sizeof kJournalMagic) || !reader.number(oldSize, 8) || !reader.number(newSize, 8) ||
        !reader.number(mode, 4) || !reader.number(pathLength, 4))
        return torn();
    const std::size_t pathAt = reader.at();
    if (!reader.skip(pathLength) || !reader.number(count, 8)) return torn();
    parsed.target = std::string(body.substr(pathAt, static_cast<std::size_t>(pathLength)));
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    if (oldSize > limit || newSize > limit) return torn();
    for (std::uint64_t n = 0; n < count; ++n) {
        std::uint64_t offset = 0, length = 0, fresh = 0;
        if (!reader.number(offset, 8) || !reader.number(length, 8) || !reader.number(fresh, 8)) return torn();
        JournalRun run;
        run.oldAt = reader.at();
        if (!reader.skip(length) || offset > oldSize || length > oldSize - offset || fresh > length) return torn();
        run.checksAt = reader.at();
        if (!reader.skip((fresh + kCheckedPiece - 1) / kCheckedPiece * 4)) return torn();
        run.offset = static_cast<off_t>(offset);
        run.oldLength = static_cast<std::size_t>(length);
        run.freshLength = static_cast<std::size_t>(fresh);
        parsed.runs.push_back(run);
        parsed.found.bytes += length;
    }
    if (reader.at() != body.size()) return torn();
    parsed.mode = static_cast<mode_t>(mode & 07777);
    parsed.found.state = SaveJournal::State::Interrupted;
    parsed.found.oldSize = static_cast<std::int64_t>(oldSize);
    parsed.found.newSize = static_cast<std::int64_t>(newSize);
    parsed.found.runs = parsed.runs.size();
    return parsed;
}

// Reads the file's bytes at offset, as many as it holds up to length; 0 or the error number.
int readAt(const FileSystemCalls& calls, int fd, std::string& bytes, off_t offset, std::size_t length) {
    bytes.assign(length, '\0');
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = calls.pread(fd, bytes.data() + got, length - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return 0;
}

// What the file holds where a whole journal's save wrote: all the old bytes, all the new, a
// mix (a save stopped part way, or its undo), or anything else (the file was changed since).
// The pieces of a stopped save hold their old or their new bytes, in any order (a crash
// flushes pages in any order); one write cut short inside a piece leaves its start new and
// its end old (or, for an undo, the other way round), and only its old part can be checked.
SaveJournal::State compareWithFile(const FileSystemCalls& calls, int fd, std::int64_t size,
                                   const ParsedJournal& parsed) {
    const SaveJournal& found = parsed.found;
    if (size < std::min(found.oldSize, found.newSize) || size > std::max(found.oldSize, found.newSize))
        return SaveJournal::State::Changed;
    const std::string_view data = parsed.data;
    bool allOld = true, allNew = true;
    bool cut = false;  // a piece was found cut in the middle of a write
    std::string here;
    for (const JournalRun& run : parsed.runs) {
        if (readAt(calls, fd, here, run.offset, run.oldLength) != 0) return SaveJournal::State::Changed;
        for (std::size_t piece = 0; piece < run.oldLength; piece += kCheckedPiece) {
            const std::string_view old = data.substr(run.oldAt + piece, std::min(kCheckedPiece, run.oldLength - piece));
            const std::string_view now = std::string_view(here).substr(std::min(piece, here.size()), old.size());
            const bool isOld = now == old;
            bool isNew = true;
            if (piece < run.freshLength) {
                const std::size_t freshHere = std::min(kCheckedPiece, run.freshLength - piece);
                JournalReader check(data.substr(run.checksAt + piece / kCheckedPiece * 4, 4));
                std::uint64_t expected = 0;
                check.number(expected, 4);
                isNew = now.size() >= freshHere && crcOf(now.substr(0, freshHere)) == expected;
            }
            allOld = allOld && isOld;
            allNew = allNew && isNew;
            if (isOld || isNew) continue;
            if (cut || now.size() != old.size() || (now.front() != old.front() && now.back() != old.back()))
                return SaveJournal::State::Changed;
            cut = true;
        }
    }
    if (allOld && size == found.oldSize) return SaveJournal::State::Untouched;
    if (allNew && size == found.newSize) return SaveJournal::State::Finished;
    return SaveJournal::State::Interrupted;
}

// Reads a journal and tells its state against the file (fd, info). A journal another
// program holds locked is not read.
ParsedJournal readJournal(const FileSystemCalls& calls, const std::string& place, int fileFd,
                          const struct stat& fileInfo) {
    ParsedJournal parsed;
    parsed.found.journalPath = place;
    auto unreadable = [&](FileError::Kind kind, int code = 0) {
        parsed.found.state = SaveJournal::State::Unreadable;
        parsed.found.unreadable = fileError(place, kind, code);
        return std::move(parsed);
    };
    FileDescriptor fd(calls, calls.open(place.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
    if (fd.get() < 0) {
        if (errno == ELOOP) return unreadable(FileError::Kind::IsLink);
        return unreadable(FileError::Kind::System, errno);
    }
    struct stat info {};
    if (calls.fstat(fd.get(), &info) != 0) return unreadable(FileError::Kind::System, errno);
    if (S_ISDIR(info.st_mode)) return unreadable(FileError::Kind::IsFolder);
    if (!S_ISREG(info.st_mode)) return unreadable(FileError::Kind::NotRegular);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (calls.fcntlLock(fd.get(), F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) {
        parsed.found.state = SaveJournal::State::Busy;
        return parsed;
    }
    std::string data;
    if (const int error = readAt(calls, fd.get(), data, 0, static_cast<std::size_t>(info.st_size)))
        return unreadable(FileError::Kind::System, error);
    parsed = parseJournal(place, std::move(data));
    if (parsed.found.state != SaveJournal::State::Interrupted) return parsed;
    parsed.found.readOnly = (fileInfo.st_mode & 0222) == 0;
    parsed.found.state = compareWithFile(calls, fileFd, fileInfo.st_size, parsed);
    return parsed;
}

// The journal of the file a path names: beside it (by its name), then in the state folder
// (by its full path, which the journal must hold). target receives the file the path
// leads to.
std::optional<ParsedJournal> locateJournal(const FileSystemCalls& calls, const std::string& path, std::string& target) {
    char* resolved = calls.realpath(path.c_str());
    if (!resolved) return std::nullopt;
    target = resolved;
    std::free(resolved);
    FileDescriptor fd(calls);
    struct stat info {};
    if (openRegular(calls, target, O_RDONLY, fd, info)) return std::nullopt;
    struct stat entry {};
    if (const std::string beside = journalBeside(target); calls.lstat(beside.c_str(), &entry) == 0)
        return readJournal(calls, beside, fd.get(), info);
    const auto folder = journalStateFolder();
    if (!folder) return std::nullopt;
    const std::string inState = journalInState(*folder, target);
    if (calls.lstat(inState.c_str(), &entry) != 0) return std::nullopt;
    ParsedJournal parsed = readJournal(calls, inState, fd.get(), info);
    // Another file's whose path has the same hash: not this file's, and left alone.
    if (!parsed.data.empty() && parsed.found.state != SaveJournal::State::Torn && parsed.target != target)
        return std::nullopt;
    return parsed;
}

// Makes each missing folder of a path, for the user alone, and flushes the folder that
// received it, so that the new folder survives a crash.
int makeFolders(const FileSystemCalls& calls, const std::string& folder) {
    for (std::size_t slash = 1; slash != std::string::npos;) {
        slash = folder.find('/', slash + 1);
        const std::string part = folder.substr(0, slash);
        if (calls.mkdir(part.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        if (const int error = syncFolder(calls, folderOf(part))) return error;
    }
    return 0;
}

FileError journalInTheWay(const std::string& place) {
    return fileError({}, FileError::Kind::JournalInTheWay, 0, place);
}

}  // namespace

std::optional<FileError> SaveJournalFile::write(const std::string& target, const struct stat& info, off_t newSize,
                                                const std::vector<KeptBytes>& kept) {
    // A journal already there may be the only copy of the file's old bytes.
    const std::string beside = journalBeside(target);
    const auto folder = journalStateFolder();
    struct stat entry {};
    if (m_calls.lstat(beside.c_str(), &entry) == 0) return journalInTheWay(beside);
    if (folder) {
        if (const std::string inState = journalInState(*folder, target); m_calls.lstat(inState.c_str(), &entry) == 0)
            return journalInTheWay(inState);
    }
    const int besideError = writeAt(beside, target, info, newSize, kept);
    if (besideError == 0) return std::nullopt;
    if (besideError == EEXIST) return journalInTheWay(beside);
    FileError failed = fileError({}, FileError::Kind::JournalNotWritten, besideError);
    leftBehind(failed);
    if (besideError != EACCES && besideError != EPERM && besideError != EROFS && besideError != ENOSPC &&
        besideError != EDQUOT)
        return failed;
    if (!folder) return failed;
    const std::string inState = journalInState(*folder, target);
    int error = makeFolders(m_calls, *folder);
    if (error == 0) error = writeAt(inState, target, info, newSize, kept);
    if (error == 0) return std::nullopt;
    if (error == EEXIST) return journalInTheWay(inState);
    failed.notes.push_back(FileErrorNote{FileErrorNote::Kind::NotInStateFolder, *folder, error});
    leftBehind(failed);
    return failed;
}

int SaveJournalFile::remove() {
    if (m_path.empty()) {
        m_fd.reset(-1);
        return 0;
    }
    if (m_calls.unlink(m_path.c_str()) != 0) return errno;
    // Closing releases the lock, once the journal is gone.
    m_fd.reset(-1);
    // A removal lost in a crash only brings the journal back: the next open finds the file
    // holds the save's new bytes and says the save finished.
    syncFolder(m_calls, folderOf(std::exchange(m_path, std::string())));
    return 0;
}

// Writes the journal at place, locks it and flushes it and its folder; 0 or the error
// number. A file already at place is left alone (EEXIST), and so is a link planted there.
int SaveJournalFile::writeAt(const std::string& place, const std::string& target, const struct stat& info,
                             off_t newSize, const std::vector<KeptBytes>& kept) {
    m_fd.reset(m_calls.open(place.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (m_fd.get() < 0) return errno;
    m_path = place;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // A file system without such locks still takes the journal; only the warning to a second
    // program is lost.
    if (m_calls.fcntlLock(m_fd.get(), F_OFD_SETLK, &lock) != 0 && errno != EINVAL && errno != ENOLCK &&
        errno != EOPNOTSUPP)
        return errno;
    int error = writeJournal(m_calls, m_fd.get(), target, info, newSize, kept);
    if (error == 0 && m_calls.fsync(m_fd.get()) != 0) error = errno;
    if (error == 0) error = syncFolder(m_calls, folderOf(m_path));
    return error;
}

// Removes a journal that could not be finished; what a message must add about it.
void SaveJournalFile::leftBehind(FileError& error) {
    const std::string place = m_path;
    const int notRemoved = remove();
    if (notRemoved == 0) return;
    m_path.clear();
    m_fd.reset(-1);
    error.notes.push_back(FileErrorNote{FileErrorNote::Kind::JournalLeftBehind, place, notRemoved});
}

std::optional<SaveJournal> findSaveJournal(const std::string& path, const FileSystemCalls& calls) {
    std::string target;
    auto parsed = locateJournal(calls, path, target);
    if (!parsed) return std::nullopt;
    return parsed->found;
}

std::optional<FileError> rollBackSaveJournal(const std::string& path, const FileSystemCalls& calls) {
    std::string target;
    auto parsed = locateJournal(calls, path, target);
    if (!parsed) return fileError(path, FileError::Kind::NoJournal);
    const std::string& journal = parsed->found.journalPath;
    if (parsed->found.state != SaveJournal::State::Interrupted)
        return fileError(path, FileError::Kind::NotInterrupted, 0, journal);
    FileDescriptor fd(calls);
    struct stat info {};
    if (auto error = openRegular(calls, target, O_RDWR, fd, info)) {
        error->path = path;
        return error;
    }
    // No write permission bit at all is the user's "do not write this", even for root.
    if ((info.st_mode & 0222) == 0) return fileError(path, FileError::Kind::ReadOnlyJournalKept, 0, journal);
    auto fail = [&](int error) {
        FileError failure = systemError(path, error);
        failure.left = FileLeft::Unknown;
        failure.notes.push_back(FileErrorNote{FileErrorNote::Kind::PartlyPutBack, journal, 0});
        return failure;
    };
    if (info.st_size != parsed->found.oldSize && calls.ftruncate(fd.get(), parsed->found.oldSize) != 0)
        return fail(errno);
    const std::string_view data = parsed->data;
    for (const JournalRun& run : parsed->runs)
        if (const int error = writeAll(calls, fd.get(), data.substr(run.oldAt, run.oldLength), run.offset))
            return fail(error);
    struct stat written {};
    if (calls.fstat(fd.get(), &written) == 0 && (written.st_mode & 07777) != parsed->mode &&
        written.st_uid == ::geteuid() && calls.fchmod(fd.get(), parsed->mode) != 0)
        return fail(errno);
    if (calls.fsync(fd.get()) != 0) return fail(errno);
    fd.close();
    return discardSaveJournal(path, calls);
}

std::optional<FileError> discardSaveJournal(const std::string& path, const FileSystemCalls& calls) {
    std::string target;
    auto parsed = locateJournal(calls, path, target);
    if (!parsed) return std::nullopt;
    const std::string& journal = parsed->found.journalPath;
    if (parsed->found.state == SaveJournal::State::Busy)
        return fileError(path, FileError::Kind::JournalBusy, 0, journal);
    if (parsed->found.state == SaveJournal::State::Unreadable) {
        FileError error = fileError(path, FileError::Kind::JournalUnreadable, parsed->found.unreadable.code, journal);
        error.cause = parsed->found.unreadable.kind;
        return error;
    }
    if (calls.unlink(journal.c_str()) != 0) return fileError(path, FileError::Kind::JournalNotRemoved, errno, journal);
    syncFolder(calls, folderOf(journal));
    return std::nullopt;
}

}  // namespace tessary
