/*
 * Tests the pointer-script functions on byte vectors built in place. They read a pointer table,
 * dump its strings as an Atlas script, read such a script back, plan where the strings go, write
 * the plan, and parse and check free ranges. The round-trip tests share one shape: lay out strings
 * with putText and pointers with putPointer, dump, clear the text and the pointers, and insert the
 * script again. The insert goes either through runAtlas or through readPointerScript, planInsert
 * and applyInsertPlan, and the result must equal the original bytes exactly. Table files reach the
 * functions only through the loader that tableFile builds, which knows the single name "t.tbl".
 */
#include "pointers/pointer_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "core/char_table.h"
#include "core/table_load.h"
#include "core/text_codec.h"

namespace tessary {
namespace {

using P = PointerMapping;

// Letters, "#" (a line starting with it would read as a command), "AB" as a byte of its own
// (it swallows A then B), and an end entry.
constexpr std::string_view kStandard = "41=A\n42=B\n43=C\n23=#\n20= \n50=AB\n/FF=<end>\n";
// The same letters in the simple form, with FF as the end byte and no "AB" entry; the round trip
// runs once with each form.
constexpr std::string_view kSimple = "41=A\n42=B\n43=C\n23=#\n20= \n/=FF\n";

// The lambda captures its own std::string copy, so the loader stays valid after the string_view's
// source is gone. Any name but "t.tbl" yields an error string, which the #ADDTBL case in
// ReadPointerScript checks for.
TableLoader tableFile(std::string_view text) {
    const std::string bytes(text);
    return [bytes](const std::string& name) -> std::variant<CharTable, std::string> {
        if (name != "t.tbl") return name + ": no such file";
        return CharTable::fromFileBytes(bytes);
    };
}

CharTable table(std::string_view text) { return CharTable::fromFileBytes(std::string(text)); }

// Writes a value into pointer number `number` as the definition lays it out. In a split table the
// low byte goes at placeOf(number) and the high byte at highBytes + number * step(). Otherwise
// `width` bytes are written; for example, 0x8110 at width 2 becomes 10 81 little-endian and 81 10
// big-endian.
void putPointer(std::vector<std::uint8_t>& file, const PointerTableDefinition& d, std::size_t number,
                std::uint32_t value) {
    const std::uint64_t place = d.placeOf(number);
    if (d.highBytes) {
        file[place] = static_cast<std::uint8_t>(value);
        file[*d.highBytes + number * d.step()] = static_cast<std::uint8_t>(value >> 8);
        return;
    }
    const auto width = static_cast<std::size_t>(d.width);
    for (std::size_t b = 0; b < width; ++b)
        file[place + b] = static_cast<std::uint8_t>(value >> (8 * (d.bigEndian ? width - 1 - b : b)));
}

// Copies the bytes in order starting at `at`; the caller keeps them inside the file.
void putText(std::vector<std::uint8_t>& file, std::uint64_t at, std::initializer_list<std::uint8_t> bytes) {
    std::ranges::copy(bytes, file.begin() + static_cast<std::ptrdiff_t>(at));
}

// One mapping preset for the round trip: a pointer table, a file size that table and mapping can
// address, and a text place its pointers can reach.
struct MappingCase {
    const char* name;
    PointerTableDefinition definition;
    std::size_t fileSize;
    std::uint64_t text;           // where the strings lie
    std::uint32_t valueBits = 0;  // or'ed into every value: a mirror bank the game uses
};

// GoogleTest calls this to print a parameter, so failure output shows the case name instead of raw
// bytes.
[[maybe_unused]] void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }

// Sets only place, count, width and mapping; every other field keeps its default, so presets
// change just what they need.
PointerTableDefinition table(std::uint64_t first, std::size_t count, int width, P mapping) {
    PointerTableDefinition d;
    d.first = first;
    d.count = count;
    d.width = width;
    d.mapping = mapping;
    return d;
}

// Takes the definition by value, lets the lambda change the copy and returns it, so a preset can
// be built inline in the instantiation list.
PointerTableDefinition with(PointerTableDefinition d, auto change) {
    change(d);
    return d;
}

// Five pointers: three strings, one of them pointed to twice, and one pointer outside the file
// that stays as it is; the strings hold a byte no entry covers, "#" at a line's start and "A"
// then "B", which must not come back as the "AB" byte.
class DumpByPointers : public ::testing::TestWithParam<MappingCase> {};

// Runs every preset once per table form, so a dump written with either table form must insert back
// byte for byte.
TEST_P(DumpByPointers, RunningTheUnchangedScriptGivesBackTheSameFile) {
    const MappingCase& c = GetParam();
    const PointerTableDefinition& d = c.definition;
    for (const std::string_view tableText : {kStandard, kSimple}) {
        const bool standard = tableText == kStandard;
        SCOPED_TRACE(standard ? "standard form" : "simple form");
        // The 0xEE filler makes any stray write outside the strings and pointers show up in the
        // final comparison.
        std::vector<std::uint8_t> file(c.fileSize, 0xEE);
        // The strings are 5, 4 and 5 bytes long and sit back to back, so they span 14 bytes from
        // c.text; the clearing step below wipes exactly that many.
        const std::uint64_t strings[] = {c.text, c.text + 5, c.text + 9};
        putText(file, strings[0], {0x41, 0x42, 0x07, 0x43, 0xFF});
        putText(file, strings[1], {0x23, 0x41, 0x50, 0xFF});
        putText(file, strings[2], {0x43, 0x20, 0x41, 0x42, 0xFF});
        // Pointers 0 and 2 both target string 0, which the dump must keep as one string with two
        // #W lines.
        const std::size_t targets[] = {0, 1, 0, 2};
        for (std::size_t n = 0; n < 4; ++n) {
            // The value is computed from the pointer's own place because relative mappings depend
            // on it; an empty result means the preset cannot reach its text, which fails the test.
            const auto value = pointerValueFor(d, d.placeOf(n), strings[targets[n]], file.size());
            ASSERT_TRUE(value) << n;
            // The extra bits must survive the round trip, since the final comparison includes the
            // pointer bytes.
            putPointer(file, d, n, *value | c.valueBits);
        }
        // Tries candidate values in order until one has no target under this mapping; a preset
        // where none works fails at the ASSERT_NE instead of writing an unchecked pointer.
        const std::uint32_t outside[] = {0, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF};
        const auto nowhere = std::ranges::find_if(
            outside, [&](std::uint32_t value) { return !pointerTarget(d, d.placeOf(4), value, file.size()); });
        ASSERT_NE(nowhere, std::end(outside));
        putPointer(file, d, 4, *nowhere);
        const std::vector<PointerEntry> entries = readPointerTable(file, d);
        ASSERT_FALSE(entries[4].target);
        for (std::size_t n = 0; n < 4; ++n) ASSERT_EQ(entries[n].target, strings[targets[n]]) << n;

        // The options give the file name, the table file paths, and whether to add comment lines;
        // the other dump test shows that false drops the "//" lines.
        const auto dumped = dumpByPointers(file, d, table(tableText), {"game.bin", {"t.tbl"}, true});
        ASSERT_TRUE(std::holds_alternative<std::string>(dumped)) << std::get<PointerRefusal>(dumped).text;
        const std::string& script = std::get<std::string>(dumped);
        // Garbled pointers and text show on the way back: clear both first.
        std::vector<std::uint8_t> inserted = file;
        // Zeroing the four pointers that point inside the file makes the insert prove it rewrites
        // them; pointer 4 stays as dumped and must come back unchanged.
        for (std::size_t n = 0; n < 4; ++n) putPointer(inserted, d, n, 0);
        std::fill_n(inserted.begin() + static_cast<std::ptrdiff_t>(c.text), 14, 0);
        // Bounds are checked as well as errors, so a write past a limit fails the round trip even
        // when the run reports no error.
        const AtlasResult run = runAtlas(inserted, "dump.txt", decodeText(script).text, tableFile(tableText));
        ASSERT_TRUE(run.errors.empty() && run.bounds.empty()) << run.report() << "\n" << script;
        EXPECT_EQ(inserted, file) << script;
    }
}

// Each preset pairs a table place and a text place that its mapping can address inside fileSize;
// the last lambda turns the case name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Presets, DumpByPointers,
    ::testing::Values(MappingCase{"NesBankOne", table(0x4010, 5, 2, P::Nes8000), 0x10010, 0x4100},
                      MappingCase{"NesC000", table(0x10, 5, 2, P::NesC000), 0x8010, 0x200},
                      MappingCase{"NesSplit", with(table(0x10, 5, 2, P::Nes8000), [](auto& d) { d.highBytes = 0x20; }),
                                  0x8010, 0x200},
                      MappingCase{"LoRomCopierHeader", table(0x200, 5, 3, P::SnesLoRom), 0x20200, 0x10300},
                      MappingCase{"LoRomBank80", table(0x100, 5, 3, P::SnesLoRom), 0x20000, 0x10300, 0x800000},
                      MappingCase{"LoRom16", table(0x8100, 5, 2, P::SnesLoRom), 0x20000, 0x8300},
                      MappingCase{"HiRom", table(0x100, 5, 3, P::SnesHiRom), 0x20000, 0x12000},
                      MappingCase{"GameBoyBank3", table(0xC000, 5, 2, P::GameBoy), 0x10000, 0xC200},
                      MappingCase{"Gba", table(0x100, 5, 4, P::Gba), 0x1000, 0x400},
                      MappingCase{"LinearBigEndian",
                                  with(table(0x10, 5, 2, P::Linear),
                                       [](auto& d) {
                                           // A nonzero base together with big-endian order checks
                                           // that both settings take part in writing the values.
                                           d.base = 0x1000;
                                           d.bigEndian = true;
                                       }),
                                  0x800, 0x300},
                      MappingCase{"RelativeWithGap",
                                  with(table(0x10, 5, 2, P::Relative),
                                       [](auto& d) {
                                           // A negative base and a gap between pointers check that
                                           // both settings reach the place computation for
                                           // Relative values.
                                           d.gap = 2;
                                           d.base = -4;
                                       }),
                                  0x800, 0x300}),
    [](const auto& param) { return std::string(param.param.name); });

