#include "core/table_save.h"
#include "core/messages.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/char_table.h"

namespace tessary {
namespace {

struct SaveCase {
    const char* name;
    std::string file;  // the table file as read
    std::u32string editorText;
    std::u32string shown;
    std::string bytes;
};

class PrepareTableSaveTest : public testing::TestWithParam<SaveCase> {};

TEST_P(PrepareTableSaveTest, WritesTheEditorTextWithEachLinesEnd) {
    const SaveCase& c = GetParam();
    const auto prepared = prepareTableSave(c.editorText, TableFileText::fromFileBytes(c.file));
    ASSERT_TRUE(prepared.has_value());
    EXPECT_EQ(prepared->shownText, c.shown);
    EXPECT_EQ(prepared->fileBytes, c.bytes);
    // What the next save compares with is the file as now written.
    EXPECT_EQ(prepared->written.lines, TableFileText::fromFileBytes(c.bytes).lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrepareTableSaveTest,
    testing::Values(
        SaveCase{"FinalLineEnd", "41=A\r\n42=B\r\n", U"41=A\r\n42=B\r\n", U"41=A\r\n42=B", "41=A\r\n42=B\r\n"},
        // A second save in one run starts from text without the final CR LF: nothing is cut.
        SaveCase{"NoFinalLineEnd", "41=A\r\n42=B\r\n", U"41=A\r\n42=B", U"41=A\r\n42=B", "41=A\r\n42=B\r\n"},
        SaveCase{"OnlyOneOfTwoRemoved", "41=A\r\n\r\n", U"41=A\r\n\r\n", U"41=A\r\n", "41=A\r\n\r\n"},
        SaveCase{"EmptyText", "", U"", U"", ""}, SaveCase{"EmptiedText", "41=A\r\n", U"\r\n", U"", "\r\n"},
        SaveCase{"LfFile", "41=A\n", U"41=A\r\n42=B\r\n", U"41=A\r\n42=B", "41=A\n42=B\n"},
        SaveCase{"Latin1File", "E9=\xE9\r\n", U"E9=\u00E9\r\nA0=\u00A0\r\n", U"E9=\u00E9\r\nA0=\u00A0",
                 "E9=\xE9\r\nA0=\xA0\r\n"},
        // Shift-JIS and Windows-1252 tables are written back in their own encoding.
        SaveCase{"ShiftJisFile", "82A0=\x82\xA0\r\n", U"82A0=\u3042\r\n889F=\u4E9C\r\n", U"82A0=\u3042\r\n889F=\u4E9C",
                 "82A0=\x82\xA0\r\n889F=\x88\x9F\r\n"},
        SaveCase{"Windows1252File", "85=\x85\n", U"85=\u2026\r\n80=\u20AC\r\n", U"85=\u2026\r\n80=\u20AC",
                 "85=\x85\n80=\x80\n"},
        SaveCase{"Utf8WithMark",
                 "\xEF\xBB\xBF"
                 "41=A\r\n",
                 U"82A0=\u3042\r\n", U"82A0=\u3042",
                 "\xEF\xBB\xBF"
                 "82A0=\xE3\x81\x82\r\n"},
        // Unedited, a file gives back its bytes: mixed line ends, no final line end.
        SaveCase{"MixedLineEnds", "41=A\r\n42=B\n43=C\r44=D", U"41=A\r\n42=B\r\n43=C\r\n44=D\r\n",
                 U"41=A\r\n42=B\r\n43=C\r\n44=D", "41=A\r\n42=B\n43=C\r44=D"},
        // Line and paragraph separators are an entry's text, not line ends.
        SaveCase{"SeparatorsInEntries", "E2=\xE2\x80\xA8\r\nE3=\xE2\x80\xA9\r\n", U"E2=\u2028\r\nE3=\u2029\r\n",
                 U"E2=\u2028\r\nE3=\u2029", "E2=\xE2\x80\xA8\r\nE3=\xE2\x80\xA9\r\n"},
        // Edited: untouched lines keep their ends; a changed line keeps the one it had; an
        // added line takes the end of the line before it.
        SaveCase{"EditedMixedLineEnds", "41=A\r\n42=B\n43=C\r44=D\n45=E\r\n",
                 U"41=A\r\n42=b\r\n4A=J\r\n44=D\r\n45=E\r\n", U"41=A\r\n42=b\r\n4A=J\r\n44=D\r\n45=E",
                 "41=A\r\n42=b\n4A=J\r44=D\n45=E\r\n"},
        SaveCase{"AddedLinesTakeThePreviousEnd", "41=A\n42=B\r\n", U"40=@\r\n41=A\r\n41=a\r\n42=B\r\n43=C\r\n",
                 U"40=@\r\n41=A\r\n41=a\r\n42=B\r\n43=C", "40=@\n41=A\n41=a\n42=B\r\n43=C\r\n"},
        SaveCase{"LastLineNoLongerLast", "41=A\n42=B", U"41=A\r\n42=B\r\n43=C", U"41=A\r\n42=B\r\n43=C",
                 "41=A\n42=B\n43=C\n"},
        // A CR followed by an empty line ended by LF would read back as one CR LF.
        SaveCase{"EmptyLineAfterCr", "x\ry\n\n", U"x\r\n\r\n", U"x\r\n", "x\r\r"},
        // An empty last line in place of one without an end keeps an end: it would vanish.
        SaveCase{"EmptyLineInPlaceOfUnendedLast", "41=A\r\nB", U"41=A\r\n\r\n", U"41=A\r\n", "41=A\r\n\r\n"}),
    [](const testing::TestParamInfo<SaveCase>& row) { return std::string(row.param.name); });

// The bytes about to be written, read the way the next start reads them: a save whose file
// would read as other lines is flagged, with a question offering UTF-8 with a mark.
struct ReadBackCase {
    const char* name;
    std::string file;
    std::u32string editorText;
    std::size_t changedLines;  // 0: nothing asked
    std::size_t firstChangedLine;
    const char* question;  // a part of it
};

class TableReadBackTest : public testing::TestWithParam<ReadBackCase> {};

TEST_P(TableReadBackTest, IsAskedOnlyWhenTheTableWouldReadOtherwise) {
    const ReadBackCase& c = GetParam();
    const TableFileText kept = TableFileText::fromFileBytes(c.file);
    const auto prepared = prepareTableSave(c.editorText, kept);
    ASSERT_TRUE(prepared.has_value());
    const auto question = tableSaveQuestion(c.editorText, kept);
    const TableFileText read = TableFileText::fromFileBytes(prepared->fileBytes);
    if (c.changedLines == 0) {
        EXPECT_FALSE(prepared->readBack.has_value());
        EXPECT_FALSE(question.has_value());
        EXPECT_EQ(read.lines, prepared->written.lines);
        return;
    }
    ASSERT_TRUE(prepared->readBack.has_value());
    EXPECT_EQ(prepared->readBack->changedLines, c.changedLines);
    EXPECT_EQ(prepared->readBack->firstChangedLine, c.firstChangedLine);
    ASSERT_TRUE(question.has_value());
    EXPECT_NE(toUtf8(question->text).find(c.question), std::string::npos) << toUtf8(question->text);
    // Saved the other way, every line reads back as the editor holds it.
    const auto instead = prepareTableSave(c.editorText, question->instead);
    ASSERT_TRUE(instead.has_value());
    EXPECT_FALSE(instead->readBack.has_value());
    EXPECT_TRUE(instead->fileBytes.starts_with("\xEF\xBB\xBF"));
    const TableFileText again = TableFileText::fromFileBytes(instead->fileBytes);
    EXPECT_EQ(again.format.encoding, TextEncoding::Utf8);
    EXPECT_EQ(again.lines, instead->written.lines);
    EXPECT_EQ(CharTable::fromFileBytes(instead->fileBytes).txtTempTable(), c.editorText);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableReadBackTest,
    testing::Values(
        // "ƒA" is the katakana "ア" in Shift-JIS: the whole Windows-1252 file reads as Japanese.
        ReadBackCase{"Windows1252TurnsShiftJis", "41=A\r\nA2=\xA2\r\nA3=\xA3\r\n",
                     U"41=A\r\nA2=\u00A2\r\nA3=\u00A3\r\n83=\u0192A\r\n", 3, 2,
                     "Saved as Windows-1252, this table would read back as Shift-JIS, and 3 lines of it would change "
                     "meaning (the first is line 2).\n\nSave it as UTF-8 with a byte-order mark instead"},
        ReadBackCase{"Windows1252TurnsUtf8", "41=A\r\nE9=\xE9\r\n", U"41=A\r\nC3=\u00C3\u00A9\r\n", 1, 2,
                     "would read back as UTF-8, and 1 line of it would change meaning (the first is line 2)"},
        ReadBackCase{"Utf8StaysUtf8", "41=A\r\n", U"41=A\r\n82A0=\u3042\r\nE9=\u00E9\r\n", 0, 0, ""},
        ReadBackCase{"ShiftJisStaysShiftJis", "82A0=\x82\xA0\r\n", U"82A0=\u3042\r\n82A2=\u3044\r\nA2=\uFF62\r\n", 0, 0,
                     ""},
        ReadBackCase{"Windows1252StaysWindows1252", "E9=\xE9\r\n", U"E9=\u00E9\r\nA2=\u00A2\r\n80=\u20AC\r\n", 0, 0,
                     ""},
        // Edited down to ASCII, it reads as UTF-8 with every line the same: nothing to ask.
        ReadBackCase{"Windows1252EditedToAscii", "E9=\xE9\r\n", U"41=A\r\n", 0, 0, ""},
        ReadBackCase{"Utf16",
                     std::string("\xFF\xFE"
                                 "4\0"
                                 "1\0=\0A\0\r\0\n\0",
                                 14),
                     U"41=A\r\nE9=\u00E9\u20AC\r\n", 0, 0, ""}),
    [](const testing::TestParamInfo<ReadBackCase>& row) { return std::string(row.param.name); });

TEST(SaveTableFile, RefusesBytesThatWouldReadBackAsAnotherTable) {
    char folder[] = "/tmp/tessary-table-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/game.tbl";
    const std::string original = "41=A\r\nA2=\xA2\r\n";
    std::ofstream(path, std::ios::binary) << original;
    const auto result =
        saveTableFile(path, U"41=A\r\nA2=\u00A2\r\n83=\u0192A\r\n", TableFileText::fromFileBytes(original));
    ASSERT_TRUE(std::holds_alternative<FileError>(result));
    EXPECT_NE(fileErrorReason(std::get<FileError>(result)).find("would read back as Shift-JIS"), std::string::npos);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), original);
    std::filesystem::remove_all(folder);
}

TEST(PrepareTableSave, RefusesCharactersTheFileCannotStore) {
    EXPECT_FALSE(prepareTableSave(U"82A0=\u3042\r\n", TableFileText::fromFileBytes("41=\xE9\r\n")).has_value());
    EXPECT_FALSE(prepareTableSave(U"E9=\u00E9\r\n", TableFileText::fromFileBytes("82A0=\x82\xA0\r\n")).has_value());
}

// The save names the character and the encoding, and leaves the file as it was.
TEST(SaveTableFile, NamesTheCharacterTheEncodingCannotStore) {
    char folder[] = "/tmp/tessary-table-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/game.tbl";
    const std::string original = "82A0=\x82\xA0\r\n";
    std::ofstream(path, std::ios::binary) << original;
    const auto result = saveTableFile(path, U"82A0=\u3042\r\nE9=\u00E9\r\n", TableFileText::fromFileBytes(original));
    ASSERT_TRUE(std::holds_alternative<FileError>(result));
    const std::string reason = fileErrorReason(std::get<FileError>(result));
    EXPECT_NE(reason.find("\"\xC3\xA9\" (U+00E9)"), std::string::npos) << reason;
    EXPECT_NE(reason.find("Shift-JIS"), std::string::npos) << reason;
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), original);
    std::filesystem::remove_all(folder);
}

