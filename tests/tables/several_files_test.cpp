// A table read from several files: one set of logical tables, switches reaching across the
// files, the first file's start table unless another is chosen.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "core/char_table.h"
#include "core/messages.h"
#include "core/page_view.h"
#include "core/table_load.h"
#include "core/text_codec.h"
#include "support/temp_folder_fixture.h"
#include "tables/table_codec.h"

namespace tessary {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The main text, switching to a kana table another file holds.
const std::string kMain = "@main\n41=a\n42=b\n!F0=[kana],2\n/FF=[END]\n";
const std::string kKana = "# kana\n@kana\n41=\xE3\x82\xA2\n42=\xE3\x82\xA4\n";

CharTable tableOf(const std::vector<std::string>& files) { return CharTable::fromFilesBytes(files); }

std::string pageText(const CharTable& table, const Bytes& document) {
    return toUtf8(buildPage(document, 0, &table).text);
}

std::string dumped(const CharTable& table, const Bytes& bytes) {
    return toUtf8(makeCodec(&table)->writer()->text(bytes));
}

Bytes inserted(const CharTable& table, std::u32string_view script) {
    const auto read = makeCodec(&table)->reader()->read(script, 0, InsertRoom{}, {});
    const ScriptBytes& result = std::get<ScriptBytes>(read);
    EXPECT_FALSE(result.loss.lost()) << toUtf8(script);
    return result.bytes;
}

TEST(SeveralFiles, SwitchIntoAnotherFileReadsAndInsertsThroughIt) {
    const CharTable table = tableOf({kMain, kKana});
    const Bytes bytes{0x41, 0xF0, 0x41, 0x42, 0x42, 0xFF};
    EXPECT_EQ(pageText(table, bytes), "aアイb[END]");
    EXPECT_EQ(dumped(table, bytes), "aアイb[END]\r\n");
    EXPECT_EQ(inserted(table, U"aアイb[END]"), bytes);
    // The start table is the first file's, whichever file comes first in the list.
    EXPECT_EQ(pageText(table, {0x42}), "b");
    EXPECT_EQ(pageText(tableOf({kKana, kMain}), {0x42}), "イ");
    // Alone, the first file does not know the table: the switch is a plain entry.
    EXPECT_EQ(pageText(tableOf({kMain}), {0xF0}), "[kana],2");
}

TEST(SeveralFiles, LogicalTablesFollowInFileOrder) {
    const CharTable table = tableOf({kMain, kKana, "; comments alone\n", "43=c\n"});
    ASSERT_NE(table.standard(), nullptr);
    const std::vector<LogicalTable>& tables = table.standard()->tables();
    ASSERT_EQ(tables.size(), 3u);  // a file of comments makes no table
    EXPECT_EQ(tables[0].ids, std::vector<std::u32string>{U"main"});
    EXPECT_EQ(tables[1].ids, std::vector<std::u32string>{U"kana"});
    EXPECT_EQ(tables[1].file, 1u);
    EXPECT_EQ(tables[1].line, 2u);
    EXPECT_TRUE(tables[2].ids.empty());
    EXPECT_EQ(tables[2].file, 3u);
    // The last file's entries before any "@" line are not the start table's.
    EXPECT_EQ(pageText(table, {0x43}), pageText(tableOf({kMain}), {0x43}));
    EXPECT_EQ(table.fileCount(), 4u);
}

TEST(SeveralFiles, SimpleFormFirstFileIsReadInTheStandardForm) {
    const CharTable table = tableOf({"41=a\n/=FF\n", "@kana\n41=\xE3\x82\xA2\n"});
    EXPECT_EQ(table.form(), TableForm::Standard);
    EXPECT_TRUE(table.entries().empty());
    EXPECT_EQ(pageText(table, {0x41, 0xFF}), "a/");
    // The kept text, which the table editor shows, is the first file's.
    EXPECT_EQ(table.txtTempTable(), U"41=a\r\n/=FF\r\n");
}

TEST(SeveralFiles, ChosenStartTableReadsAndWritesFromTheStart) {
    const CharTable first = tableOf({kMain, kKana});
    const CharTable kana = first.withStartTable(1);
    EXPECT_EQ(kana.startTable(), 1u);
    EXPECT_EQ(kana.standard()->tables()[0].ids, std::vector<std::u32string>{U"kana"});
    EXPECT_EQ(pageText(kana, {0x41, 0x42}), "アイ");
    EXPECT_EQ(inserted(kana, U"イア"), (Bytes{0x42, 0x41}));
    EXPECT_EQ(pageText(kana.withStartTable(0), {0x41}), "a");
    // A single standard file chooses among its own tables, and a place past them is the first.
    const CharTable one = tableOf({"@main\n41=a\n@other\n41=z\n"});
    EXPECT_EQ(pageText(one.withStartTable(1), {0x41}), "z");
    EXPECT_EQ(one.withStartTable(7).startTable(), 0u);
    EXPECT_EQ(pageText(one.withStartTable(7), {0x41}), "a");
}

class SeveralFilesLoad : public testing::TempFolderTest {};

TEST_F(SeveralFilesLoad, WarningsNameTheFileAndLine) {
    const std::string main = writeFile("main.tbl", kMain + "!F1=[nowhere],1\n");
    const std::string kana = writeFile("kana.tbl", kKana + "!F2=[elsewhere],1\nnot an entry\n41=\xE3\x82\xA6\n");
    const std::string loose = writeFile("loose.tbl", "# before any table\n43=c\n44=d\n@more\n45=e\n");
    const auto loaded = loadTableFiles({main, kana, loose});
    ASSERT_TRUE(std::holds_alternative<LoadedTable>(loaded));
    const TableLoadWarnings& warnings = std::get<LoadedTable>(loaded).warnings;
    EXPECT_EQ(warnings.unknownTargets, 2u);
    EXPECT_EQ(warnings.firstUnknownTarget, "nowhere");
    EXPECT_EQ(warnings.firstUnknownTargetFile, 0u);
    EXPECT_EQ(warnings.firstUnknownTargetLine, 6u);
    EXPECT_EQ(warnings.unreadLines, 1u);
    EXPECT_EQ(warnings.firstUnreadFile, 1u);
    EXPECT_EQ(warnings.firstUnreadLine, 6u);
    // 41 is in @main and twice in @kana: counted once, in the kana file.
    EXPECT_EQ(warnings.duplicateKeys, 1u);
    EXPECT_EQ(warnings.firstDuplicateFile, 1u);
    EXPECT_EQ(warnings.firstDuplicateLaterLine, 7u);
    EXPECT_EQ(warnings.unnamedTables, 1u);
    EXPECT_EQ(warnings.firstUnnamedTableFile, 2u);
    EXPECT_EQ(warnings.firstUnnamedTableLine, 2u);

    const std::vector<std::string> names{"main.tbl", "kana.tbl", "loose.tbl"};
    const std::vector<std::string> messages = tableLoadWarningMessages(warnings, names);
    ASSERT_FALSE(messages.empty());
    const std::string& message = messages.front();
    EXPECT_NE(message.find("the first is @nowhere, on line 6 of main.tbl."), std::string::npos) << message;
    EXPECT_NE(message.find("the first is line 6 of kana.tbl."), std::string::npos) << message;
    EXPECT_NE(message.find("on lines 3 and 7 of kana.tbl."), std::string::npos) << message;
    EXPECT_NE(message.find("no switch can reach; the first is line 2 of loose.tbl."), std::string::npos) << message;
}

TEST_F(SeveralFilesLoad, AnUnreadableFileIsNamedAndNothingIsLoaded) {
    const std::string main = writeFile("main.tbl", kMain);
    const auto loaded = loadTableFiles({main, pathOf("missing.tbl")});
    ASSERT_TRUE(std::holds_alternative<TableLoadError>(loaded));
    EXPECT_EQ(std::get<TableLoadError>(loaded).path, pathOf("missing.tbl"));
}

TEST_F(SeveralFilesLoad, OneFileReadsAsBefore) {
    const std::string main = writeFile("main.tbl", kMain + "!F1=[nowhere],1\n");
    const auto one = loadTableFiles({main});
    const auto before = loadTableFile(main);
    const TableLoadWarnings& warnings = std::get<LoadedTable>(one).warnings;
    EXPECT_EQ(warnings.firstUnknownTargetLine, std::get<LoadedTable>(before).warnings.firstUnknownTargetLine);
    EXPECT_EQ(tableLoadWarningMessages(warnings, std::vector<std::string>{"main.tbl"}),
              tableLoadWarningMessages(warnings, "main.tbl"));
    EXPECT_EQ(tableLoadWarningMessages(warnings, "main.tbl").front().find(" of main.tbl"), std::string::npos);
}

}  // namespace
}  // namespace tessary