// NES $8000 values map to file place value - 0x8000 + 0x10, so 0x8010 lands on 0x20 and 0x8014 on
// 0x24.
TEST(DumpByPointersScript, KeepsSharedPointersOnOneStringWithItsOriginalTextAsComments) {
    std::vector<std::uint8_t> file(0x8010);
    const PointerTableDefinition d = table(0x10, 3, 2, P::Nes8000);
    putPointer(file, d, 0, 0x8010);
    putPointer(file, d, 1, 0x8014);
    putPointer(file, d, 2, 0x8010);
    // "AB" and "C" end at their end entries; the zero between them is in no string.
    putText(file, 0x20, {0x41, 0x42, 0xFF, 0x00, 0x43, 0xFF});
    const auto dumped = dumpByPointers(file, d, table(kSimple), {"game.nes", {"../t.tbl"}, true});
    ASSERT_TRUE(std::holds_alternative<std::string>(dumped));
    // #JMP gives the text area's first and last byte, here 0x20 through 0x25. #HDR($-7FF0) turns a
    // value into a place, for example 0x8010 - 0x7FF0 = 0x20. Pointer 2 shares pointer 0's string,
    // so its #W16 line sits above "AB".
    EXPECT_EQ(std::get<std::string>(dumped),
              "// Dumped by pointers from game.nes: 3 2-byte pointer(s) at $10, NES (bank at $8000)\n"
              "#VAR(Table1, TABLE)\n#ADDTBL(\"../t.tbl\", Table1)\n#ACTIVETBL(Table1)\n#SMA(\"LINEAR\")\n"
              "#ENDIANSWAP(\"FALSE\")\n#JMP($20, $25)\n"
              "\n#HDR($-7FF0)\n#W16($10)\n#W16($14)\n//AB<End>\nAB<End>\n"
              "\n#W16($12)\n//C<End>\nC<End>\n");

    // With comments off, the dump has no "//" copies of the original text.
    const auto bare = dumpByPointers(file, d, table(kSimple), {"game.nes", {"t.tbl"}, false});
    EXPECT_EQ(std::get<std::string>(bare).find("//AB"), std::string::npos);
}

