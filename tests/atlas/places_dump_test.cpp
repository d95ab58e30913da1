/*
 * Tests dumpAtPlaces, which turns a byte range into an Atlas script that gives each string a #JMP
 * to its first and last offset, adding a // tessary-fill comment whenever the fill changes. Most
 * tests dump bytes, run the script over a buffer of 0x77 and check that the original bytes come
 * back. The parameterised suites cover which table files are added, and in what order. They also
 * check how a fill comment pads a block, stops at the file end or is refused. tableNameFor is
 * checked for paths relative to the script's folder.
 */
#include "atlas/places_dump.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "atlas/atlas_script.h"
#include "core/table_load.h"
#include "core/text_codec.h"

namespace tessary {
namespace {

constexpr std::string_view kSimpleTable = "41=A\n42=B\n43=C\n/=00\n";
// A coded table: a two-byte entry, two end entries and a line break (which Atlas text cannot
// hold: it is written raw).
constexpr std::string_view kStandardTable = "41=A\n42=B\n43=C\n20= \nF0F1=<name>\n/FF=<end>\n/FE=<wait>\n*FD\n";

// Narrows each int to a byte so ROM contents can be listed as literals; a value above 0xFF wraps
// modulo 256.
std::vector<std::uint8_t> bytesOf(std::initializer_list<int> values) {
    std::vector<std::uint8_t> bytes;
    for (const int value : values) bytes.push_back(static_cast<std::uint8_t>(value));
    return bytes;
}

std::string dumpOne(std::span<const std::uint8_t> rom, std::size_t start, std::size_t end, const CharTable& table,
                    const std::string& tableName, std::optional<std::uint8_t> fill) {
    const std::vector<std::string> names{tableName};
    // value() throws std::bad_optional_access when the dump is refused, which fails the calling
    // test.
    return dumpAtPlaces(rom, start, end, table, names, fill).value();
}

// Only the name game.tbl loads, from the given table text; any other name gets an error string, so
// a script naming another table fails its run.
AtlasResult runOver(std::vector<std::uint8_t>& rom, std::string_view table, const std::string& script) {
    const TableLoader loader = [table](const std::string& name) -> std::variant<CharTable, std::string> {
        if (name == "game.tbl") return CharTable::fromFileBytes(table);
        return name + ": no such file";
    };
    return runAtlas(rom, "places.txt", fromUtf8(script), loader);
}

TEST(DumpAtPlaces, WritesAJmpToEachStringsLastByteWithItsFill) {
    const std::vector<std::uint8_t> rom = bytesOf({0xEE, 0x41, 0x42, 0x00, 0x43, 0x00, 0x00, 0x99, 0x41, 0x41, 0xEE});
    const CharTable table = CharTable::fromFileBytes(kSimpleTable);
    // End 10 is exclusive, so the header and the last #JMP stop at $9. With no fill chosen, the
    // first string's end byte 00 becomes the fill. Every later string also ends in or is padded
    // with 00, so no second comment is written.
    EXPECT_EQ(dumpOne(rom, 1, 10, table, "game.tbl", std::nullopt),
              "// Script Dump of $1 to $9, each string at its own place: #JMP gives its offset and its last byte\n"
              "#VAR(Table, TABLE)\n#ADDTBL(\"game.tbl\", Table)\n#ACTIVETBL(Table)\n"
              "\n// tessary-fill: $00\n#JMP($1, $3)\nAB<End>\n"
              "\n#JMP($4, $5)\nC<End>\n"
              "\n#JMP($6, $6)\n<End>\n"
              // No end: the range's end closes the string, filled with 00.
              "\n#JMP($7, $9)\n<$99>AA\n");
    // A chosen fill is written once, before every string.
    const std::string chosen = dumpOne(rom, 1, 6, table, "../tables/game.tbl", 0xFF);
    // A chosen fill goes right after #ACTIVETBL, before the blank line of the first string, and
    // the table path is written as given.
    EXPECT_NE(chosen.find("#ADDTBL(\"../tables/game.tbl\", Table)\n#ACTIVETBL(Table)\n// tessary-fill: $FF\n\n#JMP($1"),
              std::string::npos)
        << chosen;
    // No fill comment follows the first #JMP, so the chosen 0xFF covers strings whose end byte is
    // 00.
    EXPECT_EQ(chosen.find("tessary-fill", chosen.find("#JMP($1")), std::string::npos) << chosen;
}

TEST(DumpAtPlaces, TheFillIsEachStringsOwnEndByte) {
    // Traced: 41 FF gives A<end> and fill FF; 42 FE gives B<wait> and a new fill FE; 43 FE keeps
    // FE, so no comment is written. 41 FD 42 has no end, runs to the range's end and falls back to
    // fill 00.
    const std::vector<std::uint8_t> rom = bytesOf({0x41, 0xFF, 0x42, 0xFE, 0x43, 0xFE, 0x41, 0xFD, 0x42});
    const std::string script = dumpOne(rom, 0, rom.size(), CharTable::fromFileBytes(kStandardTable), "game.tbl", {});
    // The break FD is written raw as <$FD>, and the text goes on after a new line.
    EXPECT_NE(script.find("// tessary-fill: $FF\n#JMP($0, $1)\nA<end>\n\n// tessary-fill: $FE\n#JMP($2, $3)\n"
                          "B<wait>\n\n#JMP($4, $5)\nC<wait>\n\n// tessary-fill: $00\n#JMP($6, $8)\nA<$FD>\nB\n"),
              std::string::npos)
        << script;
}

// Logical tables: 60 switches to @S1 for one match, 62 to @S2 until 62 comes again; E0 is a
// control code with two parameters.
constexpr std::string_view kSwitchingTable =
    "@main\n41=A\n42=B\n$E0=[Color],palette=%X,index=%D\n!60=,<@S1>:1\n"
    "!62=,<@S2>:-1\n/00=[END]\n@S1\n8A=a\n/FF=[end]\n@S2\n8A=c\n8B=d\n";

// Switched text is written as text the Atlas run writes the switches for, as Script Insert
// does; a control code with its parameters. The file puts the bytes back.
TEST(DumpAtPlaces, SwitchedTextAndControlCodesAreWrittenAsText) {
    // Four strings: A, then 60 for one @S1 match (8A is a), then B and end. Next, 62 opens @S2 (8A
    // 8B is cd) until 62 closes it. Next, control code E0 with parameters A4 and 34. Last, 60 then
    // FF, which is @S1's end.
    const std::vector<std::uint8_t> rom = bytesOf(
        {0x41, 0x60, 0x8A, 0x42, 0x00, 0x62, 0x8A, 0x8B, 0x62, 0x41, 0x00, 0xE0, 0xA4, 0x34, 0x41, 0x00, 0x60, 0xFF});
    const std::string script = dumpOne(rom, 0, rom.size(), CharTable::fromFileBytes(kSwitchingTable), "game.tbl", {});
    // Parameter 34 prints as 52 because index uses %D, while palette uses %X. The switch bytes 60
    // and 62 leave no text.
    for (const char* line : {"\nAaB[END]\n", "\ncdA[END]\n", "\n[Color palette=$A4 index=52]A[END]\n", "\n[end]\n"})
        EXPECT_NE(script.find(line), std::string::npos) << line << " in\n" << script;
    std::vector<std::uint8_t> other(rom.size(), 0x77);
    const AtlasResult result = runOver(other, kSwitchingTable, script);
    EXPECT_TRUE(result.errors.empty()) << result.report() << script;
    // All 18 bytes must come back, so the run has to write again the switch bytes and parameters
    // that the text leaves out or reformats.
    EXPECT_EQ(other, rom) << script;
}

// A table of two files: main switches to @kana of the other file for two matches; @kana2
// comes second in that file.
const std::map<std::string, std::string> kTwoFiles{
    {"main.tbl", "@main\n41=A\n42=B\n!60=,<@kana>:2\n/FF=<end>\n"},
    {"kana.tbl", "@kana\n41=\xE3\x82\xA2\n42=\xE3\x82\xA4\n/FE=<kend>\n@kana2\n41=x\n"},
};

struct TwoFilesCase {
    const char* name;
    std::size_t startTable;  // LogicalTable::order: 0 @main, 1 @kana, 2 @kana2
    std::vector<std::uint8_t> bytes;
    std::string tables;  // the table commands written; empty: refused
    std::string text;    // a line of the dump
};

[[maybe_unused]] void PrintTo(const TwoFilesCase& c, std::ostream* os) { *os << c.name; }

class DumpAtPlacesTwoFiles : public ::testing::TestWithParam<TwoFilesCase> {};

// Every file is added, the start table's first, so that switched text reads and runs back.
TEST_P(DumpAtPlacesTwoFiles, AddsEveryFileStartFileFirst) {
    const TwoFilesCase& c = GetParam();
    const std::vector<std::string> texts{kTwoFiles.at("main.tbl"), kTwoFiles.at("kana.tbl")};
    // Both files load as one table, and the start table is picked by its index in
    // LogicalTable::order.
    const CharTable table = CharTable::fromFilesBytes(texts).withStartTable(c.startTable);
    const std::vector<std::string> names{"main.tbl", "kana.tbl"};
    const std::optional<std::string> script = dumpAtPlaces(c.bytes, 0, c.bytes.size(), table, names, {});
    // A start table that is not the first of its file is refused: the dump gives nothing and
    // startTableRefusal says why.
    if (c.tables.empty()) {
        EXPECT_EQ(script, std::nullopt) << *script;
        EXPECT_NE(startTableRefusal(table).find("start table @kana2 is not the first table of its file"),
                  std::string::npos);
        return;
    }
    ASSERT_TRUE(script);
    EXPECT_NE(script->find("\n" + c.tables + "\n"), std::string::npos) << *script;
    EXPECT_NE(script->find("\n" + c.text + "\n"), std::string::npos) << *script;
    // Each #ADDTBL name is turned into files by tableSetPaths and read from kTwoFiles; at() throws
    // for a file that is not there.
    const TableLoader loader = [](const std::string& name) -> std::variant<CharTable, std::string> {
        std::vector<std::string> files;
        for (const std::string& file : tableSetPaths(name)) files.push_back(kTwoFiles.at(file));
        return files.size() == 1 ? CharTable::fromFileBytes(files[0]) : CharTable::fromFilesBytes(files);
    };
    std::vector<std::uint8_t> other(c.bytes.size(), 0x77);
    const AtlasResult result = runAtlas(other, "places.txt", fromUtf8(*script), loader);
    EXPECT_TRUE(result.errors.empty()) << result.report() << *script;
    EXPECT_EQ(other, c.bytes) << *script;
}

// Main: 41 is A, and 60 switches to @kana for two matches (41 ア, 42 イ); then 42 is B and FF ends.
// Starting at @kana, 42 41 reads イア and FE ends it, so kana.tbl is added first as Table. @kana2 is
// second in kana.tbl, so that case expects refusal.
INSTANTIATE_TEST_SUITE_P(
    StartTables, DumpAtPlacesTwoFiles,
    ::testing::Values(TwoFilesCase{"Main",
                                   0,
                                   {0x41, 0x60, 0x41, 0x42, 0x42, 0xFF},
                                   "#VAR(Table, TABLE)\n#ADDTBL(\"main.tbl\", Table)\n#VAR(Table2, TABLE)\n"
                                   "#ADDTBL(\"kana.tbl\", Table2)\n#ACTIVETBL(Table)",
                                   "A\u30A2\u30A4B<end>"},
                      TwoFilesCase{"FirstTableOfTheOtherFile",
                                   1,
                                   {0x42, 0x41, 0xFE},
                                   "#VAR(Table, TABLE)\n#ADDTBL(\"kana.tbl\", Table)\n#VAR(Table2, TABLE)\n"
                                   "#ADDTBL(\"main.tbl\", Table2)\n#ACTIVETBL(Table)",
                                   "\u30A4\u30A2<kend>"},
                      TwoFilesCase{"SecondTableOfItsFile", 2, {0x41}, "", ""}),
    [](const auto& param) { return std::string(param.param.name); });

// A sibling table is a bare name. From an out folder, tables/.. resolves and the table is one
// folder up. A table below the script's folder keeps its subfolders.
TEST(TableNameFor, NamesTheTableFromTheScriptsFolder) {
    EXPECT_EQ(tableNameFor("/games/dq/script.txt", "/games/dq/dq.tbl"), "dq.tbl");
    EXPECT_EQ(tableNameFor("/games/dq/out/script.txt", "/games/dq/tables/../dq.tbl"), "../dq.tbl");
    EXPECT_EQ(tableNameFor("/games/script.txt", "/games/dq/tables/dq.tbl"), "dq/tables/dq.tbl");
}

// Whatever the bytes, running the file over other bytes puts every string back at its place.
TEST(DumpAtPlaces, RunningTheFileGivesBackTheRange) {
    std::mt19937 random(7);
    // Table letters, the two-byte entry, end and break bytes, 00, and 3C and 24, which neither
    // table has, so strings end, run to the range's end or hold raw bytes.
    const std::uint8_t alphabet[] = {0x41, 0x42, 0x43, 0x20, 0xF0, 0xF1, 0xFF, 0xFE, 0xFD, 0x00, 0x3C, 0x24};
    for (const std::string_view table : {kSimpleTable, kStandardTable}) {
        for (int round = 0; round < 100; ++round) {
            std::vector<std::uint8_t> rom(64);
            for (std::uint8_t& byte : rom) byte = alphabet[random() % std::size(alphabet)];
            const std::size_t start = random() % 16;
            // start is 0..15 and end is at most 62, so the range fits in 64 bytes and may be
            // empty.
            const std::size_t end = start + random() % 48;
            const std::string script = dumpOne(rom, start, end, CharTable::fromFileBytes(table), "game.tbl", {});
            std::vector<std::uint8_t> other(rom.size(), 0x77);
            const AtlasResult result = runOver(other, table, script);
            ASSERT_TRUE(result.errors.empty()) << result.report() << script;
            ASSERT_TRUE(result.bounds.empty()) << result.report() << script;
            // Bytes in [start, end) must match the source, and every other byte must keep 0x77, so
            // no fill spills past a string's place.
            for (std::size_t i = 0; i < rom.size(); ++i)
                ASSERT_EQ(other[i], i >= start && i < end ? rom[i] : 0x77) << "offset " << i << "\n" << script;
        }
    }
}

struct FillCase {
    const char* name;
    std::string body;                 // after the table's lines, whose last is line 3
    std::vector<std::uint8_t> bytes;  // the first 8 bytes after the run; empty: refused
    std::string report;               // the block summaries, or the error
};

[[maybe_unused]] void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class FillComment : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillComment, PadsShortStringsAndRefusesLongOnes) {
    const FillCase& c = GetParam();
    std::vector<std::uint8_t> rom(8, 0xEE);
    const std::vector<std::uint8_t> before = rom;
    const AtlasResult result =
        runOver(rom, kSimpleTable, "#VAR(T, TABLE)\n#ADDTBL(\"game.tbl\", T)\n#ACTIVETBL(T)\n" + c.body);
    EXPECT_EQ(result.report(), c.report);
    if (c.bytes.empty()) {
        EXPECT_FALSE(result.errors.empty());
    } else {
        EXPECT_TRUE(result.errors.empty());
        EXPECT_EQ(rom, c.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FillComment,
    ::testing::Values(
        FillCase{"ShorterStringsPadded", "// tessary-fill: $FF\n#JMP(0, 3)\nA<End>\n#JMP(4, 6)\nABC\n",
                 bytesOf({0x41, 0x00, 0xFF, 0xFF, 0x41, 0x42, 0x43, 0xEE}),
                 "places.txt:5: block at $0 to $3: 2 bytes written, then 2 bytes of fill $FF\n"
                 "places.txt:7: block at $4 to $6: 3 bytes written, then 0 bytes of fill $FF\n"},
        FillCase{"EachCommentForTheBlocksAfterIt",
                 "// tessary-fill: $1\n#JMP(0, 1)\n\n//TESSARY-FILL:$a0\n#JMP(2, 4)\nB\n",
                 bytesOf({0x01, 0x01, 0x42, 0xA0, 0xA0, 0xEE, 0xEE, 0xEE}),
                 "places.txt:5: block at $0 to $1: 0 bytes written, then 2 bytes of fill $01\n"
                 "places.txt:8: block at $2 to $4: 1 byte written, then 2 bytes of fill $A0\n"},
        FillCase{"NoFillWithoutALastOffset", "// tessary-fill: $FF\n#JMP(6)\nA\n",
                 bytesOf({0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x41, 0xEE}),
                 "places.txt:5: block at $6: 1 byte written, 1 byte of space remaining before the file's end\n"},
        FillCase{"FillStopsAtTheFileEnd", "// tessary-fill: $00\n#JMP(6, 20)\nA\n",
                 bytesOf({0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x41, 0x00}),
                 "places.txt:5: block at $6 to $14: 1 byte written, then 1 byte of fill $00\n"},
        FillCase{"LongerStringRefusedByItsLine",
                 "// tessary-fill: $00\n#JMP(0, 2)\nAB<End>\n#JMP(3, 4)\nA\nBC\n#JMP(5, 7)\nC\n",
                 {},
                 "places.txt:5: block at $0 to $2: 3 bytes written, then 0 bytes of fill $00\n"
                 "places.txt:7: block at $3 to $4: 2 bytes written, overflowed by 1 byte; the first string that did "
                 "not fit begins at line 8, column 1\n"
                 "places.txt:8:1: this string does not fit its place $3 to $4 (#JMP at line 7): it is 1 byte too "
                 "long\n"},
        FillCase{"MalformedFill",
                 "// tessary-fill: FF\n",
                 {},
                 "places.txt:4: // tessary-fill: takes one byte in hex, as $FF, not \"FF\"\n"},
        FillCase{"FillTooLarge",
                 "// tessary-fill: $100\n",
                 {},
                 "places.txt:4: // tessary-fill: takes one byte in hex, as $FF, not \"$100\"\n"},
        FillCase{"OtherCommentsIgnored", "// tessary fill $FF\n#JMP(0, 3)\nA\n",
                 bytesOf({0x41, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}),
                 "places.txt:5: block at $0 to $3: 1 byte written, 3 bytes of space remaining\n"}),
    [](const ::testing::TestParamInfo<FillCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tessary
