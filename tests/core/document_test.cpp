/*
 * Tests Document loading, saving and in-memory editing against real files in a temporary folder,
 * along with readWholeFile, which reads table files the same way. Loading yields either a Document
 * or a FileError naming the path. Saving yields an optional FileError, and a failed save keeps the
 * edits and the modified flag. A successful save writes the existing file in place, keeping its
 * length, permission bits and inode, and leaves no other file in the folder. diskChange compares
 * the file on disk with the one loaded or last saved, and save(true) writes even when that
 * comparison would stop it.
 */
#include "core/document.h"
#include "core/messages.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "support/temp_folder_fixture.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

class DocumentFileTest : public testing::TempFolderTest {
protected:
    // The sorted names of everything in the test folder, so a test can show that a load or a save
    // left no extra file behind.
    std::vector<std::string> folderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(DocumentFileTest, LoadsTheWholeFile) {
    std::string bytes;
    // Multiplying i by 31 and casting to char gives varied byte values, and 70000 is past 65536,
    // so the check also covers files longer than 64 KiB.
    for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<char>(i * 31));
    const std::string path = writeFile("game.smc", bytes);
    auto loaded = Document::load(path);
    ASSERT_TRUE(std::holds_alternative<Document>(loaded));
    const Document& document = std::get<Document>(loaded);
    EXPECT_EQ(document.path(), path);
    EXPECT_EQ(std::string(document.bytes().begin(), document.bytes().end()), bytes);
    EXPECT_FALSE(document.modified());
}

// A 0-byte ROM opens as an empty document, and saving it leaves it empty and whole.
TEST_F(DocumentFileTest, LoadsAndSavesAnEmptyFile) {
    const std::string path = writeFile("empty.bin", "");
    auto loaded = Document::load(path);
    ASSERT_TRUE(std::holds_alternative<Document>(loaded));
    Document& document = std::get<Document>(loaded);
    EXPECT_EQ(document.size(), 0u);
    // Offset 0 is past the end of an empty document, so setByte changes nothing and modified()
    // stays false.
    document.setByte(0, 'A');
    EXPECT_FALSE(document.modified());
    ASSERT_FALSE(document.save().has_value());
    EXPECT_EQ(fs::file_size(path), 0u);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"empty.bin"});
}

TEST_F(DocumentFileTest, UnreadableFileNamesPathAndReasonAndCreatesNothing) {
    fs::create_directory(m_folder / "roms");
    // A missing file, a folder and a path under a folder that does not exist must each give an
    // error that names the path, gives a reason and puts the path in the full message.
    for (const std::string& path : {pathOf("missing.smc"), pathOf("roms"), pathOf("nofolder/game.smc")}) {
        auto loaded = Document::load(path);
        ASSERT_TRUE(std::holds_alternative<FileError>(loaded)) << path;
        const FileError& error = std::get<FileError>(loaded);
        EXPECT_EQ(error.path, path);
        EXPECT_FALSE(fileErrorReason(error).empty()) << path;
        EXPECT_NE(fileErrorMessage(error).find(path), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(pathOf("missing.smc")));
    EXPECT_TRUE(fs::is_directory(pathOf("roms")));
    EXPECT_EQ(folderNames(), std::vector<std::string>{"roms"});
}

// Table files are read the same way as documents.
TEST_F(DocumentFileTest, ReadWholeFileReadsBytesAndReportsWhatCannotBeRead) {
    // The length argument keeps the embedded NUL, which would otherwise end the literal, and 0xFF
    // checks that bytes above 0x7F survive.
    const std::string bytes("41=A\r\n\0\xFF", 8);
    const auto read = readWholeFile(writeFile("game.tbl", bytes));
    ASSERT_TRUE(std::holds_alternative<std::string>(read));
    EXPECT_EQ(std::get<std::string>(read), bytes);
    fs::create_directory(m_folder / "tables");
    for (const std::string& path : {pathOf("missing.tbl"), pathOf("tables")}) {
        const auto failed = readWholeFile(path);
        ASSERT_TRUE(std::holds_alternative<FileError>(failed)) << path;
        EXPECT_EQ(std::get<FileError>(failed).path, path);
        EXPECT_FALSE(fileErrorReason(std::get<FileError>(failed)).empty());
    }
    EXPECT_FALSE(fs::exists(pathOf("missing.tbl")));
}

TEST_F(DocumentFileTest, SaveWritesTheEditedBytesAndKeepsLengthPermissionsAndInode) {
    // Each mode is set on a fresh 300-byte file, and the save must leave the mode bits exactly as
    // they were.
    for (const unsigned mode : {0644u, 0600u, 0755u, 0664u}) {
        const std::string path = writeFile("game.smc", std::string(300, 'x'));
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        auto loaded = Document::load(path);
        ASSERT_TRUE(std::holds_alternative<Document>(loaded));
        Document document = std::move(std::get<Document>(loaded));
        document.setByte(0, 'A');
        document.setByte(299, 'Z');
        EXPECT_TRUE(document.modified());

        // std::oct prints a failing mode in the same octal form as the loop values.
        EXPECT_FALSE(document.save().has_value()) << std::oct << mode;
        EXPECT_FALSE(document.modified());
        const std::string saved = contents(path);
        EXPECT_EQ(saved.size(), 300u);
        EXPECT_EQ(saved, "A" + std::string(298, 'x') + "Z");
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(info.st_ino, before.st_ino);  // the same file, not a copy under its name
        EXPECT_EQ(folderNames(), std::vector<std::string>{"game.smc"});
        // The file is removed so that each pass starts from a newly written file.
        fs::remove(path);
    }
}

// A ROM the user made read-only is not written, even by root; the edits stay to be saved.
TEST_F(DocumentFileTest, SaveRefusesAReadOnlyFileAndKeepsTheEdits) {
    const std::string path = writeFile("game.smc", "abc");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    auto loaded = Document::load(path);
    ASSERT_TRUE(std::holds_alternative<Document>(loaded));
    Document document = std::move(std::get<Document>(loaded));
    document.setByte(1, 'X');
    const auto error = document.save();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->path, path);
    EXPECT_NE(fileErrorReason(*error).find("read-only"), std::string::npos) << fileErrorReason(*error);
    EXPECT_TRUE(document.modified());
    // The file keeps its bytes and its 0444 mode, so the save neither wrote it nor changed its
    // permissions.
    EXPECT_EQ(contents(path), "abc");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"game.smc"});
}

