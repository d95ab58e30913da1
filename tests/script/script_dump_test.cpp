#include "script/script_dump.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/text_codec.h"
#include "golden.h"
#include "script/script_range.h"

namespace tessary {
namespace {

using testing::caseName;
using testing::goldenCases;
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
    std::istringstream boxes(readBytes(dir / "range.txt"));
    std::string start, end;
    boxes >> start >> end;

    const ScriptRange range = readScriptRange(fromUtf8(start), fromUtf8(end));
    ASSERT_EQ(range.status, RangeStatus::Ok);
    const std::u32string script = ScriptDump(table).script(
        fromUtf8(start), fromUtf8(end), dumpRange(document, range.start, range.end));
    const std::optional<std::string> file = encodeScript(script, table);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(*file, readBytes(dir / "expected.txt"));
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

// A long dump reports its progress in a few dozen rising steps that end at 100.
TEST(ScriptDump, ReportsProgressInAFewDozenSteps) {
    const ScriptDump dump(CharTable::parse(U"41=A\r\n"));
    const std::vector<std::uint8_t> bytes(1 << 20, 0x41);
    std::vector<double> steps;
    const std::u32string text = dump.script(U"0", U"1", bytes, [&](double percent) { steps.push_back(percent); });
    EXPECT_EQ(text.size(), ScriptDump::header(U"0", U"1").size() + bytes.size());
    ASSERT_GE(steps.size(), 20u);
    EXPECT_LE(steps.size(), 60u);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_GT(steps.front(), 0.0);
    EXPECT_DOUBLE_EQ(steps.back(), 100.0);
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
