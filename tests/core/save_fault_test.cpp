// Saving when one system call fails: every call of a save in turn, with each of the errors a
// disk gives, for the ROM save, the table save and the plain write of a script dump. The
// file must be left as it was or hold the whole new content, stay the same file (inode, links,
// mode), and the failure must be told with the file and the reason.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <variant>
#include <vector>

#include "core/document.h"
#include "core/file_io.h"
#include "core/messages.h"
#include "core/save_journal.h"
#include "core/table_load.h"
#include "core/table_save.h"
#include "support/temp_folder_fixture.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

// What the failing calls did: how many calls were made, and which one failed.
struct Tally {
    int calls = 0;
    int counted = 0;  // the calls that count towards the failing one
    std::string failed;
    std::size_t bytesRead = 0;
    bool dead = false;                   // the failed call ended the program (Mode::Dies)
    std::set<int> journalFds;            // descriptors of a save's journal
    std::set<int> fileFds;               // descriptors of the file the test names, see FailingCalls
    std::vector<off_t> fileWritesAfter;  // offsets of the file's writes after the failure
};

// The real calls, but the one numbered failAt (from 1) fails with the given error. Reads
// and writes move at most kPiece bytes a call, as the system may, so that a failure can
// come in the middle of a file's bytes. A call is named after the system call, with
// " journal" for one on a save's journal and " file" for one on the file whose path ends
// with fileName.
class FailingCalls final : public FileSystemCalls {
public:
    static constexpr std::size_t kPiece = 1500;

    enum class Mode {
        Returns,         // the failure is returned, later calls work
        UnlinksFailToo,  // every unlink after the failed call fails the same way
        Dies,            // every call after the failed one fails: the program stopped there
    };

    // countOnly, when given, is the only call name counted towards failAt.
    FailingCalls(int failAt, int error, Tally& tally, Mode mode = Mode::Returns, std::string countOnly = {},
                 std::string fileName = "game.smc")
        : m_failAt(failAt),
          m_error(error),
          m_tally(tally),
          m_mode(mode),
          m_countOnly(std::move(countOnly)),
          m_fileName(std::move(fileName)) {}

    int open(const char* path, int flags, mode_t mode) const override {
        if (fails("open")) return -1;
        const int fd = real().open(path, flags, mode);
        const std::string name = path;
        if (fd >= 0 && name.find(".tessary-journal") != std::string::npos) m_tally.journalFds.insert(fd);
        if (fd >= 0 && name.ends_with("/" + m_fileName)) m_tally.fileFds.insert(fd);
        return fd;
    }
    // The descriptor is released even when close fails, as Linux does.
    int close(int fd) const override {
        const bool failed = fails("close", fd);
        m_tally.journalFds.erase(fd);
        m_tally.fileFds.erase(fd);
        if (!failed) return real().close(fd);
        real().close(fd);
        errno = m_error;
        return -1;
    }
    ssize_t read(int fd, void* buffer, std::size_t size) const override {
        if (fails("read", fd)) return -1;
        const ssize_t got = real().read(fd, buffer, std::min(size, kPiece));
        if (got > 0) m_tally.bytesRead += static_cast<std::size_t>(got);
        return got;
    }
    ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) const override {
        if (fails("pread", fd)) return -1;
        const ssize_t got = real().pread(fd, buffer, std::min(size, kPiece), offset);
        if (got > 0) m_tally.bytesRead += static_cast<std::size_t>(got);
        return got;
    }
    ssize_t pwrite(int fd, const void* bytes, std::size_t size, off_t offset) const override {
        if (fails("pwrite", fd)) return -1;
        if (!m_tally.failed.empty() && m_tally.fileFds.contains(fd)) m_tally.fileWritesAfter.push_back(offset);
        return real().pwrite(fd, bytes, std::min(size, kPiece), offset);
    }
    int fsync(int fd) const override { return fails("fsync", fd) ? -1 : real().fsync(fd); }
    int fcntl(int fd, int command, int argument) const override {
        return fails("fcntl", fd) ? -1 : real().fcntl(fd, command, argument);
    }
    int fcntlLock(int fd, int command, struct flock* lock) const override {
        return fails("fcntl", fd) ? -1 : real().fcntlLock(fd, command, lock);
    }
    int fstat(int fd, struct stat* info) const override { return fails("fstat", fd) ? -1 : real().fstat(fd, info); }
    int stat(const char* path, struct stat* info) const override {
        return fails("stat") ? -1 : real().stat(path, info);
    }
    int lstat(const char* path, struct stat* info) const override {
        return fails("lstat") ? -1 : real().lstat(path, info);
    }
    int faccessat(const char* path, int mode) const override {
        return fails("faccessat") ? -1 : real().faccessat(path, mode);
    }
    char* realpath(const char* path) const override { return fails("realpath") ? nullptr : real().realpath(path); }
    ssize_t readlink(const char* path, char* buffer, std::size_t size) const override {
        return fails("readlink") ? -1 : real().readlink(path, buffer, size);
    }
    int fchmod(int fd, mode_t mode) const override { return fails("fchmod", fd) ? -1 : real().fchmod(fd, mode); }
    int fallocate(int fd, int mode, off_t offset, off_t length) const override {
        return fails("fallocate", fd) ? -1 : real().fallocate(fd, mode, offset, length);
    }
    int ftruncate(int fd, off_t length) const override {
        return fails("ftruncate", fd) ? -1 : real().ftruncate(fd, length);
    }
    int rename(const char* from, const char* to) const override {
        return fails("rename") ? -1 : real().rename(from, to);
    }
    int renameNoReplace(const char* from, const char* to) const override {
        return fails("renameNoReplace") ? -1 : real().renameNoReplace(from, to);
    }
    int unlink(const char* path) const override {
        const bool failed = fails("unlink");
        if (!failed && !(m_mode == Mode::UnlinksFailToo && !m_tally.failed.empty())) return real().unlink(path);
        errno = m_error;
        return -1;
    }
    int mkdir(const char* path, mode_t mode) const override { return fails("mkdir") ? -1 : real().mkdir(path, mode); }

