/*
 * Checks pointer-table reading, pointer search and string preview against small byte images built
 * by hand. Each test fills a zero image, writes pointer values into it with put, and describes a
 * table with a PointerTableDefinition. It then compares what readPointerTable, pointerValueFor,
 * pointerCountThrough and definitionProblem give against offsets worked out by hand. The
 * findPointersTo tests plant pointers in several encodings and check both the table guessed around
 * each find and the order of the finds. The stringPreview tests decode bytes through CharTable
 * objects parsed from table text.
 */
#include "pointers/pointer_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "core/char_table.h"

namespace tessary {
namespace {

using P = PointerMapping;

// Zero-filled, as free space often is: no guessed table runs into it.
std::vector<std::uint8_t> image(std::size_t size) { return std::vector<std::uint8_t>(size); }

// Writes the low width bytes of value at place, most significant first when bigEndian: 0x8123 with
// width 2 gives 23 81 little-endian and 81 23 big-endian. The caller keeps place + width inside
// the image, since nothing here checks it.
void put(std::vector<std::uint8_t>& bytes, std::uint64_t place, std::uint32_t value, int width, bool bigEndian) {
    for (int i = 0; i < width; ++i)
        bytes[place + static_cast<std::uint64_t>(i)] =
            static_cast<std::uint8_t>(value >> (8 * (bigEndian ? width - 1 - i : i)));
}

// One row of the mapping cases below: a single pointer written at place in an image of fileSize
// bytes, with the file offset target it should map to, or nullopt when the mapping must refuse it.
// The defaulted fields give a 2-byte little-endian pointer with no base, and leave the copier
// header to be judged from the file size.
struct ReadCase {
    const char* name;
    P mapping;
    std::size_t fileSize;
    std::uint64_t place;
    std::uint32_t value;
    std::optional<std::uint64_t> target;
    int width = 2;
    bool bigEndian = false;
    std::int64_t base = 0;
    std::optional<bool> copierHeader = std::nullopt;
    bool onlyValue = true;  // the value is the one pointerValueFor gives for the target
};

// Lets gtest name a failing row by its name field rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadPointer : public ::testing::TestWithParam<ReadCase> {};

// The table starts at the pointer itself and its count is left as is, so readPointerTable is
// expected to yield exactly one entry. When onlyValue holds, the target is turned back into a
// value with pointerValueFor, which checks the mapping in both directions.
TEST_P(ReadPointer, MapsTheValueToAFileOffsetAndBack) {
    const ReadCase& c = GetParam();
    PointerTableDefinition definition;
    definition.first = c.place;
    definition.width = c.width;
    definition.bigEndian = c.bigEndian;
    definition.mapping = c.mapping;
    definition.base = c.base;
    definition.copierHeader = c.copierHeader;
    std::vector<std::uint8_t> bytes = image(c.fileSize);
    put(bytes, c.place, c.value, c.width, c.bigEndian);

    const std::vector<PointerEntry> entries = readPointerTable(bytes, definition);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].place, c.place);
    EXPECT_EQ(entries[0].value, c.value);
    EXPECT_EQ(entries[0].target, c.target);
    // Rows without a target have nothing to map back. Rows with onlyValue false hold a value that
    // does reach the target, but pointerValueFor would produce a different value for it.
    if (c.target && c.onlyValue) {
        EXPECT_EQ(pointerValueFor(definition, c.place, *c.target, c.fileSize), c.value);
    }
}

