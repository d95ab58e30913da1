#include "script/script_dump.h"

#include <gtest/gtest.h>

#include <ostream>
#include <variant>

#include "box_range.h"
#include "core/text_codec.h"
#include "golden.h"
#include "script/script_insert.h"
#include "script/script_messages.h"
#include "script/script_range.h"

namespace tessary {
namespace {

using testing::caseName;
using testing::goldenCases;
using testing::readBoxes;
using testing::readBytes;
using testing::readHexFile;
using testing::readScriptRange;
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
    ASSERT_EQ(table.fileFormat().encoding, TextEncoding::Windows1252);
    const std::vector<std::uint8_t> bytes{0x41};
    EXPECT_EQ(ScriptDump(table).file(U"1", U"2", bytes, table),
              std::optional<std::string>("Start: 1 End: 2\r\n\r\n\xE9"));
    EXPECT_FALSE(ScriptDump(table).file(U"\u3042", U"2", bytes, table).has_value());
}

// A "<" is written as its escape only where the insert would otherwise read it, with what
// follows, as an escape or an end mark; each case's script reads back to its bytes.
struct LessThanCase {
    std::string name;
    std::u32string extraEntries;  // table lines besides ascii.tbl's (3C=<, 24=$, 45=E, ...)
    std::vector<std::uint8_t> bytes;
    std::u32string body;
};

std::ostream& operator<<(std::ostream& out, const LessThanCase& c) { return out << c.name; }

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

class LessThanInScript : public ::testing::TestWithParam<LessThanCase> {};

TEST_P(LessThanInScript, IsEscapedOnlyWhereTheInsertWouldMisreadIt) {
    const LessThanCase& c = GetParam();
    const CharTable table = CharTable::parse(
        decodeText(readBytes(std::filesystem::path(TESSARY_REAL_DATA) / "ascii.tbl")).text + c.extraEntries);
    const ScriptDump dump(table);
    const std::u32string script = dump.script(U"0", U"1", c.bytes);
    EXPECT_EQ(toUtf8(script), toUtf8(ScriptDump::header(U"0", U"1") + c.body));
    const std::optional<std::string> file = dump.file(U"0", U"1", c.bytes, table);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file, encodeScript(script, table));

    const auto text = decodeScript(*file, table);
    ASSERT_TRUE(std::holds_alternative<std::u32string>(text));
    const auto read = ScriptInsert(table).read(std::get<std::u32string>(text));
    ASSERT_TRUE(std::holds_alternative<ScriptBytes>(read));
    EXPECT_EQ(std::get<ScriptBytes>(read).bytes, c.bytes);
    EXPECT_FALSE(std::get<ScriptBytes>(read).loss.any());
}

INSTANTIATE_TEST_SUITE_P(
    Script, LessThanInScript,
    ::testing::Values(
        LessThanCase{"before_End_and_an_escape", U"", bytesOf("Say <End> or <$41> now."),
                     U"Say <$3C>End> or <$3C>$41> now."},
        LessThanCase{"elsewhere_kept", U"", bytesOf("a < b <= c <e <End <En> <<"), U"a < b <= c <e <End <En> <<"},
        LessThanCase{"last_of_the_body_kept", U"", bytesOf("x<"), U"x<"},
        LessThanCase{"before_an_escaped_less_than", U"", bytesOf("<<$"), U"<<$3C>$"},
        // An entry of no text is written as its escape, which keeps "<" and "$" apart.
        LessThanCase{"across_an_empty_entry", U"90=\r\n", {0x3C, 0x90, 0x24}, U"<<$90>$"},
        // "<E" and then "nd>" from the next bytes.
        LessThanCase{"entry_ending_in_less_than_E", U"80=<E\r\n", {0x80, 0x6E, 0x64, 0x3E}, U"<$80>nd>"},
        LessThanCase{"entry_ending_in_less_than_E_elsewhere_kept", U"80=<E\r\n", {0x80, 0x21, 0x80}, U"<E!<E"},
        LessThanCase{"entry_ending_in_less_than_dollar", U"81=x<$\r\n", {0x81, 0x41, 0x81}, U"<$81>A<$81>"},
        LessThanCase{
            "end_mark_text_split_over_entries", U"82=<\r\n83=En\r\n84=d>\r\n", {0x82, 0x83, 0x84}, U"<$82>End>"},
        // A text that is a whole escape would read back as the escape's byte.
        LessThanCase{"whole_escape_inside_an_entry", U"85=<$41>\r\n", {0x85, 0x24}, U"<$85>$"}),
    [](const ::testing::TestParamInfo<LessThanCase>& row) { return row.param.name; });

// A 100 KB entry over a 100,000-byte range would make a 10 GB script: refused from its size
// alone, before anything is built.
TEST(ScriptDump, RefusesAFileLargerThanTheLimit) {
    const std::u32string longText(100'000, U'x');
    const CharTable table = CharTable::parse(U"41=" + longText + U"\r\n");
    const ScriptDump dump(table);
    const std::vector<std::uint8_t> bytes(100'000, 0x41);
    const DumpCheck check = dump.check(U"0", U"100000", bytes, table);
    EXPECT_EQ(check.failure, DumpFailure::TooLarge);
    EXPECT_EQ(check.size, 10'000'000'000ULL + ScriptDump::header(U"0", U"100000").size());
    EXPECT_EQ(std::get<DumpFailure>(dump.build(U"0", U"100000", bytes, table)), DumpFailure::TooLarge);
    EXPECT_FALSE(dump.file(U"0", U"100000", bytes, table).has_value());
    const std::string message = dumpFailureMessage(*check.failure, check.size);
    EXPECT_NE(message.find("10000000024 bytes"), std::string::npos) << message;
    EXPECT_NE(message.find("268435456 bytes"), std::string::npos) << message;
}

// The limit counts the file's bytes as written: the header, every form in the table file's
// encoding and the escapes the look-ahead adds.
TEST(ScriptDump, LimitCountsTheFileAsWritten) {
    const CharTable table = CharTable::fromFileBytes("3C=<\r\n24=$\r\n41=\xC3\xA9\r\n");
    ASSERT_EQ(table.fileFormat().encoding, TextEncoding::Utf8);
    const ScriptDump dump(table);
    const std::vector<std::uint8_t> bytes{0x3C, 0x24, 0x41, 0x3C};
    const std::string expected = "Start: 0 End: 4\r\n\r\n<$3C>$\xC3\xA9<";
    ASSERT_EQ(dump.file(U"0", U"4", bytes, table), expected);
    EXPECT_EQ(dump.check(U"0", U"4", bytes, table, expected.size()).size, expected.size());
    EXPECT_EQ(dump.check(U"0", U"4", bytes, table, expected.size()).failure, std::nullopt);
    EXPECT_EQ(std::get<std::string>(dump.build(U"0", U"4", bytes, table, {}, expected.size())), expected);
    EXPECT_EQ(dump.check(U"0", U"4", bytes, table, expected.size() - 1).failure, DumpFailure::TooLarge);
    EXPECT_EQ(std::get<DumpFailure>(dump.build(U"0", U"4", bytes, table, {}, expected.size() - 1)),
              DumpFailure::TooLarge);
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