private:
    static const FileSystemCalls& real() { return realFileSystemCalls(); }
    bool fails(const char* call, int fd = -1) const {
        if (m_tally.dead) {
            errno = m_error;
            return true;
        }
        ++m_tally.calls;
        std::string name = call;
        if (m_tally.journalFds.contains(fd)) name += " journal";
        if (m_tally.fileFds.contains(fd)) name += " file";
        if (!m_countOnly.empty() && name != m_countOnly) return false;
        if (++m_tally.counted != m_failAt) return false;
        m_tally.failed = name;
        m_tally.dead = m_mode == Mode::Dies;
        errno = m_error;
        return true;
    }

    int m_failAt;
    int m_error;
    Tally& m_tally;
    Mode m_mode;
    std::string m_countOnly;
    std::string m_fileName;
};

// Bytes that differ from one position to the next, so that a mix of old and new shows.
std::string pattern(std::size_t size, int seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed)) % 251);
    return bytes;
}

// A ROM of a few pages, edited in its first and third (the second stays as it was).
std::string editedRom(std::string bytes) {
    bytes[5] = 'A';
    bytes[4095] = 'B';
    bytes[9000] = 'C';
    return bytes;
}

// A Shift-JIS table of one line, given a second line in the editor.
const std::u32string kTableText = U"82A0=\u3042\r\n889F=\u4E9C\r\n";
const std::string kTableBefore = "82A0=\x82\xA0\r\n";
const std::string kTableAfter = "82A0=\x82\xA0\r\n889F=\x88\x9F\r\n";

enum class Saver {
    Document,  // Document::save, the ROM
    Table,     // saveTableFile, the table editor's text
    Write,     // writeFileSafely as the script dump uses it
};

struct SaveCase {
    const char* name;
    Saver saver;
    bool hardLinked;                    // the file has a second name
    bool throughLink;                   // the path is a symbolic link to the file
    std::optional<std::string> before;  // nothing: the file does not exist yet
    std::string after;
};

void PrintTo(const SaveCase& save, std::ostream* out) { *out << save.name; }

const SaveCase kCases[] = {
    {"Rom", Saver::Document, false, false, pattern(10000, 1), editedRom(pattern(10000, 1))},
    {"RomHardLinked", Saver::Document, true, false, pattern(10000, 1), editedRom(pattern(10000, 1))},
    {"RomThroughALink", Saver::Document, false, true, pattern(10000, 1), editedRom(pattern(10000, 1))},
    {"ShiftJisTable", Saver::Table, false, false, kTableBefore, kTableAfter},
    {"FileThatGrows", Saver::Write, false, false, pattern(3000, 2), pattern(5000, 3)},
    {"FileThatGrowsHardLinked", Saver::Write, true, false, pattern(3000, 2), pattern(7000, 3)},
    {"FileThatShrinksHardLinked", Saver::Write, true, false, pattern(7000, 2), pattern(3000, 3)},
    {"NewFile", Saver::Write, false, false, std::nullopt, pattern(5000, 3)},
};