// The table maps 0x80 to "the", FE to "~", and makes FE the line-break byte.
TEST(DumpByPointersScript, CommentsShowSimpleTextsTheScriptWritesRaw) {
    // "the" is no character Atlas can type, so the script writes its byte raw; the comment
    // still reads it, and the line-break byte ends a line in both.
    std::vector<std::uint8_t> file(0x30);
    const PointerTableDefinition d = table(0x10, 1, 2, P::Linear);
    putPointer(file, d, 0, 0x20);
    putText(file, 0x20, {0x41, 0x80, 0xFE, 0x41, 0xFF});
    const auto dumped =
        dumpByPointers(file, d, table("41=A\n80=the\nFE=~\n*=FE\n/=FF\n"), {"game.bin", {"t.tbl"}, true});
    ASSERT_TRUE(std::holds_alternative<std::string>(dumped));
    // The comment reads 0x80 as "the" but the script writes it as <$80>. Both break the line after
    // "~", so the one string spans two lines in each.
    EXPECT_TRUE(std::get<std::string>(dumped).ends_with("#W16($10)\n//Athe~\n//A<End>\nA<$80>~\nA<End>\n"))
        << std::get<std::string>(dumped);
}

// The file is all 0x41, so no string meets an end byte. String 0 stops where string 1 begins, at
// 0x38, and string 1 stops at the file's end, 0x40; each span is end-exclusive.
TEST(DumpByPointersScript, AStringEndsAtTheNextPointedPlaceOrTheFilesEnd) {
    std::vector<std::uint8_t> file(0x40, 0x41);
    const PointerTableDefinition d = table(0, 2, 1, P::Linear);
    file[0] = 0x30;
    file[1] = 0x38;
    const auto strings = pointedStrings(file, readPointerTable(file, d), table(kSimple));
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_EQ(strings[0].bytes, (ByteSpan{0x30, 0x38}));
    EXPECT_EQ(strings[1].bytes, (ByteSpan{0x38, 0x40}));
}

