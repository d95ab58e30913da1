#include "script/script_insert.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "box_range.h"
#include "core/document.h"
#include "core/hex_format.h"
#include "core/text_codec.h"
#include "golden.h"
#include "script/insert_apply.h"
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

// Each folder: table.tbl, document.hex, range.txt, script.txt and either expected.hex (the
// document afterwards, once the user agreed to any loss) with loss.txt when something is
// lost, or problem.txt (the line and column the insert stops at, leaving the document
// unchanged). loss.txt lines: "uncovered|end_mark_case|overflow <count> <line> <column>".
class InsertGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(InsertGolden, ChangesExactlyTheExpectedBytes) {
    const auto dir = scriptData() / "insert" / GetParam();
    const CharTable table = CharTable::fromFileBytes(readBytes(dir / "table.tbl"));
    const std::vector<std::uint8_t> before = readHexFile(dir / "document.hex");
    const auto [start, end] = readBoxes(dir / "range.txt");
    const ScriptRange range = readScriptRange(start, end);
    ASSERT_EQ(range.status, RangeStatus::Ok);

    const auto text = decodeScript(readBytes(dir / "script.txt"), table);
    ASSERT_TRUE(std::holds_alternative<std::u32string>(text));
    const auto result = ScriptInsert(table).read(std::get<std::u32string>(text), insertRoom(range, before.size()));
    if (std::filesystem::exists(dir / "problem.txt")) {
        ASSERT_TRUE(std::holds_alternative<ScriptProblem>(result));
        const ScriptProblem& problem = std::get<ScriptProblem>(result);
        std::istringstream place(readBytes(dir / "problem.txt"));
        std::size_t line = 0, column = 0;
        place >> line >> column;
        EXPECT_EQ(problem.line, line);
        EXPECT_EQ(problem.column, column);
        EXPECT_NE(
            scriptProblemMessage(problem).find("Line " + std::to_string(line) + ", column " + std::to_string(column)),
            std::string::npos);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<ScriptBytes>(result)) << scriptProblemMessage(std::get<ScriptProblem>(result));
    const ScriptBytes& read = std::get<ScriptBytes>(result);

    Document document("", before);
    EXPECT_EQ(document.overwrite(static_cast<std::size_t>(range.start), read.bytes), read.bytes.size());
    EXPECT_EQ(document.bytes(), readHexFile(dir / "expected.hex"));

    struct Seen {
        std::size_t count = 0;
        ScriptPlace place;
    };
    std::map<std::string, Seen> expected;
    if (std::filesystem::exists(dir / "loss.txt")) {
        std::istringstream lines(readBytes(dir / "loss.txt"));
        std::string kind;
        Seen seen;
        while (lines >> kind >> seen.count >> seen.place.line >> seen.place.column) expected[kind] = seen;
    }
    const ScriptLoss& loss = read.loss;
    const std::map<std::string, Seen> found{{"uncovered", {loss.uncovered, loss.firstUncovered}},
                                            {"end_mark_case", {loss.otherCaseEndMarks, loss.firstOtherCaseEndMark}},
                                            {"overflow", {loss.overflow, loss.firstOverflow}}};
    for (const auto& [kind, seen] : found) {
        const Seen want = expected.count(kind) ? expected.at(kind) : Seen{};
        EXPECT_EQ(seen.count, want.count) << kind;
        if (want.count == 0) continue;
        EXPECT_EQ(seen.place.line, want.place.line) << kind;
        EXPECT_EQ(seen.place.column, want.place.column) << kind;
    }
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
                         ::testing::Values(BodyCase{U"", 0}, BodyCase{U"head\r\nA", 0}, BodyCase{U"head\r\n\r\nA", 8},
                                           BodyCase{U"\r\n\r\n\r\n", 4},
                                           // line ends an editor made LF or CR alone
                                           BodyCase{U"head\n\nA", 6}, BodyCase{U"head\r\rA", 6},
                                           BodyCase{U"a\rb\nc\r\nd\r\ne", 4},
                                           // CRs doubled before LF end one line
                                           BodyCase{U"\r\r\n\n\r\n", 4}, BodyCase{U"h\r\r\n\r\r\r\nA", 8}));

