/*
 * Checks the Atlas insert at three levels. The first is the mapping between file offsets and
 * machine addresses in each address mode, and the pointer values drawn from those addresses. The
 * second is the encoding of one script line through a table, table switches included, into bytes
 * and string ends. The third is whole runAtlas runs over images, comparing the written bytes, the
 * block summaries and the error or bound messages. The NesImage fixture and kHead give most runs a
 * 16-byte header and a header value that maps offset $10 to $8000; later suites load tables split
 * over several files and feed command files as raw bytes in several encodings.
 */
#include "atlas/atlas_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "core/table_load.h"
#include "core/text_codec.h"

namespace tessary {
namespace {

// One mapping checked both ways: in the given mode and with the given header, the file offset maps
// to the address.
struct AddressCase {
    const char* name;
    AddressMode mode;
    std::int64_t header;
    std::uint64_t offset;
    // nullopt when the offset lies inside the header and so has no address; then only the forward
    // direction is checked.
    std::optional<std::uint64_t> address;
};

// Lets gtest print a failing row by its name.
[[maybe_unused]] void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class MachineAddress : public ::testing::TestWithParam<AddressCase> {};

// A round trip: the address must map back to the same offset, so a mode whose two functions
// disagree fails even when the forward value is right.
TEST_P(MachineAddress, MapsTheOffsetLessTheHeader) {
    const AddressCase& c = GetParam();
    EXPECT_EQ(machineAddress(c.offset, c.header, c.mode), c.address);
    if (c.address) {
        EXPECT_EQ(fileOffsetOf(*c.address, c.header, c.mode), c.offset);
    }
}

using M = AddressMode;
// Each row traces one rule. Linear subtracts the header: 0x10 less -0x7FF0 is 0x8000. LoRom00 puts
// each 0x8000 bytes into the upper half of a bank: 0x12345 is bank 2 plus 0x2345, so 0x20000 +
// 0x8000 + 0x2345 = 0x2A345. LoRom80 adds 0x800000 and HiRom adds 0xC00000. GameBoy keeps bank 0
// at 0 to 0x3FFF and puts each later 0x4000-byte bank at 0x4000 within its bank: 0x9ABC is bank 2
// plus 0x1ABC, giving 0x25ABC.
INSTANTIATE_TEST_SUITE_P(Modes, MachineAddress,
                         ::testing::Values(AddressCase{"Linear", M::Linear, 0, 0x1234, 0x1234},
                                           AddressCase{"LinearHeader", M::Linear, 0x10, 0x8010, 0x8000},
                                           AddressCase{"LinearNegativeHeaderGivesNesBank", M::Linear, -0x7FF0, 0x10,
                                                       0x8000},
                                           AddressCase{"LinearInsideHeader", M::Linear, 0x10, 0x0F, std::nullopt},
                                           AddressCase{"LoRomFirstByte", M::LoRom00, 0, 0, 0x8000},
                                           AddressCase{"LoRomBankEnd", M::LoRom00, 0, 0x7FFF, 0xFFFF},
                                           AddressCase{"LoRomSecondBank", M::LoRom00, 0, 0x8000, 0x18000},
                                           AddressCase{"LoRomThirdBank", M::LoRom00, 0, 0x12345, 0x2A345},
                                           AddressCase{"LoRomCopierHeader", M::LoRom00, 0x200, 0x8200, 0x18000},
                                           AddressCase{"LoRom80", M::LoRom80, 0, 0x8000, 0x818000},
                                           AddressCase{"LoRom80Header", M::LoRom80, 0x200, 0x200, 0x808000},
                                           AddressCase{"HiRom", M::HiRom, 0, 0x1234, 0xC01234},
                                           AddressCase{"HiRomHeader", M::HiRom, 0x200, 0x10200, 0xC10000},
                                           AddressCase{"GameBoyBankZero", M::GameBoy, 0, 0x3FFF, 0x3FFF},
                                           AddressCase{"GameBoyBankOne", M::GameBoy, 0, 0x4000, 0x14000},
                                           AddressCase{"GameBoyBankTwo", M::GameBoy, 0, 0x9ABC, 0x25ABC},
                                           AddressCase{"GameBoyHeader", M::GameBoy, 0x10, 0x4010, 0x14000}),
                         [](const ::testing::TestParamInfo<AddressCase>& row) { return std::string(row.param.name); });

// The addresses the machine answers with the same bytes, and those no ROM byte answers.
TEST(FileOffsetOf, ReadsMirrorsAndRefusesUnmappedAddresses) {
    // LoRom00 also reads bank 0x81, 0x800000 above bank 1, as the same bytes, and LoRom80 reads
    // bank 01 as its bank 0x81; either way the file offset is 0x8000.
    EXPECT_EQ(fileOffsetOf(0x818000, 0, M::LoRom00), 0x8000u);
    EXPECT_EQ(fileOffsetOf(0x018000, 0, M::LoRom80), 0x8000u);
    // The lower half of a LoRom bank holds no ROM byte, and 0x1008000 needs more than 24 bits, so
    // neither address maps.
    EXPECT_EQ(fileOffsetOf(0x017FFF, 0, M::LoRom00), std::nullopt);
    EXPECT_EQ(fileOffsetOf(0x1008000, 0, M::LoRom00), std::nullopt);
    // HiRom reads bank 0x40 like bank 0xC0, and reads the upper half of banks 01 and 0x81 as the
    // same bytes: 0x01F000 is offset 0x1F000, which a 0x200 header moves to 0x1F200.
    EXPECT_EQ(fileOffsetOf(0x401234, 0, M::HiRom), 0x1234u);
    EXPECT_EQ(fileOffsetOf(0x01F000, 0x200, M::HiRom), 0x1F200u);
    EXPECT_EQ(fileOffsetOf(0x81F000, 0, M::HiRom), 0x1F000u);
    // In HiRom, the lower half of bank 01 and bank 0x7E give no offset.
    EXPECT_EQ(fileOffsetOf(0x011234, 0, M::HiRom), std::nullopt);
    EXPECT_EQ(fileOffsetOf(0x7E0000, 0, M::HiRom), std::nullopt);
    // A GameBoy address from 0x4000 up with no bank above it is read as bank 1, so 0x4567 is
    // offset 0x4567; 0x28000 lies past the 0x4000 to 0x7FFF window and fails.
    EXPECT_EQ(fileOffsetOf(0x4567, 0, M::GameBoy), 0x4567u);
    EXPECT_EQ(fileOffsetOf(0x28000, 0, M::GameBoy), std::nullopt);
    // Linear with a -0x200 header: 0x100 + -0x200 would fall below offset 0, so there is no
    // offset.
    EXPECT_EQ(fileOffsetOf(0x100, -0x200, M::Linear), std::nullopt);
}

// A 16-bit pointer in a banked mode keeps only the address within its bank; a wider pointer, or
// one in linear mode, keeps the whole value and fails when that value does not fit the width.
TEST(PointerValue, KeepsTheBankOutOfABankedSixteenBitPointerOnly) {
    // 0x18000 in LoRom00 and 0x14000 in GameBoy both drop their bank to fit 16 bits.
    EXPECT_EQ(pointerValue(0x18000, M::LoRom00, 16), 0x8000u);
    EXPECT_EQ(pointerValue(0x14000, M::GameBoy, 16), 0x4000u);
    EXPECT_EQ(pointerValue(0x18000, M::LoRom00, 24), 0x18000u);
    // Linear has no bank to drop: 0x10000 does not fit 16 bits while 0xFFFF does; likewise
    // 0x1000000 fits 32 bits but not 24.
    EXPECT_EQ(pointerValue(0x10000, M::Linear, 16), std::nullopt);
    EXPECT_EQ(pointerValue(0xFFFF, M::Linear, 16), 0xFFFFu);
    EXPECT_EQ(pointerValue(0x1000000, M::HiRom, 24), std::nullopt);
    EXPECT_EQ(pointerValue(0x1000000, M::HiRom, 32), 0x1000000u);
    // Mode names match in any case, so LOROM80 and gb both parse, while EXHIROM is no mode.
    EXPECT_EQ(addressModeNamed("LOROM80"), M::LoRom80);
    EXPECT_EQ(addressModeNamed("gb"), M::GameBoy);
    EXPECT_EQ(addressModeNamed("EXHIROM"), std::nullopt);
}

// Decides from the first line with anything but whitespace: a line that starts with # or // marks
// a command file.
TEST(IsAtlasCommandFile, LooksAtTheFirstLineThatIsNotBlank) {
    EXPECT_TRUE(isAtlasCommandFile(U"#JMP($10)\nA"));
    // A byte order mark, a CRLF blank line, and spaces and a tab are passed over before the //
    // comment is seen.
    EXPECT_TRUE(isAtlasCommandFile(U"\uFEFF\r\n  \t// menu\r\nA"));
    // A text dump line, a single slash and a file of blanks alone are not command files.
    EXPECT_FALSE(isAtlasCommandFile(U"Start: 10 End: 20\r\n\r\n#1 <End>"));
    EXPECT_FALSE(isAtlasCommandFile(U"/ a slash begins the text"));
    EXPECT_FALSE(isAtlasCommandFile(U" \r\n"));
}

// A table in the standard form: A-Z, a space, a two-byte entry and an end entry.
std::string standardTable() {
    std::string text;
    // Writes 41=A through 5A=Z; for 0x48, kDigits gives '4' and '8', so the line is 48=H.
    for (int value = 0x41; value <= 0x5A; ++value) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        text += std::string{kDigits[value / 16], kDigits[value % 16]} + "=" + static_cast<char>(value) + "\n";
    }
    // Then a space at 20, the two-byte F0F1 written <name>, and FF as the end entry written <end>.
    return text + "20= \nF0F1=<name>\n/FF=<end>\n";
}

// Each string end records the bytes written so far and the 1-based column just past the end entry.
TEST(EncodeAtlasLine, ReadsEntriesRawBytesAndEnds) {
    const CharTable table = CharTable::fromFileBytes(standardTable());
    // The line mixes table text, a raw byte in parentheses, a raw byte in lower-case hex inside
    // angle brackets, and two ends.
    const auto encoded = encodeAtlasLine(table, U"HI <name><end>($0A)<$0b>OK<end>");
    ASSERT_TRUE(std::holds_alternative<EncodedLine>(encoded));
    const EncodedLine& line = std::get<EncodedLine>(encoded);
    EXPECT_EQ(line.bytes,
              (std::vector<std::uint8_t>{0x48, 0x49, 0x20, 0xF0, 0xF1, 0xFF, 0x0A, 0x0B, 0x4F, 0x4B, 0xFF}));
    using End = std::pair<std::size_t, std::size_t>;
    // First end: H, I, space, F0 F1 and FF make 6 bytes, and HI <name><end> is 14 characters, so
    // the column is 15. The second end follows 11 bytes and 31 characters, so its column is 32.
    EXPECT_EQ(line.stringEnds, (std::vector<End>{{6, 15}, {11, 32}}));

    // Columns are 1-based: the t of there is the fourth character and has no entry in this
    // all-capitals table. A bad hex digit in a raw byte is reported at its opening parenthesis,
    // column 1.
    EXPECT_EQ(std::get<LineProblem>(encodeAtlasLine(table, U"HI there")).column, 4u);
    EXPECT_EQ(std::get<LineProblem>(encodeAtlasLine(table, U"($0G)")).column, 1u);

    // Here the end entry is written /=00, and <End> in the line writes 00; AB<End> is 7
    // characters, so the end sits at 3 bytes, column 8.
    const CharTable simple = CharTable::fromFileBytes("41=A\n42=B\n/=00\n");
    const auto simpleLine = encodeAtlasLine(simple, U"AB<End>A");
    ASSERT_TRUE(std::holds_alternative<EncodedLine>(simpleLine));
    EXPECT_EQ(std::get<EncodedLine>(simpleLine).bytes, (std::vector<std::uint8_t>{0x41, 0x42, 0x00, 0x41}));
    EXPECT_EQ(std::get<EncodedLine>(simpleLine).stringEnds, (std::vector<End>{{3, 8}}));
}

// Logical tables @main, @S1 and @S2 with switches 60 (to @S1 for one match), 61 (to @S2
// until a byte has no entry) and 62 (to @S1 until 62 again); an end in @main and in @S1.
CharTable switchingTable() {
    // Opened in binary, so the file's bytes reach fromFileBytes unchanged.
    std::ifstream in(std::filesystem::path(TESSARY_TEST_DATA) / "tables" / "abcde_switching.tbl", std::ios::binary);
    return CharTable::fromFileBytes(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

// One line to encode with the switching table, with the bytes expected and each string end as
// bytes written and next column.
struct SwitchingLineCase {
    const char* name;
    std::u32string_view line;
    std::vector<std::uint8_t> bytes;
    std::vector<std::pair<std::size_t, std::size_t>> stringEnds;
};

[[maybe_unused]] void PrintTo(const SwitchingLineCase& c, std::ostream* os) { *os << c.name; }

class EncodeSwitchingLine : public ::testing::TestWithParam<SwitchingLineCase> {};

// A character only a table a switch leads to has is written with the switch's bytes first,
// as the script insert writes it.
TEST_P(EncodeSwitchingLine, WritesTheSwitchBeforeTheCharacter) {
    const SwitchingLineCase& row = GetParam();
    const auto encoded = encodeAtlasLine(switchingTable(), row.line);
    // On failure, also prints the column the encoder refused.
    ASSERT_TRUE(std::holds_alternative<EncodedLine>(encoded)) << std::get<LineProblem>(encoded).column;
    EXPECT_EQ(std::get<EncodedLine>(encoded).bytes, row.bytes);
    EXPECT_EQ(std::get<EncodedLine>(encoded).stringEnds, row.stringEnds);
}

// SubTableCharacter: U+3042 is 8A in @main, U+30A2 needs switch 60 (one match) then 8A, and [END]
// in @main is 00, giving 4 bytes at column 8. SubTableEnd needs 60 again before @S1's end FF,
// because the first 60 covered one match only. StaysWhileEntriesLast writes 61 once, since @S2
// keeps reading 68 and 69.
INSTANTIATE_TEST_SUITE_P(
    Lines, EncodeSwitchingLine,
    ::testing::Values(SwitchingLineCase{"SubTableCharacter", U"\u3042\u30A2[END]", {0x8A, 0x60, 0x8A, 0x00}, {{4, 8}}},
                      SwitchingLineCase{"OnlyInSubTable", U"\u8AB0", {0x60, 0xFD}, {}},
                      SwitchingLineCase{"StaysWhileEntriesLast", U"\uFF10\uFF11", {0x61, 0x68, 0x69}, {}},
                      SwitchingLineCase{"SubTableEnd", U"\u30A2[end]\u3042", {0x60, 0x8A, 0x60, 0xFF, 0x8A}, {{4, 7}}},
                      SwitchingLineCase{
                          "RawByteReturnsToTheStartTable", U"\u30A2<$8A>\u30A2", {0x60, 0x8A, 0x8A, 0x60, 0x8A}, {}}),
    [](const ::testing::TestParamInfo<SwitchingLineCase>& row) { return std::string(row.param.name); });

TEST(EncodeSwitchingLine, NamesTheColumnNoTableCovers) {
    // Column 9 is the B: the first two characters and ($00) take columns 1 to 7, U+3042 is column
    // 8, and no table in the set covers B.
    EXPECT_EQ(std::get<LineProblem>(encodeAtlasLine(switchingTable(), U"\u3042\u30A2($00)\u3042B")).column, 9u);
}

// A switch that keeps the reading for two matches cannot write one katakana before a
// hiragana: the run refuses the line, naming the text whose bytes would read otherwise.
TEST(EncodeSwitchingLine, RefusesBytesThatReadBackAsOtherText) {
    // F0 switches to @katakana for two matches, so the two table reads after F0 happen there
    // before @hiragana resumes.
    const CharTable table = CharTable::parse(
        U"@hiragana\n41=\u3042\n42=\u3044\n43=\u3046\n!F0=,<@katakana>:2\n/FF={end}\n"
        U"@katakana\n41=\u30A2\n42=\u30A4\n43=\u30A6\n");
    // U+3044 is 41 and U+30A6 needs F0 43. The following U+3046 would also be 43, but it falls in
    // the switch's second match and would read back as U+30A6, so column 3 is refused with misread
    // set.
    const auto encoded = encodeAtlasLine(table, U"\u3044\u30A6\u3046{end}");
    ASSERT_TRUE(std::holds_alternative<LineProblem>(encoded));
    EXPECT_TRUE(std::get<LineProblem>(encoded).misread);
    EXPECT_EQ(std::get<LineProblem>(encoded).column, 3u);
    // Two katakana fill the switch's two matches and read back.
    EXPECT_TRUE(std::holds_alternative<EncodedLine>(encodeAtlasLine(table, U"\u3044\u30A6\u30A2\u3046{end}")));

    std::vector<std::uint8_t> rom(8, 0xEE);
    const TableLoader loader = [&](const std::string&) -> std::variant<CharTable, std::string> { return table; };
    const AtlasResult result = runAtlas(rom, "script.txt",
                                        std::u32string_view(U"#VAR(T, TABLE)\n#ADDTBL(\"t.tbl\", T)\n#ACTIVETBL(T)\n"
                                                            U"#JMP($0, $7)\n\u3044\u30A6\u3046{end}\n"),
                                        loader);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors.front().line, 5u);
    EXPECT_EQ(result.errors.front().column, 3u);
    EXPECT_EQ(rom, std::vector<std::uint8_t>(8, 0xEE));
}

// A NES image: the 16-byte header, then 32 KiB at $8000, its pointer table at $8000.
class NesImage : public ::testing::Test {
protected:
    // 0x8010 bytes of EE: a 16-byte header, then 32 KiB.
    NesImage() : rom(0x8010, 0xEE) {}
    // Runs a script over rom; only game.tbl loads, and any other table name fails with that name
    // followed by ": no such file".
    AtlasResult run(std::u32string_view script) {
        const TableLoader loader = [](const std::string& name) -> std::variant<CharTable, std::string> {
            if (name == "game.tbl") return CharTable::fromFileBytes(standardTable());
            return name + ": no such file";
        };
        return runAtlas(rom, "script.txt", script, loader);
    }
    // Copies count bytes from offset, for comparisons.
    std::vector<std::uint8_t> at(std::size_t offset, std::size_t count) const {
        return {rom.begin() + static_cast<std::ptrdiff_t>(offset),
                rom.begin() + static_cast<std::ptrdiff_t>(offset + count)};
    }
    std::vector<std::uint8_t> rom;
};

constexpr std::u32string_view kHead =
    U"// strings and their pointers\n"
    U"#VAR(Main, TABLE)\n"
    U"#ADDTBL(\"game.tbl\", Main)\n"
    U"#ACTIVETBL(Main)\n"
    U"#HDR($-7FF0)\n";

TEST_F(NesImage, WritesTextBackToBackAndPointersToEachString) {
    const std::u32string script = std::u32string(kHead) +
                                  U"#JMP($100, $10F)\r\n"
                                  U"#W16($10)\r\n"
                                  U"HELLO\r\n"
                                  U"  <name><end>\r\n"
                                  U"\r\n"
                                  U"#W16($12)\r\n"
                                  U"BYE<end>\r\n";
    const AtlasResult result = run(script);
    ASSERT_TRUE(result.errors.empty()) << result.errors.front().message();
    EXPECT_TRUE(result.bounds.empty());
    // The pointers hold $80F0 for the text at $100 and $80FA for the text at $10A, low byte first.
    EXPECT_EQ(at(0x10, 4), (std::vector<std::uint8_t>{0xF0, 0x80, 0xFA, 0x80}));
    // Line breaks add no bytes, and the two leading spaces are text (20 20). HELLO, the spaces, F0
    // F1 and FF make 10 bytes, BYE<end> adds 4 more, and $10E stays EE.
    EXPECT_EQ(at(0x100, 15), (std::vector<std::uint8_t>{0x48, 0x45, 0x4C, 0x4C, 0x4F, 0x20, 0x20, 0xF0, 0xF1, 0xFF,
                                                        0x42, 0x59, 0x45, 0xFF, 0xEE}));
    ASSERT_EQ(result.blocks.size(), 1u);
    // 14 of the 16 bytes from $100 to $10F, so the summary reports 2 remaining.
    EXPECT_EQ(result.blocks[0].written, 14u);
    EXPECT_EQ(result.blocks[0].summary(),
              "script.txt:6: block at $100 to $10F: 14 bytes written, 2 bytes of space "
              "remaining");
}

TEST_F(NesImage, SpaceRemainingEndsAtTheFileWhenItEndsFirst) {
    // The first block's last offset, $9000, lies past the file's 0x8010 bytes, so its room ends at
    // the file's end: 16 bytes from $8000, 2 written, 14 left. The second block has no last
    // offset, and $8010 - $10 is 32768.
    const AtlasResult result = run(std::u32string(kHead) + U"#JMP($8000, $9000)\nAB\n#JMP($10)\n");
    ASSERT_EQ(result.blocks.size(), 2u);
    EXPECT_EQ(result.blocks[0].summary(),
              "script.txt:6: block at $8000 to $9000: 2 bytes written, 14 bytes of space "
              "remaining before the file's end");
    EXPECT_EQ(result.blocks[1].summary(),
              "script.txt:8: block at $10: 0 bytes written, 32768 bytes of space "
              "remaining before the file's end");
}

TEST_F(NesImage, BigEndianAndWiderPointers) {
    // HIROM with no header puts $200 at $C00200. #W24 writes it high byte first while the byte
    // order is swapped; #W32, after the swap is turned off, writes it low byte first, filled out
    // to 4 bytes.
    const std::u32string script = std::u32string(kHead) +
                                  U"#SMA(\"HIROM\")\n#HDR(0)\n#ENDIANSWAP(\"TRUE\")\n#JMP($200)\n"
                                  U"#W24($20)\n#ENDIANSWAP(\"FALSE\")\n#W32($24)\nA\n";
    const AtlasResult result = run(script);
    ASSERT_TRUE(result.errors.empty()) << result.errors.front().message();
    EXPECT_EQ(at(0x20, 3), (std::vector<std::uint8_t>{0xC0, 0x02, 0x00}));
    EXPECT_EQ(at(0x24, 4), (std::vector<std::uint8_t>{0x00, 0x02, 0xC0, 0x00}));
}

TEST_F(NesImage, TextPastTheBlocksEndStopsThereAndNamesTheFirstStringLeftOut) {
    // The block holds 6 bytes; ABC<end> takes 4, and the next line's 9 bytes overrun by 4 + 9 - 6
    // = 7.
    const std::u32string script = std::u32string(kHead) + U"#JMP($100, $105)\nABC<end>\nDEFGH<end>IJ<end>\n";
    const AtlasResult result = run(script);
    // An overrun is a bound, not an error: the text is written up to the bound and the overrun is
    // reported on its own.
    EXPECT_TRUE(result.errors.empty());
    ASSERT_EQ(result.bounds.size(), 1u);
    EXPECT_EQ(result.bounds[0].message(),
              "script.txt:8:1: this string does not fit: the text from #JMP at line 6 "
              "passes its last offset $105 by 7 bytes");
    // Writing stops at the bound: D and E fill $104 and $105, and $106 stays EE.
    EXPECT_EQ(at(0x100, 7), (std::vector<std::uint8_t>{0x41, 0x42, 0x43, 0xFF, 0x44, 0x45, 0xEE}));
    EXPECT_EQ(result.blocks.at(0).summary(),
              "script.txt:6: block at $100 to $105: 6 bytes written, overflowed by 7 "
              "bytes; the first string that did not fit begins at line 8, column 1");
}

TEST_F(NesImage, CustomPointersPointerTablesAndBytesOfTheAddress) {
    // Ptr is a 16-bit linear pointer whose value is the address less $1000, and Tbl's entries lie
    // 3 bytes apart from $20, written with Ptr. #WLB, #WHB, #WBB and #WUB each write one byte of
    // the address $80F0: F0, 80, then 00 and 00.
    const std::u32string script = std::u32string(kHead) +
                                  U"#VAR(Ptr, CUSTOMPOINTER)\n"
                                  U"#CREATEPTR(Ptr, \"LINEAR\", $1000, 16)\n"
                                  U"#VAR(Tbl, POINTERTABLE)\n"
                                  U"#PTRTBL(Tbl, $20, 3, Ptr)\n"
                                  U"#JMP($100)\n"
                                  U"#WRITE(Ptr, $10)\n"
                                  U"#WLB($14)\n#WHB($15)\n#WBB($16)\n#WUB($17)\n"
                                  U"#WRITE(Tbl)\n"
                                  U"#AUTOWRITE(Tbl, \"<end>\")\n"
                                  U"AB<end>C\nD<end>\n"
                                  U"#WRITE(Tbl, 5)\n"
                                  U"#WLB(Ptr, $31)\n"
                                  U"#WRITE(Tbl)\n";
    const AtlasResult result = run(script);
    ASSERT_TRUE(result.errors.empty()) << result.errors.front().message();
    EXPECT_TRUE(result.bounds.empty());
    // The address of $100 is $80F0; the custom pointer's value $1000 less.
    EXPECT_EQ(at(0x10, 8), (std::vector<std::uint8_t>{0xF0, 0x70, 0xEE, 0xEE, 0xF0, 0x80, 0x00, 0x00}));
    // Entries 0 (#WRITE), 1 and 2 (each string's start, by #AUTOWRITE), then 5 ($106), and
    // the custom pointer's low byte.
    EXPECT_EQ(at(0x20, 18), (std::vector<std::uint8_t>{0xF0, 0x70, 0xEE, 0xF0, 0x70, 0xEE, 0xF3, 0x70, 0xEE, 0xEE, 0xEE,
                                                       0xEE, 0xEE, 0xEE, 0xEE, 0xF6, 0x70, 0xF6}));
    // C and D on separate lines are one string, from $103 to $105. That is why entry 2 holds $70F3
    // and #WRITE(Tbl, 5) points to $106, with its entry at $20 + 5 * 3 = $2F.
    EXPECT_EQ(at(0x100, 7), (std::vector<std::uint8_t>{0x41, 0x42, 0xFF, 0x43, 0x44, 0xFF, 0xEE}));
}

// One script that must give exactly one problem: an error that refuses the run, or, when bound is
// set, a bound.
struct ProblemCase {
    const char* name;
    std::u32string_view body;  // after kHead, whose last line is line 5
    // The whole message, with the file name, line and, for text, column.
    std::string message;
    bool bound;  // written up to the bound with --yes, rather than refused
};

[[maybe_unused]] void PrintTo(const ProblemCase& c, std::ostream* os) { *os << c.name; }

class AtlasProblems : public NesImage, public ::testing::WithParamInterface<ProblemCase> {};

TEST_P(AtlasProblems, NameTheFileAndLine) {
    // The image is copied first: a refused run must leave every byte as it was, while a bound run
    // may have written up to its bound, so its bytes are not compared.
    const std::vector<std::uint8_t> before = rom;
    const AtlasResult result = run(std::u32string(kHead) + std::u32string(GetParam().body));
    const auto& problems = GetParam().bound ? result.bounds : result.errors;
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].message(), GetParam().message);
    // The other list must be empty, so no problem is counted twice or filed in both lists.
    EXPECT_EQ((GetParam().bound ? result.errors : result.bounds).size(), 0u);
    if (!GetParam().bound) {
        EXPECT_EQ(rom, before);
    }
}

