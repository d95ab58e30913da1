#include "script/script_insert.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "core/document.h"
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

// Each folder: table.tbl, document.hex, range.txt, script.txt and either expected.hex (the
// document afterwards, with left_out.txt when bytes fell past its end) or problem.txt (the
// line and column the insert stops at, leaving the document unchanged).
class InsertGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(InsertGolden, ChangesExactlyTheExpectedBytes) {
    const auto dir = scriptData() / "insert" / GetParam();
    const CharTable table = CharTable::fromFileBytes(readBytes(dir / "table.tbl"));
    const std::vector<std::uint8_t> before = readHexFile(dir / "document.hex");
    const auto [start, end] = readBoxes(dir / "range.txt");
    const ScriptRange range = readScriptRange(start, end);
    ASSERT_EQ(range.status, RangeStatus::Ok);

    const auto result = ScriptInsert(table).read(decodeScript(readBytes(dir / "script.txt"), table));
    if (std::filesystem::exists(dir / "problem.txt")) {
        ASSERT_TRUE(std::holds_alternative<ScriptProblem>(result));
        const ScriptProblem& problem = std::get<ScriptProblem>(result);
        std::istringstream place(readBytes(dir / "problem.txt"));
        std::size_t line = 0, column = 0;
        place >> line >> column;
        EXPECT_EQ(problem.line, line);
        EXPECT_EQ(problem.column, column);
        EXPECT_NE(toUtf8(problem.message()).find("Line " + std::to_string(line) + ", column " +
                                                 std::to_string(column)),
                  std::string::npos);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(result))
        << toUtf8(std::get<ScriptProblem>(result).message());
    const auto& bytes = std::get<std::vector<std::uint8_t>>(result);

    Document document("", before);
    const std::span<const std::uint8_t> written = insertedBytes(bytes, range);
    const std::size_t count = document.overwrite(static_cast<std::size_t>(range.start), written);
    EXPECT_EQ(document.bytes(), readHexFile(dir / "expected.hex"));
    std::size_t leftOut = 0;
    if (std::filesystem::exists(dir / "left_out.txt")) leftOut = std::stoul(readBytes(dir / "left_out.txt"));
    EXPECT_EQ(written.size() - count, leftOut);
}

INSTANTIATE_TEST_SUITE_P(Script, InsertGolden, ::testing::ValuesIn(goldenCases("insert")), caseName);

struct BodyCase {
    std::u32string script;
    std::size_t bodyStart;
};

class BodyStart : public ::testing::TestWithParam<BodyCase> {};

TEST_P(BodyStart, SkipsTheHeadAtTheSecondLineEnd) {
    EXPECT_EQ(ScriptInsert::bodyStart(GetParam().script), GetParam().bodyStart);
}

INSTANTIATE_TEST_SUITE_P(Script, BodyStart,
                         ::testing::Values(BodyCase{U"", 0}, BodyCase{U"head\r\nA", 0},
                                           BodyCase{U"head\r\n\r\nA", 8},
                                           BodyCase{U"\r\n\r\n\r\n", 4},
                                           // line ends an editor made LF or CR alone
                                           BodyCase{U"head\n\nA", 6}, BodyCase{U"head\r\rA", 6},
                                           BodyCase{U"a\rb\nc\r\nd\r\ne", 4},
                                           BodyCase{U"\r\r\n\n\r\n", 3}));

// A script kept with LF line ends (git, a Linux editor) inserts the same bytes as with CR LF.
TEST(ScriptInsert, LineEndsOfAnyKindAreLineBreaks) {
    const CharTable table = CharTable::parse(U"41=A\r\n42=B\r\n*=0A\r\n/=00\r\n");
    const auto crlf = ScriptInsert(table).read(U"Start: 100 End: 110\r\n\r\nAB\r\n<$7F><End>A");
    const auto lf = ScriptInsert(table).read(U"Start: 100 End: 110\n\nAB\n<$7F><End>A");
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(crlf));
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(lf));
    const std::vector<std::uint8_t> expected{0x41, 0x42, 0x0A, 0x7F, 0x00, 0x41};
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(crlf), expected);
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(lf), expected);
}

TEST(ScriptInsert, CharactersBeyondLatin1FindTheirEntries) {
    const ScriptInsert insert(CharTable::parse(U"82=\u3042\r\nE9=\u00e9\r\n83=\u3042\r\n"));
    const auto bytes = insert.read(U"h\r\n\r\n\u00e9\u3042\u3044");
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(bytes));
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(bytes), (std::vector<std::uint8_t>{0xE9, 0x82, 0x83}));

    // A key of two bytes stops the insert at the first character that uses it.
    const ScriptInsert wide(CharTable::parse(U"82A0=\u3042\r\nE9=\u00e9\r\n"));
    EXPECT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(wide.read(U"h\r\n\r\n\u00e9\u3044")));
    const auto problem = wide.read(U"h\r\n\r\n\u00e9\u3042");
    ASSERT_TRUE(std::holds_alternative<ScriptProblem>(problem));
    EXPECT_EQ(std::get<ScriptProblem>(problem).line, 3u);
    EXPECT_EQ(std::get<ScriptProblem>(problem).column, 2u);
}

TEST(ScriptInsert, ReportsProgressInAFewDozenSteps) {
    const ScriptInsert insert(CharTable::parse(U"41=A\r\n"));
    const std::u32string script = U"h\r\n\r\n" + std::u32string(1 << 20, U'A');
    std::vector<double> steps;
    const auto result = insert.read(script, [&](double percent) { steps.push_back(percent); });
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(result));
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(result).size(), std::size_t{1} << 20);
    ASSERT_GE(steps.size(), 20u);
    EXPECT_LE(steps.size(), 60u);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_DOUBLE_EQ(steps.back(), 100.0);
}

}  // namespace
}  // namespace tessary

namespace tessary {
namespace {

// A script is read back in its table's encoding, unless it was re-saved as UTF-8.
struct DecodeScriptCase {
    const char* name;
    std::string tableBytes;
    std::string scriptBytes;
    std::vector<std::uint8_t> expected;
};

class DecodeScript : public ::testing::TestWithParam<DecodeScriptCase> {};

TEST_P(DecodeScript, GivesBackTheDumpedBytes) {
    const DecodeScriptCase& c = GetParam();
    const CharTable table = CharTable::fromFileBytes(c.tableBytes);
    const auto read = ScriptInsert(table).read(decodeScript(c.scriptBytes, table));
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(read));
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(read), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Script, DecodeScript,
    ::testing::Values(
        // Latin-1 "\xC3\xA9" is also valid UTF-8 ("é"), which this table does not know.
        DecodeScriptCase{"latin1_that_looks_like_utf8", "C3=\xC3\r\nA9=\xA9\r\nFF=\xFF\r\n",
                         "Start: 0 End: 2\r\n\r\n\xC3\xA9", {0xC3, 0xA9}},
        // The same table's script, re-saved as UTF-8 by an editor: "é" is not in it, but "Ã©" is.
        DecodeScriptCase{"latin1_table_script_resaved_as_utf8", "E9=\xE9\r\nFF=\xFF\r\n",
                         "Start: 0 End: 1\r\n\r\n\xC3\xA9", {0xE9}},
        DecodeScriptCase{"utf8_table", "41=\xC3\xA9\r\n", "Start: 0 End: 1\r\n\r\n\xC3\xA9", {0x41}}),
    [](const ::testing::TestParamInfo<DecodeScriptCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessary
