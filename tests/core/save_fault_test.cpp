// Saving when one system call fails: every call of a save in turn, with each of the errors a
// disk gives, for the ROM save and for the plain write of a table or a script dump, in both
// ways of writing. The file must be left as it was or hold the whole new content, and the
// failure must be told with the file and the reason.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>

#include "core/document.h"
#include "core/file_io.h"
#include "temp_folder_fixture.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

// What the failing calls did: how many calls were made, and which one failed.
struct Tally {
    int calls = 0;
    std::string failed;
};

// The real calls, but the one numbered failAt (from 1) fails with the given error. Reads
// and writes move at most kPiece bytes a call, as the system may, so that a failure can
// come in the middle of a file's bytes.
class FailingCalls final : public FileSystemCalls {
public:
    static constexpr std::size_t kPiece = 1500;

    // unlinksFailToo: every unlink after the failed call fails the same way.
    FailingCalls(int failAt, int error, Tally& tally, bool unlinksFailToo = false)
        : m_failAt(failAt), m_error(error), m_tally(tally), m_unlinksFailToo(unlinksFailToo) {}

    int open(const char* path, int flags, mode_t mode) const override {
        return fails("open") ? -1 : real().open(path, flags, mode);
    }
    // The descriptor is released even when close fails, as Linux does.
    int close(int fd) const override {
        if (!fails("close")) return real().close(fd);
        real().close(fd);
        errno = m_error;
        return -1;
    }
    ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) const override {
        return fails("pread") ? -1 : real().pread(fd, buffer, std::min(size, kPiece), offset);
    }
    ssize_t pwrite(int fd, const void* bytes, std::size_t size, off_t offset) const override {
        return fails("pwrite") ? -1 : real().pwrite(fd, bytes, std::min(size, kPiece), offset);
    }
    int fsync(int fd) const override { return fails("fsync") ? -1 : real().fsync(fd); }
    int fcntl(int fd, int command, int argument) const override {
        return fails("fcntl") ? -1 : real().fcntl(fd, command, argument);
    }
    int fstat(int fd, struct stat* info) const override { return fails("fstat") ? -1 : real().fstat(fd, info); }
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
    ssize_t listxattr(const char* path, char* names, std::size_t size) const override {
        return fails("listxattr") ? -1 : real().listxattr(path, names, size);
    }
    int fchmod(int fd, mode_t mode) const override { return fails("fchmod") ? -1 : real().fchmod(fd, mode); }
    int fchown(int fd, uid_t owner, gid_t group) const override {
        return fails("fchown") ? -1 : real().fchown(fd, owner, group);
    }
    int fallocate(int fd, int mode, off_t offset, off_t length) const override {
        return fails("fallocate") ? -1 : real().fallocate(fd, mode, offset, length);
    }
    int ftruncate(int fd, off_t length) const override {
        return fails("ftruncate") ? -1 : real().ftruncate(fd, length);
    }
    int rename(const char* from, const char* to) const override {
        return fails("rename") ? -1 : real().rename(from, to);
    }
    int renameNoReplace(const char* from, const char* to) const override {
        return fails("renameNoReplace") ? -1 : real().renameNoReplace(from, to);
    }
    int unlink(const char* path) const override {
        if (!fails("unlink") && !(m_unlinksFailToo && m_tally.calls > m_failAt)) return real().unlink(path);
        errno = m_error;
        return -1;
    }

private:
    static const FileSystemCalls& real() { return realFileSystemCalls(); }
    bool fails(const char* call) const {
        if (++m_tally.calls != m_failAt) return false;
        m_tally.failed = call;
        errno = m_error;
        return true;
    }

    int m_failAt;
    int m_error;
    Tally& m_tally;
    bool m_unlinksFailToo;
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

struct SaveCase {
    const char* name;
    bool throughDocument;               // Document::save, or else writeFileSafely as the table save and the dump
    bool hardLinked;                    // a second name forces the write in place
    bool throughLink;                   // the path is a symbolic link to the file
    std::optional<std::string> before;  // nothing: the file does not exist yet
    std::string after;
};

void PrintTo(const SaveCase& save, std::ostream* out) { *out << save.name; }

const SaveCase kCases[] = {
    {"RomReplacedByACopy", true, false, false, pattern(10000, 1), editedRom(pattern(10000, 1))},
    {"RomWrittenInPlace", true, true, false, pattern(10000, 1), editedRom(pattern(10000, 1))},
    {"RomThroughALink", true, false, true, pattern(10000, 1), editedRom(pattern(10000, 1))},
    {"FileReplacedByACopy", false, false, false, pattern(3000, 2), pattern(5000, 3)},
    {"FileThatGrowsInPlace", false, true, false, pattern(3000, 2), pattern(7000, 3)},
    {"FileThatShrinksInPlace", false, true, false, pattern(7000, 2), pattern(3000, 3)},
    {"NewFile", false, false, false, std::nullopt, pattern(5000, 3)},
};

class SaveFaultTest : public testing::TempFolderTest, public ::testing::WithParamInterface<std::tuple<SaveCase, int>> {
protected:
    std::string fileName() const { return std::get<0>(GetParam()).throughLink ? "real.smc" : "game.smc"; }