// CustomPointerTooWide adds $8000 to the address $80F0, giving $100F0, past 16 bits;
// PointerTooWide's #HDR($-10000) makes $100 the address $10100. PointerPastFileEnd needs bytes
// $800F and $8010 of a 32784-byte file, and TextPastFileEnd has 2 bytes from $800E for a 4-byte
// string. ActiveTableDeclaredAgain shows that declaring the active table's name again leaves no
// table active.
INSTANTIATE_TEST_SUITE_P(
    Scripts, AtlasProblems,
    ::testing::Values(
        ProblemCase{"UnknownCommand", U"#JUMP($10)\n", "script.txt:6: #JUMP is not an Atlas command", false},
        ProblemCase{"UnsupportedCommand", U"#LOADEXT(E, \"ext.dll\")\n",
                    "script.txt:6: #LOADEXT is an Atlas command this insert does not carry out; nothing was written",
                    false},
        ProblemCase{"CustomPointerNotDeclared", U"#CREATEPTR(P, \"LINEAR\", 0, 16)\n",
                    "script.txt:6: #CREATEPTR: P is not declared (#VAR(P, CUSTOMPOINTER) first)", false},
        ProblemCase{"CustomPointerSize", U"#VAR(P, CUSTOMPOINTER)\n#CREATEPTR(P, \"LINEAR\", 0, 12)\n",
                    "script.txt:7: #CREATEPTR: pointers are 8, 16, 24 or 32 bits, not 12", false},
        ProblemCase{"WriteWithoutPointer", U"#JMP($100)\n#WRITE(Q, $10)\n",
                    "script.txt:7: #WRITE: Q is no pointer made by #CREATEPTR", false},
        ProblemCase{"AutoWriteOnText",
                    U"#VAR(P, CUSTOMPOINTER)\n#CREATEPTR(P, \"LINEAR\", 0, 16)\n#VAR(T, POINTERTABLE)\n"
                    U"#PTRTBL(T, 0, 2, P)\n#AUTOWRITE(T, \"<name>\")\n",
                    "script.txt:10: #AUTOWRITE: \"<name>\" is no end entry of the active table", false},
        ProblemCase{"CustomPointerTooWide",
                    U"#VAR(P, CUSTOMPOINTER)\n#CREATEPTR(P, \"LINEAR\", $-8000, 16)\n#JMP($100)\n#WRITE(P, $10)\n",
                    "script.txt:9: #WRITE: the pointer to $100 (address $80F0) does not fit 16 bits; it was not "
                    "written",
                    true},
        ProblemCase{"TextBeforeJmp", U"HELLO\n",
                    "script.txt:6:1: text comes before any #JMP: give the offset to write it at first", false},
        ProblemCase{"CharacterWithoutEntry", U"#JMP($100)\nHELLO!\n", "script.txt:7:6: no table entry covers '!'",
                    false},
        ProblemCase{"BadAddressMode", U"#SMA(\"EXHIROM\")\n",
                    "script.txt:6: #SMA: \"EXHIROM\" is not an address mode (LINEAR, LOROM00, LOROM80, HIROM or GB)",
                    false},
        ProblemCase{"ActiveTableDeclaredAgain", U"#VAR(Main, TABLE)\n#JMP($100)\nABC\n",
                    "script.txt:8:1: no table is active: load one with #ADDTBL and choose it with #ACTIVETBL first",
                    false},
        ProblemCase{"MissingTable", U"#VAR(Other, TABLE)\n#ADDTBL(\"none.tbl\", Other)\n",
                    "script.txt:7: #ADDTBL: none.tbl: no such file", false},
        ProblemCase{"NotANumber", U"#JMP(100h)\n",
                    "script.txt:6: #JMP: \"100h\" is not a number (write hex as $1F and decimal as plain digits)",
                    false},
        ProblemCase{"LastBeforeStart", U"#JMP($100, $FF)\n",
                    "script.txt:6: #JMP: the last offset $FF lies before the start $100", false},
        ProblemCase{"PointerTooWide", U"#HDR(0)\n#JMP($100)\n#W16($10)\n#HDR($-10000)\n#JMP($100)\n#W16($12)\n",
                    "script.txt:11: #W16: the pointer to $100 (address $10100) does not fit 16 bits; it was not "
                    "written",
                    true},
        ProblemCase{"PointerPastTheBlocksLastOffset", U"#JMP($100, $102)\nABC\n#W16($12)\n",
                    "script.txt:8: #W16: the pointer at $12 would point to $103, past its block's last offset $102, "
                    "where no text was written; it was not written",
                    true},
        ProblemCase{"PointerPastTheFileEnd", U"#JMP($8000)\nABCDEFGHIJKLMNOP\n#W16($12)\n",
                    "script.txt:8: #W16: the pointer at $12 would point to $8010, past the file's end, where no text "
                    "was written; it was not written",
                    true},
        ProblemCase{"PointerTableEntryBeyondEveryOffset",
                    U"#VAR(P, CUSTOMPOINTER)\n#CREATEPTR(P, \"LINEAR\", 0, 16)\n#VAR(T, POINTERTABLE)\n"
                    U"#PTRTBL(T, $10, $100000000000000, P)\n#JMP($100)\n#WRITE(T, $100)\n",
                    "script.txt:11: #WRITE: entry 256 of the pointer table at $10 would pass the file's end (32784 "
                    "bytes); it was not written",
                    true},
        ProblemCase{"PointerPastFileEnd", U"#JMP($100)\n#W16($800F)\n",
                    "script.txt:7: #W16: the pointer at $800F would pass the file's end (32784 bytes); it was not "
                    "written",
                    true},
        ProblemCase{"TextPastFileEnd", U"#JMP($800E)\nABC<end>\n",
                    "script.txt:7:1: this string does not fit: the text from #JMP at line 6 passes the file's end by "
                    "2 bytes",
                    true}),
    [](const ::testing::TestParamInfo<ProblemCase>& row) { return std::string(row.param.name); });