// Strings that read right only as the page reads them: a control code whose parameter byte is
// the end byte, and a switch after which 41 reads "a" for one character.
struct ReadingCase {
    // Test name; PrintTo prints only this.
    const char* name;
    std::string_view table;
    // Its last byte is the end byte, so "C" and its own end byte follow at once.
    std::vector<std::uint8_t> first;  // the first string; "C[END]" follows it
    const char* line;                 // the first string's line in the script
};

[[maybe_unused]] void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.name; }

class DumpByPointersReading : public ::testing::TestWithParam<ReadingCase> {};

// The span check guards the reader: for the control code it must not stop at the parameter byte
// 00, and for the switch it must read the second 41 with the switched table.
TEST_P(DumpByPointersReading, DumpThenInsertGivesBackTheSameImage) {
    const ReadingCase& c = GetParam();
    const PointerTableDefinition d = table(0x10, 2, 2, P::Nes8000);
    std::vector<std::uint8_t> file(0x8010, 0xEE);
    constexpr std::uint64_t kText = 0x100;
    const std::uint64_t second = kText + c.first.size();
    std::ranges::copy(c.first, file.begin() + kText);
    // The second string is "C" and the end byte 00, two bytes long; the later clear reaches second
    // + 2 to cover it.
    putText(file, second, {0x43, 0x00});
    for (std::size_t n = 0; n < 2; ++n)
        putPointer(file, d, n, *pointerValueFor(d, d.placeOf(n), n == 0 ? kText : second, file.size()));

    const auto strings = pointedStrings(file, readPointerTable(file, d), table(c.table));
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_EQ(strings[0].bytes, (ByteSpan{kText, second}));
    const auto dumped = dumpByPointers(file, d, table(c.table), {"game.nes", {"t.tbl"}, true});
    ASSERT_TRUE(std::holds_alternative<std::string>(dumped)) << std::get<PointerRefusal>(dumped).text;
    const std::string& script = std::get<std::string>(dumped);
    EXPECT_NE(script.find("\n//" + std::string(c.line) + "\n" + c.line + "\n"), std::string::npos) << script;

    // The script is read back with the same table text it was dumped with, through the "t.tbl"
    // loader.
    const auto read = readPointerScript(fromUtf8(script), "s.txt", d, file.size(), tableFile(c.table), nullptr);
    ASSERT_TRUE(std::holds_alternative<PointerScript>(read)) << std::get<AtlasMessage>(read).message();
    const PointerScript& pointers = std::get<PointerScript>(read);
    // With no free ranges, firstMisfit() being empty means every string fit back into the script's
    // text area.
    const InsertPlan plan = planInsert(pointers, {}, d, file.size());
    ASSERT_EQ(plan.firstMisfit(), std::nullopt);
    std::vector<std::uint8_t> inserted = file;
    std::fill(inserted.begin() + kText, inserted.begin() + static_cast<std::ptrdiff_t>(second + 2), 0xEE);
    for (std::size_t n = 0; n < 2; ++n) putPointer(inserted, d, n, 0);
    applyInsertPlan(inserted, pointers, plan, d, pointers.strings.size());
    EXPECT_EQ(inserted, file) << script;
}

