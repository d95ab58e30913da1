// The journal of a save found at the next open: what the file holds decides whether its old
// bytes may be put back, and a journal that could still matter is never lost or overwritten.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/messages.h"
#include "core/save_journal.h"
#include "support/temp_folder_fixture.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

// The real calls, each first shown to hook with its name and the path it acts on (for a
// call on a descriptor, the path it was opened with); a hook that returns an error number
// makes the call fail with it.
class HookedCalls final : public FileSystemCalls {
public:
    using Hook = std::function<int(const std::string& call, const std::string& path)>;
    explicit HookedCalls(Hook hook) : m_hook(std::move(hook)) {}

    int open(const char* path, int flags, mode_t mode) const override {
        if (fails("open", path)) return -1;
        const int fd = real().open(path, flags, mode);
        if (fd >= 0) m_paths[fd] = path;
        return fd;
    }
    int close(int fd) const override {
        m_paths.erase(fd);
        return real().close(fd);
    }
    ssize_t read(int fd, void* buffer, std::size_t size) const override {
        return failsOn("read", fd) ? -1 : real().read(fd, buffer, size);
    }
    ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) const override {
        return failsOn("pread", fd) ? -1 : real().pread(fd, buffer, size, offset);
    }
    ssize_t pwrite(int fd, const void* bytes, std::size_t size, off_t offset) const override {
        return failsOn("pwrite", fd) ? -1 : real().pwrite(fd, bytes, size, offset);
    }
    int fsync(int fd) const override { return failsOn("fsync", fd) ? -1 : real().fsync(fd); }
    int fcntl(int fd, int command, int argument) const override {
        return failsOn("fcntl", fd) ? -1 : real().fcntl(fd, command, argument);
    }
    int fcntlLock(int fd, int command, struct flock* lock) const override {
        return failsOn("fcntl", fd) ? -1 : real().fcntlLock(fd, command, lock);
    }
    int fstat(int fd, struct stat* info) const override { return failsOn("fstat", fd) ? -1 : real().fstat(fd, info); }
    int stat(const char* path, struct stat* info) const override {
        return fails("stat", path) ? -1 : real().stat(path, info);
    }
    int lstat(const char* path, struct stat* info) const override {
        return fails("lstat", path) ? -1 : real().lstat(path, info);
    }
    int faccessat(const char* path, int mode) const override {
        return fails("faccessat", path) ? -1 : real().faccessat(path, mode);
    }
    char* realpath(const char* path) const override {
        return fails("realpath", path) ? nullptr : real().realpath(path);
    }
    ssize_t readlink(const char* path, char* buffer, std::size_t size) const override {
        return fails("readlink", path) ? -1 : real().readlink(path, buffer, size);
    }
    int fchmod(int fd, mode_t mode) const override { return failsOn("fchmod", fd) ? -1 : real().fchmod(fd, mode); }
    int fallocate(int fd, int mode, off_t offset, off_t length) const override {
        return failsOn("fallocate", fd) ? -1 : real().fallocate(fd, mode, offset, length);
    }
    int ftruncate(int fd, off_t length) const override {
        return failsOn("ftruncate", fd) ? -1 : real().ftruncate(fd, length);
    }
    int rename(const char* from, const char* to) const override {
        return fails("rename", from) ? -1 : real().rename(from, to);
    }
    int renameNoReplace(const char* from, const char* to) const override {
        return fails("rename", from) ? -1 : real().renameNoReplace(from, to);
    }
    int unlink(const char* path) const override { return fails("unlink", path) ? -1 : real().unlink(path); }
    int mkdir(const char* path, mode_t mode) const override {
        return fails("mkdir", path) ? -1 : real().mkdir(path, mode);
    }

private:
    static const FileSystemCalls& real() { return realFileSystemCalls(); }
    bool fails(const std::string& call, const std::string& path) const {
        const int error = m_hook(call, path);
        if (error != 0) errno = error;
        return error != 0;
    }
    bool failsOn(const std::string& call, int fd) const {
        const auto found = m_paths.find(fd);
        return fails(call, found == m_paths.end() ? std::string() : found->second);
    }
    Hook m_hook;
    mutable std::map<int, std::string> m_paths;
};

std::string pattern(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + static_cast<char>(i * 13 % 251));
    return bytes;
}

constexpr std::size_t kPage = 4096;