// Tables in several files: the active table's switches reach the tables of every file the
// script added, its own file's first.
struct TableFilesCase {
    // A script and the first 6 bytes it must write into an 8-byte image.
    const char* name;
    std::u32string_view script;
    std::vector<std::uint8_t> bytes;
};

[[maybe_unused]] void PrintTo(const TableFilesCase& c, std::ostream* os) { *os << c.name; }

class AtlasTableFiles : public ::testing::TestWithParam<TableFilesCase> {};

TEST_P(AtlasTableFiles, SwitchesFindTheirTablesInTheOtherFiles) {
    // main.tbl switches with F0 to a table named @kana for two matches; kana.tbl holds that table
    // with two characters, and latin.tbl holds another table also named @kana.
    const std::map<std::string, std::string> files{
        {"main.tbl", "@main\n41=a\n42=b\n!F0=,<@kana>:2\n/FF=<end>\n"},
        {"kana.tbl", "@kana\n41=\xE3\x82\xA2\n42=\xE3\x82\xA4\n"},
        {"latin.tbl", "@kana\n41=X\n42=Y\n"},
    };
    std::vector<std::string> asked;
    // Records each name asked for; tableSetPaths splits a name into its files, each looked up in
    // files.
    const TableLoader loader = [&](const std::string& name) -> std::variant<CharTable, std::string> {
        asked.push_back(name);
        std::vector<std::string> texts;
        for (const std::string& file : tableSetPaths(name)) texts.push_back(files.at(file));
        // A single file is read alone; several are combined with fromFilesBytes in the order
        // tableSetPaths gives them.
        return texts.size() == 1 ? CharTable::fromFileBytes(texts[0]) : CharTable::fromFilesBytes(texts);
    };
    std::vector<std::uint8_t> rom(8, 0xEE);
    const AtlasResult result = runAtlas(rom, "script.txt", GetParam().script, loader);
    ASSERT_TRUE(result.errors.empty()) << result.errors.front().message();
    EXPECT_TRUE(result.bounds.empty());
    // Only the first 6 bytes are compared; the last 2 are not checked.
    EXPECT_EQ(std::vector<std::uint8_t>(rom.begin(), rom.begin() + 6), GetParam().bytes);
    // A table whose switches find their tables in its own file is read alone.
    for (const std::string& name : asked)
        if (name.find('\0') != std::string::npos) {
            // A name holding NUL joins several files, and the active table's own file, main.tbl,
            // must come first among them.
            EXPECT_EQ(tableSetPaths(name).front(), "main.tbl");
        }
}

