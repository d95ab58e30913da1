// Reading only regular files, and saving that keeps a file the user's: permissions, links,
// owner, inode, and room on a full disk.
#include "core/file_io.h"
#include "core/messages.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>

#include "core/document.h"
#include "support/temp_folder_fixture.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

// An unprivileged user for the cases that only show without root's rights.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

class FileIoTest : public testing::TempFolderTest {
protected:
    static struct stat statOf(const std::string& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info;
    }

    // Runs body in a child process as the other user and returns its exit code; -1 when
    // the test cannot switch users (not root). The user's state folder, where a save's
    // journal goes when a file's own folder cannot take it, is otherState().
    int runAsOtherUser(const std::function<int()>& body) const {
        if (::geteuid() != 0) return -1;
        fs::create_directories(otherState());
        if (::chown(otherState().c_str(), kOtherUser, kOtherGroup) != 0) return 102;
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("XDG_STATE_HOME", otherState().c_str(), 1);
            if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherGroup) != 0 || ::setuid(kOtherUser) != 0) ::_exit(100);
            ::_exit(body());
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
    }

    std::string otherState() const { return pathOf("other-state"); }
    // The journals left in a state folder.
    static std::size_t journalsIn(const std::string& state) {
        std::error_code error;
        const fs::directory_iterator journals(state + "/tessary/journals", error);
        return error ? 0 : static_cast<std::size_t>(std::distance(journals, fs::directory_iterator()));
    }

    // Runs body in a child process, with a memory file system of 1 MiB mounted at disk
    // for that process alone (and the state folder state, off that disk); returns its exit
    // code, or -1 when it cannot be mounted.
    static int onSmallDisk(const std::string& disk, const std::function<int()>& body,
                           const std::string& state = "/nonexistent") {
        if (::geteuid() != 0) return -1;
        fs::create_directory(disk);
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("XDG_STATE_HOME", state.c_str(), 1);
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tessary-test", disk.c_str(), "tmpfs", 0, "size=1m") != 0)
                ::_exit(77);
            ::_exit(body());
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status)) return 101;
        return WEXITSTATUS(status) == 77 ? -1 : WEXITSTATUS(status);
    }

    // Takes the disk's free room with a file named "filler".
    static void fillDisk(const std::string& disk) {
        std::ofstream filler(disk + "/filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size()) && filler.flush()) {}
    }

    // 0: saved; 1: refused as read-only; 2: any other failure.
    static int saveOutcome(const std::string& path, const std::string& bytes) {
        const auto error = writeFileSafely(path, bytes, IfMissing::Refuse);
        if (!error) return 0;
        return fileErrorReason(*error).find("read-only") != std::string::npos ? 1 : 2;
    }
};

// A FIFO, a device or a folder is refused at once: a FIFO would block the open for good
// and /dev/zero would be read until memory ran out.
TEST_F(FileIoTest, ReadingRefusesWhatIsNotARegularFile) {
    const std::string fifo = pathOf("game.smc");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    fs::create_directory(pathOf("folder.tbl"));
    // A hang fails the test instead of stopping the run.
    ::alarm(20);
    for (const std::string& path : {fifo, std::string("/dev/zero"), pathOf("folder.tbl")}) {
        const auto text = readWholeFile(path);
        ASSERT_TRUE(std::holds_alternative<FileError>(text)) << path;
        EXPECT_EQ(std::get<FileError>(text).path, path);
        const auto loaded = Document::load(path);
        ASSERT_TRUE(std::holds_alternative<FileError>(loaded)) << path;
        const std::string& reason = fileErrorReason(std::get<FileError>(loaded));
        EXPECT_EQ(reason, path == pathOf("folder.tbl") ? "it is a folder, not a file" : "it is not a regular file");
    }
    ::alarm(0);
    EXPECT_TRUE(S_ISFIFO(statOf(fifo).st_mode));
}

// A file larger than the computer's memory is refused from its size, before anything is
// allocated: with overcommitted memory the buffer could be granted and the read then fill
// memory. A sparse file has that size without taking room on the disk.
TEST_F(FileIoTest, ReadingRefusesAFileLargerThanMemory) {
    const std::string path = pathOf("huge.smc");
    { std::ofstream create(path); }
    if (::truncate(path.c_str(), std::int64_t{1} << 40) != 0)
        GTEST_SKIP() << "this file system cannot hold a sparse file of 1 TiB";
    ::alarm(20);
    const auto text = readWholeFile(path);
    const auto loaded = Document::load(path);
    ::alarm(0);
    ASSERT_TRUE(std::holds_alternative<FileError>(text));
    EXPECT_EQ(std::get<FileError>(text).path, path);
    ASSERT_TRUE(std::holds_alternative<FileError>(loaded));
    const std::string& reason = fileErrorReason(std::get<FileError>(loaded));
    EXPECT_TRUE(std::regex_match(
        reason, std::regex(R"(it is 1 TiB, more than this computer's memory \([0-9.]+ [KMGT]iB\) can hold)")))
        << reason;
    EXPECT_EQ(fileErrorReason(std::get<FileError>(text)), reason);
}