class SaveJournalTest : public testing::TempFolderTest {
protected:
    void SetUp() override {
        testing::TempFolderTest::SetUp();
        ::setenv("XDG_STATE_HOME", pathOf("state").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_STATE_HOME");
        testing::TempFolderTest::TearDown();
    }

    // Saves after over the file, stopping dead (every later call failing, as if the program
    // were killed there) at the file's first write: its journal is left, the file untouched.
    // inState: the file's folder cannot take the journal, which goes to the state folder.
    void stopSave(const std::string& path, const std::string& after, bool inState = false) {
        bool dead = false;
        const HookedCalls calls([&](const std::string& call, const std::string& on) {
            if (call == "pwrite" && on == path) dead = true;
            if (inState && call == "open" && on.starts_with(m_folder.string() + "/.")) return EACCES;
            return dead ? EIO : 0;
        });
        ASSERT_TRUE(writeFileSafely(path, after, IfMissing::Refuse, calls).has_value());
        ASSERT_TRUE(dead);
    }

    // The journals on disk, beside files and in the state folder.
    std::set<std::string> journals() const {
        std::set<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(m_folder))
            if (entry.path().string().ends_with(".tessary-journal")) found.insert(entry.path().string());
        return found;
    }
};

// What the file holds when its journal is found: each page the save wrote holds the old or
// the new bytes, or neither, and its size may be one the save could not leave.
struct FileAtOpen {
    const char* name;
    std::size_t beforeSize, afterSize;
    std::function<std::string(const std::string& before, const std::string& after)> now;
    bool newInode;  // the file is another inode now (a file system that numbers them afresh)
    SaveJournal::State state;
};

void PrintTo(const FileAtOpen& file, std::ostream* out) { *out << file.name; }

std::string mix(const std::string& before, const std::string& after, std::size_t newUpTo) {
    std::string bytes = after.substr(0, newUpTo) + before.substr(std::min(newUpTo, before.size()));
    return bytes;
}

const FileAtOpen kFilesAtOpen[] = {
    {"NeverWritten", 3 * kPage, 3 * kPage, [](auto& b, auto&) { return b; }, false, SaveJournal::State::Untouched},
    {"SaveFinishedButItsJournalStayed", 3 * kPage, 3 * kPage, [](auto&, auto& a) { return a; }, false,
     SaveJournal::State::Finished},
    {"StoppedBetweenPages", 3 * kPage, 3 * kPage, [](auto& b, auto& a) { return mix(b, a, kPage); }, false,
     SaveJournal::State::Interrupted},
    {"StoppedInsideAPage", 3 * kPage, 3 * kPage, [](auto& b, auto& a) { return mix(b, a, 100); }, false,
     SaveJournal::State::Interrupted},
    {"LaterPageFlushedFirst", 3 * kPage, 3 * kPage,
     [](auto& b, auto& a) { return b.substr(0, 2 * kPage) + a.substr(2 * kPage); }, false,
     SaveJournal::State::Interrupted},
    {"UndoStoppedInsideAPage", 3 * kPage, 3 * kPage, [](auto& b, auto& a) { return mix(a, b, 100); }, false,
     SaveJournal::State::Interrupted},
    {"StoppedHalfWayOnADiskThatNumbersFilesAfresh", 3 * kPage, 3 * kPage,
     [](auto& b, auto& a) { return mix(b, a, kPage); }, true, SaveJournal::State::Interrupted},
    {"GrowingStoppedPastTheOldEnd", 2 * kPage, 3 * kPage, [](auto&, auto& a) { return a.substr(0, 2 * kPage + 100); },
     false, SaveJournal::State::Interrupted},
    {"ShrinkingStoppedBeforeTheCut", 3 * kPage, kPage + 10, [](auto& b, auto& a) { return a + b.substr(a.size()); },
     false, SaveJournal::State::Interrupted},
    {"ShrinkingFinished", 3 * kPage, kPage + 10, [](auto&, auto& a) { return a; }, false, SaveJournal::State::Finished},
    // A backup copied over the file in place, a later save through another of its names.
    {"OtherBytesCopiedOver", 3 * kPage, 3 * kPage, [](auto&, auto&) { return pattern(3 * kPage, 'q'); }, false,
     SaveJournal::State::Changed},
    {"SavedAgainSince", 3 * kPage, 3 * kPage,
     [](auto& b, auto& a) {
         std::string later = mix(b, a, kPage);
         later[2 * kPage + 600] ^= 1;
         later[2 * kPage + 1600] ^= 1;
         return later;
     },
     false, SaveJournal::State::Changed},
    {"SavedAgainAfterItFinished", 3 * kPage, 3 * kPage,
     [](auto&, auto& a) {
         std::string later = a;
         later[700] ^= 1;
         later[2 * kPage + 1600] ^= 1;
         return later;
     },
     false, SaveJournal::State::Changed},
    {"ShorterThanTheSaveCouldLeave", 3 * kPage, 3 * kPage, [](auto& b, auto&) { return b.substr(0, 100); }, false,
     SaveJournal::State::Changed},
    {"LongerThanTheSaveCouldLeave", 3 * kPage, 3 * kPage, [](auto& b, auto&) { return b + "more"; }, false,
     SaveJournal::State::Changed},
};