// FileAddedBefore and FileAddedAfterActivation both give 41, then F0 41 42 for the two kana
// matches, then 42 FF, so the order of #ADDTBL and #ACTIVETBL does not change the bytes. In
// FirstAddedFileGivesTheId, latin.tbl's @kana is switched to, so YX becomes 42 41. In
// OtherFileActive, @kana itself is active, so the six kana are plain 41 and 42 with no switch.
INSTANTIATE_TEST_SUITE_P(
    Scripts, AtlasTableFiles,
    ::testing::Values(
        TableFilesCase{"FileAddedBefore",
                       U"#VAR(Main, TABLE)\n#VAR(Kana, TABLE)\n#ADDTBL(\"main.tbl\", Main)\n"
                       U"#ADDTBL(\"kana.tbl\", Kana)\n#ACTIVETBL(Main)\n#JMP($0, $7)\na\u30A2\u30A4b<end>\n",
                       {0x41, 0xF0, 0x41, 0x42, 0x42, 0xFF}},
        TableFilesCase{"FileAddedAfterActivation",
                       U"#VAR(Main, TABLE)\n#VAR(Kana, TABLE)\n#ADDTBL(\"main.tbl\", Main)\n#ACTIVETBL(Main)\n"
                       U"#ADDTBL(\"kana.tbl\", Kana)\n#JMP($0, $7)\na\u30A2\u30A4b<end>\n",
                       {0x41, 0xF0, 0x41, 0x42, 0x42, 0xFF}},
        // Both files name a table "kana": the one added first is switched to.
        TableFilesCase{"FirstAddedFileGivesTheId",
                       U"#VAR(Latin, TABLE)\n#VAR(Main, TABLE)\n#VAR(Kana, TABLE)\n#ADDTBL(\"latin.tbl\", Latin)\n"
                       U"#ADDTBL(\"main.tbl\", Main)\n#ADDTBL(\"kana.tbl\", Kana)\n#ACTIVETBL(Main)\n#JMP($0, $7)\n"
                       U"aYXb<end>\n",
                       {0x41, 0xF0, 0x42, 0x41, 0x42, 0xFF}},
        // The switched-to table's own file is active: its first table is the start table.
        TableFilesCase{"OtherFileActive",
                       U"#VAR(Main, TABLE)\n#VAR(Kana, TABLE)\n#ADDTBL(\"main.tbl\", Main)\n"
                       U"#ADDTBL(\"kana.tbl\", Kana)\n#ACTIVETBL(Kana)\n#JMP($0, $7)\n\u30A4\u30A2\u30A2\u30A4\u30A4"
                       U"\u30A2\n",
                       {0x42, 0x41, 0x41, 0x42, 0x42, 0x41}}),
    [](const ::testing::TestParamInfo<TableFilesCase>& row) { return std::string(row.param.name); });