// A mode of the user's own, which no save may change.
constexpr mode_t kMode = 0640;

std::optional<FileError> saveTable(const std::string& path, const FileSystemCalls& calls) {
    auto saved = saveTableFile(path, kTableText, TableFileText::fromFileBytes(kTableBefore), calls);
    if (auto* error = std::get_if<FileError>(&saved)) return *error;
    return std::nullopt;
}

// Files and saves for the cases: the file, its second name or the link to it, in a folder
// of the test's own, with the user's state folder (where a journal may go) inside it.
class SaveCaseFixture : public testing::TempFolderTest {
protected:
    void SetUp() override {
        testing::TempFolderTest::SetUp();
        ::setenv("XDG_STATE_HOME", pathOf("state").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_STATE_HOME");
        testing::TempFolderTest::TearDown();
    }

    static std::string fileName(const SaveCase& save) { return save.throughLink ? "real.smc" : "game.smc"; }

    // The folder as the case starts.
    void prepare(const SaveCase& save) {
        for (const auto& entry : fs::directory_iterator(m_folder)) fs::remove_all(entry.path());
        if (save.before) {
            writeFile(fileName(save), *save.before);
            fs::permissions(pathOf(fileName(save)), static_cast<fs::perms>(kMode));
        }
        if (save.hardLinked) fs::create_hard_link(pathOf(fileName(save)), pathOf("other.smc"));
        if (save.throughLink) fs::create_symlink(fileName(save), pathOf("game.smc"));
    }

    // The names expected once a save is done.
    std::set<std::string> namesOf(const SaveCase& save) const {
        std::set<std::string> names{"game.smc", fileName(save)};
        if (save.hardLinked) names.insert("other.smc");
        return names;
    }

    // Every file in the folder, the state folder's included, by its path from the folder.
    std::set<std::string> namesLeft() const {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(m_folder))
            if (!entry.is_directory()) names.insert(entry.path().lexically_relative(m_folder).string());
        return names;
    }

    static struct stat statOf(const std::string& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info;
    }

    // Runs the case's save through calls; document receives the ROM's document.
    std::optional<FileError> runSave(const SaveCase& save, const FileSystemCalls& calls,
                                     std::optional<Document>& document) const {
        const std::string path = pathOf("game.smc");
        switch (save.saver) {
            case Saver::Document: {
                auto loaded = Document::load(path);
                if (!std::holds_alternative<Document>(loaded)) {
                    ADD_FAILURE() << "cannot open " << path;
                    return std::nullopt;
                }
                document = std::move(std::get<Document>(loaded));
                for (std::size_t i = 0; i < save.after.size(); ++i)
                    if (document->bytes()[i] != static_cast<std::uint8_t>(save.after[i]))
                        document->setByte(i, static_cast<std::uint8_t>(save.after[i]));
                return document->save(false, calls);
            }
            case Saver::Table: return saveTable(path, calls);
            case Saver::Write: return writeFileSafely(path, save.after, IfMissing::Create, calls);
        }
        return std::nullopt;
    }
};

class SaveFaultTest : public SaveCaseFixture, public ::testing::WithParamInterface<std::tuple<SaveCase, int>> {};

class SaveFaultLeftoverTest : public testing::TempFolderTest {};