TEST_F(FileIoTest, ReadingRecordsTheStampOfTheFileRead) {
    const std::string path = writeFile("game.tbl", "41=A\r\n");
    FileStamp stamp;
    const auto read = readWholeFile(path, &stamp);
    ASSERT_TRUE(std::holds_alternative<std::string>(read));
    const struct stat info = statOf(path);
    EXPECT_EQ(stamp.inode, info.st_ino);
    EXPECT_EQ(stamp.size, 6);
    EXPECT_EQ(stampOf(path), stamp);
    EXPECT_EQ(stampOf(pathOf("missing")), std::nullopt);
}

// Without any write permission bit the file is the user's "do not write", even for root.
TEST_F(FileIoTest, AFileWithoutWritePermissionIsNotWritten) {
    for (const mode_t mode : {0444, 0400, 0555, 0000}) {
        const std::string path = writeFile("game.smc", "old");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        const ino_t inode = statOf(path).st_ino;
        const auto error = writeFileSafely(path, "new");
        ASSERT_TRUE(error.has_value()) << std::oct << mode;
        EXPECT_EQ(error->path, path);
        EXPECT_EQ(fileErrorReason(*error), "it is read-only");
        EXPECT_EQ(contents(path), "old");
        EXPECT_EQ(statOf(path).st_mode & 07777, mode);
        EXPECT_EQ(statOf(path).st_ino, inode);
        fs::remove(path);
        EXPECT_TRUE(fs::is_empty(m_folder));
    }
}

// Each name of a hard-linked file sees the save, and the file stays one inode.
TEST_F(FileIoTest, AHardLinkedFileIsWrittenInPlace) {
    const std::string path = writeFile("game.smc", "abcdef");
    const std::string other = pathOf("copy.smc");
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    const ino_t inode = statOf(path).st_ino;
    ASSERT_FALSE(writeFileSafely(path, "ABCDEF").has_value());
    EXPECT_EQ(contents(other), "ABCDEF");
    EXPECT_EQ(statOf(path).st_ino, inode);
    EXPECT_EQ(statOf(path).st_nlink, 2u);
    // A text that grows and one that shrinks, as the table save writes them.
    ASSERT_FALSE(writeFileSafely(other, "ABCDEFGHIJ").has_value());
    EXPECT_EQ(contents(path), "ABCDEFGHIJ");
    ASSERT_FALSE(writeFileSafely(other, "AB").has_value());
    EXPECT_EQ(contents(path), "AB");
    EXPECT_EQ(statOf(other).st_ino, inode);
}

TEST_F(FileIoTest, ALinkIsFollowedAndKeptAndALinkToNothingIsReported) {
    fs::create_directory(pathOf("library"));
    const std::string real = writeFile("library/game.smc", "abc");
    const std::string link = pathOf("game.smc");
    fs::create_symlink("library/game.smc", link);
    ASSERT_FALSE(writeFileSafely(link, "xyz").has_value());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "library/game.smc");
    EXPECT_EQ(contents(real), "xyz");

    // The linked file is gone: nothing is created, neither through the link nor over it.
    fs::remove(real);
    for (const IfMissing ifMissing : {IfMissing::Create, IfMissing::Refuse}) {
        const auto error = writeFileSafely(link, "new", ifMissing);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->path, link);
        EXPECT_NE(fileErrorReason(*error).find("library/game.smc"), std::string::npos) << fileErrorReason(*error);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_FALSE(fs::exists(real));
    }
    EXPECT_TRUE(fs::is_empty(pathOf("library")));
}