// Worked rows: NES skips a 0x10-byte header, so 0x8123 maps to 0x133, and from a table at 0x4010,
// in the second 0x4000-byte bank, 0x8005 maps to 0x4015. A 0x20200-byte file carries a 0x200-byte
// header, moving LoROM $01:8010 to 0x8210. Game Boy 0x4567 read from a table at 0x8100 lands in
// that bank at 0x8567. Relative adds value and base to the place: 0x20 + 0x10 - 2 = 0x2E, while
// 0x20 - 0x21 falls before the file. An offset equal to fileSize counts as past the file.
INSTANTIATE_TEST_SUITE_P(
    Mappings, ReadPointer,
    ::testing::Values(
        ReadCase{"Nes8000", P::Nes8000, 0x8010, 0x10, 0x8123, 0x133},
        ReadCase{"Nes8000TableInSecondBank", P::Nes8000, 0x8010, 0x4010, 0x8005, 0x4015},
        ReadCase{"Nes8000ReachesTheNextBank", P::Nes8000, 0x8010, 0x10, 0xC005, 0x4015, 2, false, 0, {}, false},
        ReadCase{"NesC000", P::NesC000, 0x8010, 0x4020, 0xC005, 0x4015},
        ReadCase{"NesBelowTheWindow", P::Nes8000, 0x8010, 0x10, 0x7FFF, std::nullopt},
        ReadCase{"NesPastTheFile", P::Nes8000, 0x4010, 0x10, 0xC000, std::nullopt},
        ReadCase{"NesTableInHeader", P::Nes8000, 0x8010, 0x02, 0x8000, std::nullopt},
        ReadCase{"LoRom16InTheTablesBank", P::SnesLoRom, 0x20000, 0x8004, 0x9000, 0x9000},
        ReadCase{"LoRom16BelowBank", P::SnesLoRom, 0x20000, 0x8004, 0x7000, std::nullopt},
        ReadCase{"LoRom24CopierHeaderFromSize", P::SnesLoRom, 0x20200, 0x300, 0x018010, 0x8210, 3},
        ReadCase{"LoRom24Mirror80", P::SnesLoRom, 0x20200, 0x300, 0x818010, 0x8210, 3, false, 0, {}, false},
        ReadCase{"LoRom24HeaderTurnedOff", P::SnesLoRom, 0x20200, 0x300, 0x018010, 0x8010, 3, false, 0, false},
        ReadCase{"LoRom24HeaderTurnedOn", P::SnesLoRom, 0x20000, 0x300, 0x018010, 0x8210, 3, false, 0, true},
        ReadCase{"HiRom24", P::SnesHiRom, 0x20000, 0x10, 0xC12345, 0x12345, 3},
        ReadCase{"HiRom16InTheTablesBank", P::SnesHiRom, 0x20000, 0x10010, 0x2345, 0x12345},
        ReadCase{"HiRom24PastTheFile", P::SnesHiRom, 0x20000, 0x10, 0xC23456, std::nullopt, 3},
        ReadCase{"GameBoyTablesBank", P::GameBoy, 0x10000, 0x8100, 0x4567, 0x8567},
        ReadCase{"GameBoyBankZeroFromAnyBank", P::GameBoy, 0x10000, 0x8100, 0x0123, 0x0123},
        ReadCase{"GameBoyBankOneFromBankZero", P::GameBoy, 0x10000, 0x0100, 0x4567, 0x4567},
        ReadCase{"GameBoyRam", P::GameBoy, 0x10000, 0x8100, 0xC000, std::nullopt},
        ReadCase{"Gba32", P::Gba, 0x1000, 0x10, 0x08000123, 0x123, 4},
        ReadCase{"Gba24TakesTheTablesHighByte", P::Gba, 0x1000, 0x10, 0x000123, 0x123, 3},
        ReadCase{"GbaRam", P::Gba, 0x1000, 0x10, 0x02000123, std::nullopt, 4},
        ReadCase{"LinearBase", P::Linear, 0x1000, 0x10, 0x0180, 0x80, 2, false, 0x100},
        ReadCase{"LinearBelowBase", P::Linear, 0x1000, 0x10, 0x0050, std::nullopt, 2, false, 0x100},
        ReadCase{"LinearBigEndian", P::Linear, 0x1000, 0x10, 0x0123, 0x123, 2, true},
        ReadCase{"LinearOneByte", P::Linear, 0x1000, 0x10, 0x7F, 0x7F, 1},
        ReadCase{"LinearPastTheFile", P::Linear, 0x1000, 0x10, 0x1000, std::nullopt},
        ReadCase{"Relative", P::Relative, 0x1000, 0x20, 0x10, 0x30},
        ReadCase{"RelativeBase", P::Relative, 0x1000, 0x20, 0x10, 0x2E, 2, false, -2},
        ReadCase{"RelativeBeforeTheFile", P::Relative, 0x1000, 0x20, 0x00, std::nullopt, 2, false, -0x21}),
    [](const ::testing::TestParamInfo<ReadCase>& row) { return std::string(row.param.name); });