INSTANTIATE_TEST_SUITE_P(Tables, DumpByPointersReading,
                         ::testing::Values(ReadingCase{"ControlCodeParameter",
                                                       "41=A\n42=B\n43=C\n$E0=[Color],p=%X\n/00=[END]\n",
                                                       {0x41, 0xE0, 0x00, 0x42, 0x00},
                                                       "A[Color p=$00]B[END]"},
                                           ReadingCase{"TableSwitch",
                                                       "41=A\n42=B\n43=C\n!60=[S1],1\n/00=[END]\n@S1\n41=a\n",
                                                       {0x41, 0x60, 0x41, 0x41, 0x42, 0x00},
                                                       "AaAB[END]"}),
                         [](const auto& param) { return std::string(param.param.name); });

// A table of two files: main switches to @kana of the other file for two matches; @kana2
// comes second in that file.
const std::map<std::string, std::string> kTwoFiles{
    {"main.tbl", "@main\n41=A\n42=B\n!60=,<@kana>:2\n/FF=<end>\n"},
    {"kana.tbl", "@kana\n41=\xE3\x82\xA2\n42=\xE3\x82\xA4\n/FE=<kend>\n@kana2\n41=x\n"},
};

// Every file is added, so the switched text reads, and the insert reaches every added file
// as an Atlas run does: dump then insert gives back the same bytes.
TEST(DumpByPointersScript, ATableOfSeveralFilesAddsEachAndInsertsBack) {
    const PointerTableDefinition d = table(0x10, 2, 2, P::Nes8000);
    std::vector<std::uint8_t> file(0x8010, 0xEE);
    // 41 reads A in main, 60 switches to @kana for the next two bytes 41 and 42, 42 then reads B
    // in main again, and FF ends the string.
    putText(file, 0x100, {0x41, 0x60, 0x41, 0x42, 0x42, 0xFF});
    putText(file, 0x106, {0x60, 0x42, 0x42, 0xFF});
    putPointer(file, d, 0, *pointerValueFor(d, d.placeOf(0), 0x100, file.size()));
    putPointer(file, d, 1, *pointerValueFor(d, d.placeOf(1), 0x106, file.size()));
    const std::vector<std::string> texts{kTwoFiles.at("main.tbl"), kTwoFiles.at("kana.tbl")};
    // Combines the tables of both files into one, the same shape the loader below returns for a
    // name that lists several paths.
    const CharTable both = CharTable::fromFilesBytes(texts);
    const auto dumped = dumpByPointers(file, d, both, {"game.nes", {"main.tbl", "kana.tbl"}, false});
    ASSERT_TRUE(std::holds_alternative<std::string>(dumped)) << std::get<PointerRefusal>(dumped).text;
    const std::string& script = std::get<std::string>(dumped);
    // Each file gets its own #VAR and #ADDTBL pair, and the run starts in Table1, the first table
    // of main.tbl.
    EXPECT_NE(script.find("#VAR(Table1, TABLE)\n#ADDTBL(\"main.tbl\", Table1)\n#VAR(Table2, TABLE)\n"
                          "#ADDTBL(\"kana.tbl\", Table2)\n#ACTIVETBL(Table1)\n"),
              std::string::npos)
        << script;
    // Both switched bytes come out as the kana file's characters, and B after them reads with main
    // again.
    EXPECT_NE(script.find("\nA\u30A2\u30A4B<end>\n"), std::string::npos) << script;

    // tableSetPaths splits a name into file paths. One path loads a single file; several are
    // combined just as `both` was. kTwoFiles.at throws on any other name.
    const TableLoader loader = [](const std::string& name) -> std::variant<CharTable, std::string> {
        std::vector<std::string> files;
        for (const std::string& path : tableSetPaths(name)) files.push_back(kTwoFiles.at(path));
        return files.size() == 1 ? CharTable::fromFileBytes(files[0]) : CharTable::fromFilesBytes(files);
    };
    const auto read = readPointerScript(fromUtf8(script), "s.txt", d, file.size(), loader, nullptr);
    ASSERT_TRUE(std::holds_alternative<PointerScript>(read)) << std::get<AtlasMessage>(read).message();
    const PointerScript& pointers = std::get<PointerScript>(read);
    const InsertPlan plan = planInsert(pointers, {}, d, file.size());
    ASSERT_EQ(plan.firstMisfit(), std::nullopt);
    std::vector<std::uint8_t> inserted = file;
    // Clears 0x100 up to 0x10A, exactly both strings, 6 and 4 bytes, before inserting.
    std::fill(inserted.begin() + 0x100, inserted.begin() + 0x10A, 0xEE);
    for (std::size_t n = 0; n < 2; ++n) putPointer(inserted, d, n, 0);
    applyInsertPlan(inserted, pointers, plan, d, pointers.strings.size());
    EXPECT_EQ(inserted, file) << script;

    // Atlas starts a run at a file's first table only.
    const auto refused = dumpByPointers(file, d, both.withStartTable(2), {"game.nes", {"main.tbl", "kana.tbl"}, false});
    ASSERT_TRUE(std::holds_alternative<PointerRefusal>(refused));
    EXPECT_NE(std::get<PointerRefusal>(refused).text.find("@kana2"), std::string::npos);
}

