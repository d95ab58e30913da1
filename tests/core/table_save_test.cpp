#include "core/table_save.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "core/char_table.h"

namespace tessary {
namespace {

struct SaveCase {
    const char* name;
    std::u32string editorText;
    TextFormat format;
    std::u32string shown;
    std::string bytes;
};

class PrepareTableSaveTest : public testing::TestWithParam<SaveCase> {};

TEST_P(PrepareTableSaveTest, RemovesOneFinalLineEndAndAddsOne) {
    const SaveCase& c = GetParam();
    const auto prepared = prepareTableSave(c.editorText, c.format);
    ASSERT_TRUE(prepared.has_value());
    EXPECT_EQ(prepared->shownText, c.shown);
    EXPECT_EQ(prepared->fileBytes, c.bytes);
}

const TextFormat kCrLf{};
const TextFormat kLf{TextEncoding::Utf8, false, LineEnd::Lf};
const TextFormat kLatin1{TextEncoding::Latin1, false, LineEnd::CrLf};
const TextFormat kBom{TextEncoding::Utf8, true, LineEnd::CrLf};

INSTANTIATE_TEST_SUITE_P(
    Cases, PrepareTableSaveTest,
    testing::Values(
        SaveCase{"FinalLineEnd", U"41=A\r\n42=B\r\n", kCrLf, U"41=A\r\n42=B", "41=A\r\n42=B\r\n"},
        // A second save in one run starts from text without the final CR LF: nothing is cut.
        SaveCase{"NoFinalLineEnd", U"41=A\r\n42=B", kCrLf, U"41=A\r\n42=B", "41=A\r\n42=B\r\n"},
        SaveCase{"OnlyOneOfTwoRemoved", U"41=A\r\n\r\n", kCrLf, U"41=A\r\n", "41=A\r\n\r\n"},
        SaveCase{"EmptyText", U"", kCrLf, U"", "\r\n"},
        SaveCase{"LfFile", U"41=A\r\n42=B\r\n", kLf, U"41=A\r\n42=B", "41=A\n42=B\n"},
        SaveCase{"Latin1File", U"E9=\u00E9\r\nA0=\u00A0\r\n", kLatin1, U"E9=\u00E9\r\nA0=\u00A0",
                 "E9=\xE9\r\nA0=\xA0\r\n"},
        SaveCase{"Utf8WithMark", U"82A0=\u3042\r\n", kBom, U"82A0=\u3042", "\xEF\xBB\xBF" "82A0=\xE3\x81\x82\r\n"}),
    [](const testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

TEST(PrepareTableSave, RefusesCharactersTheFileCannotStore) {
    EXPECT_FALSE(prepareTableSave(U"82A0=\u3042\r\n", kLatin1).has_value());
}

// Each file format read by the table survives an unchanged save of its kept text.
TEST(PrepareTableSave, KeptTextSavesBackAsRead) {
    for (const std::string& bytes : {std::string("41=A\r\n42=B\r\n"), std::string("41=A\n42=B\n"),
                                    std::string("41=\xE9\r\n"), std::string("\xEF\xBB\xBF" "41=\xC3\xA9\r\n")}) {
        const CharTable table = CharTable::fromFileBytes(bytes);
        const auto prepared = prepareTableSave(table.txtTempTable(), table.fileFormat());
        ASSERT_TRUE(prepared.has_value()) << bytes;
        EXPECT_EQ(prepared->fileBytes, bytes);
    }
}

class SaveTableFileTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tessary-table-save-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string path(const char* name) const { return (m_dir / name).string(); }
    static std::string contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void write(const std::string& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    }

    std::filesystem::path m_dir;
};

TEST_F(SaveTableFileTest, WritesTheFileAndReturnsTheShownText) {
    const std::string file = path("game.tbl");
    write(file, "41=A\n");
    const auto saved = saveTableFile(file, U"41=A\r\n42=B\r\n", kLf);
    ASSERT_TRUE(std::holds_alternative<std::u32string>(saved));
    EXPECT_EQ(std::get<std::u32string>(saved), U"41=A\r\n42=B");
    EXPECT_EQ(contents(file), "41=A\n42=B\n");
}

TEST_F(SaveTableFileTest, FailureNamesThePathAndKeepsTheOldFile) {
    const std::string file = path("game.tbl");
    write(file, "41=A\r\n");
    const auto unstorable = saveTableFile(file, U"82A0=\u3042\r\n", kLatin1);
    ASSERT_TRUE(std::holds_alternative<FileError>(unstorable));
    EXPECT_EQ(std::get<FileError>(unstorable).path, file);
    EXPECT_FALSE(std::get<FileError>(unstorable).reason.empty());
    EXPECT_EQ(contents(file), "41=A\r\n");

    const std::string missingFolder = path("gone/game.tbl");
    const auto unwritable = saveTableFile(missingFolder, U"41=A\r\n", kCrLf);
    ASSERT_TRUE(std::holds_alternative<FileError>(unwritable));
    EXPECT_EQ(std::get<FileError>(unwritable).path, missingFolder);

    std::filesystem::create_directory(path("folder.tbl"));
    EXPECT_TRUE(std::holds_alternative<FileError>(saveTableFile(path("folder.tbl"), U"41=A\r\n", kCrLf)));
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), std::filesystem::directory_iterator()), 2);
}

}  // namespace
}  // namespace tessary
