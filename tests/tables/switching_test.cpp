// Logical tables and table switching: the page, typing, search, dump and insert all read a
// byte in the table the reading is in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include "core/char_table.h"
#include "core/page_view.h"
#include "core/table_load.h"
#include "core/text_codec.h"
#include "tables/table_codec.h"

namespace tessary {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::filesystem::path tableFile(const char* name) { return std::filesystem::path(TESSARY_TEST_DATA) / "tables" / name; }

CharTable abcdeTable() {
    std::ifstream in(tableFile("abcde_switching.tbl"), std::ios::binary);
    return CharTable::fromFileBytes(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

std::string pageText(const CharTable& table, const Bytes& document, long long offset = 0) {
    return toUtf8(buildPage(document, offset, &table).text);
}

std::u32string dumped(const CharTable& table, const Bytes& bytes) { return makeCodec(&table)->writer()->text(bytes); }

Bytes inserted(const CharTable& table, std::u32string_view script) {
    const auto read = makeCodec(&table)->reader()->read(script, 0, InsertRoom{}, {});
    const ScriptBytes& result = std::get<ScriptBytes>(read);
    EXPECT_FALSE(result.loss.lost()) << toUtf8(script);
    return result.bytes;
}

TEST(Switching, SubTableCharacterShowsTypesSearchesDumpsAndInserts) {
    const CharTable table = abcdeTable();
    const Bytes bytes{0x8A, 0x8B, 0x60, 0xFD, 0x00};
    EXPECT_EQ(pageText(table, bytes), "あい誰[END]");
    EXPECT_EQ(toUtf8(dumped(table, bytes)), "あい誰[END]\r\n");
    // The insert writes the switch the game needs before a character only S1 has.
    EXPECT_EQ(inserted(table, U"あい誰[END]"), bytes);
    const std::unique_ptr<TableCodec> codec = makeCodec(&table);
    EXPECT_EQ(codec->searchBytes(U"い誰"), (Bytes{0x8B, 0x60, 0xFD}));
    EXPECT_EQ(codec->typedBytes(U'誰', 0), (Bytes{0x60, 0xFD}));
}

struct ReadCase {
    const char* name;
    Bytes bytes;
    const char* shown;
};

class SwitchReading : public testing::TestWithParam<ReadCase> {};

TEST_P(SwitchReading, PageDumpAndInsertFollowTheSwitch) {
    const CharTable table = abcdeTable();
    const ReadCase& c = GetParam();
    EXPECT_EQ(pageText(table, c.bytes), c.shown);
    EXPECT_EQ(inserted(table, dumped(table, c.bytes)), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Tables, SwitchReading,
                         testing::Values(
                             // One match in S1, then main again: 8A is ア in S1 and あ in main.
                             ReadCase{"OneMatch", {0x60, 0x8A, 0x8A}, "アあ"},
                             // Until a byte has no entry in S2; that byte is read in main.
                             ReadCase{"UntilNoEntry", {0x61, 0x68, 0x69, 0x68, 0x8A}, "０１０あ"},
                             // Until the switch's own byte comes again.
                             ReadCase{"UntilSwitchAgain", {0x62, 0x8A, 0xFD, 0x8A, 0x62, 0x8A}, "ア誰アあ"},
                             // A byte no table has shows "#" and leaves a counted table's match used.
                             ReadCase{"UnknownByteInSubTable", {0x60, 0x41, 0x8A}, "#あ"},
                             // An end byte is read in the table the reading is in, and the next string starts
                             // in the start table.
                             ReadCase{"EndResets", {0x62, 0x8A, 0x00, 0xFF, 0x8A}, "ア#[end]あ"}),
                         [](const testing::TestParamInfo<ReadCase>& row) { return std::string(row.param.name); });

TEST(Switching, PageInsideAStringReadsFromItsSwitchWithinTheLookBack) {
    const CharTable table = abcdeTable();
    Bytes document(kStringLookBack + 2 * kPageBytes, 0x8A);
    document[0] = 0x62;  // S1 until 62 again: every 8A after it is ア
    EXPECT_TRUE(pageText(table, document, kPageBytes).starts_with("アア"));
    // Further than the look-back from the switch, the page reads from the start table.
    EXPECT_TRUE(pageText(table, document, static_cast<long long>(kStringLookBack) + kPageBytes).starts_with("ああ"));
    // A switch just before the page counts on it.
    Bytes across(2 * kPageBytes, 0x8A);
    across[kPageBytes - 1] = 0x60;
    EXPECT_EQ(pageText(table, across, kPageBytes).substr(0, 6), "アあ");
}

TEST(Switching, LoadWarnsOfUnknownTargetsAndDuplicatesWithinOneTable) {
    const auto loaded = loadTableFile(tableFile("switch_warnings.tbl").string());
    const TableLoadWarnings& warnings = std::get<LoadedTable>(loaded).warnings;
    EXPECT_EQ(warnings.unknownTargets, 1u);
    EXPECT_EQ(warnings.firstUnknownTargetLine, 5u);
    EXPECT_EQ(warnings.firstUnknownTarget, "nowhere");
    // 41 is in @main and twice in @menu: only the second in @menu repeats a key.
    EXPECT_EQ(warnings.duplicateKeys, 1u);
    EXPECT_EQ(warnings.firstDuplicateEarlierLine, 8u);
    EXPECT_EQ(warnings.firstDuplicateLaterLine, 9u);
    // The switch to a known table is followed for two matches, the unknown one read as an entry.
    const CharTable& table = std::get<LoadedTable>(loaded).table;
    EXPECT_EQ(pageText(table, {0xF0, 0x41, 0x42, 0x41, 0xF1}), "αbA[nowhere],1");
}

}  // namespace
}  // namespace tessary