// Linear 2-byte pointers with gap 1 sit 3 bytes apart, at 0x10, 0x13, 0x16 and 0x19. Entries 0 and
// 2 both point to 0x100 and are marked shared. 0x300 lies past the 0x200-byte image, so entry 3
// has no target, and its value appears nowhere else, so it is not shared.
TEST(ReadPointerTable, StepsOverTheGapAndMarksSharedAndOutsideTargets) {
    std::vector<std::uint8_t> bytes = image(0x200);
    PointerTableDefinition definition;
    definition.first = 0x10;
    definition.count = 4;
    definition.gap = 1;
    definition.mapping = P::Linear;
    const std::uint32_t values[] = {0x100, 0x180, 0x100, 0x300};
    for (std::size_t i = 0; i < 4; ++i) put(bytes, 0x10 + 3 * i, values[i], 2, false);

    const std::vector<PointerEntry> entries = readPointerTable(bytes, definition);
    ASSERT_EQ(entries.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].number, i);
        EXPECT_EQ(entries[i].place, 0x10 + 3 * i);
        EXPECT_EQ(entries[i].value, values[i]);
    }
    EXPECT_TRUE(entries[0].shared);
    EXPECT_FALSE(entries[1].shared);
    EXPECT_TRUE(entries[2].shared);
    EXPECT_EQ(entries[3].target, std::nullopt);
    EXPECT_FALSE(entries[3].shared);
}

// With highBytes set, each pointer takes its low byte from the table at first and its high byte
// from the table at highBytes, both stepping 1 + gap = 2 bytes, so 00 and 81 join to 0x8100. The
// mapping is left at its default, which gives the offsets of the Nes8000 rows: 0x8100 goes to
// 0x110, 0x9234 to 0x1244, and 0x7FFF, below the window, to none.
TEST(ReadPointerTable, JoinsSplitLowAndHighTables) {
    std::vector<std::uint8_t> bytes = image(0x8010);
    PointerTableDefinition definition;
    definition.first = 0x20;
    definition.highBytes = 0x30;
    definition.count = 3;
    definition.gap = 1;
    const std::uint8_t low[] = {0x00, 0x34, 0xFF};
    const std::uint8_t high[] = {0x81, 0x92, 0x7F};
    for (std::size_t i = 0; i < 3; ++i) {
        bytes[0x20 + 2 * i] = low[i];
        bytes[0x30 + 2 * i] = high[i];
    }
    const std::vector<PointerEntry> entries = readPointerTable(bytes, definition);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].place, 0x22u);
    EXPECT_EQ(entries[0].value, 0x8100u);
    EXPECT_EQ(entries[1].value, 0x9234u);
    EXPECT_EQ(entries[0].target, 0x110u);
    EXPECT_EQ(entries[1].target, 0x1244u);
    EXPECT_EQ(entries[2].target, std::nullopt);
    // Places are counted on the low table: 0x24 is 0x20 plus two steps of 2, so three pointers.
    EXPECT_EQ(pointerCountThrough(definition, 0x24), 3u);

    // The third high byte sits at 0x34, so a 0x34-byte file holds only two of them; one more byte,
    // as on the next line, is enough.
    EXPECT_EQ(definitionProblem(definition, 0x34),
              "The high bytes' table runs past the file's end: it holds at most 2 pointers.");
    EXPECT_EQ(definitionProblem(definition, 0x35), std::nullopt);
    definition.width = 3;
    // A split pair gives one low and one high byte, so width 3 is refused here.
    EXPECT_EQ(definitionProblem(definition, 0x8010), "Split low and high tables hold 2-byte pointers.");
}