class FileAtOpenTest : public SaveJournalTest, public ::testing::WithParamInterface<FileAtOpen> {};

TEST_P(FileAtOpenTest, TellsWhetherTheOldBytesMayGoBack) {
    const FileAtOpen& file = GetParam();
    for (const bool inState : {false, true}) {
        SCOPED_TRACE(inState ? "journal in the state folder" : "journal beside the file");
        for (const auto& entry : fs::directory_iterator(m_folder)) fs::remove_all(entry.path());
        const std::string before = pattern(file.beforeSize, 'a');
        std::string after = pattern(file.afterSize, 'a');
        after[5] ^= 1;  // pages 0 and 2 change (when the file still reaches page 2)
        after[300] ^= 1;
        if (after.size() > 2 * kPage + 9) after[2 * kPage + 9] ^= 1;
        const std::string path = writeFile("game.smc", before);
        stopSave(path, after, inState);
        ASSERT_EQ(journals().size(), 1u);
        const std::string journal = *journals().begin();
        EXPECT_EQ(journal.find("/state/") != std::string::npos, inState);

        const std::string now = file.now(before, after);
        if (file.newInode) {
            ASSERT_EQ(::unlink(path.c_str()), 0);
        }
        writeFile("game.smc", now);
        const auto found = findSaveJournal(path);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->state, file.state);
        EXPECT_EQ(found->journalPath, journal);

        // Only a save stopped half way is put back; anything else leaves the file alone.
        const auto error = rollBackSaveJournal(path);
        EXPECT_EQ(error.has_value(), file.state != SaveJournal::State::Interrupted);
        EXPECT_EQ(contents(path), file.state == SaveJournal::State::Interrupted ? before : now);
        EXPECT_EQ(journals().empty(), file.state == SaveJournal::State::Interrupted);
        if (::testing::Test::HasFailure()) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FileAtOpenTest, ::testing::ValuesIn(kFilesAtOpen),
                         [](const ::testing::TestParamInfo<FileAtOpen>& row) { return std::string(row.param.name); });

// A journal that cannot be read says why and stays: it may be the only copy of the old bytes.
TEST_F(SaveJournalTest, AnUnreadableJournalIsKept) {
    const std::string path = writeFile("game.smc", pattern(kPage, 'a'));
    const std::string journal = pathOf(".game.smc.tessary-journal");
    ASSERT_TRUE(fs::create_directory(journal));
    auto found = findSaveJournal(path);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->state, SaveJournal::State::Unreadable);
    EXPECT_EQ(fileErrorReason(found->unreadable), "it is a folder, not a file");
    EXPECT_TRUE(discardSaveJournal(path).has_value());
    EXPECT_TRUE(fs::is_directory(journal));
    fs::remove(journal);

    stopSave(path, pattern(kPage, 'b'));
    const HookedCalls failingReads(
        [&](const std::string& call, const std::string& on) { return call == "pread" && on == journal ? EIO : 0; });
    found = findSaveJournal(path, failingReads);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->state, SaveJournal::State::Unreadable);
    EXPECT_EQ(fileErrorReason(found->unreadable), std::strerror(EIO));
    EXPECT_TRUE(discardSaveJournal(path, failingReads).has_value());
    EXPECT_TRUE(fs::is_regular_file(journal));
}

// A journal still there is never written over: a save over it is refused until it is settled,
// and a link planted at its name is not followed.
TEST_F(SaveJournalTest, ASaveIsRefusedWhileAJournalIsThere) {
    const std::string before = pattern(3 * kPage, 'a');
    const std::string path = writeFile("game.smc", before);
    const std::string journal = pathOf(".game.smc.tessary-journal");

    stopSave(path, pattern(3 * kPage, 'b'));
    const std::string kept = contents(journal);
    auto error = writeFileSafely(path, pattern(3 * kPage, 'c'));
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(fileErrorReason(*error).find("an earlier save of it was interrupted, and its journal " + journal),
              std::string::npos)
        << fileErrorReason(*error);
    EXPECT_EQ(contents(journal), kept);
    EXPECT_EQ(contents(path), before);
    ASSERT_FALSE(discardSaveJournal(path).has_value());

    const std::string victim = writeFile("victim", "not a journal");
    fs::create_symlink(victim, journal);
    EXPECT_TRUE(writeFileSafely(path, pattern(3 * kPage, 'c')).has_value());
    EXPECT_EQ(contents(victim), "not a journal");
    EXPECT_EQ(contents(path), before);
}