std::string readBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each file read by the table survives an unchanged save of its kept text, byte for byte.
TEST(PrepareTableSave, KeptTextSavesBackAsRead) {
    std::vector<std::string> files{"41=A\r\n42=B\r\n",
                                   "41=A\n42=B\n",
                                   "41=\xE9\r\n",
                                   "82A0=\x82\xA0\n/FF=<end>",
                                   "80=e \r\n85=\x85\r\n81=\x81\r\n",
                                   std::string("\xEF\xBB\xBF") + "41=\xC3\xA9\r\n",
                                   "41=A\r\n42=B",
                                   "\r\n\n\r",
                                   "41=A\n\r\n42=B\r\r\n",
                                   "E2=\xE2\x80\xA8\n"};
    for (const char* name : {"ascii.tbl", "medarot1.tbl", "telefang-patch.tbl"})
        files.push_back(readBytes(std::string(TESSARY_REAL_DATA) + "/" + name));
    for (const std::string& bytes : files) {
        ASSERT_FALSE(bytes.empty());
        const CharTable table = CharTable::fromFileBytes(bytes);
        const auto prepared = prepareTableSave(table.txtTempTable(), TableFileText::fromFileBytes(bytes));
        ASSERT_TRUE(prepared.has_value()) << bytes.substr(0, 40);
        EXPECT_EQ(prepared->fileBytes, bytes) << bytes.substr(0, 40);
    }
}