TEST(DumpByPointersScript, RefusesWhatAtlasCannotWrite) {
    std::vector<std::uint8_t> file(0x1000);
    const struct {
        PointerTableDefinition definition;
        const char* says;
    } cases[] = {
        {table(0x10, 2, 1, P::Linear), "Atlas writes pointers of 2, 3 or 4 bytes; this table's pointers are 1 byte"},
        {table(0x10, 2, 3, P::Gba), "only in a 4-byte pointer; this table's pointers are 3 bytes"},
        {table(0x10, 2, 2, P::Linear), "No pointer of the table points inside the file"},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bytes = file;
        // In the 2-byte Linear case, FF FF at both pointers points past the 0x1000-byte file, so
        // no pointer points inside. The 1-byte case gets the same bytes but fails first on its
        // width.
        if (c.definition.mapping == P::Linear) std::fill_n(bytes.begin() + 0x10, 4, 0xFF);
        const auto dumped = dumpByPointers(bytes, c.definition, table(kSimple), {"g", {"t.tbl"}, false});
        ASSERT_TRUE(std::holds_alternative<PointerRefusal>(dumped)) << c.says;
        EXPECT_NE(std::get<PointerRefusal>(dumped).text.find(c.says), std::string::npos)
            << std::get<PointerRefusal>(dumped).text;
    }
}

// An NES image: four pointers at $10 to text at $100 ("AB", "C", "AB" again, "CC"), and the
// text area $100-$10B as the dump names it.
struct InsertCase {
    // Test name; PrintTo prints only this.
    const char* name;
    // Each #W16 line names a pointer place in the table at 0x10, and each text line after them is
    // the string those pointers share.
    std::string strings;  // the script after its #JMP
    std::string freeRanges;
    // One entry per script string: where planInsert put it, or nullopt when it fit nowhere.
    std::vector<std::optional<std::uint64_t>> places;
    std::vector<std::uint64_t> used;  // per range: the text area, then each free range
};

[[maybe_unused]] void PrintTo(const InsertCase& c, std::ostream* os) { *os << c.name; }

class InsertByPointers : public ::testing::TestWithParam<InsertCase> {};