TEST_P(SaveFaultTest, LeavesTheOldFileOrTheNewOneAndSaysWhy) {
    // Named, not a structured binding: a lambda below captures it.
    const SaveCase& save = std::get<0>(GetParam());
    const int error = std::get<1>(GetParam());
    const std::string path = pathOf("game.smc");
    const std::set<std::string> names = namesOf(save);
    // The file is the same one after every save, failed or not.
    auto expectSameFile = [&](ino_t inode) {
        if (!save.before) return;
        const struct stat info = statOf(path);
        EXPECT_EQ(info.st_ino, inode);
        EXPECT_EQ(info.st_nlink, save.hardLinked ? 2u : 1u);
        EXPECT_EQ(info.st_mode & 07777, kMode);
        if (save.hardLinked) {
            EXPECT_EQ(contents(pathOf("other.smc")), contents(path));
        }
        if (save.throughLink) {
            EXPECT_TRUE(fs::is_symlink(path));
        }
    };
    int failures = 0;
    for (int failAt = 1;; ++failAt) {
        prepare(save);
        const ino_t inode = save.before ? statOf(path).st_ino : 0;
        Tally tally;
        const FailingCalls calls(failAt, error, tally, FailingCalls::Mode::Returns, {}, fileName(save));
        std::optional<Document> document;
        const std::optional<FileError> result = runSave(save, calls, document);

        if (tally.calls < failAt) {
            // No call failed: the save is done.
            ASSERT_FALSE(result.has_value()) << fileErrorMessage(*result);
            EXPECT_EQ(contents(path), save.after);
            EXPECT_EQ(namesLeft(), names);
            expectSameFile(inode);
            break;
        }
        SCOPED_TRACE("call " + std::to_string(failAt) + " (" + tally.failed + ") failed with " + std::strerror(error));
        const bool exists = fs::exists(path);
        const std::string now = exists ? contents(path) : std::string();
        if (save.before) {
            EXPECT_TRUE(now == *save.before || now == save.after) << "a mix of old and new, " << now.size() << " bytes";
        } else {
            EXPECT_TRUE(!exists || now == save.after) << now.size() << " bytes";
        }
        expectSameFile(inode);
        // A temporary file or a journal may stay only when its removal was the call that
        // failed, and the message then says so.
        for (const std::string& name : namesLeft())
            if (!names.contains(name)) {
                EXPECT_EQ(tally.failed, "unlink") << name;
                ASSERT_TRUE(result.has_value()) << name;
                EXPECT_NE(fileErrorReason(*result).find(pathOf(name)), std::string::npos) << fileErrorReason(*result);
            }
        // Once the file is flushed every byte is on disk: a failed close changes nothing.
        if (tally.failed == "close file") {
            EXPECT_FALSE(result.has_value()) << fileErrorReason(*result);
        }
        if (result) {
            ++failures;
            EXPECT_EQ(result->path, path);
            EXPECT_NE(fileErrorReason(*result).find(std::strerror(error)), std::string::npos)
                << fileErrorReason(*result);
            // What the error says the file holds, it holds.
            if (result->left == FileLeft::NewContent) {
                EXPECT_EQ(now, save.after);
            }
            if (result->left == FileLeft::AsItWas && save.before) {
                EXPECT_EQ(now, *save.before);
            }
        } else {
            // The failed call did not matter to the outcome.
            EXPECT_EQ(now, save.after);
        }

        // The edits are kept, and a save that works writes them. The file, put back by the
        // program itself, is not taken for one changed on disk.
        switch (save.saver) {
            case Saver::Document:
                EXPECT_EQ(document->modified(), result.has_value() && result->left != FileLeft::NewContent);
                EXPECT_EQ(document->diskChange(), DiskChange::None);
                EXPECT_EQ(std::string(document->bytes().begin(), document->bytes().end()), save.after);
                ASSERT_FALSE(document->save().has_value());
                EXPECT_FALSE(document->modified());
                break;
            case Saver::Table: ASSERT_FALSE(saveTable(path, realFileSystemCalls()).has_value()); break;
            case Saver::Write: ASSERT_FALSE(writeFileSafely(path, save.after).has_value()); break;
        }
        EXPECT_EQ(contents(path), save.after);
        expectSameFile(inode);
        if (::testing::Test::HasFailure()) break;  // one call's report is enough
    }
    EXPECT_GT(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveFaultTest,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(ENOSPC, EIO, EACCES)),
                         [](const ::testing::TestParamInfo<std::tuple<SaveCase, int>>& row) {
                             const int error = std::get<1>(row.param);
                             return std::string(std::get<0>(row.param).name) + (error == ENOSPC ? "_NoSpace"
                                                                                : error == EIO  ? "_IoError"
                                                                                                : "_NoPermission");
                         });