// Width 3 with gap 1 steps 4 bytes from 0x10. So 0x1C is the fourth place, while 0x1B falls
// between places and 0x0C before the first; neither of those gives a count.
TEST(PointerTableDefinition, CountsThroughALastPlaceAndRefusesTablesPastTheEnd) {
    PointerTableDefinition definition;
    definition.first = 0x10;
    definition.width = 3;
    definition.gap = 1;
    EXPECT_EQ(pointerCountThrough(definition, 0x10), 1u);
    EXPECT_EQ(pointerCountThrough(definition, 0x1C), 4u);
    EXPECT_EQ(pointerCountThrough(definition, 0x1B), std::nullopt);
    EXPECT_EQ(pointerCountThrough(definition, 0x0C), std::nullopt);

    definition.count = 4;  // the last pointer takes 0x1C-0x1E
    EXPECT_EQ(definitionProblem(definition, 0x1F), std::nullopt);
    EXPECT_EQ(definitionProblem(definition, 0x1E), "The table runs past the file's end: it holds at most 3 pointers.");
    // A zero count, a width of 5 and a 2-byte pointer at 0xFF in a 0x100-byte file are each
    // refused. readPointerTable returns no entries for a refused definition.
    definition.count = 0;
    EXPECT_TRUE(definitionProblem(definition, 0x100));
    definition.count = 1;
    definition.width = 5;
    EXPECT_TRUE(definitionProblem(definition, 0x100));
    definition.width = 2;
    definition.first = 0xFF;
    EXPECT_TRUE(definitionProblem(definition, 0x100));
    EXPECT_TRUE(readPointerTable(image(0x100), definition).empty());
}

// 0x80200 is 0x80000 plus half a kilobyte and counts as headed. An exact 0x80000, or a remainder
// of 0x400, does not.
TEST(HasCopierHeader, IsWholeBanksAndHalfAKilobyte) {
    EXPECT_TRUE(hasCopierHeader(0x80200));
    EXPECT_FALSE(hasCopierHeader(0x80000));
    EXPECT_FALSE(hasCopierHeader(0x80400));
}

// True when some find sits at place and the table guessed for it has the given mapping, width,
// byte order, first place and count.
bool hasFind(const std::vector<FoundPointer>& found, std::uint64_t place, P mapping, int width, bool bigEndian,
             std::uint64_t first, std::size_t count) {
    return std::any_of(found.begin(), found.end(), [&](const FoundPointer& f) {
        return f.place == place && f.table.mapping == mapping && f.table.width == width &&
               f.table.bigEndian == bigEndian && f.table.first == first && f.table.count == count;
    });
}

// A NES-like image: a table of three pointers at 0x10, the same bytes in the second bank
// (pointing there instead), and pointers to the target under other mappings.
TEST(FindPointersTo, FindsEachEncodingAndGuessesTheTable) {
    std::vector<std::uint8_t> bytes = image(0x8010);
    // The NES table at 0x10 maps 0x80F0, 0x8110 and 0x8130 to 0x100, 0x120 and 0x140. So the find
    // at 0x12 should guess all three as one table starting at 0x10.
    const std::uint64_t target = 0x120;
    put(bytes, 0x10, 0x80F0, 2, false);
    put(bytes, 0x12, 0x8110, 2, false);
    put(bytes, 0x14, 0x8130, 2, false);
    put(bytes, 0x4100, 0x8110, 2, false);     // in bank 1: points to 0x4120
    put(bytes, 0x200, 0x08000120, 4, false);  // GBA
    put(bytes, 0x300, 0x0120, 2, true);       // linear, big-endian
    put(bytes, 0x110, 0x0010, 2, false);      // relative: 0x110 + 0x10
    put(bytes, 0x400, 0xC110, 2, false);      // NES, bank seen at $C000
    put(bytes, 0x500, 0x0120, 3, false);      // linear, three bytes

    const std::vector<FoundPointer> found = findPointersTo(bytes, target);
    EXPECT_TRUE(hasFind(found, 0x12, P::Nes8000, 2, false, 0x10, 3));
    EXPECT_TRUE(hasFind(found, 0x200, P::Gba, 4, false, 0x200, 1));
    EXPECT_TRUE(hasFind(found, 0x300, P::Linear, 2, true, 0x300, 1));
    EXPECT_TRUE(hasFind(found, 0x110, P::Relative, 2, false, 0x110, 1));
    EXPECT_TRUE(hasFind(found, 0x400, P::NesC000, 2, false, 0x400, 1));
    EXPECT_TRUE(hasFind(found, 0x500, P::Linear, 3, false, 0x500, 1));
    // The copy at 0x4100 lies in the second bank and reads there as 0x4120, so it must not be
    // reported for 0x120.
    EXPECT_FALSE(std::any_of(found.begin(), found.end(), [](const FoundPointer& f) { return f.place == 0x4100; }));
    // Each guessed table must read back with the find's own entry at index (place - first) / step
    // pointing to the target. None of its entries may be one the mapping refuses.
    for (const FoundPointer& f : found) {
        SCOPED_TRACE(f.place);
        const std::vector<PointerEntry> table = readPointerTable(bytes, f.table);
        ASSERT_FALSE(table.empty());
        const auto at = (f.place - f.table.first) / f.table.step();
        EXPECT_EQ(table[at].target, target);
        EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](const PointerEntry& e) { return e.target; }));
    }
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end(), [](const FoundPointer& a, const FoundPointer& b) {
        return a.stringStarts != b.stringStarts ? a.stringStarts > b.stringStarts : a.place < b.place;
    }));
    // 0x8010 is the image's size, one past its last byte, so no pointer may be found for it.
    EXPECT_TRUE(findPointersTo(bytes, 0x8010).empty());
}