// What another program did to the file between the open and the save.
struct BehindTheBack {
    const char* name;
    // Runs between the load and the first save, given the document's path.
    std::function<void(const std::string& path)> change;
    // What diskChange() must report after the change.
    DiskChange expected;
};

class DiskChangeTest : public DocumentFileTest, public ::testing::WithParamInterface<BehindTheBack> {};

TEST_P(DiskChangeTest, SaveSeesWhatChangedOnDisk) {
    const std::string path = writeFile("game.smc", std::string(2000, 'x'));
    auto loaded = Document::load(path);
    ASSERT_TRUE(std::holds_alternative<Document>(loaded));
    Document document = std::move(std::get<Document>(loaded));
    document.setByte(0, 'A');
    // An edit made only in memory is not a disk change.
    EXPECT_EQ(document.diskChange(), DiskChange::None);
    GetParam().change(path);
    EXPECT_EQ(document.diskChange(), GetParam().expected);

    // Unless told to, the save does not bring a deleted file back.
    if (GetParam().expected == DiskChange::Deleted) {
        const auto error = document.save();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->path, path);
        EXPECT_FALSE(fs::exists(path));
        EXPECT_TRUE(document.modified());
    }
    // A folder in the file's place cannot be saved over, so the rest runs only when the path holds
    // a file or nothing.
    if (fs::is_directory(path)) return;
    // save(true) writes whatever change was reported; in the Deleted case it creates the file
    // again.
    ASSERT_FALSE(document.save(true).has_value());
    EXPECT_EQ(contents(path), "A" + std::string(1999, 'x'));
    // The saved file is the one the next save compares with.
    EXPECT_EQ(document.diskChange(), DiskChange::None);
    // After more edits, a plain save must now succeed, since the disk matches what was last saved.
    document.setByte(1, 'B');
    ASSERT_FALSE(document.save().has_value());
    EXPECT_EQ(document.diskChange(), DiskChange::None);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiskChangeTest,
    ::testing::Values(BehindTheBack{"Nothing", [](const std::string&) {}, DiskChange::None},
                      BehindTheBack{"Deleted", [](const std::string& path) { fs::remove(path); }, DiskChange::Deleted},
                      // Same size, same time: only the inode tells.
                      BehindTheBack{"ReplacedByAnotherFile",
                                    [](const std::string& path) {
                                        struct stat old {};
                                        ::stat(path.c_str(), &old);
                                        std::ofstream(path + ".new", std::ios::binary) << std::string(2000, 'y');
                                        // utimensat takes the access time first, then the
                                        // modification time. Copying both from the old file gives
                                        // the same-sized replacement matching times before the
                                        // rename.
                                        const struct timespec times[2] = {old.st_atim, old.st_mtim};
                                        ::utimensat(AT_FDCWD, (path + ".new").c_str(), times, 0);
                                        fs::rename(path + ".new", path);
                                    },
                                    DiskChange::Changed},
                      BehindTheBack{"Truncated", [](const std::string& path) { fs::resize_file(path, 1000); },
                                    DiskChange::Changed},
                      BehindTheBack{"RewrittenInPlace",
                                    [](const std::string& path) {
                                        // Overwrites the first byte in place, then sets the
                                        // modification time to 1'000'000'000 seconds; UTIME_OMIT
                                        // leaves the access time as it was. Inode and size still
                                        // match.
                                        std::fstream(path, std::ios::in | std::ios::out | std::ios::binary) << "z";
                                        const struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
                                        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
                                    },
                                    DiskChange::Changed},
                      // Nothing to ask about: the save says it cannot write a folder.
                      BehindTheBack{"AFolderInItsPlace",
                                    [](const std::string& path) {
                                        fs::remove(path);
                                        fs::create_directory(path);
                                    },
                                    DiskChange::None}),
    [](const ::testing::TestParamInfo<BehindTheBack>& row) { return std::string(row.param.name); });