// Random edits of a file whose lines have every kind of end: each line left alone keeps
// its own end, and the text is always what the editor held.
TEST(PrepareTableSave, UntouchedLinesKeepTheirEndsUnderRandomEdits) {
    std::mt19937 random(20240611);
    const char32_t* const ends[] = {U"\r\n", U"\n", U"\r"};
    for (int round = 0; round < 40; ++round) {
        TableFileText file;
        std::u32string fileText;
        const int lineCount = 1 + static_cast<int>(random() % 300);
        for (int i = 0; i < lineCount; ++i) {
            TableFileText::Line line{U"L" + std::u32string(1, static_cast<char32_t>(U'0' + i % 10)) +
                                         std::u32string(static_cast<std::size_t>(i / 10), U'x'),
                                     ends[random() % 3]};
            fileText += line.text + line.end;
            file.lines.push_back(line);
        }
        // Edits: delete, change or add lines; new texts are unique, so the lines left alone
        // are exactly those whose text is still there.
        std::vector<TableFileText::Line> edited = file.lines;
        const int edits = round == 39 ? 1500 : static_cast<int>(random() % 12);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = edited.empty() ? 0 : random() % edited.size();
            const std::u32string fresh = U"N" + fromUtf8(std::to_string(round * 10000 + e));
            switch (random() % 3) {
                case 0:
                    if (!edited.empty()) edited.erase(edited.begin() + static_cast<std::ptrdiff_t>(at));
                    break;
                case 1:
                    if (!edited.empty()) edited[at] = {fresh, U""};
                    break;
                default: edited.insert(edited.begin() + static_cast<std::ptrdiff_t>(at), {fresh, U""}); break;
            }
        }
        std::u32string editorText;
        for (const auto& line : edited) editorText += line.text + U"\r\n";
        const auto prepared = prepareTableSave(editorText, TableFileText::fromFileBytes(toUtf8(fileText)));
        ASSERT_TRUE(prepared.has_value());
        const TableFileText saved = TableFileText::fromFileBytes(prepared->fileBytes);
        ASSERT_EQ(saved.lines.size(), edited.size()) << round;
        for (std::size_t i = 0; i < edited.size(); ++i) {
            EXPECT_EQ(saved.lines[i].text, edited[i].text) << round;
            if (edits < 1000 && !edited[i].end.empty()) {
                EXPECT_EQ(saved.lines[i].end, edited[i].end) << round << " " << i;
            }
        }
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
    const auto saved = saveTableFile(file, U"41=A\r\n42=B\r\n", TableFileText::fromFileBytes("41=A\n"));
    ASSERT_TRUE(std::holds_alternative<TableSaveResult>(saved));
    EXPECT_EQ(std::get<TableSaveResult>(saved).shownText, U"41=A\r\n42=B");
    EXPECT_EQ(contents(file), "41=A\n42=B\n");
}

TEST_F(SaveTableFileTest, FailureNamesThePathAndKeepsTheOldFile) {
    const std::string file = path("game.tbl");
    write(file, "41=A\r\n");
    const auto unstorable = saveTableFile(file, U"82A0=\u3042\r\n", TableFileText::fromFileBytes("41=\xE9\r\n"));
    ASSERT_TRUE(std::holds_alternative<FileError>(unstorable));
    EXPECT_EQ(std::get<FileError>(unstorable).path, file);
    EXPECT_FALSE(fileErrorReason(std::get<FileError>(unstorable)).empty());
    EXPECT_EQ(contents(file), "41=A\r\n");

    const std::string missingFolder = path("gone/game.tbl");
    const auto unwritable = saveTableFile(missingFolder, U"41=A\r\n", {});
    ASSERT_TRUE(std::holds_alternative<FileError>(unwritable));
    EXPECT_EQ(std::get<FileError>(unwritable).path, missingFolder);

    std::filesystem::create_directory(path("folder.tbl"));
    EXPECT_TRUE(std::holds_alternative<FileError>(saveTableFile(path("folder.tbl"), U"41=A\r\n", {})));
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), std::filesystem::directory_iterator()), 2);
}

}  // namespace
}  // namespace tessary