// The plan is checked first, then written, and then the table is read back to confirm where each
// pointer points.
TEST_P(InsertByPointers, PlacesStringsBackToBackAndRewritesEveryPointer) {
    const InsertCase& c = GetParam();
    const PointerTableDefinition d = table(0x10, 4, 2, P::Nes8000);
    std::vector<std::uint8_t> file(0x8010);
    // #JMP($100, $10B) names 0x100 through 0x10B, a 12-byte text area.
    const std::string script =
        "#VAR(T, TABLE)\n#ADDTBL(\"t.tbl\", T)\n#ACTIVETBL(T)\n#SMA(\"LINEAR\")\n#JMP($100, $10B)\n" + c.strings;
    const auto read = readPointerScript(fromUtf8(script), "s.txt", d, file.size(), tableFile(kSimple), nullptr);
    ASSERT_TRUE(std::holds_alternative<PointerScript>(read)) << std::get<AtlasMessage>(read).message();
    const PointerScript& pointers = std::get<PointerScript>(read);
    const auto ranges = parseFreeRanges(fromUtf8(c.freeRanges), file.size());
    ASSERT_TRUE(std::holds_alternative<std::vector<ByteSpan>>(ranges));

    const InsertPlan plan = planInsert(pointers, std::get<std::vector<ByteSpan>>(ranges), d, file.size());
    EXPECT_EQ(plan.places, c.places);
    std::vector<std::uint64_t> used;
    for (const auto& use : plan.ranges) used.push_back(use.used);
    EXPECT_EQ(used, c.used);

    // Only strings before the first misfit are written. With no misfit, every string is written.
    const std::size_t count = plan.firstMisfit().value_or(pointers.strings.size());
    applyInsertPlan(file, pointers, plan, d, count);
    const std::vector<PointerEntry> entries = readPointerTable(file, d);
    for (std::size_t i = 0; i < count; ++i) {
        const ScriptString& string = pointers.strings[i];
        for (const std::size_t number : string.pointers) {
            ASSERT_EQ(entries[number].target, plan.places[i]) << "pointer " << number;
            EXPECT_TRUE(std::equal(string.bytes.begin(), string.bytes.end(),
                                   file.begin() + static_cast<std::ptrdiff_t>(*plan.places[i])));
        }
    }
    // Pointers of strings left out keep their value.
    for (std::size_t i = count; i < pointers.strings.size(); ++i)
        for (const std::size_t number : pointers.strings[i].pointers) EXPECT_EQ(entries[number].value, 0u);
}

// Fits: 3 + 2 + 3 bytes fill 8 of the area's 12. Spills: ABABAB<End> takes 7 bytes; CCCCC<End>
// needs 6 more and overflows, so it goes to 0x3F00; AB<End> still fits at 0x107; CCC<End> goes to
// 0x3F06. That makes 10 bytes used in each. DoesNotFit: the 15-byte first string fits neither, and
// the later two still take 9 bytes of the area.
INSTANTIATE_TEST_SUITE_P(
    Cases, InsertByPointers,
    ::testing::Values(
        InsertCase{"Fits",
                   "#W16($10)\n#W16($14)\nAB<End>\n#W16($12)\nC<End>\n#W16($16)\nCC<End>\n",
                   "",
                   {0x100, 0x103, 0x105},
                   {8}},
        InsertCase{"SpillsToAFreeRange",
                   "#W16($10)\nABABAB<End>\n#W16($12)\nCCCCC<End>\n#W16($14)\nAB<End>\n#W16($16)\nCCC<End>\n",
                   "\n3F00-3F0A\n",
                   {0x100, 0x3F00, 0x107, 0x3F06},
                   {10, 10}},
        InsertCase{"DoesNotFit",
                   "#W16($10)\nABABABABABABAB<End>\n#W16($12)\nC<End>\n#W16($14)\nABABAB<End>\n",
                   "3F00-3F04",
                   {std::nullopt, 0x100, 0x102},
                   {9, 0}},
        // A free range in another bank cannot be reached from the table's bank.
        InsertCase{"FreeRangeOutOfReach", "#W16($10)\nABABABABABABABAB<End>\n", "4010-4100", {std::nullopt}, {0, 0}},
        InsertCase{
            "SharedPointersKeepOneString", "#W16($10)\n#W16($12)\n#W16($14)\n#W16($16)\nABC<End>\n", "", {0x100}, {4}}),
    [](const auto& param) { return std::string(param.param.name); });