// A script kept with LF line ends (git, a Linux editor) inserts the same bytes as with CR LF.
TEST(ScriptInsert, LineEndsOfAnyKindAreLineBreaks) {
    const CharTable table = CharTable::parse(U"41=A\r\n42=B\r\n*=0A\r\n/=00\r\n");
    const auto crlf = ScriptInsert(table).read(U"Start: 100 End: 110\r\n\r\nAB\r\n<$7F><End>A");
    const auto lf = ScriptInsert(table).read(U"Start: 100 End: 110\n\nAB\n<$7F><End>A");
    ASSERT_TRUE(std::holds_alternative<ScriptBytes>(crlf));
    ASSERT_TRUE(std::holds_alternative<ScriptBytes>(lf));
    const std::vector<std::uint8_t> expected{0x41, 0x42, 0x0A, 0x7F, 0x00, 0x41};
    EXPECT_EQ(std::get<ScriptBytes>(crlf).bytes, expected);
    EXPECT_EQ(std::get<ScriptBytes>(lf).bytes, expected);
    EXPECT_FALSE(std::get<ScriptBytes>(lf).loss.any());
}

TEST(ScriptInsert, CharactersBeyondLatin1FindTheirEntries) {
    const ScriptInsert insert(CharTable::parse(U"82=\u3042\r\nE9=\u00e9\r\n83=\u3042\r\n"));
    const auto bytes = insert.read(U"h\r\n\r\n\u00e9\u3042\u3044");
    ASSERT_TRUE(std::holds_alternative<ScriptBytes>(bytes));
    EXPECT_EQ(std::get<ScriptBytes>(bytes).bytes, (std::vector<std::uint8_t>{0xE9, 0x82, 0x83}));
    EXPECT_EQ(std::get<ScriptBytes>(bytes).loss.uncovered, 1u);  // the last character

    // A key that names no byte stops the insert at the first character that uses it.
    const ScriptInsert wide(CharTable::parse(U"100=\u3042\r\nE9=\u00e9\r\n"));
    EXPECT_TRUE(std::holds_alternative<ScriptBytes>(wide.read(U"h\r\n\r\n\u00e9\u3044")));
    const auto problem = wide.read(U"h\r\n\r\n\u00e9\u3042");
    ASSERT_TRUE(std::holds_alternative<ScriptProblem>(problem));
    EXPECT_EQ(std::get<ScriptProblem>(problem).line, 3u);
    EXPECT_EQ(std::get<ScriptProblem>(problem).column, 2u);
}

TEST(ScriptInsert, ReportsProgressInAFewDozenSteps) {
    const ScriptInsert insert(CharTable::parse(U"41=A\r\n"));
    const std::u32string script = U"h\r\n\r\n" + std::u32string(1 << 20, U'A');
    std::vector<double> steps;
    const auto result = insert.read(script, {}, [&](double percent) { steps.push_back(percent); });
    ASSERT_TRUE(std::holds_alternative<ScriptBytes>(result));
    EXPECT_EQ(std::get<ScriptBytes>(result).bytes.size(), std::size_t{1} << 20);
    ASSERT_GE(steps.size(), 20u);
    EXPECT_LE(steps.size(), 60u);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_DOUBLE_EQ(steps.back(), 100.0);
}

}  // namespace
}  // namespace tessary

