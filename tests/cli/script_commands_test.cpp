/*
 * Tests the dump and insert commands, from argument parsing through to the files they write.
 * Tables of inputs check parseOffset and parseScriptCommand. Golden cases from the script test
 * data run each dump and insert through runScriptCommand and compare the result with the expected
 * bytes. The remaining tests build ROMs, tables and scripts in a temporary folder and check what
 * the commands write, refuse and report. Refusals return kCommandRefused, and the tests check that
 * the ROM or output file is left as it was.
 */
#include "cli/script_commands.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "script/golden.h"
#include "support/temp_folder_fixture.h"

namespace tessary {
namespace {

using testing::goldenCases;
using testing::readBytes;
using testing::readHexFile;
using testing::scriptData;

// A nullopt value means the text must be refused.
struct OffsetCase {
    const char* text;
    std::optional<std::uint64_t> value;
};

[[maybe_unused]] void PrintTo(const OffsetCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParseOffset : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(ParseOffset, ReadsHexByItsMarkAndDecimalOtherwise) { EXPECT_EQ(parseOffset(GetParam().text), GetParam().value); }

// Hex needs a mark: 0x, 0X, a leading $ or a trailing h/H. Anything else is decimal, so 010 is ten
// and an unmarked 1F is refused. Bare marks, signs, fractions, spaces and the empty string are
// refused. The largest value accepted is 2^53 − 1; 2^53 is refused whether written in decimal or
// as 0x20000000000000, and so is anything too long for 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Offsets, ParseOffset,
    ::testing::Values(OffsetCase{"31", 31}, OffsetCase{"0", 0}, OffsetCase{"0x1F", 31}, OffsetCase{"0X1f", 31},
                      OffsetCase{"$1f", 31}, OffsetCase{"1Fh", 31}, OffsetCase{"10H", 16}, OffsetCase{"010", 10},
                      OffsetCase{"1F", std::nullopt}, OffsetCase{"0x", std::nullopt}, OffsetCase{"$", std::nullopt},
                      OffsetCase{"h", std::nullopt}, OffsetCase{"-1", std::nullopt}, OffsetCase{"1.5", std::nullopt},
                      OffsetCase{" 1", std::nullopt}, OffsetCase{"0x1G", std::nullopt}, OffsetCase{"", std::nullopt},
                      OffsetCase{"9007199254740991", 9007199254740991u}, OffsetCase{"9007199254740992", std::nullopt},
                      OffsetCase{"0x20000000000000", std::nullopt},
                      OffsetCase{"99999999999999999999999", std::nullopt}));

// The fields after usageError are checked only for accepted rows. script holds the -o name for
// dump and the script file for insert. An insert with no end expects 0.
struct ArgsCase {
    const char* name;
    std::vector<std::string_view> args;
    bool usageError;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::string script = {};
    bool yes = false;
    std::vector<std::string> moreTables = {};
};

[[maybe_unused]] void PrintTo(const ArgsCase& c, std::ostream* os) { *os << c.name; }

class ScriptArguments : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(ScriptArguments, ReadsFilesOffsetsAndOptions) {
    const ArgsCase& c = GetParam();
    const ScriptCommandLine line = parseScriptCommand(c.args);
    // An error is set exactly when the row expects one.
    EXPECT_EQ(!line.error.empty(), c.usageError) << line.error;
    EXPECT_EQ(line.error.find('\n'), std::string::npos);
    if (c.usageError) return;
    // Every accepted row passes rom and tbl as its first two file names, wherever its options sit.
    EXPECT_EQ(line.rom, "rom");
    EXPECT_EQ(line.table, "tbl");
    EXPECT_EQ(line.start, c.start);
    EXPECT_EQ(line.end, c.end);
    EXPECT_EQ(line.script, c.script);
    EXPECT_EQ(line.yes, c.yes);
    EXPECT_EQ(line.moreTables, c.moreTables);
}

// Options may come before, between or after the file names. An equal end is an empty range, but an
// end before the start is refused. Dump needs an end and takes -o at most once, never --yes.
// Insert takes --yes or -y but not -o. After -- a dashed word is a file. -t, --table and --table=
// can repeat and collect their names in order. The word after --table is taken as a name even when
// it starts with a dash, but a missing or empty name is refused.
INSTANTIATE_TEST_SUITE_P(
    Commands, ScriptArguments,
    ::testing::Values(
        ArgsCase{"Dump", {"dump", "rom", "tbl", "0x10", "$20"}, false, 16, 32},
        ArgsCase{"DumpToFile", {"dump", "rom", "tbl", "5", "6", "-o", "out.txt"}, false, 5, 6, "out.txt"},
        ArgsCase{"DumpOutputJoined", {"dump", "--output=out.txt", "rom", "tbl", "5", "6"}, false, 5, 6, "out.txt"},
        ArgsCase{"DumpEmptyRange", {"dump", "rom", "tbl", "7", "7"}, false, 7, 7},
        ArgsCase{"DumpEndBeforeStart", {"dump", "rom", "tbl", "8", "7"}, true},
        ArgsCase{"DumpWithoutEnd", {"dump", "rom", "tbl", "8"}, true},
        ArgsCase{"DumpNotAnOffset", {"dump", "rom", "tbl", "1F", "20"}, true},
        ArgsCase{"DumpNegativeOffset", {"dump", "rom", "tbl", "-1", "20"}, true},
        ArgsCase{"DumpTakesNoYes", {"dump", "rom", "tbl", "1", "2", "--yes"}, true},
        ArgsCase{"DumpOutputTwice", {"dump", "rom", "tbl", "1", "2", "-o", "a", "-o", "b"}, true},
        ArgsCase{"DumpOutputWithoutName", {"dump", "rom", "tbl", "1", "2", "-o"}, true},
        ArgsCase{"Insert", {"insert", "rom", "tbl", "s.txt", "1Fh"}, false, 31, 0, "s.txt"},
        ArgsCase{"InsertRange", {"insert", "rom", "tbl", "s.txt", "0", "0x100", "--yes"}, false, 0, 256, "s.txt", true},
        ArgsCase{"InsertShortYes", {"insert", "-y", "rom", "tbl", "s.txt", "0"}, false, 0, 0, "s.txt", true},
        ArgsCase{"InsertDashedScript", {"insert", "rom", "tbl", "--", "-s.txt", "0"}, false, 0, 0, "-s.txt"},
        ArgsCase{"InsertTakesNoOutput", {"insert", "rom", "tbl", "s.txt", "0", "-o", "x"}, true},
        ArgsCase{"InsertWithoutStart", {"insert", "rom", "tbl", "s.txt"}, true},
        ArgsCase{"InsertEmptyName", {"insert", "rom", "", "s.txt", "0"}, true},
        ArgsCase{"UnknownOption", {"insert", "rom", "tbl", "s.txt", "0", "--force"}, true},
        ArgsCase{"DumpMoreTables",
                 {"dump", "rom", "tbl", "-t", "kana.tbl", "1", "2", "--table=dict.tbl", "--table", "-x.tbl"},
                 false,
                 1,
                 2,
                 "",
                 false,
                 {"kana.tbl", "dict.tbl", "-x.tbl"}},
        ArgsCase{"InsertMoreTables",
                 {"insert", "rom", "tbl", "s.txt", "0", "-t", "k.tbl"},
                 false,
                 0,
                 0,
                 "s.txt",
                 false,
                 {"k.tbl"}},
        ArgsCase{"TableWithoutName", {"dump", "rom", "tbl", "1", "2", "--table"}, true},
        ArgsCase{"TableEmptyName", {"dump", "rom", "tbl", "1", "2", "--table="}, true}),
    [](const ::testing::TestParamInfo<ArgsCase>& row) { return std::string(row.param.name); });

// Both command words reach the Script action and print their own usage to out. The general help
// names each of them. After --, dump is only a ROM name.
TEST(ScriptCommands, HelpAndCommandWordsReachTheirCommands) {
    for (const char* command : {"dump", "insert"}) {
        const std::vector<std::string_view> args{command, "--help"};
        EXPECT_EQ(parseCommandLine(args).action, CommandLine::Action::Script);
        std::string out, err;
        EXPECT_EQ(runScriptCommand(args, out, err), kCommandDone);
        EXPECT_EQ(out.rfind(std::string("Usage: tessary ") + command, 0), 0u) << out;
        EXPECT_NE(helpText().find(std::string("tessary ") + command), std::string::npos);
    }
    const std::vector<std::string_view> romNamedDump{"--", "dump"};
    EXPECT_EQ(parseCommandLine(romNamedDump).rom, "dump");
}

class ScriptCommandFiles : public testing::TempFolderTest {
protected:
    // Clears out and err first, so each check sees only the latest run's messages.
    int run(std::vector<std::string_view> args) {
        out.clear();
        err.clear();
        return runScriptCommand(args, out, err);
    }
    std::string out;
    std::string err;
};

// Each golden dump of the window's rules, through the command: the same file byte for byte
// (the header holds the offsets as given, as it holds the window's box texts).
class DumpCommandGolden : public ScriptCommandFiles, public ::testing::WithParamInterface<std::string> {};

// Each case is a folder holding the ROM as hex text, the table, the two range boxes and the script
// expected. The offsets are passed as the box text, not reparsed, so the same spelling reaches the
// header.
TEST_P(DumpCommandGolden, WritesTheWindowsScript) {
    const auto dir = scriptData() / "dump" / GetParam();
    const std::vector<std::uint8_t> document = readHexFile(dir / "document.hex");
    const std::string rom = writeFile("rom.bin", std::string(document.begin(), document.end()));
    const std::string table = writeFile("table.tbl", readBytes(dir / "table.tbl"));
    const auto [start, end] = testing::readBoxes(dir / "range.txt");
    const std::string startText = toUtf8(start);
    const std::string endText = toUtf8(end);
    const std::string script = pathOf("out.txt");
    // Unlike the window, which writes a script with no text, the command refuses a range
    // with no byte of the ROM in it.
    if (parseOffset(startText).value_or(0) >= document.size()) {
        EXPECT_EQ(run({"dump", rom, table, startText, endText, "-o", script}), kCommandRefused);
        EXPECT_NE(err.find("the ROM holds"), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(script));
        return;
    }
    // Without -o the script goes to out.
    ASSERT_EQ(run({"dump", rom, table, startText, endText}), kCommandDone) << err;
    EXPECT_EQ(out, readBytes(dir / "expected.txt"));
    // A range cut short by the ROM's end is said; the script is the window's all the same.
    EXPECT_EQ(err.find("the ROM ends before the ending offset") != std::string::npos,
              parseOffset(endText).value_or(0) > document.size())
        << err;

    // The second run, with -o, must write exactly what out held.
    ASSERT_EQ(run({"dump", rom, table, startText, endText, "-o", script}), kCommandDone) << err;
    EXPECT_EQ(contents(script), readBytes(dir / "expected.txt"));
}

INSTANTIATE_TEST_SUITE_P(Golden, DumpCommandGolden, ::testing::ValuesIn(goldenCases("dump")), testing::caseName);

// The command's own report, after the lines saying what the table does not use.
std::string_view afterTableWarnings(std::string_view err, const std::string& table) {
    while (err.find("of the table " + table) < err.find('\n')) err.remove_prefix(err.find('\n') + 1);
    // What is left starts at the first line that does not name the table file.
    return err;
}

// Each golden insert: refused, with the ROM untouched, when the window would ask (or stop);
// with --yes, the window's bytes.
class InsertCommandGolden : public ScriptCommandFiles, public ::testing::WithParamInterface<std::string> {};

// Each golden folder gives the ROM before and after, the table, the script and the range boxes.
// The insert runs first without --yes, so any question the window would ask becomes a refusal.
TEST_P(InsertCommandGolden, WritesTheWindowsBytesOrRefuses) {
    const auto dir = scriptData() / "insert" / GetParam();
    const std::vector<std::uint8_t> before = readHexFile(dir / "document.hex");
    const std::vector<std::uint8_t> expected = readHexFile(dir / "expected.hex");
    const std::string original(before.begin(), before.end());
    const std::string rom = writeFile("rom.bin", original);
    const std::string table = writeFile("table.tbl", readBytes(dir / "table.tbl"));
    const std::string script = writeFile("script.txt", readBytes(dir / "script.txt"));
    const auto [start, end] = testing::readBoxes(dir / "range.txt");
    const std::string startText = toUtf8(start);
    const std::string endText = toUtf8(end);
    // problem.txt marks a case the window stops on and holds the line and column to report.
    // loss.txt marks one it asks about.
    const bool problem = std::filesystem::exists(dir / "problem.txt");
    const bool loss = std::filesystem::exists(dir / "loss.txt");

    const int status = run({"insert", rom, table, script, startText, endText});
    if (problem || loss) {
        EXPECT_EQ(status, kCommandRefused);
        EXPECT_EQ(contents(rom), original);
        EXPECT_EQ(afterTableWarnings(err, table).rfind(script + ":", 0), 0u) << err;
        EXPECT_EQ(out, "");
    }
    if (problem) {
        std::size_t line = 0, column = 0;
        std::istringstream(readBytes(dir / "problem.txt")) >> line >> column;
        EXPECT_EQ(afterTableWarnings(err, table)
                      .rfind(script + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ", 0),
                  0u)
            << err;
        // --yes does not wave a problem through: the insert is refused again and the ROM is
        // unchanged.
        EXPECT_EQ(run({"insert", rom, table, script, startText, endText, "--yes"}), kCommandRefused);
        EXPECT_EQ(contents(rom), original);
        return;
    }
    if (status != kCommandDone) {
        // Shorter than the range is asked about too, though the golden cases do not list it.
        EXPECT_EQ(status, kCommandRefused) << err;
        EXPECT_EQ(contents(rom), original);
        // --yes then writes the bytes that are checked against expected.hex below.
        EXPECT_EQ(run({"insert", rom, table, script, startText, endText, "--yes"}), kCommandDone) << err;
    }
    EXPECT_EQ(contents(rom), std::string(expected.begin(), expected.end()));
}

INSTANTIATE_TEST_SUITE_P(Golden, InsertCommandGolden, ::testing::ValuesIn(goldenCases("insert")), testing::caseName);

// A one-byte table for A, B, C and space, plus a /00 line with no text, used by the file tests
// that follow.
constexpr const char* kTable = "41=A\n42=B\n43=C\n20= \n/00\n";

// The source holds 01 02, then "AB C", 00, "CBA", 00 and 7F. Dumping $2 to 0xC takes the last 10
// bytes, 7F included although the table has no entry for it. Inserting the script into 13 bytes of
// 55 over the same range rewrites bytes 2 to 11 exactly. Bytes 0, 1 and 12 stay 55.
TEST_F(ScriptCommandFiles, DumpThenInsertCarriesTheRangeIntoAnotherRom) {
    const std::string source = writeFile("source.bin", std::string("\x01\x02"
                                                                   "AB C\0CBA\0\x7F",
                                                                   12));
    const std::string target = writeFile("target.bin", std::string(13, '\x55'));
    const std::string table = writeFile("t.tbl", kTable);
    const std::string script = pathOf("s.txt");
    ASSERT_EQ(run({"dump", source, table, "$2", "0xC", "-o", script}), kCommandDone) << err;
    ASSERT_EQ(run({"insert", target, table, script, "2", "0Ch"}), kCommandDone) << err;
    EXPECT_EQ(contents(target), std::string("\x55\x55"
                                            "AB C\0CBA\0\x7F"
                                            "\x55",
                                            13));
    // The report in out counts the 10 bytes from offset 2 up to 12.
    EXPECT_NE(out.find("10 bytes"), std::string::npos) << out;
}

// A switch leads to a table of a further file: both commands read it through --table.
TEST_F(ScriptCommandFiles, FurtherTableFilesAreReadAsOneTable) {
    // The bytes are A, F0, A, B, 00. F0 switches to the kana table, kept in its own file, for one
    // match. The dump therefore reads a, the kana character, b and <end>, and inserting that
    // script gives back the same five bytes.
    const std::string bytes(
        "A\xF0"
        "AB\0",
        5);
    const std::string source = writeFile("source.bin", bytes);
    const std::string target = writeFile("target.bin", std::string(5, '\x55'));
    const std::string table = writeFile("main.tbl", "@main\n41=a\n42=b\n!F0=,<@kana>:1\n/00=<end>\n");
    const std::string kana = writeFile("kana.tbl", "@kana\n41=\xE3\x82\xA2\n");
    const std::string script = pathOf("s.txt");
    ASSERT_EQ(run({"dump", source, table, "0", "5", "-o", script, "--table", kana}), kCommandDone) << err;
    EXPECT_NE(contents(script).find("a\xE3\x82\xA2"
                                    "b<end>"),
              std::string::npos)
        << contents(script);
    ASSERT_EQ(run({"insert", target, table, script, "0", "5", "-t", kana}), kCommandDone) << err;
    EXPECT_EQ(contents(target), bytes);
    // The script may not be written over a further table file.
    EXPECT_EQ(run({"dump", source, table, "0", "5", "-o", kana, "-t", kana}), kCommandRefused);
    EXPECT_EQ(err, kana + ": is also the table; nothing was written\n");
    // A -t file that does not exist refuses the dump, and its path leads err.
    EXPECT_EQ(run({"dump", source, table, "0", "5", "-t", pathOf("none.tbl")}), kCommandRefused);
    EXPECT_EQ(err.rfind(pathOf("none.tbl") + ": ", 0), 0u) << err;
}

// The ROM is six bytes of 55. With no end, the range runs to the ROM's end and a shorter script
// changes only its own bytes. "AB" at 1 writes bytes 1 and 2, and an empty script at 5 writes
// nothing.
TEST_F(ScriptCommandFiles, WithoutAnEndTheScriptRunsToTheRomsEnd) {
    const std::string rom = writeFile("rom.bin", std::string(6, '\x55'));
    const std::string table = writeFile("t.tbl", kTable);
    const std::string shortScript = writeFile("short.txt", "Start: 0 End: 0\r\n\r\nAB");
    EXPECT_EQ(run({"insert", rom, table, shortScript, "1"}), kCommandDone) << err;
    EXPECT_EQ(contents(rom),
              "\x55"
              "AB\x55\x55\x55");
    const std::string emptyScript = writeFile("empty.txt", "Start: 0 End: 0\r\n\r\n");
    EXPECT_EQ(run({"insert", rom, table, emptyScript, "5"}), kCommandDone) << err;
    EXPECT_EQ(contents(rom),
              "\x55"
              "AB\x55\x55\x55");
    const std::string longScript = writeFile("long.txt", "Start: 0 End: 0\r\n\r\nABCAB");
    EXPECT_EQ(run({"insert", rom, table, longScript, "3"}), kCommandRefused);
    EXPECT_NE(err.find(longScript + ":3:4: 2 bytes do not fit: the ROM ends 3 bytes after"), std::string::npos) << err;
    EXPECT_EQ(contents(rom),
              "\x55"
              "AB\x55\x55\x55");
    // --yes writes what fits, ABC at 3 to 5, and drops the rest.
    EXPECT_EQ(run({"insert", rom, table, longScript, "3", "--yes"}), kCommandDone) << err;
    EXPECT_EQ(contents(rom),
              "\x55"
              "ABABC");
}

// Bytes the game would read as other text (F0 keeps the reading in katakana for two matches,
// so the byte for う reads as ウ) are refused without --yes.
TEST_F(ScriptCommandFiles, InsertRefusesBytesThatReadBackAsOtherText) {
    const std::string rom = writeFile("rom.bin", std::string(5, '\x55'));
    const std::string table =
        writeFile("t.tbl",
                  "@hiragana\n42=\xE3\x81\x84\n43=\xE3\x81\x86\n!F0=,<@katakana>:2\n/FF={end}\n@katakana\n"
                  "43=\xE3\x82\xA6\n");
    const std::string script = writeFile("s.txt", "Start: 0 End: 0\r\n\r\n\xE3\x81\x84\xE3\x82\xA6\xE3\x81\x86{end}");
    EXPECT_EQ(run({"insert", rom, table, script, "0"}), kCommandRefused);
    EXPECT_NE(err.find(script + ":3:3: 1 byte would read back as other text"), std::string::npos) << err;
    EXPECT_EQ(contents(rom), std::string(5, '\x55'));
    EXPECT_EQ(run({"insert", rom, table, script, "0", "--yes"}), kCommandDone) << err;
    EXPECT_EQ(contents(rom), "\x42\xF0\x43\x43\xFF");
}

// --fewest-bytes reads overlapping texts by the fewest bytes and says what that changed.
TEST_F(ScriptCommandFiles, FewestBytesWritesWhatTheLongestTextCannot) {
    // Reading the longest text first, FiveSix becomes 00 and leaves Seven, whose 5 characters have
    // no byte, so the insert is refused. Reading by the fewest bytes gives Five as 12 and SixSeven
    // as 13, which fills the two-byte range. That is one byte more than the longest-text reading,
    // and out reports it. Byte 2 keeps its 55.
    const std::string rom = writeFile("rom.bin", std::string(3, '\x55'));
    const std::string table = writeFile("t.tbl", "12=Five\n13=SixSeven\n00=FiveSix\n8140=X\n");
    const std::string script = writeFile("s.txt", "Start: 0 End: 0\r\n\r\nFiveSixSeven");
    EXPECT_EQ(run({"insert", rom, table, script, "0", "2"}), kCommandRefused);
    EXPECT_NE(err.find("5 characters give no byte"), std::string::npos) << err;
    EXPECT_EQ(run({"insert", rom, table, script, "0", "2", "--fewest-bytes"}), kCommandDone) << err;
    EXPECT_EQ(contents(rom), std::string("\x12\x13\x55"));
    EXPECT_NE(out.find(script + ": Fewest bytes: the script takes 1 byte more than reading the longest text"),
              std::string::npos)
        << out;
}

// A missing table or ROM is refused before anything is written, with the missing path leading err.
TEST_F(ScriptCommandFiles, RefusesFilesItCannotUseAndWritesNothing) {
    const std::string rom = writeFile("rom.bin", "ABC");
    const std::string table = writeFile("t.tbl", kTable);
    const std::string script = writeFile("s.txt", "Start: 0 End: 0\r\n\r\nCBA");
    EXPECT_EQ(run({"insert", rom, pathOf("missing.tbl"), script, "0", "3"}), kCommandRefused);
    EXPECT_EQ(err.rfind(pathOf("missing.tbl") + ": ", 0), 0u) << err;
    EXPECT_EQ(run({"dump", pathOf("missing.bin"), table, "0", "3"}), kCommandRefused);
    EXPECT_EQ(err.rfind(pathOf("missing.bin") + ": ", 0), 0u) << err;
    EXPECT_EQ(out, "");

    // Making the ROM read-only turns the write itself into the refusal, even with --yes. The
    // message names the ROM, and its bytes stay ABC.
    ASSERT_EQ(::chmod(rom.c_str(), 0444), 0);
    EXPECT_EQ(run({"insert", rom, table, script, "0", "3", "--yes"}), kCommandRefused);
    EXPECT_EQ(err.rfind(rom + ": ", 0), 0u) << err;
    EXPECT_EQ(contents(rom), "ABC");
}

// A start at or past the ROM's end leaves the script no room: refused, even with --yes.
TEST_F(ScriptCommandFiles, InsertRefusesAStartAtOrPastTheRomsEnd) {
    const std::string rom = writeFile("rom.bin", "ABCAB");
    const std::string table = writeFile("t.tbl", kTable);
    const std::string script = writeFile("s.txt", "Start: 0 End: 0\r\n\r\nCBA");
    for (const char* start : {"5", "0x200"}) {
        SCOPED_TRACE(start);
        // Both an offset equal to the five-byte size and one far past it get the same message,
        // even with --yes.
        EXPECT_EQ(run({"insert", rom, table, script, start, "--yes"}), kCommandRefused);
        EXPECT_NE(err.find(rom + ": the starting offset lies at or past the ROM's end (the ROM holds 5 bytes)"),
                  std::string::npos)
            << err;
        EXPECT_EQ(out, "");
    }
    EXPECT_EQ(contents(rom), "ABCAB");
}

// A start at or past the ROM's end has nothing to dump; an end past it cuts the dump short.
TEST_F(ScriptCommandFiles, DumpRefusesAStartPastTheRomsEndAndSaysWhenItsEndIsPastIt) {
    const std::string rom = writeFile("rom.bin", "ABCAB");
    const std::string table = writeFile("t.tbl", kTable);
    const std::string dumped = pathOf("dumped.txt");
    for (const char* start : {"5", "0x200"}) {
        SCOPED_TRACE(start);
        // The -o file is never created for a start with nothing to dump.
        EXPECT_EQ(run({"dump", rom, table, start, "0x300", "-o", dumped}), kCommandRefused);
        EXPECT_NE(err.find(rom + ": the starting offset lies at or past the ROM's end (the ROM holds 5 bytes)"),
                  std::string::npos)
            << err;
        EXPECT_EQ(out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(dumped));

    // 3 to 9 in a five-byte ROM dumps bytes 3 and 4, AB, and says so in err. An end exactly at the
    // ROM's size brings no message.
    ASSERT_EQ(run({"dump", rom, table, "3", "9"}), kCommandDone) << err;
    EXPECT_TRUE(out.ends_with("AB")) << out;
    EXPECT_EQ(err, rom + ": the ROM ends before the ending offset; the script holds the 2 bytes up to its end\n");
    ASSERT_EQ(run({"dump", rom, table, "3", "5"}), kCommandDone) << err;
    EXPECT_EQ(err, "");
}

// An output that is one of the command's own files would destroy what it reads.
TEST_F(ScriptCommandFiles, DumpRefusesToWriteOverItsRomOrTable) {
    const std::string rom = writeFile("rom.bin", "ABC");
    const std::string table = writeFile("t.tbl", kTable);
    // The link and the ./t.tbl spelling are paths that differ from the ones given but name the
    // same files. Each is still refused, so the check does not compare path strings alone.
    std::filesystem::create_hard_link(rom, m_folder / "link.bin");
    struct Case {
        std::string out;
        std::string what;
    };
    for (const Case& c : {Case{rom, "ROM"}, Case{table, "table"}, Case{pathOf("link.bin"), "ROM"},
                          Case{pathOf(".") + "/t.tbl", "table"}}) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(run({"dump", rom, table, "0", "3", "-o", c.out}), kCommandRefused);
        EXPECT_EQ(err, c.out + ": is also the " + c.what + "; nothing was written\n");
    }
    EXPECT_EQ(contents(rom), "ABC");
    EXPECT_EQ(contents(table), kTable);
}

}  // namespace
}  // namespace tessary
