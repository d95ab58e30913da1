// The Atlas commands for string types, fixed lengths, alignment, pointer lists and embedded
// pointers, each run over a small image.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "atlas/atlas_script.h"
#include "core/text_codec.h"

namespace tessary {
namespace {

// One row of the AtlasCommands suite: a script body, the bytes the 16-byte image must start with
// afterwards, and the exact report text.
struct CommandCase {
    // Shown by gtest through PrintTo and the name generator below, so it must be a valid gtest
    // name: letters, digits and underscores only.
    const char* name;
    std::string body;        // after the table's three lines
    // Plain ints so rows can list bytes as hex literals; each one is cast to a byte before the
    // comparison.
    std::vector<int> bytes;  // the image's first bytes after the run, the rest EE (the caller drops a run with errors)
    // Empty when the run reports nothing; every message, bound or error, ends in a line break, so
    // a single problem gives a string with one trailing newline.
    std::string problems;    // what passed a bound, then the errors, one a line
};

// Lets gtest print a failing row by its name rather than dumping the struct.
[[maybe_unused]] void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

// Holds no state: each row builds its own image and loaders inside the test body.
class AtlasCommands : public ::testing::TestWithParam<CommandCase> {};

// Runs one row: puts the three table lines before the body, runs the whole script over a fresh
// image, then compares the report text and, when nothing was refused, the bytes.
TEST_P(AtlasCommands, WriteWhatAtlasWrites) {
    const CommandCase& c = GetParam();
    // Sixteen bytes are few enough that rows can reach the file's end, as #FIXEDLENGTH(16, $20)
    // from offset 12 and #STRINGALIGN(17) do, and EE marks every byte the run left alone.
    std::vector<std::uint8_t> rom(16, 0xEE);
    // Whatever file is named, the table is the same: 41 to 43 are A to C and FF is an end entry
    // written <end>. So every <end> in a row becomes FF, and any other letter has no entry.
    const TableLoader tables = [](const std::string&) -> std::variant<CharTable, std::string> {
        return CharTable::fromFileBytes("41=A\n42=B\n43=C\n/FF=<end>\n");
    };
    const TextLoader texts = [](const std::string& name) {
        // Read as two offsets in order, 14 ($E) and 15: the comment line and the blank line are
        // skipped and the spaces around 15 are dropped. That is why PointerListWrittenInTurn puts
        // its pointers at 14 and 15 and refuses a third.
        if (name == "list.txt") return LoadedText{"// two places\r\n$E\r\n\r\n  15  \r\n", {}};
        if (name == "bad.txt") return LoadedText{"1\nxyz\n", {}};
        // Any other name fails with this message, which #PTRLIST reports after its own name, as
        // PointerListFileMissing shows.
        return LoadedText{{}, name + ": no such file"};
    };
    const AtlasResult result =
        runAtlas(rom, "script.txt", fromUtf8("#VAR(T, TABLE)\n#ADDTBL(\"game.tbl\", T)\n#ACTIVETBL(T)\n" + c.body),
                 tables, texts);
    // Bounds come first, then errors, so a row that has both, as EmbeddedPointerPastTheBlock does,
    // must list them in that order.
    std::string problems;
    for (const AtlasMessage& bound : result.bounds) problems += bound.message() + "\n";
    for (const AtlasMessage& error : result.errors) problems += error.message() + "\n";
    EXPECT_EQ(problems, c.problems);
    // A run with errors writes nothing the caller keeps, so only its messages are checked; a run
    // with bounds alone still has its bytes compared.
    if (!result.errors.empty()) return;
    std::vector<std::uint8_t> expected(16, 0xEE);
    // Bytes past the row's list stay EE, so a row names only as many bytes as the run reached.
    for (std::size_t i = 0; i < c.bytes.size(); ++i) expected[i] = static_cast<std::uint8_t>(c.bytes[i]);
    // All 16 bytes are compared, so a write past the row's listed bytes shows up as a byte that is
    // not EE.
    EXPECT_EQ(rom, expected);
}

// P is an 8-bit linear pointer with no offset, so the one byte it writes is the text's file
// offset. In AutoWritePointsPastTheAlignment the strings at 2 and 4 give the table bytes 02 and 04
// at offsets 14 and 15, skipping the zero padded in at 1.
const std::string kPointer = "#VAR(P, CUSTOMPOINTER)\n#CREATEPTR(P, \"LINEAR\", 0, 8)\n";  // lines 4, 5

// In PascalStringsEndedOrNot, AB<end> becomes the length 03 then 41 42 FF, the length counting the
// end byte; the C left at the line's end is a string of its own, 01 43. In
// StringAlignCountsFromTheHeader, alignment is taken on the offset less the header: #HDR(2) and
// #JMP(3) pad 3 to 5 with zeros, so the string starts at 6, where 6 - 2 is a multiple of 4.
INSTANTIATE_TEST_SUITE_P(
    Runs, AtlasCommands,
    ::testing::Values(
        CommandCase{"PascalStringsEndedOrNot",
                    "#STRTYPE(\"PASCAL\")\n#JMP(0)\nAB<end>C\n",
                    {0x03, 0x41, 0x42, 0xFF, 0x01, 0x43},
                    ""},
        CommandCase{
            "PascalLengthOfTwoBytesBigEndian",
            "#STRTYPE(\"pascal\")\n#PASCALLEN(2)\n#ENDIANSWAP(\"TRUE\")\n#JMP(0)\nA<end>\n#STRTYPE(\"ENDTERM\")\nB\n",
            {0x00, 0x02, 0x41, 0xFF, 0x42},
            ""},
        CommandCase{"PascalLengthTooSmall",
                    "#STRTYPE(\"PASCAL\")\n#JMP(0)\nAB\nC" + std::string(252, 'A') + "<end>\n",
                    {},
                    "script.txt:6:1: this string is 256 bytes, more than a length of 1 byte (#PASCALLEN) can hold\n"},
        CommandCase{"FixedLengthPadsAndCuts",
                    "#FIXEDLENGTH(4, $20)\n#JMP(0)\nA<end>BBBBB<end>\n",
                    {0x41, 0xFF, 0x20, 0x20, 0x42, 0x42, 0x42, 0x42},
                    "script.txt:6:7: this string is 6 bytes, longer than #FIXEDLENGTH's 4 bytes; it was cut to them\n"},
        CommandCase{"FixedLengthHoldsThePascalLength",
                    "#STRTYPE(\"PASCAL\")\n#FIXEDLENGTH(5, 0)\n#JMP(0)\nAB<end>\n#FIXEDLENGTH(0, 0)\nC<end>\n",
                    {0x03, 0x41, 0x42, 0xFF, 0x00, 0x02, 0x43, 0xFF},
                    ""},
        CommandCase{"StringAlignPadsWithZeros",
                    "#STRINGALIGN(4)\n#JMP(1)\nA<end>B<end>\n",
                    {0xEE, 0x00, 0x00, 0x00, 0x41, 0xFF, 0x00, 0x00, 0x42, 0xFF},
                    ""},
        CommandCase{"StringAlignCountsFromTheHeader",
                    "#HDR(2)\n#STRINGALIGN(4)\n#JMP(3)\nA<end>\n",
                    {0xEE, 0xEE, 0xEE, 0x00, 0x00, 0x00, 0x41, 0xFF},
                    ""},
        CommandCase{"AutoWritePointsPastTheAlignment",
                    kPointer +
                        "#VAR(L, POINTERTABLE)\n#PTRTBL(L, 14, 1, P)\n#AUTOWRITE(L, \"<end>\")\n#STRINGALIGN(2)\n"
                        "#JMP(1)\nA<end>B<end>\n",
                    {0xEE, 0x00, 0x41, 0xFF, 0x42, 0xFF, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x02, 0x04},
                    ""},
        // A pointer written before an aligned string points to the string, not to the zeros before it.
        CommandCase{"PointersBeforeAlignedStrings",
                    kPointer + "#STRINGALIGN(4)\n#JMP(1, 11)\n#W16(12)\nA<end>\n#WRITE(P, 14)\nB<end>\n",
                    {0xEE, 0x00, 0x00, 0x00, 0x41, 0xFF, 0x00, 0x00, 0x42, 0xFF, 0xEE, 0xEE, 0x04, 0x00, 0x08},
                    ""},
        CommandCase{"EmbeddedPointerToAnAlignedString",
                    "#EMBTYPE(\"LINEAR\", 8, 0)\n#STRINGALIGN(4)\n#JMP(0)\n#EMBSET(0)\n#EMBWRITE(0)\nA<end>\n",
                    {0x04, 0x00, 0x00, 0x00, 0x41, 0xFF},
                    ""},
        CommandCase{"FixedLengthPaddingStopsAtTheFilesEnd",
                    "#FIXEDLENGTH(16, $20)\n#JMP(12)\nA<end>\n",
                    {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x41, 0xFF, 0x20, 0x20},
                    "script.txt:6:1: this string does not fit: the text from #JMP at line 5 passes the file's end by "
                    "12 bytes\n"},
        CommandCase{"StringAlignAsLongAsTheFile",
                    "#STRINGALIGN(16)\n#JMP(1)\nA<end>\n",
                    {0xEE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                    "script.txt:6:1: this string does not fit: the text from #JMP at line 5 passes the file's end by "
                    "2 bytes\n"},
        CommandCase{"FixedLengthLongerThanTheFile",
                    "#FIXEDLENGTH($FFFFFFFFFFF, 0)\n#JMP(0)\nA<end>\n",
                    {},
                    "script.txt:4: #FIXEDLENGTH: $FFFFFFFFFFF is more than the 16 bytes of the file the text goes "
                    "to\n"},
        CommandCase{"StringAlignLongerThanTheFile",
                    "#STRINGALIGN(17)\n#JMP(0)\nA<end>\n",
                    {},
                    "script.txt:4: #STRINGALIGN: 17 is more than the 16 bytes of the file the text goes to\n"},
        CommandCase{"PointerListWrittenInTurn",
                    kPointer + "#VAR(L, POINTERLIST)\n#PTRLIST(L, \"list.txt\", P)\n#JMP(0)\n#WRITE(L)\nA<end>\n"
                               "#WRITE(L)\nB<end>\n#WRITE(L)\n",
                    {0x41, 0xFF, 0x42, 0xFF, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x00, 0x02},
                    "script.txt:13: #WRITE: the pointer list L has 2 places, all written; this pointer was not "
                    "written\n"},
        CommandCase{"PointerListByAutoWrite",
                    kPointer + "#VAR(L, POINTERLIST)\n#PTRLIST(L, \"list.txt\", P)\n#AUTOWRITE(L, \"<end>\")\n"
                               "#JMP(0)\nA<end>BC<end>\n",
                    {0x41, 0xFF, 0x42, 0x43, 0xFF, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x00, 0x02},
                    ""},
        CommandCase{"PointerListLineNoOffset",
                    kPointer + "#VAR(L, POINTERLIST)\n#PTRLIST(L, \"bad.txt\", P)\n",
                    {},
                    "script.txt:7: #PTRLIST: bad.txt:2: \"xyz\" is not an offset (write hex as $1F and decimal as "
                    "plain digits)\n"},
        CommandCase{"PointerListFileMissing",
                    kPointer + "#VAR(L, POINTERLIST)\n#PTRLIST(L, \"none.txt\", P)\n",
                    {},
                    "script.txt:7: #PTRLIST: none.txt: no such file\n"},
        CommandCase{"PointerListTakesNoNumber",
                    kPointer + "#VAR(L, POINTERLIST)\n#PTRLIST(L, \"list.txt\", P)\n#JMP(0)\n#WRITE(L, 1)\n",
                    {},
                    "script.txt:9: #WRITE: L is a pointer list: its pointers are written in turn, without a number\n"},
        CommandCase{"EmbeddedPointerSetThenWritten",
                    "#EMBTYPE(\"LINEAR\", 8, 0)\n#JMP(0)\nA\n#EMBSET(0)\nB<end>\n#EMBWRITE(0)\nC<end>\n",
                    {0x41, 0x04, 0x42, 0xFF, 0x43, 0xFF},
                    ""},
        CommandCase{"EmbeddedPointerWrittenThenSet",
                    "#EMBTYPE(\"LINEAR\", 16, $-100)\n#JMP(0)\n#EMBWRITE(3)\nA<end>\n#EMBSET(3)\n",
                    {0x41, 0xFF, 0x00, 0x01},
                    ""},
        CommandCase{"EmbeddedPointerKeepsItsFirstHeader",
                    "#EMBTYPE(\"LINEAR\", 8, 0)\n#HDR(1)\n#JMP(2)\n#EMBSET(0)\n#HDR(0)\nA\n#EMBWRITE(0)\nB\n",
                    {0xEE, 0xEE, 0x03, 0x41, 0x42},
                    ""},
        CommandCase{"EmbeddedPointerNeverWritten",
                    "#EMBTYPE(\"LINEAR\", 8, 0)\n#JMP(0)\n#EMBSET(1)\nA\n",
                    {0x00, 0x41},
                    "script.txt:6: #EMBSET: embedded pointer 1 at $0 has no #EMBWRITE; its room holds zeros\n"},
        CommandCase{"EmbeddedPointerPastTheBlock",
                    "#EMBTYPE(\"LINEAR\", 16, 0)\n#JMP(0, 2)\nAB\n#EMBSET(0)\n",
                    {0x41, 0x42, 0x00},
                    "script.txt:7: #EMBSET: embedded pointer 0 at $2 does not fit its block; it was not written\n"
                    "script.txt:6:1: this string does not fit: the text from #JMP at line 5 passes its last offset $2 "
                    "by 1 byte\n"},
        // The pointed text is checked against the bound of its own block, not the one #EMBSET is in.
        CommandCase{"EmbeddedPointerIntoAnEarlierBlock",
                    "#EMBTYPE(\"LINEAR\", 8, 0)\n#JMP(8, 15)\n#EMBWRITE(0)\nABC<end>\n#JMP(0, 3)\n#EMBSET(0)\n",
                    {0x08, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x41, 0x42, 0x43, 0xFF},
                    ""},
        CommandCase{"EmbeddedPointerPastItsOwnBlock",
                    "#EMBTYPE(\"LINEAR\", 8, 0)\n#JMP(8, 9)\nAB\n#EMBWRITE(0)\n#JMP(0)\n#EMBSET(0)\n",
                    {0x00, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x41, 0x42},
                    "script.txt:9: #EMBSET: the pointer at $0 would point to $A, past its block's last offset $9, "
                    "where no text was written; it was not written\n"},
        CommandCase{"EmbeddedPointerWithoutType",
                    "#JMP(0)\n#EMBSET(0)\n",
                    {},
                    "script.txt:5: #EMBSET: give the embedded pointers' form with #EMBTYPE first\n"},
        CommandCase{"UnknownStringType",
                    "#STRTYPE(\"WIDE\")\n",
                    {},
                    "script.txt:4: #STRTYPE: \"WIDE\" is no string type (ENDTERM or PASCAL)\n"},
        CommandCase{"PascalLengthOutOfRange",
                    "#PASCALLEN(5)\n",
                    {},
                    "script.txt:4: #PASCALLEN: a length takes 1 to 4 bytes, not 5\n"},
        CommandCase{"FixedLengthPadNoByte",
                    "#FIXEDLENGTH(2, 256)\n",
                    {},
                    "script.txt:4: #FIXEDLENGTH: the padding is one byte, 0 to 255 ($00 to $FF), not 256\n"},
        CommandCase{"OtherTargetFile",
                    "#JMP(0)\nA\n#SETTARGETFILE(\"other.bin\")\n",
                    {},
                    "script.txt:6: #SETTARGETFILE(\"other.bin\") writes another file than the one open here, which "
                    "Undo could not take back; run this command file with \"tessary atlas ROM COMMANDS\" instead; "
                    "nothing was written\n"}),
    [](const ::testing::TestParamInfo<CommandCase>& row) { return std::string(row.param.name); });

// A pointer the script writes where a #JMP block puts its text: one of them would be lost.
INSTANTIATE_TEST_SUITE_P(
    PointersInText, AtlasCommands,
    ::testing::Values(
        CommandCase{"AtTheAreasFirstByte",
                    "#JMP(4, 9)\n#W16(4)\nABC<end>\n",
                    {},
                    "script.txt:5: the pointer written here at $4 to $5 lies in the text area $4 to $9 of #JMP at "
                    "line 4: the text would overwrite it\n"},
        CommandCase{"BeforeAnIndentedLowerCaseJmp",
                    "#JMP(0, 1)\nA\n#W16(6)\n\t#jmp(4, 9) \r\nABC<end>\n",
                    {},
                    "script.txt:6: the pointer written here at $6 to $7 lies in the text area $4 to $9 of #JMP at "
                    "line 7: the text would overwrite it\n"},
        CommandCase{"OverTheAreasLastByte",
                    "#JMP(4, 9)\nAB<end>\n#W16(9)\nCC<end>\n",
                    {},
                    "script.txt:6: the pointer written here at $9 to $A lies in the text area $4 to $9 of #JMP at "
                    "line 4: the text would overwrite it\n"},
        CommandCase{"OverTextAlreadyWritten",
                    "#JMP(4, 9)\nABC<end>\n#W16(5)\n",
                    {},
                    "script.txt:6: the pointer written here at $5 to $6 lies in the text area $4 to $9 of #JMP at "
                    "line 4: it would overwrite the text there\n"},
        CommandCase{"OverAnEarlierBlocksText",
                    "#JMP(4, 9)\nABC<end>\n#JMP(12, 15)\n#W16(5)\nA\n",
                    {},
                    "script.txt:7: the pointer written here at $5 to $6 lies in the text area $4 to $9 of #JMP at "
                    "line 4: it would overwrite the text there\n"},
        CommandCase{"WhereTheTextStopsShort",
                    "#JMP(4, 9)\nA<end>\n#W16(8)\n",
                    {},
                    "script.txt:6: the pointer written here at $8 to $9 lies in the text area $4 to $9 of #JMP at "
                    "line 4: the block keeps those bytes for text\n"},
        CommandCase{"InTheTextOfABlockWithNoLastOffset",
                    "#JMP(4)\nAB<end>\n#W16(6)\n",
                    {},
                    "script.txt:6: the pointer written here at $6 to $7 lies in the text area $4 to $6 of #JMP at "
                    "line 4: it would overwrite the text there\n"},
        CommandCase{"NextToTheArea",
                    "#JMP(4, 9)\n#W16(2)\n#W16($A)\nABC<end>\n",
                    {0xEE, 0xEE, 0x04, 0x00, 0x41, 0x42, 0x43, 0xFF, 0xEE, 0xEE, 0x04, 0x00},
                    ""},
        CommandCase{"AfterTheTextOfABlockWithNoLastOffset",
                    "#JMP(4)\nAB<end>\n#W16(7)\n",
                    {0xEE, 0xEE, 0xEE, 0xEE, 0x41, 0x42, 0xFF, 0x07, 0x00},
                    ""},
        // As when a dump goes back unchanged: the text holds the pointer's bytes.
        CommandCase{"WhereTheTextWritesTheSameBytes",
                    "#JMP(4, 9)\n#WLB(5)\nA<$04>B<end>\n",
                    {0xEE, 0xEE, 0xEE, 0xEE, 0x41, 0x04, 0x42, 0xFF},
                    ""}),
    [](const ::testing::TestParamInfo<CommandCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tessary