namespace tessary {
namespace {

// What an insert would drop, found before anything is written: the bytes are what the
// reading rules give (uncovered characters skipped, cut at the room), the loss says where.
struct LossCase {
    const char* name;
    std::u32string table;
    std::u32string body;
    std::size_t room;
    std::vector<std::uint8_t> bytes;
    std::size_t uncovered;
    ScriptPlace firstUncovered;
    std::size_t otherCaseEndMarks;
    std::size_t overflow;
    std::size_t overflowEndMarks;
};

std::ostream& operator<<(std::ostream& out, const LossCase& c) { return out << c.name; }

class InsertLoss : public ::testing::TestWithParam<LossCase> {};

TEST_P(InsertLoss, IsCountedAndPlacedBeforeWriting) {
    const LossCase& c = GetParam();
    const auto result = ScriptInsert(CharTable::parse(c.table)).read(U"h\r\n\r\n" + c.body, InsertRoom{c.room, false});
    ASSERT_TRUE(std::holds_alternative<ScriptBytes>(result));
    const ScriptBytes& read = std::get<ScriptBytes>(result);
    EXPECT_EQ(read.bytes, c.bytes);
    EXPECT_EQ(read.loss.uncovered, c.uncovered);
    if (c.uncovered > 0) {
        EXPECT_EQ(read.loss.firstUncovered.line, c.firstUncovered.line);
        EXPECT_EQ(read.loss.firstUncovered.column, c.firstUncovered.column);
    }
    EXPECT_EQ(read.loss.otherCaseEndMarks, c.otherCaseEndMarks);
    EXPECT_EQ(read.loss.overflow, c.overflow);
    EXPECT_EQ(read.loss.overflowEndMarks, c.overflowEndMarks);
    EXPECT_EQ(read.loss.any(), c.uncovered + c.otherCaseEndMarks + c.overflow > 0);
}

const std::u32string kLetters = U"41=A\r\n42=B\r\n*=0A\r\n/=00\r\n";
const std::u32string kLettersAndMarks = kLetters + U"3C=<\r\n65=e\r\n6E=n\r\n64=d\r\n3E=>\r\n45=E\r\n4E=N\r\n44=D\r\n";
constexpr std::size_t kAll = 100;

INSTANTIATE_TEST_SUITE_P(
    Script, InsertLoss,
    ::testing::Values(
        LossCase{
            "nothing_lost", kLetters, U"AB\r\n<$7F><End>A", kAll, {0x41, 0x42, 0x0A, 0x7F, 0x00, 0x41}, 0, {}, 0, 0, 0},
        LossCase{"uncovered_character", kLetters, U"A\r\nAxBx", kAll, {0x41, 0x0A, 0x41, 0x42}, 2, {4, 2}, 0, 0, 0},
        LossCase{"stray_less_than", kLetters, U"A<B", kAll, {0x41, 0x42}, 1, {3, 2}, 0, 0, 0},
        LossCase{"less_than_with_an_entry", kLetters + U"3C=<\r\n", U"A<B", kAll, {0x41, 0x3C, 0x42}, 0, {}, 0, 0, 0},
        LossCase{"end_mark_lower_case",
                 kLettersAndMarks,
                 U"A<end>",
                 kAll,
                 {0x41, 0x3C, 0x65, 0x6E, 0x64, 0x3E},
                 0,
                 {},
                 1,
                 0,
                 0},
        LossCase{"end_mark_upper_case_uncovered", kLetters, U"<END>A<eNd>", kAll, {0x41}, 10, {3, 1}, 2, 0, 0},
        // A lone CR before CR LF gives nothing by the reading rules; the CR LF gives one byte.
        LossCase{"cr_cr_lf", kLetters, U"A\r\r\nB", kAll, {0x41, 0x0A, 0x42}, 1, {3, 2}, 0, 0, 0},
        LossCase{"cr_cr_cr_lf", kLetters, U"A\r\r\r\nB", kAll, {0x41, 0x0A, 0x42}, 2, {3, 2}, 0, 0, 0},
        LossCase{"lone_crs_are_line_breaks", kLetters, U"A\r\rB", kAll, {0x41, 0x0A, 0x0A, 0x42}, 0, {}, 0, 0, 0},
        // Cut at the room: the end mark past it is counted among the bytes that do not fit.
        LossCase{"longer_than_the_range", kLetters, U"ABA\r\nB<End>x", 3, {0x41, 0x42, 0x41}, 1, {4, 7}, 0, 3, 1},
        LossCase{"empty_room", kLetters, U"AB", 0, {}, 0, {}, 0, 2, 0},
        LossCase{"exactly_the_room", kLetters, U"AB", 2, {0x41, 0x42}, 0, {}, 0, 0, 0},
        // One character that stands for two bytes, of which only the first fits.
        LossCase{"character_cut_in_two", U"41=A\r\n61=A\r\n", U"AA", 3, {0x41, 0x61, 0x41}, 0, {}, 0, 1, 0},
        // A text of several characters is read whole as its byte, the longest first, before
        // one-character texts; of two entries with one such text, the later decides.
        LossCase{"longer_texts_first",
                 kLetters + U"4E=\\n\r\n5C=\\\r\n6E=n\r\n90=AB\r\n91=ABA\r\n92=ABA\r\n",
                 U"\\nAB\\ABAB",
                 kAll,
                 {0x4E, 0x90, 0x5C, 0x92, 0x42},
                 0,
                 {},
                 0,
                 0,
                 0}),
    [](const ::testing::TestParamInfo<LossCase>& row) { return std::string(row.param.name); });

TEST(ScriptInsert, LossMessageNamesEveryKindWithItsPlace) {
    const CharTable table = CharTable::parse(kLetters);
    const auto result = ScriptInsert(table).read(U"h\r\n\r\nAB\r\nA\\nB<end>BBB", InsertRoom{6, true});
    ASSERT_TRUE(std::holds_alternative<ScriptBytes>(result));
    const std::string message = scriptLossMessage(std::get<ScriptBytes>(result).loss);
    for (const char* part :
         {"7 characters give no byte", "\"\\\" at line 4, column 2", "1 end mark is not written \"<End>\"",
          "at line 4, column 5", "2 bytes do not fit", "the document ends 6 bytes after the starting offset",
          "begin at line 4, column 11", "Insert the rest anyway?"})
        EXPECT_NE(message.find(part), std::string::npos) << part << "\n" << message;

    const auto inRange = ScriptInsert(table).read(U"h\r\n\r\nABAB", InsertRoom{3, false});
    ASSERT_TRUE(std::holds_alternative<ScriptBytes>(inRange));
    const std::string rangeMessage = scriptLossMessage(std::get<ScriptBytes>(inRange).loss);
    EXPECT_NE(rangeMessage.find("1 byte does not fit: the range holds 3 bytes. They begin at line 3, column 4."),
              std::string::npos)
        << rangeMessage;
}

// Bytes that a switch's table would read as other text: F0 keeps the reading in katakana for
// two matches, so the byte written for う would be read as ウ.
TEST(ScriptInsert, LossMessageTellsOfBytesThatReadBackAsOtherText) {
    const CharTable table =
        CharTable::parse(U"@hiragana\n42=い\n43=う\n!F0=,<@katakana>:2\n/FF={end}\n@katakana\n43=ウ\n");
    const auto result = ScriptInsert(table).read(U"h\r\n\r\nいウう{end}");
    ASSERT_TRUE(std::holds_alternative<ScriptBytes>(result));
    const ScriptLoss& loss = std::get<ScriptBytes>(result).loss;
    EXPECT_TRUE(loss.lost());
    const std::string message = scriptLossMessage(loss);
    EXPECT_NE(message.find("- 1 byte would read back as other text than the script's: the table's switches leave "
                           "the reading in another logical table there, or the next bytes complete a longer key. "
                           "The first is written for the text at line 3, column 3."),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("Insert the rest anyway?"), std::string::npos) << message;
}

// A script whose bytes are fewer than the range holds now is asked about: the range's last
// bytes keep their old content, and the strings after the shorter one start elsewhere.
struct ShortfallCase {
    const char* name;
    std::u32string table;
    std::vector<std::uint8_t> current;  // the range, the whole document
    std::u32string body;
    std::size_t shortBy;
    bool moved;
    ScriptPlace firstMoved;
    std::size_t movedBy;
    std::vector<const char*> message;  // parts of the question; empty when none is asked
};

std::ostream& operator<<(std::ostream& out, const ShortfallCase& c) { return out << c.name; }

class InsertShortfall : public ::testing::TestWithParam<ShortfallCase> {};

TEST_P(InsertShortfall, IsAskedWithTheFirstStringThatMoves) {
    const ShortfallCase& c = GetParam();
    const CharTable table = CharTable::parse(c.table);
    const ScriptRange range{RangeStatus::Ok, 0, static_cast<long long>(c.current.size())};
    const auto result = readForInsert(ScriptInsert(table), U"h\r\n\r\n" + c.body, range, c.current);
    ASSERT_TRUE(std::holds_alternative<ScriptBytes>(result));
    const ScriptLoss& loss = std::get<ScriptBytes>(result).loss;
    EXPECT_EQ(std::get<ScriptBytes>(result).bytes.size() + loss.shortBy, c.current.size());
    EXPECT_EQ(loss.shortBy, c.shortBy);
    EXPECT_EQ(loss.moved, c.moved);
    if (c.moved) {
        EXPECT_EQ(loss.firstMoved.line, c.firstMoved.line);
        EXPECT_EQ(loss.firstMoved.column, c.firstMoved.column);
        EXPECT_EQ(loss.movedBy, c.movedBy);
        EXPECT_TRUE(loss.movedEarlier);
    }
    EXPECT_EQ(loss.any(), !c.message.empty());
    if (c.message.empty()) return;
    const std::string message = scriptLossMessage(loss);
    for (const char* part : c.message) EXPECT_NE(message.find(part), std::string::npos) << part << "\n" << message;
}

const std::u32string kStandardForm = U"4142=C\r\n41=A\r\n42=B\r\n/00=[E]\r\n";

INSTANTIATE_TEST_SUITE_P(
    Script, InsertShortfall,
    ::testing::Values(
        // Only the last string is shorter: nothing moves, one byte keeps its old content.
        ShortfallCase{"shorter_by_one",
                      kLetters,
                      {0x41, 0x42, 0x00, 0x42, 0x41, 0x00},
                      U"AB<End>B<End>",
                      1,
                      false,
                      {},
                      0,
                      {"The script is shorter than the range:", "gives 1 byte fewer than the 6 bytes of the range",
                       "Only the last string is shorter; the last byte of the range keeps its old content.",
                       "Insert it anyway?"}},
        // The second line lost four letters: the third starts four bytes earlier.
        ShortfallCase{"shorter_by_four",
                      kLetters,
                      {0x41, 0x42, 0x41, 0x42, 0x0A, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x0A, 0x42, 0x42, 0x00, 0x41,
                       0x42, 0x00},
                      U"ABAB\r\nAA\r\nBB<End>AB<End>",
                      4,
                      true,
                      {5, 1},
                      4,
                      {"gives 4 bytes fewer than the 18 bytes of the range",
                       "From line 5 on, the text starts 4 bytes earlier than it does in the range now, and the last 4 "
                       "bytes of the range keep their old content."}},
        ShortfallCase{"string_after_an_end_mark_in_a_line",
                      kLetters,
                      {0x41, 0x41, 0x41, 0x00, 0x42, 0x00, 0x41, 0x00},
                      U"A<End>B<End>A<End>",
                      2,
                      true,
                      {3, 7},
                      2,
                      {"From line 3, column 7 on, the text starts 2 bytes earlier"}},
        // A string left out, and a last string cut in two: the question says so instead of
        // calling the last string shorter.
        ShortfallCase{"fewer_strings",
                      kLetters,
                      {0x41, 0x42, 0x00, 0x42, 0x00},
                      U"AB<End>",
                      2,
                      false,
                      {},
                      0,
                      {"The script holds fewer strings than the range; the last 2 bytes of the range keep"}},
        ShortfallCase{"more_strings",
                      kLetters,
                      {0x41, 0x41, 0x41, 0x41, 0x41, 0x00},
                      U"A<End>B<End>",
                      2,
                      false,
                      {},
                      0,
                      {"The script holds more strings than the range; the last 2 bytes of the range keep"}},
        // An unedited dump, and an edit of the same length, ask nothing.
        ShortfallCase{
            "unedited", kLetters, {0x41, 0x42, 0x0A, 0x7F, 0x00, 0x41}, U"AB\r\n<$7F><End>A", 0, false, {}, 0, {}},
        ShortfallCase{"same_length", kLetters, {0x41, 0x42, 0x0A, 0x42, 0x00}, U"BA\r\nA<End>", 0, false, {}, 0, {}},
        // Longer: the question says what does not fit, and nothing about a shortfall.
        ShortfallCase{"longer",
                      kLetters,
                      {0x41, 0x42},
                      U"ABA",
                      0,
                      false,
                      {},
                      0,
                      {"1 byte does not fit: the range holds 2 bytes.", "Insert the rest anyway?"}},
        // Characters no entry covers make the bytes fewer too: one question names both.
        ShortfallCase{"shorter_and_uncovered",
                      kLetters,
                      {0x41, 0x41, 0x0A, 0x42, 0x0A, 0x41},
                      U"Ax\r\nB\r\nA",
                      1,
                      true,
                      {4, 1},
                      1,
                      {"Part of the script would not reach the document, and the rest is shorter than the range:",
                       "1 character gives no byte", "gives 1 byte fewer than the 6 bytes of the range",
                       "From line 4 on, the text starts 1 byte earlier", "Insert the rest anyway?"}},
        // A standard-form table: strings end after its end entries, script line ends are layout.
        ShortfallCase{"standard_form",
                      kStandardForm,
                      {0x41, 0x41, 0x42, 0x00, 0x42, 0x42, 0x42, 0x00, 0x41, 0x00},
                      U"A[E]\r\nBBB[E]\r\nA[E]",
                      2,
                      true,
                      {4, 1},
                      2,
                      {"From line 4 on, the text starts 2 bytes earlier"}}),
    [](const ::testing::TestParamInfo<ShortfallCase>& row) { return std::string(row.param.name); });

// Real tables with entries of several characters: medarot1's line break is a backslash and
// an n (4E=\n) and 21=[う"]; telefang's E2=\n and E0=«END» beside one-character entries of
// the same characters. An unedited dump reads back as the same bytes, asking nothing.
TEST(ScriptInsert, RealTablesWithLongerTextsReadBack) {
    struct Case {
        const char* file;
        std::vector<std::uint8_t> rom;
    };
    for (const Case& c : {Case{"medarot1.tbl", {0xC0, 0xE2, 0xCC, 0xC7, 0xD0, 0x4E, 0xA1, 0x21, 0x0C, 0xAA, 0x4E}},
                          Case{"telefang-patch.tbl", {0x41, 0xE2, 0x5C, 0x6E, 0x27, 0x3D, 0xE0, 0x42, 0xE2}}}) {
        SCOPED_TRACE(c.file);
        const CharTable table = CharTable::fromFileBytes(readBytes(std::filesystem::path(TESSARY_REAL_DATA) / c.file));
        ASSERT_EQ(table.form(), TableForm::Simple);
        const std::optional<std::string> file = ScriptDump(table).file(U"0", U"20", c.rom, table);
        ASSERT_TRUE(file.has_value());
        const auto text = decodeScript(*file, table);
        ASSERT_TRUE(std::holds_alternative<std::u32string>(text));
        const auto result = ScriptInsert(table).read(std::get<std::u32string>(text), InsertRoom{c.rom.size(), false});
        ASSERT_TRUE(std::holds_alternative<ScriptBytes>(result));
        const ScriptBytes& read = std::get<ScriptBytes>(result);
        EXPECT_EQ(read.bytes, c.rom);
        EXPECT_FALSE(read.loss.any()) << scriptLossMessage(read.loss);
    }
}

// 300,000 characters that each stand for 32,767 bytes (9.8 G bytes in all) into 16 bytes:
// only what fits is built, the rest is counted.
TEST(ScriptInsert, WorkIsBoundedByTheRoom) {
    std::u32string tableText;
    for (int i = 0; i < 32767; ++i) tableText += U"41=A\r\n";
    const ScriptInsert insert(CharTable::parse(tableText));
    const auto result = insert.read(U"h\r\n\r\n" + std::u32string(300000, U'A'), InsertRoom{16, false});
    ASSERT_TRUE(std::holds_alternative<ScriptBytes>(result));
    const ScriptBytes& read = std::get<ScriptBytes>(result);
    EXPECT_EQ(read.bytes, std::vector<std::uint8_t>(16, 0x41));
    EXPECT_EQ(read.loss.overflow, std::size_t{300000} * 32767 - 16);
    EXPECT_LT(read.bytes.capacity(), 1024u);  // nothing reserved for what does not fit
}

// A problem past the room still stops the insert: the whole body is checked.
TEST(ScriptInsert, ProblemsPastTheRoomStillStop) {
    const auto result = ScriptInsert(CharTable::parse(kLetters)).read(U"h\r\n\r\nABAB<$4G>", InsertRoom{1, false});
    ASSERT_TRUE(std::holds_alternative<ScriptProblem>(result));
    EXPECT_EQ(std::get<ScriptProblem>(result).column, 5u);
}

}  // namespace
}  // namespace tessary

