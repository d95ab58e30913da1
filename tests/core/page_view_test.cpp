#include "core/page_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/char_table.h"
#include "core/hex_format.h"

namespace tessary {
namespace {

// ----- scroll range

struct ScrollCase {
    std::size_t length;
    long long maximum;
};

class ScrollMaximumTest : public testing::TestWithParam<ScrollCase> {};

TEST_P(ScrollMaximumTest, LastPageReachesTheLastByte) {
    EXPECT_EQ(scrollMaximumFor(GetParam().length), GetParam().maximum);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ScrollMaximumTest,
                         testing::Values(ScrollCase{4096, 240}, ScrollCase{1000, 47}, ScrollCase{1016, 48},
                                         ScrollCase{265, 1}, ScrollCase{264, 1}, ScrollCase{256, 0}, ScrollCase{257, 1},
                                         ScrollCase{248, 0}, ScrollCase{1, 0}, ScrollCase{0, 0},
                                         ScrollCase{524535, 32768}, ScrollCase{524528, 32767},
                                         ScrollCase{1048576, 65520}, ScrollCase{40976, 2545}),
                         [](const testing::TestParamInfo<ScrollCase>& row) {
                             return "Bytes" + std::to_string(row.param.length);
                         });

TEST(ScrollMaximum, EveryByteIsOnSomePageAndNoPageIsEmpty) {
    for (std::size_t length = 0; length < 3000; ++length) {
        const long long maximum = scrollMaximumFor(length);
        ASSERT_GE(maximum, 0) << length;
        EXPECT_GE(static_cast<std::size_t>(maximum * kBytesPerRow + kPageBytes), length) << length;
        if (length > 0) {
            EXPECT_LT(static_cast<std::size_t>(maximum * kBytesPerRow), length) << length;
        }
        // Scrolling one row further would show nothing new.
        if (maximum > 0) {
            EXPECT_LT(static_cast<std::size_t>((maximum - 1) * kBytesPerRow + kPageBytes), length) << length;
        }
    }
}

// ----- offset label

TEST(OffsetLabel, HexWithoutLeadingZerosThenDecimal) {
    EXPECT_EQ(offsetLabelText(416), U"Offset:  1A0(416)");
    EXPECT_EQ(offsetLabelText(0), U"Offset:  0(0)");
    EXPECT_EQ(offsetLabelText(0x1A3), U"Offset:  1A3(419)");
    EXPECT_EQ(offsetLabelText(1048575), U"Offset:  FFFFF(1048575)");
    EXPECT_EQ(offsetLabelText(4294967296LL), U"Offset:  100000000(4294967296)");
}

// ----- page texts

std::vector<std::uint8_t> bytesFrom(int count, int first = 0x41) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(first + i % 26);
    return bytes;
}

// Splits the text pane text at CR LF.
std::vector<std::u32string> linesOf(const std::u32string& text) {
    std::vector<std::u32string> lines;
    std::size_t begin = 0;
    for (;;) {
        const auto end = text.find(U"\r\n", begin);
        lines.push_back(text.substr(begin, end == std::u32string::npos ? std::u32string::npos : end - begin));
        if (end == std::u32string::npos) return lines;
        begin = end + 2;
    }
}

TEST(BuildPage, FullPageHas768HexCharactersAnd16Lines) {
    const auto document = bytesFrom(1024);
    const PageTexts page = buildPage(document, 256, nullptr);
    ASSERT_EQ(page.hex.size(), 768u);
    EXPECT_EQ(page.hex.find_first_of(U"\r\n"), std::u32string::npos);
    for (int k = 0; k < 256; ++k) {
        const std::uint8_t b = document[256 + static_cast<std::size_t>(k)];
        EXPECT_EQ(page.hex.substr(static_cast<std::size_t>(3 * k), 3), hex2(b) + U" ") << k;
    }
    ASSERT_EQ(page.text.size(), 286u);
    const auto lines = linesOf(page.text);
    ASSERT_EQ(lines.size(), 16u);
    for (int r = 0; r < 16; ++r) {
        EXPECT_EQ(lines[static_cast<std::size_t>(r)].size(), 16u) << r;
        // Line r starts at 18r with the display text of page index 16r.
        EXPECT_EQ(page.text[static_cast<std::size_t>(18 * r)],
                  static_cast<char32_t>(document[static_cast<std::size_t>(256 + 16 * r)]))
            << r;
    }
    EXPECT_FALSE(page.text.ends_with(U"\r\n"));
}

struct PartialCase {
    std::size_t documentLength;
    long long offset;
    std::vector<std::size_t> lineLengths;  // empty: empty page
};

class PartialPageTest : public testing::TestWithParam<PartialCase> {};

TEST_P(PartialPageTest, KeepsEveryDisplayTextAndDropsOnlyTheLastLineBreak) {
    const PartialCase& c = GetParam();
    const auto document = bytesFrom(static_cast<int>(c.documentLength));
    const PageTexts page = buildPage(document, c.offset, nullptr);
    std::size_t count = 0;
    for (std::size_t n : c.lineLengths) count += n;
    EXPECT_EQ(page.hex.size(), 3 * count);
    if (c.lineLengths.empty()) {
        EXPECT_EQ(page.text, U"");
        return;
    }
    const auto lines = linesOf(page.text);
    ASSERT_EQ(lines.size(), c.lineLengths.size());
    for (std::size_t r = 0; r < lines.size(); ++r) EXPECT_EQ(lines[r].size(), c.lineLengths[r]) << r;
    EXPECT_EQ(page.text.back(), static_cast<char32_t>(document[static_cast<std::size_t>(c.offset) + count - 1]));
}

INSTANTIATE_TEST_SUITE_P(Pages, PartialPageTest,
                         testing::Values(PartialCase{296, 256, {16, 16, 8}},  // 40 bytes at the end
                                         PartialCase{32, 0, {16, 16}},        // exactly 32 bytes
                                         PartialCase{16, 0, {16}}, PartialCase{1, 0, {1}},
                                         PartialCase{
                                             300, 48, {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 12}},
                                         PartialCase{0, 0, {}},      // empty document
                                         PartialCase{256, 256, {}},  // at the end
                                         PartialCase{256, 512, {}},  // past the end
                                         PartialCase{256, -16, {}}));

TEST(BuildPage, WithoutTableShowsEachByteAsItsOwnCharacterExceptZeroTabAndCr) {
    std::vector<std::uint8_t> document(256);
    for (int b = 0; b < 256; ++b) document[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
    const PageTexts page = buildPage(document, 0, nullptr);
    ASSERT_EQ(page.text.size(), 286u);
    for (int b = 0; b < 256; ++b) {
        const char32_t expected = b == 0 || b == 9 || b == 13 ? U'.' : static_cast<char32_t>(b);
        EXPECT_EQ(page.text[static_cast<std::size_t>(b + 2 * (b / 16))], expected) << b;
        EXPECT_EQ(rawDisplayCharacter(static_cast<std::uint8_t>(b)), expected) << b;
    }
    EXPECT_EQ(page.text[10], U'\n');  // byte 10 is its own character, not a row break
    EXPECT_EQ(page.text[32 + 2 * 2], U' ');
}

TEST(BuildPage, WithTableJoinsDisplayTextsOfAnyLength) {
    const CharTable table = CharTable::parse(U"41=A\r\n42=the\r\n43=\r\n");
    std::vector<std::uint8_t> document(20, 0x41);
    document[1] = 0x42;
    document[2] = 0x43;
    document[3] = 0x44;
    document[17] = 0x42;
    const PageTexts page = buildPage(document, 0, &table);
    EXPECT_EQ(page.hex.substr(0, 12), U"41 42 43 44 ");
    EXPECT_EQ(page.text, U"Athe#AAAAAAAAAAAA\r\nAtheAA");
}

// A table line can hold megabytes of text; a page must stay small enough to draw at once.
TEST(BuildPage, CutsAnOverlongDisplayTextAndSaysHowManyWereCut) {
    const std::u32string longText(1'000'000, U'x');
    const CharTable table =
        CharTable::parse(U"41=" + longText + U"\r\n42=B\r\n43=" + std::u32string(kShownTextLimit, U'y') + U"\r\n");
    EXPECT_EQ(table.shortenedDisplayCount(), 1);
    EXPECT_EQ(table.caretWidth(0x41), static_cast<int>(kShownTextLimit));
    EXPECT_EQ(table.caretWidth(0x43), static_cast<int>(kShownTextLimit));  // exactly the limit: kept whole

    const std::vector<std::uint8_t> document(256, 0x41);
    const PageTexts page = buildPage(document, 0, &table);
    const std::u32string shown = std::u32string(kShownTextLimit - 1, U'x') + U"\u2026";
    EXPECT_EQ(page.text.size(), 256 * kShownTextLimit + 15 * 2);
    EXPECT_EQ(page.text.substr(0, kShownTextLimit), shown);
    EXPECT_EQ(table.displayText(0x43), std::u32string(kShownTextLimit, U'y'));
}

// ----- the page text equals the table scan made on the whole text pane text

// The scan as a user of the table file understands it: a "#" placeholder per byte, then
// every entry in table order replacing the last character of the text built so far.
// Sets divergent when a replacement would reach outside the byte's own display text.
std::u32string scanPage(const std::vector<std::uint8_t>& document, const std::vector<TableEntry>& entries,
                        bool& divergent) {
    std::u32string text;
    const std::size_t count = std::min<std::size_t>(document.size(), 256);
    for (std::size_t k = 0; k < count; ++k) {
        const std::u32string h = hex2(document[k]);
        text += U"#";
        std::size_t own = 1;
        auto replaceLast = [&](std::u32string_view s) {
            if (own == 0) divergent = true;
            if (!text.empty()) text.pop_back();
            text += s;
            own = own == 0 ? s.size() : own - 1 + s.size();
        };
        for (const TableEntry& e : entries) {
            if (e.key == U"*" && e.text == h) replaceLast(U"*");
            if (e.key == U"/" && e.text == h) replaceLast(U"/");
            if (e.key == h) replaceLast(e.text);
        }
        if ((k + 1) % 16 == 0) text += U"\r\n";
    }
    if (text.ends_with(U"\r\n")) text.resize(text.size() - 2);
    return text;
}

TEST(BuildPage, PrecomputedDisplayEqualsTheScanOnRandomTables) {
    const std::vector<std::u32string> keys{U"41", U"42", U"0A", U"FE", U"FF",  U"04a", U"41 ",
                                           U"*",  U"/",  U"",   U"A",  U"00A", U"4A"};
    const std::vector<std::u32string> texts{U"",   U"a",  U"b",  U"xy", U"=", U"#",
                                            U"0A", U"FE", U"FF", U"41", U"*", U"the"};
    const std::vector<std::uint8_t> values{0x41, 0x42, 0x0A, 0xFE, 0xFF, 0x4A, 0x00, 0x20};
    std::mt19937 random(20240601);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    int compared = 0;
    for (int round = 0; round < 400; ++round) {
        std::u32string tableText;
        const std::size_t entryCount = pick(8);
        for (std::size_t i = 0; i < entryCount; ++i)
            tableText += keys[pick(keys.size())] + U"=" + texts[pick(texts.size())] + U"\r\n";
        const CharTable table = CharTable::parse(tableText);
        std::vector<std::uint8_t> document(pick(300));
        for (auto& b : document) b = values[pick(values.size())];

        bool divergent = false;
        const std::u32string expected = scanPage(document, table.entries(), divergent);
        if (divergent) continue;  // an empty text followed by another match: covered on its own below
        ++compared;
        EXPECT_EQ(buildPage(document, 0, &table).text, expected) << toUtf8(tableText);
    }
    EXPECT_GT(compared, 200);
}

// Where the scan would remove the previous byte's character or a row break's LF, the
// page keeps every other byte's text and every row break.
TEST(BuildPage, EmptyTextThenAnotherMatchStaysInsideItsOwnByte) {
    const CharTable table = CharTable::parse(U"41=\r\n41=x\r\n42=B\r\n");
    std::vector<std::uint8_t> document(34, 0x42);
    document[0] = 0x41;   // first byte of the page
    document[5] = 0x41;   // after another byte
    document[16] = 0x41;  // right after a row break
    const PageTexts page = buildPage(document, 0, &table);
    EXPECT_EQ(page.text, U"xBBBBxBBBBBBBBBB\r\nxBBBBBBBBBBBBBBB\r\nBB");
}

// ----- the text a run of bytes shows

// 'A' 'B' 'C' over and over, so every byte says where it stands.
std::vector<std::uint8_t> abc(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t k = 0; k < count; ++k) bytes[k] = static_cast<std::uint8_t>(0x41 + k % 3);
    return bytes;
}

// All 'A', with the two-byte entry 82 A0 at `at`.
std::vector<std::uint8_t> withTwoByteEntry(std::size_t count, std::size_t at) {
    std::vector<std::uint8_t> bytes(count, 0x41);
    bytes[at] = 0x82;
    bytes[at + 1] = 0xA0;
    return bytes;
}

const std::u32string kOneByteTable = U"41=A\r\n42=bc\r\n";  // 43 shows "#"
const std::u32string kStandardTable = U"82A0=\u3042\n41=A\n";

struct SpanCase {
    const char* name;
    std::u32string tableText;  // empty: no table
    std::vector<std::uint8_t> document;
    long long offset;
    int firstByte;
    std::size_t byteCount;
    std::u32string shown;  // the page text the span covers
};

class TextSpanOfBytesTest : public testing::TestWithParam<SpanCase> {};

TEST_P(TextSpanOfBytesTest, CoversTheBytesTextsAndTheRowBreaksBetweenThem) {
    const SpanCase& c = GetParam();
    const CharTable table = CharTable::parse(c.tableText);
    const CharTable* shownWith = c.tableText.empty() ? nullptr : &table;
    const PageTexts page = buildPage(c.document, c.offset, shownWith);
    const TextSpan span = textSpanOfBytes(c.document, c.offset, shownWith, page.tokens, c.firstByte, c.byteCount);
    ASSERT_GE(span.start, 0);
    ASSERT_LE(static_cast<std::size_t>(span.start + span.length), page.text.size());
    EXPECT_EQ(page.text.substr(static_cast<std::size_t>(span.start), static_cast<std::size_t>(span.length)), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, TextSpanOfBytesTest,
    testing::Values(
        SpanCase{"RawWithinARow", {}, abc(300), 0, 2, 4, U"CABC"},
        SpanCase{"RawAcrossOneRowBreak", {}, abc(300), 0, 14, 4, U"CA\r\nBC"},
        SpanCase{"RawAcrossTwoRowBreaks", {}, abc(300), 0, 15, 18, U"A\r\nBCABCABCABCABCAB\r\nC"},
        SpanCase{"RawCutAtThePagesEnd", {}, abc(300), 32, 250, 10, U"ABCABC"},
        SpanCase{"TableWithinARow", kOneByteTable, abc(300), 0, 1, 3, U"bc#A"},
        SpanCase{"TableAcrossOneRowBreak", kOneByteTable, abc(300), 0, 14, 4, U"#A\r\nbc#"},
        SpanCase{"TableAcrossTwoRowBreaks", kOneByteTable, abc(300), 16, 15, 18, U"bc\r\n#Abc#Abc#Abc#Abc#Abc#\r\nA"},
        SpanCase{"TableCutAtThePagesEnd", kOneByteTable, abc(300), 16, 254, 9, U"Abc"},
        SpanCase{"StandardWithinARow", kStandardTable, withTwoByteEntry(40, 3), 0, 2, 4, U"A\u3042A"},
        SpanCase{"StandardAcrossOneRowBreak", kStandardTable, withTwoByteEntry(40, 15), 0, 14, 4, U"A\u3042\r\nA"},
        SpanCase{"StandardFromInsideAnEntry", kStandardTable, withTwoByteEntry(40, 15), 0, 16, 2, U"\u3042\r\nA"},
        SpanCase{"StandardAcrossTwoRowBreaks", kStandardTable, withTwoByteEntry(40, 15), 0, 10, 30,
                 U"AAAAA\u3042\r\nAAAAAAAAAAAAAAA\r\nAAAAAAAA"},
        SpanCase{"StandardEntryRunningPastThePagesEnd", kStandardTable, withTwoByteEntry(300, 255), 0, 250, 10,
                 U"AAAAA\u3042"}),
    [](const testing::TestParamInfo<SpanCase>& row) { return std::string(row.param.name); });

TEST(TextSpanOfBytes, IsEmptyForNoBytesAndPastThePage) {
    const std::vector<std::uint8_t> document = abc(20);
    const PageTexts page = buildPage(document, 0, nullptr);
    for (const auto& [firstByte, count] : {std::pair{3, std::size_t{0}}, std::pair{20, std::size_t{2}}}) {
        const TextSpan span = textSpanOfBytes(document, 0, nullptr, page.tokens, firstByte, count);
        EXPECT_EQ(span.length, 0) << firstByte;
    }
}

}  // namespace
}  // namespace tessary