// Another user's file, saved by root, keeps its owner, group, mode and inode; so does root's
// own file, with its set-group-id bit and its extended attributes.
TEST_F(FileIoTest, OwnerGroupModeAndAttributesAreKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
    const std::string theirs = writeFile("theirs.smc", "abc");
    ASSERT_EQ(::chown(theirs.c_str(), 12345, 12346), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0640), 0);
    const ino_t inode = statOf(theirs).st_ino;
    ASSERT_FALSE(writeFileSafely(theirs, "xyz").has_value());
    EXPECT_EQ(contents(theirs), "xyz");
    EXPECT_EQ(statOf(theirs).st_uid, 12345u);
    EXPECT_EQ(statOf(theirs).st_gid, 12346u);
    EXPECT_EQ(statOf(theirs).st_mode & 07777, 0640u);
    EXPECT_EQ(statOf(theirs).st_ino, inode);

    const std::string mine = writeFile("mine.smc", "abc");
    ASSERT_EQ(::chown(mine.c_str(), 0, 12346), 0);
    ASSERT_EQ(::chmod(mine.c_str(), 02750), 0);
    // Not every file system holds attributes of the user's own ("user." names).
    const bool attributes = ::setxattr(mine.c_str(), "user.tessary", "kept", 4, 0) == 0;
    const ino_t mineInode = statOf(mine).st_ino;
    ASSERT_FALSE(writeFileSafely(mine, "xyz").has_value());
    EXPECT_EQ(contents(mine), "xyz");
    EXPECT_EQ(statOf(mine).st_gid, 12346u);
    EXPECT_EQ(statOf(mine).st_mode & 07777, 02750u);
    EXPECT_EQ(statOf(mine).st_ino, mineInode);
    if (attributes) {
        char value[16] = {};
        EXPECT_EQ(::getxattr(mine.c_str(), "user.tessary", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 2);
}

// As an ordinary user: a read-only file of one's own is refused, a writable file in a
// read-only folder is saved, and a writable file of another user keeps its owner.
TEST_F(FileIoTest, AsAnOrdinaryUser) {
    const std::string folder = pathOf("roms");
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherGroup), 0);
    const std::string readOnly = writeFile("roms/read-only.smc", "old");
    ASSERT_EQ(::chown(readOnly.c_str(), kOtherUser, kOtherGroup), 0);
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    const std::string shared = writeFile("roms/shared.smc", "old");
    ASSERT_EQ(::chmod(shared.c_str(), 0666), 0);  // root's, writable by everyone
    const int refused = runAsOtherUser([&] { return saveOutcome(readOnly, "new"); });
    if (refused < 0) GTEST_SKIP() << "needs root to act as another user";
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(contents(readOnly), "old");
    EXPECT_EQ(statOf(readOnly).st_mode & 07777, 0444u);

    EXPECT_EQ(runAsOtherUser([&] { return saveOutcome(shared, "new"); }), 0);
    EXPECT_EQ(contents(shared), "new");
    EXPECT_EQ(statOf(shared).st_uid, 0u);

    const std::string lockedFolder = pathOf("locked");
    fs::create_directory(lockedFolder);
    const std::string inLocked = writeFile("locked/game.smc", "old");
    ASSERT_EQ(::chown(inLocked.c_str(), kOtherUser, kOtherGroup), 0);
    ASSERT_EQ(::chown(lockedFolder.c_str(), kOtherUser, kOtherGroup), 0);
    ASSERT_EQ(::chmod(lockedFolder.c_str(), 0555), 0);
    const ino_t inode = statOf(inLocked).st_ino;
    EXPECT_EQ(runAsOtherUser([&] { return saveOutcome(inLocked, "new"); }), 0);
    EXPECT_EQ(contents(inLocked), "new");
    EXPECT_EQ(statOf(inLocked).st_ino, inode);
    // Its journal went to the user's state folder, and is gone with the save done.
    EXPECT_TRUE(fs::is_directory(otherState() + "/tessary/journals"));
    EXPECT_EQ(journalsIn(otherState()), 0u);

    // A write clears set-id bits unless root makes it; the save puts them back, whatever the
    // folder allows.
    for (const std::string& name : {std::string("roms/set-id.smc"), std::string("locked/set-id.smc")}) {
        ASSERT_EQ(::chmod(lockedFolder.c_str(), 0755), 0);
        const std::string setId = writeFile(name, "old");
        ASSERT_EQ(::chown(setId.c_str(), kOtherUser, kOtherGroup), 0);
        ASSERT_EQ(::chmod(setId.c_str(), 06755), 0);
        ASSERT_EQ(::chmod(lockedFolder.c_str(), 0555), 0);
        EXPECT_EQ(runAsOtherUser([&] { return saveOutcome(setId, "new"); }), 0) << name;
        EXPECT_EQ(contents(setId), "new") << name;
        EXPECT_EQ(statOf(setId).st_mode & 07777, 06755u) << name;
    }

    // A hard-linked file is written in place, even one its owner may write but not read.
    ASSERT_EQ(::chmod(lockedFolder.c_str(), 0755), 0);
    for (const mode_t mode : {0644, 0200}) {
        const std::string linked = writeFile("roms/linked.smc", "old bytes");
        const std::string other = pathOf("roms/linked-too.smc");
        ASSERT_EQ(::link(linked.c_str(), other.c_str()), 0);
        ASSERT_EQ(::chown(linked.c_str(), kOtherUser, kOtherGroup), 0);
        ASSERT_EQ(::chmod(linked.c_str(), mode), 0);
        EXPECT_EQ(runAsOtherUser([&] { return saveOutcome(linked, "new"); }), 0) << std::oct << mode;
        EXPECT_EQ(contents(other), "new") << std::oct << mode;
        EXPECT_EQ(statOf(other).st_nlink, 2u);
        fs::remove(linked);
        fs::remove(other);
    }
}