namespace tessary {
namespace {

// A mark decides; without one, a Latin-1 table's script that is valid UTF-8 with characters
// of several bytes is read as UTF-8 unless Latin-1 leaves fewer characters unknown.
struct DecodeScriptCase {
    const char* name;
    std::string tableBytes;
    std::string scriptBytes;
    std::vector<std::uint8_t> expected;
};

std::ostream& operator<<(std::ostream& out, const DecodeScriptCase& c) { return out << c.name; }

class DecodeScript : public ::testing::TestWithParam<DecodeScriptCase> {};

TEST_P(DecodeScript, GivesBackTheDumpedBytes) {
    const DecodeScriptCase& c = GetParam();
    const CharTable table = CharTable::fromFileBytes(c.tableBytes);
    const auto text = decodeScript(c.scriptBytes, table);
    ASSERT_TRUE(std::holds_alternative<std::u32string>(text));
    const auto read = ScriptInsert(table).read(std::get<std::u32string>(text), InsertRoom{});
    ASSERT_TRUE(std::holds_alternative<ScriptBytes>(read));
    EXPECT_EQ(std::get<ScriptBytes>(read).bytes, c.expected);
    EXPECT_FALSE(std::get<ScriptBytes>(read).loss.any());
}

// 20 to 7E and A0 to FF as themselves, line break 0A: every Latin-1 text is known.
std::string latin1Table() {
    std::string table = "*=0A\r\n";
    for (int value = 0x20; value < 0x100; ++value) {
        if (value == '<' || (value >= 0x7F && value < 0xA0)) continue;
        table += toUtf8(hex2(static_cast<std::uint8_t>(value))) + "=" + static_cast<char>(value) + "\r\n";
    }
    return table;
}

std::string utf16(std::u32string_view text, bool bigEndian) {
    return *encodeText(text, {bigEndian ? TextEncoding::Utf16Be : TextEncoding::Utf16Le, true, LineEnd::CrLf});
}

INSTANTIATE_TEST_SUITE_P(
    Script, DecodeScript,
    ::testing::Values(
        // Latin-1 "\xC3\xA9" is also valid UTF-8 ("é"), which this table does not know.
        DecodeScriptCase{"latin1_that_looks_like_utf8",
                         "C3=\xC3\r\nA9=\xA9\r\nFF=\xFF\r\n",
                         "Start: 0 End: 2\r\n\r\n\xC3\xA9",
                         {0xC3, 0xA9}},
        // The same table's script, re-saved as UTF-8 by an editor: "é" is not in it, but "Ã©" is.
        DecodeScriptCase{
            "latin1_table_script_resaved_as_utf8", "E9=\xE9\r\nFF=\xFF\r\n", "Start: 0 End: 1\r\n\r\n\xC3\xA9", {0xE9}},
        // A table that knows both readings: the tie goes to UTF-8.
        DecodeScriptCase{
            "full_latin1_table_utf8_script", latin1Table(), "h\r\n\r\nd\xC3\xA9j\xC3\xA0", {0x64, 0xE9, 0x6A, 0xE0}},
        DecodeScriptCase{
            "full_latin1_table_utf8_script_with_mark", latin1Table(), "\xEF\xBB\xBFh\r\n\r\n\xC3\xA9", {0xE9}},
        DecodeScriptCase{
            "full_latin1_table_latin1_script", latin1Table(), "h\r\n\r\nd\xE9j\xE0", {0x64, 0xE9, 0x6A, 0xE0}},
        DecodeScriptCase{
            "utf16_le_with_mark", latin1Table(), utf16(U"h\r\n\r\nAB\r\n\u00E9", false), {0x41, 0x42, 0x0A, 0xE9}},
        DecodeScriptCase{
            "utf16_be_with_mark", latin1Table(), utf16(U"h\r\n\r\nAB\r\n\u00E9", true), {0x41, 0x42, 0x0A, 0xE9}},
        DecodeScriptCase{
            "utf16_beyond_the_basic_plane", "41=\xF0\x9F\x98\x80\r\n", utf16(U"h\r\n\r\n\U0001F600", false), {0x41}},
        DecodeScriptCase{"utf8_table", "41=\xC3\xA9\r\n", "Start: 0 End: 1\r\n\r\n\xC3\xA9", {0x41}}),
    [](const ::testing::TestParamInfo<DecodeScriptCase>& row) { return std::string(row.param.name); });

struct RefusalCase {
    const char* name;
    std::string scriptBytes;
    std::size_t limit;
    const char* says;
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& c) { return out << c.name; }

class ScriptRefused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ScriptRefused, SaysWhy) {
    const RefusalCase& c = GetParam();
    const auto text = decodeScript(c.scriptBytes, CharTable::fromFileBytes(latin1Table()), c.limit);
    ASSERT_TRUE(std::holds_alternative<ScriptRefusal>(text));
    const std::string message = scriptRefusalMessage(std::get<ScriptRefusal>(text));
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Script, ScriptRefused,
                         ::testing::Values(RefusalCase{"utf16_odd_length", std::string("\xFF\xFEh\0\r", 5),
                                                       kScriptFileLimit, "byte-order mark of UTF-16 LE"},
                                           RefusalCase{"utf16_unpaired_surrogate",
                                                       std::string("\xFE\xFF\xD8\x3D\x00\x41", 6), kScriptFileLimit,
                                                       "not valid UTF-16 BE"},
                                           RefusalCase{"utf8_mark_on_latin1_text", "\xEF\xBB\xBFh\r\n\r\n\xE9",
                                                       kScriptFileLimit, "not valid UTF-8"},
                                           RefusalCase{"over_the_limit", std::string(65, 'A'), 64,
                                                       "it holds 65 bytes, more than the 64 bytes an insert reads"}),
                         [](const ::testing::TestParamInfo<RefusalCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tessary
