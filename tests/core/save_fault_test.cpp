// Saving when one system call fails: every call of a save in turn, with each of the errors a
// disk gives, for the ROM save, the table save and the plain write of a script dump. The
// file must be left as it was or hold the whole new content, stay the same file (inode, links,
// mode), and the failure must be told with the file and the reason.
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
#include <variant>

#include "core/document.h"
#include "core/file_io.h"
#include "core/table_save.h"
#include "temp_folder_fixture.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

// What the failing calls did: how many calls were made, and which one failed.
struct Tally {
    int calls = 0;
    std::string failed;
    std::size_t bytesRead = 0;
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
        if (fails("pread")) return -1;
        const ssize_t got = real().pread(fd, buffer, std::min(size, kPiece), offset);
        if (got > 0) m_tally.bytesRead += static_cast<std::size_t>(got);
        return got;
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
    int fchmod(int fd, mode_t mode) const override { return fails("fchmod") ? -1 : real().fchmod(fd, mode); }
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

class SaveFaultTest : public testing::TempFolderTest, public ::testing::WithParamInterface<std::tuple<SaveCase, int>> {
protected:
    std::string fileName() const { return std::get<0>(GetParam()).throughLink ? "real.smc" : "game.smc"; }

    // The folder as the case starts: the file, its second name or the link to it.
    void prepare(const SaveCase& save) {
        for (const auto& entry : fs::directory_iterator(m_folder)) fs::remove(entry.path());
        if (save.before) {
            writeFile(fileName(), *save.before);
            fs::permissions(pathOf(fileName()), static_cast<fs::perms>(kMode));
        }
        if (save.hardLinked) fs::create_hard_link(pathOf(fileName()), pathOf("other.smc"));
        if (save.throughLink) fs::create_symlink(fileName(), pathOf("game.smc"));
    }

    std::set<std::string> namesLeft() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder)) names.insert(entry.path().filename().string());
        return names;
    }

    static struct stat statOf(const std::string& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info;
    }
};

class SaveFaultLeftoverTest : public testing::TempFolderTest {};

TEST_P(SaveFaultTest, LeavesTheOldFileOrTheNewOneAndSaysWhy) {
    const auto& [save, error] = GetParam();
    const std::string path = pathOf("game.smc");
    std::set<std::string> names{"game.smc", fileName()};
    if (save.hardLinked) names.insert("other.smc");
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
        const FailingCalls calls(failAt, error, tally);
        std::optional<Document> document;
        std::optional<FileError> result;
        switch (save.saver) {
            case Saver::Document: {
                auto loaded = Document::load(path);
                ASSERT_TRUE(std::holds_alternative<Document>(loaded));
                document = std::move(std::get<Document>(loaded));
                for (std::size_t i = 0; i < save.after.size(); ++i)
                    if (document->bytes()[i] != static_cast<std::uint8_t>(save.after[i]))
                        document->setByte(i, static_cast<std::uint8_t>(save.after[i]));
                result = document->save(false, calls);
                break;
            }
            case Saver::Table: result = saveTable(path, calls); break;
            case Saver::Write: result = writeFileSafely(path, save.after, IfMissing::Create, calls); break;
        }

        if (tally.calls < failAt) {
            // No call failed: the save is done.
            ASSERT_FALSE(result.has_value()) << result->message();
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
            // The failed call did not matter to the outcome.
            EXPECT_EQ(now, save.after);
        }

        // The edits are kept, and a save that works writes them.
        switch (save.saver) {
            case Saver::Document:
                EXPECT_EQ(document->modified(), result.has_value());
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
                         [](const ::testing::TestParamInfo<std::tuple<SaveCase, int>>& info) {
                             const int error = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) + (error == ENOSPC ? "_NoSpace"
                                                                                 : error == EIO  ? "_IoError"
                                                                                                 : "_NoPermission");
                         });

// A new file is written under a temporary name first; when that file cannot be removed after
// a failure, the message names it so that the user can delete it.
TEST_F(SaveFaultLeftoverTest, ATemporaryFileLeftBehindIsNamed) {
    const std::string path = pathOf("dump.txt");
    int leftBehind = 0;
    for (int failAt = 1;; ++failAt) {
        for (const auto& entry : fs::directory_iterator(m_folder)) fs::remove(entry.path());
        Tally tally;
        const auto result =
            writeFileSafely(path, "41=B\r\n42=C\r\n", IfMissing::Create, FailingCalls(failAt, EIO, tally, true));
        if (tally.calls < failAt) break;
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            if (entry.path() == path) continue;
            ++leftBehind;
            ASSERT_TRUE(result.has_value()) << entry.path();
            EXPECT_NE(result->reason.find(entry.path().string() + " is left behind"), std::string::npos)
                << result->reason;
        }
    }
    EXPECT_GT(leftBehind, 0);
}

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
    auto saveCounting = [&](int failAt = 0) {
        Tally tally;
        const FailingCalls calls(failAt, EIO, tally);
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

    // A failed save may have left part of itself: the next one compares everything.
    document.setByte(5, 0x43);
    EXPECT_FALSE(saveCounting(1).first);
    std::tie(saved, read) = saveCounting();
    EXPECT_TRUE(saved);
    EXPECT_EQ(read, kSize);
    EXPECT_EQ(onDisk(), inMemory());
}

}  // namespace
}  // namespace tessary