// The text area $100-$10B (end exclusive), four 2-byte pointers at $10 and a split table
// kept beside them: low bytes at $40, high bytes at $50, a byte of gap each.
TEST(FreeRangeOverlap, RefusesARangeOverTheTextAreaOrAnyPointer) {
    // Ends are exclusive here, so a range starting at 0x10B or ending at 0x100 only touches the
    // area.
    const ByteSpan areas[] = {{0x100, 0x10B}};
    const PointerTableDefinition tables[] = {
        table(0x10, 4, 2, P::Nes8000),
        with(table(0x40, 4, 2, P::Nes8000),
             [](auto& d) {
                 // With one byte of gap, the low bytes sit at 40, 42, 44 and 46 and the high bytes
                 // at 50, 52, 54 and 56. The odd bytes between them stay free.
                 d.highBytes = 0x50;
                 d.gap = 1;
             }),
    };
    const struct {
        const char* ranges;
        const char* says;  // empty: taken
    } cases[] = {
        {"200-300\nF0-100\n10B-110\n18-40\n", ""},
        {"200-300\n108-120", "Free range 108-120 overlaps the script's text area 100-10B"},
        {"80-200", "Free range 80-200 overlaps the script's text area 100-10B"},
        {"17-18", "Free range 17-18 overlaps the pointer table at 10 (a pointer's bytes at 16)"},
        {"0-11", "the pointer table at 10 (a pointer's bytes at 10)"},
        {"41-42\n43-44\n45-46\n", ""},  // the gaps between split pointers
        {"44-45", "the pointer table at 40 (a pointer's bytes at 44)"},
        {"55-60", "the pointer table at 40 (a pointer's bytes at 56)"},
    };
    for (const auto& c : cases) {
        const auto ranges = parseFreeRanges(fromUtf8(c.ranges), 0x8010);
        ASSERT_TRUE(std::holds_alternative<std::vector<ByteSpan>>(ranges)) << c.ranges;
        const auto overlap = freeRangeOverlap(std::get<std::vector<ByteSpan>>(ranges), areas, tables);
        // An empty expected message marks a set of ranges that must be accepted.
        if (*c.says == '\0') {
            EXPECT_EQ(overlap, std::nullopt) << c.ranges;
            continue;
        }
        ASSERT_TRUE(overlap.has_value()) << c.ranges;
        EXPECT_NE(overlap->find(c.says), std::string::npos) << *overlap;
    }
}

TEST(ReadPointerScript, RefusesWhatItCannotPlace) {
    const PointerTableDefinition d = table(0x10, 4, 2, P::Nes8000);
    const struct {
        const char* script;
        std::size_t line;
        const char* says;
    } cases[] = {
        {"#JMP($100)\n#W24($10)\nA\n", 2, "#W24 does not write this table's pointers (#W16)"},
        {"#JMP($100)\n#W16($11)\nA\n", 2, "$11 is not a pointer of the table"},
        {"#JMP($100)\n#W16($10)\nA\n#W16($10)\nB\n", 4, "has a line already, at line 2"},
        {"A\n", 1, "text before the first #JMP"},
        {"#JMP($100)\nAZ\n", 2, "no entry of the table gives this character"},
        {"#JMP($100)\n#PTRTBL(t, $10, 2, p)\n", 2, "#PTRTBL is not a command an insert by pointers reads"},
        {"#ADDTBL(\"other.tbl\", T)\n", 1, "#ADDTBL: other.tbl: no such file"},
        {"// nothing\n", 0, "the script has no #JMP"},
    };
    const CharTable page = table(kSimple);
    for (const auto& c : cases) {
        const auto read = readPointerScript(fromUtf8(c.script), "s.txt", d, 0x8010, tableFile(kSimple), &page);
        ASSERT_TRUE(std::holds_alternative<AtlasMessage>(read)) << c.script;
        const AtlasMessage& message = std::get<AtlasMessage>(read);
        EXPECT_EQ(message.line, c.line) << c.script;
        EXPECT_NE(message.text.find(c.says), std::string::npos) << message.text;
    }
}

TEST(ParseFreeRanges, ReadsHexLinesAndSaysWhatIsWrong) {
    // Lowercase hex, blank lines and spaces around the dash are accepted, ranges keep their given
    // order, and an end equal to the file size is allowed.
    const auto good = parseFreeRanges(U"7f00-8000\n\n  10 - 20 \n", 0x8000);
    ASSERT_TRUE(std::holds_alternative<std::vector<ByteSpan>>(good));
    EXPECT_EQ(std::get<std::vector<ByteSpan>>(good), (std::vector<ByteSpan>{{0x7F00, 0x8000}, {0x10, 0x20}}));
    const struct {
        const char* text;
        const char* says;
    } bad[] = {
        {"7F00", "Free range line 1: \"7F00\" is not start-end in hex"},
        {"10-20\n20-10", "Free range line 2: the end must lie after the start"},
        {"10-8001", "at most at the file's end (8000)"},
        {"10-20\n18-30", "Free range line 2: it overlaps an earlier free range."},
    };
    for (const auto& c : bad) {
        const auto parsed = parseFreeRanges(fromUtf8(c.text), 0x8000);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.text;
        EXPECT_NE(std::get<std::string>(parsed).find(c.says), std::string::npos) << std::get<std::string>(parsed);
    }
}

}  // namespace
}  // namespace tessary