// The program stops dead at each call of a save in turn (every later call fails, as if it
// had been killed there): the file is then the old one, the new one, or it has a whole
// journal whose putting back gives the old file again, byte for byte, in the same inode.
class SaveStoppedTest : public SaveCaseFixture, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveStoppedTest, AJournalPutsTheOldFileBack) {
    const SaveCase& save = GetParam();
    const std::string path = pathOf("game.smc");
    int journalled = 0;
    int rolledBack = 0;
    int mixed = 0;
    for (int stopAt = 1;; ++stopAt) {
        prepare(save);
        const ino_t inode = statOf(path).st_ino;
        Tally tally;
        const FailingCalls calls(stopAt, EIO, tally, FailingCalls::Mode::Dies, {}, fileName(save));
        std::optional<Document> document;
        runSave(save, calls, document);
        if (!tally.dead) break;
        SCOPED_TRACE("stopped at call " + std::to_string(stopAt) + " (" + tally.failed + ")");
        const std::string now = contents(path);
        const auto journal = findSaveJournal(path);
        if (journal && journal->state != SaveJournal::State::Torn) ++journalled;
        if (!journal) {
            EXPECT_TRUE(now == *save.before || now == save.after) << "a mix of old and new, no journal";
        } else if (journal->state == SaveJournal::State::Torn || journal->state == SaveJournal::State::Untouched) {
            // A journal cut short, or one whose save had not yet touched the file.
            EXPECT_EQ(now, *save.before);
            EXPECT_FALSE(discardSaveJournal(path).has_value());
        } else if (journal->state == SaveJournal::State::Finished) {
            // Stopped as its journal was being removed: the save was done.
            EXPECT_EQ(now, save.after);
            EXPECT_FALSE(discardSaveJournal(path).has_value());
        } else {
            ASSERT_EQ(journal->state, SaveJournal::State::Interrupted);
            EXPECT_EQ(journal->oldSize, static_cast<std::int64_t>(save.before->size()));
            EXPECT_EQ(journal->newSize, static_cast<std::int64_t>(save.after.size()));
            if (now != *save.before && now != save.after) ++mixed;
            ++rolledBack;
            const auto error = rollBackSaveJournal(path);
            ASSERT_FALSE(error.has_value()) << fileErrorMessage(*error);
            EXPECT_EQ(contents(path), *save.before);
        }
        EXPECT_FALSE(findSaveJournal(path).has_value());
        EXPECT_EQ(statOf(path).st_ino, inode);
        EXPECT_EQ(statOf(path).st_mode & 07777, kMode);
        EXPECT_EQ(namesLeft(), namesOf(save));
        if (::testing::Test::HasFailure()) break;
    }
    // Some stops came after the journal, and (where the file takes more than one write) some
    // between the file's writes, which only putting back undoes.
    EXPECT_GT(journalled, 0);
    if (save.after.size() > FailingCalls::kPiece) {
        EXPECT_GT(rolledBack, 0);
        EXPECT_GT(mixed, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveStoppedTest,
                         ::testing::Values(kCases[0], kCases[1], kCases[2], kCases[3], kCases[4], kCases[6]),
                         [](const ::testing::TestParamInfo<SaveCase>& row) { return std::string(row.param.name); });

// What a failure says about the file, when the file's Nth write fails: a page never written
// is not put back, and a file the save never changed is not called partly written.
struct WriteFailure {
    const char* name;
    int failingWrite;            // of the file's writes, from 1 (each of kPiece bytes at most)
    bool dies;                   // every call after it fails too
    std::vector<off_t> putBack;  // the file's writes that follow: the old bytes put back
    FileLeft left;
};

void PrintTo(const WriteFailure& failure, std::ostream* out) { *out << failure.name; }

class SaveWriteFailureTest : public SaveCaseFixture, public ::testing::WithParamInterface<WriteFailure> {};

TEST_P(SaveWriteFailureTest, SaysWhatTheFileHolds) {
    const WriteFailure& failure = GetParam();
    const SaveCase& save = kCases[0];  // pages 0 and 2 edited: writes at 0, 1500, 3000, then 8192, 9692
    prepare(save);
    Tally tally;
    const FailingCalls calls(failure.failingWrite, EIO, tally,
                             failure.dies ? FailingCalls::Mode::Dies : FailingCalls::Mode::Returns, "pwrite file");
    std::optional<Document> document;
    const auto result = runSave(save, calls, document);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(tally.fileWritesAfter, failure.putBack);
    EXPECT_EQ(result->left, failure.left) << fileErrorReason(*result);
    const bool partly = fileErrorReason(*result).find("partly written") != std::string::npos;
    EXPECT_EQ(partly, failure.left == FileLeft::Unknown) << fileErrorReason(*result);
    if (failure.left == FileLeft::AsItWas) {
        EXPECT_EQ(contents(pathOf("game.smc")), *save.before);
    } else {
        // The journal that can still put the old bytes back is named.
        const auto journal = findSaveJournal(pathOf("game.smc"));
        ASSERT_TRUE(journal.has_value());
        EXPECT_NE(fileErrorReason(*result).find(journal->journalPath), std::string::npos) << fileErrorReason(*result);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveWriteFailureTest,
    ::testing::Values(WriteFailure{"FirstWriteFails", 1, false, {}, FileLeft::AsItWas},
                      WriteFailure{"FirstWriteFailsAndTheProgramStops", 1, true, {}, FileLeft::AsItWas},
                      WriteFailure{"SecondRunFails", 4, false, {0, 1500, 3000}, FileLeft::AsItWas},
                      WriteFailure{"SecondRunFailsAndTheProgramStops", 4, true, {}, FileLeft::Unknown}),
    [](const ::testing::TestParamInfo<WriteFailure>& row) { return std::string(row.param.name); });

// A save killed for real (SIGKILL) in the middle of writing a large file with scattered edits:
// the journal on disk puts the old file back.
class SaveKilledTest : public testing::TempFolderTest {};

// The real calls; the process kills itself at the file's Nth write.
class KillingCalls final : public FileSystemCalls {
public:
    KillingCalls(int killAt, const std::string& fileName) : m_killAt(killAt), m_fileName(fileName) {}
    int open(const char* path, int flags, mode_t mode) const override {
        const int fd = real().open(path, flags, mode);
        if (fd >= 0 && std::string(path).ends_with("/" + m_fileName)) m_fileFd = fd;
        return fd;
    }
    ssize_t pwrite(int fd, const void* bytes, std::size_t size, off_t offset) const override {
        if (fd == m_fileFd && ++m_writes == m_killAt) ::raise(SIGKILL);
        return real().pwrite(fd, bytes, size, offset);
    }
    int close(int fd) const override { return real().close(fd); }
    ssize_t read(int fd, void* buffer, std::size_t size) const override { return real().read(fd, buffer, size); }
    ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) const override {
        return real().pread(fd, buffer, size, offset);
    }
    int fsync(int fd) const override { return real().fsync(fd); }
    int fcntl(int fd, int command, int argument) const override { return real().fcntl(fd, command, argument); }
    int fcntlLock(int fd, int command, struct flock* lock) const override {
        return real().fcntlLock(fd, command, lock);
    }
    int fstat(int fd, struct stat* info) const override { return real().fstat(fd, info); }
    int stat(const char* path, struct stat* info) const override { return real().stat(path, info); }
    int lstat(const char* path, struct stat* info) const override { return real().lstat(path, info); }
    int faccessat(const char* path, int mode) const override { return real().faccessat(path, mode); }
    char* realpath(const char* path) const override { return real().realpath(path); }
    ssize_t readlink(const char* path, char* buffer, std::size_t size) const override {
        return real().readlink(path, buffer, size);
    }
    int fchmod(int fd, mode_t mode) const override { return real().fchmod(fd, mode); }
    int fallocate(int fd, int mode, off_t offset, off_t length) const override {
        return real().fallocate(fd, mode, offset, length);
    }
    int ftruncate(int fd, off_t length) const override { return real().ftruncate(fd, length); }
    int rename(const char* from, const char* to) const override { return real().rename(from, to); }
    int renameNoReplace(const char* from, const char* to) const override { return real().renameNoReplace(from, to); }
    int unlink(const char* path) const override { return real().unlink(path); }
    int mkdir(const char* path, mode_t mode) const override { return real().mkdir(path, mode); }

private:
    static const FileSystemCalls& real() { return realFileSystemCalls(); }
    int m_killAt;
    std::string m_fileName;
    // Only ever touched in the child, which dies with them.
    mutable int m_fileFd = -1;
    mutable int m_writes = 0;
};

TEST_F(SaveKilledTest, TheJournalOfAKilledSavePutsTheOldFileBack) {
    constexpr std::size_t kSize = std::size_t{64} << 20;
    constexpr std::size_t kEdits = 300;
    const std::string before = pattern(kSize, 5);
    const std::string path = writeFile("game.smc", before);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    const ino_t inode = info.st_ino;

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto loaded = Document::load(path);
        if (!std::holds_alternative<Document>(loaded)) ::_exit(2);
        Document document = std::move(std::get<Document>(loaded));
        for (std::size_t n = 0; n < kEdits; ++n) {
            const std::size_t at = n * (kSize / kEdits) + (n * 37) % 4096;  // one page each, far apart
            document.setByte(at, static_cast<std::uint8_t>(document.bytes()[at] ^ 0x5A));
        }
        // Killed at the 150th of the file's writes (one a run of changed pages): never returns.
        static_cast<void>(document.save(false, KillingCalls(150, "game.smc")));
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    const std::string killed = contents(path);
    EXPECT_NE(killed, before);  // half the edits reached the file
    const auto journal = findSaveJournal(path);
    ASSERT_TRUE(journal.has_value());
    EXPECT_EQ(journal->state, SaveJournal::State::Interrupted);
    EXPECT_EQ(journal->runs, kEdits);
    const auto error = rollBackSaveJournal(path);
    ASSERT_FALSE(error.has_value()) << fileErrorMessage(*error);
    EXPECT_TRUE(contents(path) == before);
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_ino, inode);
    EXPECT_FALSE(findSaveJournal(path).has_value());
}

// A new file is written under a temporary name first; when that file cannot be removed after
// a failure, the message names it so that the user can delete it.
TEST_F(SaveFaultLeftoverTest, ATemporaryFileLeftBehindIsNamed) {
    const std::string path = pathOf("dump.txt");
    int leftBehind = 0;
    for (int failAt = 1;; ++failAt) {
        for (const auto& entry : fs::directory_iterator(m_folder)) fs::remove(entry.path());
        Tally tally;
        const auto result = writeFileSafely(path, "41=B\r\n42=C\r\n", IfMissing::Create,
                                            FailingCalls(failAt, EIO, tally, FailingCalls::Mode::UnlinksFailToo));
        if (tally.calls < failAt) break;
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            if (entry.path() == path) continue;
            ++leftBehind;
            ASSERT_TRUE(result.has_value()) << entry.path();
            EXPECT_NE(fileErrorReason(*result).find(entry.path().string() + " is left behind"), std::string::npos)
                << fileErrorReason(*result);
        }
    }
    EXPECT_GT(leftBehind, 0);
}