// A document larger than the free space is still saved: written in place, it needs no room
// of its own but its journal's, which goes to the user's state folder when the disk is full.
TEST_F(FileIoTest, ADocumentIsSavedOnANearlyFullDisk) {
    const std::string disk = pathOf("disk");
    const std::string state = pathOf("state");
    const int outcome = onSmallDisk(
        disk,
        [&] {
            const std::string rom = disk + "/game.smc";
            std::ofstream(rom, std::ios::binary) << std::string(600 * 1024, 'x');
            fillDisk(disk);
            struct stat before {};
            if (::stat(rom.c_str(), &before) != 0) return 5;
            auto loaded = Document::load(rom);
            if (!std::holds_alternative<Document>(loaded)) return 2;
            Document document = std::move(std::get<Document>(loaded));
            document.setByte(0, 'A');
            document.setByte(document.size() - 1, 'Z');
            if (document.save()) return 3;
            const std::string saved = contents(rom);
            const bool whole = saved.size() == 600 * 1024 && saved.front() == 'A' && saved.back() == 'Z' &&
                               saved.find_first_not_of('x', 1) == saved.size() - 1;
            struct stat after {};
            if (::stat(rom.c_str(), &after) != 0 || after.st_ino != before.st_ino) return 6;
            if (!fs::is_directory(state + "/tessary/journals") || journalsIn(state) != 0) return 7;
            return whole && std::distance(fs::directory_iterator(disk), fs::directory_iterator()) == 2 ? 0 : 4;
        },
        state);
    if (outcome < 0) GTEST_SKIP() << "needs root to mount a small file system in a namespace of its own";
    EXPECT_EQ(outcome, 0);
}

// On a full disk a table that grows and a new script dump are refused before anything is
// written; on a read-only file system nothing is written at all. The old file stays whole
// and no temporary file is left.
TEST_F(FileIoTest, AFullOrReadOnlyDiskRefusesAndKeepsTheOldFile) {
    const std::string disk = pathOf("disk");
    const int outcome = onSmallDisk(disk, [&] {
        const std::string table = disk + "/game.tbl";
        const std::string old(100 * 1024, 't');
        std::ofstream(table, std::ios::binary) << old;
        fillDisk(disk);
        const std::string noRoom = std::strerror(ENOSPC);
        const auto grown = writeFileSafely(table, std::string(300 * 1024, 'T'));
        if (!grown || grown->path != table || fileErrorReason(*grown) != noRoom) return 2;
        if (contents(table) != old) return 3;
        const auto dump = writeFileSafely(disk + "/dump.txt", std::string(300 * 1024, 'd'));
        if (!dump || fileErrorReason(*dump) != noRoom) return 4;
        if (std::distance(fs::directory_iterator(disk), fs::directory_iterator()) != 2) return 5;

        fs::remove(disk + "/filler");
        if (::mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return 6;
        const std::string readOnly = std::string("it is read-only (") + std::strerror(EROFS) + ")";
        const auto saved = writeFileSafely(table, "41=A\r\n");
        if (!saved || fileErrorReason(*saved) != readOnly || contents(table) != old) return 7;
        auto loaded = Document::load(table);
        if (!std::holds_alternative<Document>(loaded)) return 8;
        Document document = std::move(std::get<Document>(loaded));
        document.setByte(0, 'X');
        const auto refused = document.save();
        if (!refused || fileErrorReason(*refused) != readOnly || !document.modified() || contents(table) != old)
            return 9;
        return std::distance(fs::directory_iterator(disk), fs::directory_iterator()) == 1 ? 0 : 10;
    });
    if (outcome < 0) GTEST_SKIP() << "needs root to mount a small file system in a namespace of its own";
    EXPECT_EQ(outcome, 0);
}

TEST_F(FileIoTest, ANewFileIsCreatedOnlyWhenAsked) {
    const std::string path = pathOf("script.txt");
    const auto refused = writeFileSafely(path, "text", IfMissing::Refuse);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->path, path);
    EXPECT_TRUE(fs::is_empty(m_folder));

    const mode_t mask = ::umask(022);
    EXPECT_FALSE(writeFileSafely(path, "text").has_value());
    ::umask(mask);
    EXPECT_EQ(contents(path), "text");
    EXPECT_EQ(statOf(path).st_mode & 07777, 0644u);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace tessary