// A journal in the state folder is named from the file's path and holds it: one found under
// that name for another path is not this file's, and is left alone.
TEST_F(SaveJournalTest, AStateFolderJournalOfAnotherFileIsLeftAlone) {
    const std::string before = pattern(3 * kPage, 'a');
    const std::string first = writeFile("first.smc", before);
    const std::string second = writeFile("second.smc", before);
    stopSave(first, pattern(3 * kPage, 'b'), true);
    stopSave(second, pattern(3 * kPage, 'b'), true);
    ASSERT_EQ(journals().size(), 2u);
    const std::string firstJournal = findSaveJournal(first)->journalPath;
    const std::string secondJournal = findSaveJournal(second)->journalPath;
    EXPECT_NE(firstJournal, secondJournal);
    fs::copy_file(firstJournal, secondJournal, fs::copy_options::overwrite_existing);
    EXPECT_FALSE(findSaveJournal(second).has_value());
    EXPECT_FALSE(discardSaveJournal(second).has_value());
    EXPECT_TRUE(fs::exists(secondJournal));
}

// Two long names that share their first 200 bytes have journals of their own.
TEST_F(SaveJournalTest, LongNamesSharingTheirStartHaveTheirOwnJournals) {
    const std::string start(200, 'n');
    const std::string before = pattern(kPage, 'a');
    const std::string first = writeFile(start + "-first.smc", before);
    const std::string second = writeFile(start + "-second.smc", before);
    stopSave(first, pattern(kPage, 'b'));
    stopSave(second, pattern(kPage, 'c'));
    EXPECT_EQ(journals().size(), 2u);
    EXPECT_EQ(findSaveJournal(first)->state, SaveJournal::State::Untouched);
    EXPECT_EQ(findSaveJournal(second)->state, SaveJournal::State::Untouched);
}

// While a save runs its journal is locked: a second program opening the file then is told the
// save is under way, and the journal is neither put back nor removed.
TEST_F(SaveJournalTest, AJournalHeldByARunningSaveIsBusy) {
    const std::string path = writeFile("game.smc", pattern(3 * kPage, 'a'));
    std::optional<SaveJournal> seen;
    const HookedCalls calls([&](const std::string& call, const std::string& on) {
        if (call == "pwrite" && on == path && !seen) seen = findSaveJournal(path);
        return 0;
    });
    ASSERT_FALSE(writeFileSafely(path, pattern(3 * kPage, 'b'), IfMissing::Refuse, calls).has_value());
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->state, SaveJournal::State::Busy);
    EXPECT_TRUE(journals().empty());

    // A lock held elsewhere keeps the journal whole.
    stopSave(path, pattern(3 * kPage, 'c'));
    const std::string journal = pathOf(".game.smc.tessary-journal");
    const int held = ::open(journal.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);
    EXPECT_EQ(findSaveJournal(path)->state, SaveJournal::State::Busy);
    EXPECT_TRUE(rollBackSaveJournal(path).has_value());
    EXPECT_TRUE(discardSaveJournal(path).has_value());
    EXPECT_TRUE(fs::exists(journal));
    ::close(held);
    EXPECT_EQ(findSaveJournal(path)->state, SaveJournal::State::Untouched);
}

// A file without any write permission bit is not written by putting back, even by root.
TEST_F(SaveJournalTest, AReadOnlyFileIsNotPutBack) {
    const std::string before = pattern(3 * kPage, 'a');
    const std::string path = writeFile("game.smc", before);
    std::string after = before;
    after[5] ^= 1;
    after[2 * kPage] ^= 1;
    stopSave(path, after);
    const std::string mixed = mix(before, after, kPage);
    writeFile("game.smc", mixed);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const auto found = findSaveJournal(path);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->state, SaveJournal::State::Interrupted);
    EXPECT_TRUE(found->readOnly);
    const auto error = rollBackSaveJournal(path);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(fileErrorReason(*error).find("it is read-only"), 0u) << fileErrorReason(*error);
    EXPECT_EQ(contents(path), mixed);
    EXPECT_EQ(journals().size(), 1u);
}

// The state folder, made by the first save that needs it, is flushed into its parent.
TEST_F(SaveJournalTest, ANewStateFolderIsFlushed) {
    const std::string path = writeFile("game.smc", pattern(kPage, 'a'));
    std::map<std::string, int> opened;  // folders opened, and flushes of each
    const HookedCalls calls([&](const std::string& call, const std::string& on) {
        if (call == "fsync" && fs::is_directory(on)) ++opened[on];
        if (call == "open" && on.starts_with(m_folder.string() + "/.")) return EACCES;
        return 0;
    });
    ASSERT_FALSE(writeFileSafely(path, pattern(kPage, 'b'), IfMissing::Refuse, calls).has_value());
    for (const std::string& folder : {m_folder.string(), pathOf("state"), pathOf("state/tessary")})
        EXPECT_GT(opened[folder], 0) << folder;
}

}  // namespace
}  // namespace tessary
