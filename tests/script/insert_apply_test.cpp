// The Script Insert command's steps around the reading of the script: the room the document
// gives the range, and the writing of the bytes with the page that shows them.
#include "script/insert_apply.h"
#include "script/script_messages.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/page_view.h"
#include "support/editor_fixture.h"
#include "support/temp_folder_fixture.h"

namespace tessary {
namespace {

using testing::countingBytes;
using testing::StartedEditor;

struct RoomCase {
    const char* name;
    long long start;
    long long end;
    std::size_t documentSize;
    std::size_t bytes;
    bool documentEnd;
};

class InsertRoomTest : public ::testing::TestWithParam<RoomCase> {};

TEST_P(InsertRoomTest, IsTheRangeCutAtTheDocumentsEnd) {
    const RoomCase& c = GetParam();
    const InsertRoom room = insertRoom(ScriptRange{RangeStatus::Ok, c.start, c.end}, c.documentSize);
    EXPECT_EQ(room.bytes, c.bytes);
    EXPECT_EQ(room.documentEnd, c.documentEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Script, InsertRoomTest,
    ::testing::Values(RoomCase{"InsideTheDocument", 16, 22, 100, 6, false},
                      RoomCase{"EndsAtTheLastByte", 90, 100, 100, 10, false},
                      RoomCase{"RunsPastTheEnd", 90, 110, 100, 10, true},
                      RoomCase{"StartsAtTheEnd", 100, 104, 100, 0, true},
                      RoomCase{"StartsPastTheEnd", 200, 210, 100, 0, true}, RoomCase{"EmptyRange", 5, 5, 100, 0, false},
                      RoomCase{"EmptyRangeAtTheEnd", 100, 100, 100, 0, false},
                      RoomCase{"LargestOffsets", 9'007'199'254'740'990, 9'007'199'254'740'991, 100, 0, true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ApplyInsert, WritesFromTheStartAndShowsTheStartsRow) {
    StartedEditor s(countingBytes(4096));
    const std::vector<std::uint8_t> bytes{0xAA, 0xBB};
    applyInsert(s.editor, ScriptRange{RangeStatus::Ok, 0x158, 0x160}, bytes);
    EXPECT_EQ(s.editor.HexFile()[0x157], 0x57);
    EXPECT_EQ(s.editor.HexFile()[0x158], 0xAA);
    EXPECT_EQ(s.editor.HexFile()[0x159], 0xBB);
    EXPECT_EQ(s.editor.HexFile()[0x15A], 0x5A);
    // 0x158 / 16 = 21.5, rounded half to even
    EXPECT_EQ(s.editor.scrollValue(), 22);
    EXPECT_EQ(s.hex.text(), buildPage(s.editor.HexFile(), 22 * 16, nullptr).hex);
    // The whole insert is one step of the history.
    EXPECT_TRUE(s.editor.document().modified());
    ASSERT_TRUE(s.editor.undo());
    EXPECT_EQ(s.editor.HexFile()[0x158], 0x58);
    EXPECT_EQ(s.editor.HexFile()[0x159], 0x59);
    EXPECT_FALSE(s.editor.document().modified());
}

TEST(ApplyInsert, RedrawsThePageWhenItsRowIsShownAlready) {
    StartedEditor s(countingBytes(4096));
    s.editor.setScrollValue(3);
    const std::u32string before = s.hex.text();
    applyInsert(s.editor, ScriptRange{RangeStatus::Ok, 48, 64}, std::vector<std::uint8_t>{0xAA});
    EXPECT_EQ(s.editor.scrollValue(), 3);
    EXPECT_NE(s.hex.text(), before);
    EXPECT_EQ(s.hex.text().substr(0, 2), U"AA");
}

TEST(ScriptUnreadable, NamesTheFileAndTheReason) {
    FileError missing;
    missing.path = "/scripts/a.txt";
    missing.code = ENOENT;
    EXPECT_EQ(scriptUnreadableMessage(missing),
              "The script could not be read.\n/scripts/a.txt: No such file or directory");
}

class ReadScriptFile : public testing::TempFolderTest {};

// A sparse file: 300 MiB long, next to nothing on disk. It is refused from its size, in a
// child process whose peak memory shows the file was never read.
TEST_F(ReadScriptFile, RefusesAFileOverTheLimitBeforeReadingIt) {
    const std::string path = pathOf("huge.txt");
    constexpr off_t kSize = off_t{300} << 20;
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kSize), 0);
    ::close(fd);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        const auto file = readScriptFile(path);
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        const auto* refusal = std::get_if<ScriptRefusal>(&file);
        const bool sameMessage =
            refusal && scriptRefusalMessage(*refusal) ==
                           scriptRefusalMessage(*scriptSizeRefusal(static_cast<std::uint64_t>(kSize)));
        const bool small = after.ru_maxrss - before.ru_maxrss < 64 * 1024;  // kilobytes
        ::_exit((sameMessage ? 0 : 1) | (small ? 0 : 2));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "not refused with the size message";
    EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "the file was read into memory";
}

TEST_F(ReadScriptFile, ReadsAFileWithinTheLimitAndTellsAMissingOne) {
    const std::string path = writeFile("script.txt", "h\r\n\r\nAB");
    const auto file = readScriptFile(path, 7);
    ASSERT_TRUE(std::holds_alternative<std::string>(file));
    EXPECT_EQ(std::get<std::string>(file), "h\r\n\r\nAB");
    EXPECT_TRUE(std::holds_alternative<ScriptRefusal>(readScriptFile(path, 6)));
    EXPECT_TRUE(std::holds_alternative<FileError>(readScriptFile(pathOf("missing.txt"))));
}

}  // namespace
}  // namespace tessary