// A command file run from its bytes, a line at a time when it is UTF-8, as its decoded text:
// the same bytes written and the same lines and columns (in characters) named.
struct BytesCase {
    // The bytes of a command file and the full report the run must give.
    const char* name;
    std::string bytes;
    std::string report;
};

[[maybe_unused]] void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.name; }

class AtlasBytes : public ::testing::TestWithParam<BytesCase> {};

// Runs the raw bytes, then decodeText's text of them, each over its own image, and checks that
// both reports and both images agree and that the report matches the row.
TEST_P(AtlasBytes, RunAsTheDecodedText) {
    const BytesCase& c = GetParam();
    // E9, C3 and A9 map to characters past ASCII, so reading a file's bytes as UTF-8 or as
    // Windows-1252 changes which entries match.
    const TableLoader tables = [](const std::string&) -> std::variant<CharTable, std::string> {
        return CharTable::fromFileBytes("41=A\n42=B\nE9=\xC3\xA9\nC3=\xC3\x83\nA9=\xC2\xA9\n/FF=<end>\n");
    };
    std::vector<std::uint8_t> fromBytes(8, 0xEE);
    std::vector<std::uint8_t> fromText(8, 0xEE);
    const AtlasResult byBytes = runAtlas(fromBytes, "script.txt", std::string_view(c.bytes), tables);
    const AtlasResult byText = runAtlas(fromText, "script.txt", decodeText(c.bytes).text, tables);
    EXPECT_EQ(byBytes.report(), c.report);
    EXPECT_EQ(byBytes.report(), byText.report());
    EXPECT_EQ(fromBytes, fromText);
}