    // The folder as the case starts: the file, its second name or the link to it.
    void prepare(const SaveCase& save) {
        for (const auto& entry : fs::directory_iterator(m_folder)) fs::remove(entry.path());
        if (save.before) writeFile(fileName(), *save.before);
        if (save.hardLinked) fs::create_hard_link(pathOf(fileName()), pathOf("other.smc"));
        if (save.throughLink) fs::create_symlink(fileName(), pathOf("game.smc"));
    }

    std::set<std::string> namesLeft() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder)) names.insert(entry.path().filename().string());
        return names;
    }

    static ino_t inodeOf(const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
    }
};

class SaveFaultLeftoverTest : public testing::TempFolderTest {};

TEST_P(SaveFaultTest, LeavesTheOldFileOrTheNewOneAndSaysWhy) {
    const auto& [save, error] = GetParam();
    const std::string path = pathOf("game.smc");
    std::set<std::string> names{"game.smc", fileName()};
    if (save.hardLinked) names.insert("other.smc");
    int failures = 0;
    for (int failAt = 1;; ++failAt) {
        prepare(save);
        const ino_t inode = inodeOf(path);
        Tally tally;
        const FailingCalls calls(failAt, error, tally);
        std::optional<Document> document;
        std::optional<FileError> result;
        if (save.throughDocument) {
            auto loaded = Document::load(path);
            ASSERT_TRUE(std::holds_alternative<Document>(loaded));
            document = std::move(std::get<Document>(loaded));
            for (std::size_t i = 0; i < save.after.size(); ++i)
                if (document->bytes()[i] != static_cast<std::uint8_t>(save.after[i]))
                    document->setByte(i, static_cast<std::uint8_t>(save.after[i]));
            result = document->save(false, calls);
        } else {
            result = writeFileSafely(path, save.after, IfMissing::Create, calls);
        }

        if (tally.calls < failAt) {
            // No call failed: the save is done, and in the way the case is about.
            ASSERT_FALSE(result.has_value()) << result->message();
            EXPECT_EQ(contents(path), save.after);
            EXPECT_EQ(namesLeft(), names);
            if (save.before) {
                EXPECT_EQ(inodeOf(path) == inode, save.hardLinked);
            }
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
        if (save.hardLinked) {
            EXPECT_EQ(inodeOf(path), inode);
            EXPECT_EQ(contents(pathOf("other.smc")), now);
        }
        if (save.throughLink) {
            EXPECT_TRUE(fs::is_symlink(path));
        }
        // A temporary file may stay only when its removal was the call that failed, and the
        // message then says so.
        for (const std::string& name : namesLeft())
            if (!names.contains(name)) {
                EXPECT_EQ(tally.failed, "unlink") << name;
                ASSERT_TRUE(result.has_value()) << name;
                EXPECT_NE(result->reason.find(name), std::string::npos) << result->reason;
            }
        if (result) {
            ++failures;
            EXPECT_EQ(result->path, path);
            EXPECT_NE(result->reason.find(std::strerror(error)), std::string::npos) << result->reason;
        } else {
            // The failure was worked around (a full disk, say, by writing in place).
            EXPECT_EQ(now, save.after);
        }

        // The edits are kept, and a save that works writes them.
        if (document) {
            EXPECT_EQ(document->modified(), result.has_value());
            ASSERT_FALSE(document->save().has_value());
            EXPECT_FALSE(document->modified());
        } else {
            ASSERT_FALSE(writeFileSafely(path, save.after).has_value());
        }
        EXPECT_EQ(contents(path), save.after);
        if (::testing::Test::HasFailure()) break;  // one call's report is enough
    }
    EXPECT_GT(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveFaultTest,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(ENOSPC, EIO, EACCES)),
                         [](const ::testing::TestParamInfo<std::tuple<SaveCase, int>>& info) {
                             const int error = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) + (error == ENOSPC ? "_NoSpace"
                                                                                 : error == EIO  ? "_IoError"
                                                                                                 : "_NoPermission");
                         });

// A temporary copy that cannot be removed after a failure is named in the message, so that
// the user can delete it; the file itself is left as it was.
TEST_F(SaveFaultLeftoverTest, ATemporaryFileLeftBehindIsNamed) {
    const std::string path = pathOf("game.tbl");
    for (const bool exists : {true, false}) {
        int leftBehind = 0;
        for (int failAt = 1;; ++failAt) {
            for (const auto& entry : fs::directory_iterator(m_folder)) fs::remove(entry.path());
            if (exists) writeFile("game.tbl", "41=A\r\n");
            Tally tally;
            const auto result =
                writeFileSafely(path, "41=B\r\n42=C\r\n", IfMissing::Create, FailingCalls(failAt, EIO, tally, true));
            if (tally.calls < failAt) break;
            for (const auto& entry : fs::directory_iterator(m_folder)) {
                const std::string name = entry.path().filename().string();
                if (name == "game.tbl") continue;
                ++leftBehind;
                ASSERT_TRUE(result.has_value()) << name;
                EXPECT_NE(result->reason.find(entry.path().string() + " is left behind"), std::string::npos)
                    << result->reason;
                if (exists) {
                    EXPECT_EQ(contents(path), "41=A\r\n");
                }
            }
        }
        EXPECT_GT(leftBehind, 0) << (exists ? "replacing" : "creating");
    }
}

}  // namespace
}  // namespace tessary
