#include "core/table_load.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/messages.h"
#include "support/temp_folder_fixture.h"

namespace tessary {
namespace {

struct LoadCase {
    const char* name;
    std::string file;  // the table file's bytes; "<folder>" makes the path a folder
    std::int64_t limit;
    // An error's whole message, or the warnings' messages (the file named "t.tbl").
    std::optional<std::string> error;
    std::vector<std::string> warnings;
    std::size_t entries = 0;  // of a table that loads (simple form)
};

class LoadTableFileTest : public testing::TempFolderTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTableFileTest, LoadsOrTellsWhy) {
    const LoadCase& c = GetParam();
    std::string path = pathOf("t.tbl");
    if (c.file == "<folder>")
        ASSERT_TRUE(std::filesystem::create_directory(path));
    else if (c.file != "<missing>")
        writeFile("t.tbl", c.file);
    auto loaded = loadTableFile(path, c.limit);
    if (c.error) {
        ASSERT_TRUE(std::holds_alternative<TableLoadError>(loaded));
        std::string expected = *c.error;
        expected.replace(expected.find("PATH"), 4, path);
        EXPECT_EQ(tableLoadErrorMessage(std::get<TableLoadError>(loaded)), expected);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<LoadedTable>(loaded));
    const LoadedTable& table = std::get<LoadedTable>(loaded);
    EXPECT_EQ(tableLoadWarningMessages(table.warnings, "t.tbl"), c.warnings);
    EXPECT_EQ(table.warnings.any(), !c.warnings.empty());
    EXPECT_EQ(table.stamp, stampOf(path));
    // The file's own lines are kept beside the parsed table, for the table editor's saves.
    EXPECT_EQ(table.file.lines.empty(), c.file.empty());
    if (c.entries > 0) {
        EXPECT_EQ(table.table.entries().size(), c.entries);
    }
}

const std::string kLong = "00=" + std::string(300, 'x') + "\r\n01=" + std::string(257, 'y') + "\r\n41=A\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadTableFileTest,
    ::testing::Values(
        LoadCase{"Simple", "41=A\r\n42=B\r\n", kTableFileLimit, std::nullopt, {}, 2},
        LoadCase{"Empty", "", kTableFileLimit, std::nullopt, {}},
        LoadCase{"AtTheLimit", "41=A\n", 5, std::nullopt, {}, 1},
        LoadCase{"OverTheLimit",
                 "41=AB\n",
                 5,
                 "Cannot read the table file PATH:\nit is larger than 0 MiB, the most a table file may hold",
                 {}},
        LoadCase{
            "Missing", "<missing>", kTableFileLimit, "Cannot read the table file PATH:\nNo such file or directory", {}},
        LoadCase{
            "Folder", "<folder>", kTableFileLimit, "Cannot read the table file PATH:\nit is a folder, not a file", {}},
        LoadCase{"UnreadLines",
                 "8140=x\nnonsense\n41=A\nZZ=y\n",
                 kTableFileLimit,
                 std::nullopt,
                 {"2 line(s) of the table t.tbl are neither entries nor comments and give no byte a meaning; the "
                  "first is line 2."}},
        LoadCase{"ShortenedTexts",
                 kLong,
                 kTableFileLimit,
                 std::nullopt,
                 {"2 byte value(s) of the table t.tbl have a text longer than 256 characters; the page shows the "
                  "first 255 and \u2026."},
                 3},
        // What the table does not use comes in one message, a line for each kind.
        LoadCase{"CharacterFirst",
                 "G=$47\r\nH=$48\r\n0-9=$D0\r\n==$FE\r\n",
                 kTableFileLimit,
                 std::nullopt,
                 {"4 line(s) of the table t.tbl are neither entries nor comments and give no byte a meaning; the "
                  "first is line 1. It looks like a table written character first (text=$hex), which Tessary does "
                  "not read.\nThe table t.tbl gives no byte value a text."}},
        LoadCase{"CharacterFirstStandard",
                 "@main\n41=A\nG=$47\nH=$48\n",
                 kTableFileLimit,
                 std::nullopt,
                 {"2 line(s) of the table t.tbl are neither entries nor comments and give no byte a meaning; the "
                  "first is line 3. It looks like a table written character first (text=$hex), which Tessary does "
                  "not read."}},
        // Lines without "=" are the simple form's notes; one "=$hex" line of three is no hint.
        LoadCase{"SimpleUnreadLines",
                 "41=A\nnotes are fine\nZZ=y\nG=$47\nQ=\n",
                 kTableFileLimit,
                 std::nullopt,
                 {"3 line(s) of the table t.tbl are neither entries nor comments and give no byte a meaning; the "
                  "first is line 3."},
                 4},
        LoadCase{"SimpleDuplicates",
                 "41=A\n42=B\n41=a\n*=0A\n41=x\n*=0B\n",
                 kTableFileLimit,
                 std::nullopt,
                 {"3 entry(ies) of the table t.tbl repeat a key given on an earlier line; the first is 41, on lines "
                  "1 and 3."},
                 6},
        LoadCase{"StandardDuplicates",
                 "8140=x\n41=A\n8140=y\n/FF\n/FF=<end>\nZZ\n",
                 kTableFileLimit,
                 std::nullopt,
                 {"1 line(s) of the table t.tbl are neither entries nor comments and give no byte a meaning; the "
                  "first is line 6.\n2 entry(ies) of the table t.tbl repeat a key given on an earlier line; the "
                  "first is 8140, on lines 1 and 3."}},
        LoadCase{"SimpleNoText",
                 "only notes here\n*=0A\n/=00\n",
                 kTableFileLimit,
                 std::nullopt,
                 {"The table t.tbl gives no byte value a text."}},
        LoadCase{"StandardNoText",
                 "@main\n# ends only\n/FF\n*FE\n",
                 kTableFileLimit,
                 std::nullopt,
                 {"The table t.tbl gives no byte value a text."}},
        // Comments, a table ID, one key as a text and an end entry, "*=XX": all used.
        LoadCase{"CleanStandard",
                 "@main\n# c\n; c\n8140=x\n41=A\n/41=<end>\n*=0A\n$F0=<name>,1\n",
                 kTableFileLimit,
                 std::nullopt,
                 {}},
        LoadCase{"CleanSimple", "41=A\n\nnote\n*=0A\n/=00\n0A=\n", kTableFileLimit, std::nullopt, {}, 4}),
    [](const auto& param) { return std::string(param.param.name); });

// The message names the real limit in whole MiB.
TEST(TableLoadMessages, TheLimitIsNamedInMebibytes) {
    TableLoadError error{TableLoadError::Kind::TooLarge, "big.tbl", {}, kTableFileLimit};
    EXPECT_EQ(tableLoadErrorMessage(error),
              "Cannot read the table file big.tbl:\nit is larger than 16 MiB, the most a table file may hold");
    error.kind = TableLoadError::Kind::OutOfMemory;
    EXPECT_EQ(tableLoadErrorMessage(error),
              "Cannot read the table file big.tbl:\nthere is not enough memory to hold it");
}

}  // namespace
}  // namespace tessary