// Reading when one read of the file fails: an interrupted read is tried again and gives the
// whole file; any other failure, at the start, in the middle or at the probe for more past
// the expected end, is told, and no part of the file is used.
struct ReadFault {
    const char* name;
    int failingRead;  // which read of the file fails, from 1 (the file takes 4, the probe a 5th)
    int error;
    bool whole;  // the whole file is read all the same
};

class ReadFaultTest : public testing::TempFolderTest, public ::testing::WithParamInterface<ReadFault> {};

TEST_P(ReadFaultTest, GivesTheWholeFileOrSaysWhy) {
    const ReadFault& c = GetParam();
    std::string table;
    for (int i = 0; i < 800; ++i) table += "41=A\r\n";
    const std::string path = writeFile("t.tbl", table);
    auto calls = [&](Tally& tally) {
        return FailingCalls(c.failingRead, c.error, tally, FailingCalls::Mode::Returns, "read file", "t.tbl");
    };

    Tally tally;
    const auto read = readWholeFile(path, nullptr, calls(tally));
    ASSERT_EQ(tally.failed, "read file");
    Tally loadTally;
    const auto loaded = loadTableFile(path, kTableFileLimit, calls(loadTally));
    if (c.whole) {
        ASSERT_TRUE(std::holds_alternative<std::string>(read)) << fileErrorMessage(std::get<FileError>(read));
        EXPECT_TRUE(std::get<std::string>(read) == table);
        ASSERT_TRUE(std::holds_alternative<LoadedTable>(loaded));
        EXPECT_EQ(std::get<LoadedTable>(loaded).table.txtTempTable().size(), table.size());
        return;
    }
    ASSERT_TRUE(std::holds_alternative<FileError>(read));
    EXPECT_EQ(fileErrorMessage(std::get<FileError>(read)), path + ": " + std::strerror(c.error));
    ASSERT_TRUE(std::holds_alternative<TableLoadError>(loaded));
    EXPECT_EQ(tableLoadErrorMessage(std::get<TableLoadError>(loaded)),
              "Cannot read the table file " + path + ":\n" + std::strerror(c.error));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadFaultTest,
                         ::testing::Values(ReadFault{"FirstReadFails", 1, EIO, false},
                                           ReadFault{"MiddleReadFails", 2, EIO, false},
                                           ReadFault{"LastReadFails", 4, ENOMEM, false},
                                           ReadFault{"ProbeFails", 5, EIO, false},
                                           ReadFault{"MiddleReadInterrupted", 2, EINTR, true},
                                           ReadFault{"ProbeInterrupted", 5, EINTR, true}),
                         [](const ::testing::TestParamInfo<ReadFault>& row) { return std::string(row.param.name); });