// A ROM opened through a link: the save reaches the file the link names and the link stays.
TEST_F(DocumentFileTest, SaveThroughALinkWritesTheLinkedFile) {
    fs::create_directory(m_folder / "library");
    const std::string real = writeFile("library/game.smc", "abc");
    const std::string link = pathOf("game.smc");
    // The document is opened through a symlink to library/game.smc.
    fs::create_symlink(real, link);
    auto loaded = Document::load(link);
    ASSERT_TRUE(std::holds_alternative<Document>(loaded));
    Document document = std::move(std::get<Document>(loaded));
    document.setByte(1, 'X');
    ASSERT_FALSE(document.save().has_value());
    // The link must still be a link, so the save did not put a regular file in its place.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(contents(real), "aXc");
    EXPECT_EQ(contents(link), "aXc");
}

TEST_F(DocumentFileTest, FailedSaveReportsAndKeepsTheEdits) {
    fs::create_directory(m_folder / "target");
    for (const std::string& path : {pathOf("nofolder/game.smc"), pathOf("target")}) {
        // Built straight from a path and bytes, without loading anything.
        Document document(path, std::vector<std::uint8_t>{1, 2, 3});
        document.setByte(1, 0x41);
        const auto error = document.save();
        ASSERT_TRUE(error.has_value()) << path;
        EXPECT_EQ(error->path, path);
        EXPECT_FALSE(fileErrorReason(*error).empty());
        EXPECT_TRUE(document.modified());
        EXPECT_EQ(document.bytes(), (std::vector<std::uint8_t>{1, 0x41, 3}));
    }
    // Saving to a folder's path must not leave a file inside that folder.
    EXPECT_TRUE(fs::is_directory(pathOf("target")));
    EXPECT_TRUE(fs::is_empty(pathOf("target")));
    EXPECT_EQ(folderNames(), std::vector<std::string>{"target"});
}

// overwrite writes only the bytes that fit before the end and returns how many it wrote: at offset
// 4 of a five-byte document, three new bytes give one written. An offset at or past the end, or an
// empty list of bytes, writes nothing and leaves modified() false.
TEST(DocumentEdit, OverwriteNeverChangesTheLength) {
    const struct {
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
        std::size_t written;
        std::vector<std::uint8_t> after;
    } cases[] = {
        {0, {9, 9}, 2, {9, 9, 3, 4, 5}}, {3, {9, 9}, 2, {1, 2, 3, 9, 9}}, {4, {9, 9, 9}, 1, {1, 2, 3, 4, 9}},
        {5, {9}, 0, {1, 2, 3, 4, 5}},    {100, {9}, 0, {1, 2, 3, 4, 5}},  {2, {}, 0, {1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        Document document("x.bin", {1, 2, 3, 4, 5});
        EXPECT_EQ(document.overwrite(c.offset, c.bytes), c.written) << c.offset;
        EXPECT_EQ(document.bytes(), c.after) << c.offset;
        EXPECT_EQ(document.modified(), c.written > 0) << c.offset;
    }
}

TEST(DocumentEdit, SetBytePastTheEndChangesNothing) {
    Document document("x.bin", {1, 2});
    // Offset 2 is one past the last byte of this two-byte document.
    document.setByte(2, 7);
    EXPECT_EQ(document.bytes(), (std::vector<std::uint8_t>{1, 2}));
    EXPECT_FALSE(document.modified());
    document.setByte(1, 7);
    EXPECT_EQ(document.bytes(), (std::vector<std::uint8_t>{1, 7}));
    EXPECT_TRUE(document.modified());
}

}  // namespace
}  // namespace tessary