const std::string kBytesHead = "#VAR(T, TABLE)\n#ADDTBL(\"t.tbl\", T)\n#ACTIVETBL(T)\n#JMP(0, 7)\n";
const std::string kBlock = "script.txt:4: block at $0 to $7: ";

std::string utf16Le(std::string_view ascii) {
    // Writes FF FE, then each ASCII character followed by a zero byte, as little-endian UTF-16.
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) bytes += {c, '\0'};
    return bytes;
}

// Utf8ColumnsInCharacters: the two UTF-8 bytes count as one column, so Z is column 3, not 4.
// Utf8MarkAndASecondOne: both marks at the start are dropped, and the final B without a line break
// still writes, giving 41 E9 FF 42, 4 bytes. NotUtf8NoProblem: read as Windows-1252, C3 A9 are two
// characters with entries C3 and A9, giving 41 C3 A9 FF 42 A9, 6 bytes.
INSTANTIATE_TEST_SUITE_P(
    Encodings, AtlasBytes,
    ::testing::Values(
        BytesCase{"Utf8ColumnsInCharacters", kBytesHead + "A\xC3\xA9Z\n",
                  kBlock + "0 bytes written, 8 bytes of space remaining\nscript.txt:5:3: no table entry covers 'Z'\n"},
        BytesCase{"Utf8MarkAndASecondOne", "\xEF\xBB\xBF\xEF\xBB\xBF" + kBytesHead + "A\xC3\xA9<end>\r\nB",
                  kBlock + "4 bytes written, 4 bytes of space remaining\n"},
        BytesCase{"MarkOnALaterLineIsText",
                  kBytesHead + "A\n\xEF\xBB\xBF"
                               "B\n",
                  kBlock + "0 bytes written, 8 bytes of space remaining\n" +
                      "script.txt:6:1: no table entry covers '\xEF\xBB\xBF'\n"},
        // One byte that is no UTF-8 makes the whole file Windows-1252, the lines before it too.
        BytesCase{"NotUtf8OnALaterLine", kBytesHead + "A\xC3\xA9<end>\nB\xFF\n",
                  kBlock + "4 bytes written, 4 bytes of space remaining\n" +
                      "script.txt:6:2: no table entry covers '\xC3\xBF'\n"},
        BytesCase{"NotUtf8NoProblem", kBytesHead + "A\xC3\xA9<end>\nB\xA9\n",
                  kBlock + "6 bytes written, 2 bytes of space remaining\n"},
        BytesCase{"Utf16", utf16Le(kBytesHead + "AB<end>\r\n"),
                  kBlock + "3 bytes written, 5 bytes of space remaining\n"},
        // A #JMP line with a character past ASCII is found before the run from the bytes too,
        // so the pointer written ahead of its text is checked against it.
        BytesCase{
            "JumpLineWithAUtf8Character",
            "#VAR(T, TABLE)\n#ADDTBL(\"t.tbl\", T)\n#ACTIVETBL(T)\n#JMP(6)\n#W16(2)\n#JMP(0, 3) // \xC3\xA9\nAB<end>\n",
            "script.txt:4: block at $6: 0 bytes written, 2 bytes of space remaining before the file's end\n"
            "script.txt:6: block at $0 to $3: 3 bytes written, 1 byte of space remaining\n"
            "script.txt:5: the pointer written here at $2 to $3 lies in the text area $0 to $3 of #JMP at line "
            "6: the text would overwrite it\n"},
        BytesCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<BytesCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tessary