// A save looks only at the blocks its edits touched, while the file is the one it last read
// or wrote; after a change on disk, or a failed save, it compares the whole file again.
class SaveRunsTest : public testing::TempFolderTest {};

TEST_F(SaveRunsTest, ASaveReadsOnlyTheBlocksItsEditsTouch) {
    constexpr std::size_t kSize = std::size_t{4} << 20;
    std::string before(kSize, '\0');
    for (std::size_t i = 0; i < kSize; ++i) before[i] = static_cast<char>(i * 7);
    const std::string path = pathOf("game.smc");
    writeFile("game.smc", before);
    auto loaded = Document::load(path);
    ASSERT_TRUE(std::holds_alternative<Document>(loaded));
    Document document = std::move(std::get<Document>(loaded));
    // failAt counts the file's writes.
    auto saveCounting = [&](int failAt = 0, FailingCalls::Mode mode = FailingCalls::Mode::Returns) {
        Tally tally;
        const FailingCalls calls(failAt, EIO, tally, mode, "pwrite file");
        const bool saved = !document.save(false, calls).has_value();
        return std::pair(saved, tally.bytesRead);
    };
    auto onDisk = [&] { return contents(path); };
    auto inMemory = [&] { return std::string(reinterpret_cast<const char*>(document.bytes().data()), kSize); };

    document.setByte(kSize - 100, 0x41);
    auto [saved, read] = saveCounting();
    EXPECT_TRUE(saved);
    EXPECT_LE(read, std::size_t{1} << 20);
    EXPECT_EQ(onDisk(), inMemory());

    // Undone after the save: the undo's bytes are what differs now.
    ASSERT_TRUE(document.undo().has_value());
    std::tie(saved, read) = saveCounting();
    EXPECT_TRUE(saved);
    EXPECT_LE(read, std::size_t{1} << 20);
    EXPECT_EQ(onDisk(), before);

    // Changed on disk behind the document: the whole file is compared and made the document's.
    {
        std::string changed = before;
        changed[10] = 'x';
        writeFile("game.smc", changed);
    }
    document.setByte(kSize - 1, 0x42);
    std::tie(saved, read) = saveCounting();
    EXPECT_TRUE(saved);
    EXPECT_EQ(read, kSize);
    EXPECT_EQ(onDisk(), inMemory());

    // A failed save that put the old bytes back leaves the file as the runs know it.
    document.setByte(5, 0x43);
    EXPECT_FALSE(saveCounting(2).first);
    std::tie(saved, read) = saveCounting();
    EXPECT_TRUE(saved);
    EXPECT_LE(read, std::size_t{1} << 20);
    EXPECT_EQ(onDisk(), inMemory());

    // One that stopped half way may have left part of itself, and its journal: no save is made
    // over that journal until it is settled, and the next one compares everything.
    document.setByte(6, 0x44);
    document.setByte(3000, 0x44);
    EXPECT_FALSE(saveCounting(2, FailingCalls::Mode::Dies).first);
    EXPECT_FALSE(saveCounting().first);
    ASSERT_FALSE(rollBackSaveJournal(path).has_value());
    std::tie(saved, read) = saveCounting();
    EXPECT_TRUE(saved);
    EXPECT_EQ(read, kSize);
    EXPECT_EQ(onDisk(), inMemory());

    // Another program writes the file and sets its modification time back: the change time
    // still shows it, and the save makes the whole file the document's. (The write waits for
    // the clock to move on, as any later write would find it.)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    struct stat saved_ {};
    ASSERT_EQ(::stat(path.c_str(), &saved_), 0);
    {
        std::string behind = inMemory();
        behind[2 << 20] = static_cast<char>(behind[2 << 20] ^ 1);
        writeFile("game.smc", behind);
    }
    const struct timespec times[2] = {saved_.st_atim, saved_.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    document.setByte(kSize - 2, 0x45);
    std::tie(saved, read) = saveCounting();
    EXPECT_TRUE(saved);
    EXPECT_EQ(read, kSize);
    EXPECT_EQ(onDisk(), inMemory());
}

}  // namespace
}  // namespace tessary
