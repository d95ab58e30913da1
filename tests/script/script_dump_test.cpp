#include "script/script_dump.h"

#include <gtest/gtest.h>


#include "core/text_codec.h"
#include "golden.h"
#include "script/script_range.h"

namespace tessary {
namespace {

using testing::caseName;
using testing::goldenCases;
using testing::readBoxes;
using testing::readBytes;
using testing::readHexFile;
using testing::scriptData;

// Each folder: table.tbl, document.hex, range.txt (the two box texts) and expected.txt,
// the script file byte for byte.
class DumpGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(DumpGolden, WritesTheExpectedFile) {
    const auto dir = scriptData() / "dump" / GetParam();
    const CharTable table = CharTable::fromFileBytes(readBytes(dir / "table.tbl"));
    const std::vector<std::uint8_t> document = readHexFile(dir / "document.hex");
    const auto [start, end] = readBoxes(dir / "range.txt");

    const ScriptRange range = readScriptRange(start, end);
    ASSERT_EQ(range.status, RangeStatus::Ok);
    const ScriptDump dump(table);
    const auto bytes = dumpRange(document, range.start, range.end);
    const std::optional<std::string> file = dump.file(start, end, bytes, table);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(*file, readBytes(dir / "expected.txt"));
    // The text form encodes to the same bytes.
    EXPECT_EQ(encodeScript(dump.script(start, end, bytes), table), file);
}

INSTANTIATE_TEST_SUITE_P(Script, DumpGolden, ::testing::ValuesIn(goldenCases("dump")), caseName);

TEST(ScriptDump, HeaderKeepsTheBoxTextsAsTheyAre) {
    EXPECT_EQ(ScriptDump::header(U"1.5", U"&h20"), U"Start: 1.5 End: &h20\r\n\r\n");
}

TEST(ScriptDump, AppendsAfterWhatTheTextHolds) {
    const ScriptDump dump(CharTable::parse(U"41=A\r\n"));
    std::u32string text = U"x";
    const std::vector<std::uint8_t> bytes{0x41, 0x42};
    dump.appendBody(text, bytes);
    EXPECT_EQ(text, U"xA<$42>");
}

void expectFewDozenRisingSteps(const std::vector<double>& steps) {
    ASSERT_GE(steps.size(), 20u);
    EXPECT_LE(steps.size(), 60u);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_GT(steps.front(), 0.0);
    EXPECT_DOUBLE_EQ(steps.back(), 100.0);
}

// A long dump reports its progress in a few dozen rising steps that end at 100.
TEST(ScriptDump, ReportsProgressInAFewDozenSteps) {
    const CharTable table = CharTable::parse(U"41=A\r\n");
    const ScriptDump dump(table);
    const std::vector<std::uint8_t> bytes(1 << 20, 0x41);
    std::vector<double> steps;
    const std::u32string text = dump.script(U"0", U"1", bytes, [&](double percent) { steps.push_back(percent); });
    EXPECT_EQ(text.size(), ScriptDump::header(U"0", U"1").size() + bytes.size());
    expectFewDozenRisingSteps(steps);

    steps.clear();
    const auto file = dump.file(U"0", U"1", bytes, table, [&](double percent) { steps.push_back(percent); });
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->size(), text.size());
    expectFewDozenRisingSteps(steps);
}

// A Latin-1 table cannot store a box text beyond Latin-1 in the script's header.
TEST(ScriptDump, FileFailsOnACharacterTheEncodingCannotStore) {
    const CharTable table = CharTable::fromFileBytes("41=\xE9\r\n");
    ASSERT_EQ(table.fileFormat().encoding, TextEncoding::Latin1);
    const std::vector<std::uint8_t> bytes{0x41};
    EXPECT_EQ(ScriptDump(table).file(U"1", U"2", bytes, table), std::optional<std::string>("Start: 1 End: 2\r\n\r\n\xE9"));
    EXPECT_FALSE(ScriptDump(table).file(U"\u3042", U"2", bytes, table).has_value());
}

TEST(ScriptDump, RangeIsCutShortAtTheDocumentsEnd) {
    const std::vector<std::uint8_t> document{1, 2, 3, 4};
    EXPECT_EQ(dumpRange(document, 1, 3).size(), 2u);
    EXPECT_EQ(dumpRange(document, 2, 99).size(), 2u);
    EXPECT_EQ(dumpRange(document, 2, 99).front(), 3);
    EXPECT_TRUE(dumpRange(document, 4, 9).empty());
    EXPECT_TRUE(dumpRange(document, 3, 3).empty());
}

}  // namespace
}  // namespace tessary