// Three NES pointers at 0x10 to strings ended by FF at 0x110, 0x11B and 0x12A: to the second,
// the bytes at 11 (81 0B) read big-endian point there too, and their neighbours (81 2A, 81 00)
// into the file, one to the third string and one past the table to the first. The table at 12
// comes first: both its neighbours point to string starts, its first pointer to the lowest;
// without a table only that one counts, which the place at 11 lacks.
TEST(FindPointersTo, RanksThePlaceWhoseNeighboursPointToStringStartsFirst) {
    std::vector<std::uint8_t> bytes = image(0x8010);
    put(bytes, 0x10, 0x8100, 2, false);
    put(bytes, 0x12, 0x810B, 2, false);
    put(bytes, 0x14, 0x811A, 2, false);
    // Each string ends at an FF byte: A fills 0x110-0x119, B fills 0x11B-0x128 and C fills
    // 0x12A-0x12C.
    for (const std::uint64_t end : {0x11A, 0x129, 0x12D}) bytes[end] = 0xFF;
    std::fill(bytes.begin() + 0x110, bytes.begin() + 0x11A, 0x41);
    std::fill(bytes.begin() + 0x11B, bytes.begin() + 0x129, 0x42);
    std::fill(bytes.begin() + 0x12A, bytes.begin() + 0x12D, 0x43);
    // Both tables end strings at FF, one written in the /=FF form and one in the /FF=<end> form.
    // The ranking must come out the same with either.
    const CharTable simple = CharTable::fromFileBytes("41=A\n42=B\n43=C\n/=FF\n");
    const CharTable standard = CharTable::fromFileBytes("41=A\n42=B\n43=C\n/FF=<end>\n");
    const struct {
        const char* name;
        const CharTable* table;
        std::uint64_t firstPlace;
        bool bigEndian;
        std::size_t stringStarts;
    } cases[] = {
        {"simple table", &simple, 0x12, false, 2},
        {"standard table", &standard, 0x12, false, 2},
        {"no table", nullptr, 0x12, false, 1},
    };
    // Each case searches for the start of the second string and checks only the top find.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<FoundPointer> found = findPointersTo(bytes, 0x11B, c.table);
        ASSERT_GE(found.size(), 2u);
        EXPECT_EQ(found[0].place, c.firstPlace);
        EXPECT_EQ(found[0].table.mapping, P::Nes8000);
        EXPECT_EQ(found[0].table.bigEndian, c.bigEndian);
        EXPECT_EQ(found[0].stringStarts, c.stringStarts);
    }
}

TEST(FindPointersTo, FindsSnesAndGameBoyPointersOnlyInTheTargetsBank) {
    std::vector<std::uint8_t> bytes = image(0x20200);  // LoROM with a copier header
    put(bytes, 0x8300, 0x9234, 2, false);              // bank 1: $01:9234 is 0x9434
    put(bytes, 0x400, 0x9234, 2, false);               // bank 0: $00:9234, not the target
    put(bytes, 0x600, 0x019234, 3, false);             // the full address
    // Only the 2-byte value in the target's own bank and the full 3-byte address are expected as
    // LoROM finds.
    const std::vector<FoundPointer> found = findPointersTo(bytes, 0x9434);
    EXPECT_TRUE(hasFind(found, 0x8300, P::SnesLoRom, 2, false, 0x8300, 1));
    EXPECT_TRUE(hasFind(found, 0x600, P::SnesLoRom, 3, false, 0x600, 1));
    EXPECT_FALSE(std::any_of(found.begin(), found.end(), [](const FoundPointer& f) {
        return f.place == 0x400 && f.table.mapping == P::SnesLoRom;
    }));

    // Game Boy banks hold 0x4000 bytes here: 0x4321 read from bank 2 is 0x8321, but read from bank
    // 1 it is 0x4321.
    std::vector<std::uint8_t> gameBoy = image(0x10000);
    put(gameBoy, 0x8010, 0x4321, 2, false);  // bank 2
    put(gameBoy, 0x4010, 0x4321, 2, false);  // bank 1: another target
    const std::vector<FoundPointer> gbFound = findPointersTo(gameBoy, 0x8321);
    EXPECT_TRUE(hasFind(gbFound, 0x8010, P::GameBoy, 2, false, 0x8010, 1));
    EXPECT_FALSE(std::any_of(gbFound.begin(), gbFound.end(), [](const FoundPointer& f) { return f.place == 0x4010; }));
}

TEST(StringPreview, ReadsThroughTheTableToTheEnd) {
    const std::vector<std::uint8_t> bytes = {0x41, 0x42, 0xFF, 0x41, 0x00, 0x43};
    const CharTable simple = CharTable::parse(U"41=A\r\n42=B\r\n/=FF\r\n");
    const CharTable standard = CharTable::parse(U"41=A\r\n4142=Hi\r\n/FF=<end>\r\n");
    // The simple table stops at FF.
    EXPECT_EQ(stringPreview(bytes, 0, &simple), U"AB");
    // The standard table takes the two-byte entry 4142 in place of 41 followed by 42, and it also
    // stops at FF.
    EXPECT_EQ(stringPreview(bytes, 0, &standard), U"Hi");
    EXPECT_EQ(stringPreview(bytes, 3, &standard), U"A.C");  // bytes no entry covers: as the page shows them
    // Without a table every byte is shown and none ends the text: FF appears as U+00FF and 00
    // appears as a dot.
    EXPECT_EQ(stringPreview(bytes, 0, nullptr), U"AB\u00FFA.C");
    // The limit of 2 includes the ellipsis, so only one character fits before it.
    EXPECT_EQ(stringPreview(bytes, 3, nullptr, 2), U"A\u2026");
    // Starting at the end of the bytes gives empty text.
    EXPECT_EQ(stringPreview(bytes, 6, nullptr), U"");
}

TEST(StringPreview, ReadsControlCodesAndSwitchedTextAsThePageDoes) {
    // The parameter byte 00 is no end, and after the switch 41 reads "a" for one character.
    const std::vector<std::uint8_t> bytes = {0x41, 0xE0, 0x00, 0x60, 0x41, 0x41, 0x00, 0x42};
    // E0 is a control code whose one parameter byte is printed in hex. 60 switches to table S1 for
    // one character, and 00 is the end code.
    const CharTable standard =
        CharTable::parse(U"41=A\r\n$E0=[Color],p=%X\r\n!60=[S1],1\r\n/00=[END]\r\n@S1\r\n41=a\r\n");
    // The first 00 is read as E0's parameter and the second ends the text, so 42 is never read.
    // After the switch only one 41 reads as a.
    EXPECT_EQ(stringPreview(bytes, 0, &standard), U"A[Color p=$00]aA");
    // The limit of 10 again counts the ellipsis, and here it cuts inside the control code's text.
    EXPECT_EQ(stringPreview(bytes, 0, &standard, 10), U"A[Color p\u2026");
}

}  // namespace
}  // namespace tessary
