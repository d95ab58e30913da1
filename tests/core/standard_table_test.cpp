#include "tables/standard_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/char_table.h"
#include "core/page_view.h"
#include "core/text_codec.h"

namespace tessary {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct FormCase {
    const char* name;
    std::u32string table;
    TableForm form;
};

class TableFormTest : public testing::TestWithParam<FormCase> {};

TEST_P(TableFormTest, OneStandardLineDecides) { EXPECT_EQ(CharTable::parse(GetParam().table).form(), GetParam().form); }

INSTANTIATE_TEST_SUITE_P(Lines, TableFormTest,
                         testing::Values(FormCase{"OneByteKeys", U"41=A\r\n42=B\r\n", TableForm::Simple},
                                         FormCase{"OwnEndAndLineBreak", U"41=A\r\n/=FF\r\n*=FE\r\n", TableForm::Simple},
                                         FormCase{"ThreeDigits", U"100=A\r\n", TableForm::Simple},
                                         FormCase{"NotHex", U"ZZZZ=A\r\n", TableForm::Simple},
                                         FormCase{"FourDigitsWithoutEquals", U"8140\r\n", TableForm::Simple},
                                         FormCase{"TwoByteKey", U"41=A\r\n8140=\u3000\r\n", TableForm::Standard},
                                         FormCase{"LowerCaseSixDigits", U"aabbcc=x\n", TableForm::Standard},
                                         FormCase{"LowerCaseOneByteKey", U"41=A\n9a=\u3053\n", TableForm::Standard},
                                         FormCase{"LowerCaseOneDigit", U"a=x\n", TableForm::Simple},
                                         FormCase{"LowerCaseWithoutEquals", U"9a\n", TableForm::Simple},
                                         FormCase{"EndWithByte", U"41=A\r\n/FF=<end>\r\n", TableForm::Standard},
                                         FormCase{"EndAlone", U"/FF", TableForm::Standard},
                                         FormCase{"LineBreakAlone", U"*FE\n", TableForm::Standard},
                                         FormCase{"TableId", U"@main\n41=A\n", TableForm::Standard},
                                         FormCase{"Linked", U"$F0=<name>,1\n", TableForm::Standard},
                                         FormCase{"Switch", U"!60=,<@S1>:1\n", TableForm::Standard}),
                         [](const testing::TestParamInfo<FormCase>& row) { return std::string(row.param.name); });

TEST(StandardTable, ReadsEveryKindOfLine) {
    const StandardTable table = StandardTable::parse(
        U"\n@main\n# note\n;note\n41=A\n3d==\n20= \n8140=\u3000\n/F100=<END>\n/FF\n*fe=<br>\n*7E\n$F0=<name>,2\n"
        U"!60=,<@S1>:1\nnonsense\nZZ=x\n");
    EXPECT_EQ(table.tableId(), U"main");
    ASSERT_EQ(table.entries().size(), 10u);
    auto expect = [&](std::size_t i, Bytes bytes, std::u32string text, StandardKind kind) {
        SCOPED_TRACE(i);
        const StandardEntry& entry = table.entries()[i];
        EXPECT_EQ(entry.bytes, bytes);
        EXPECT_EQ(entry.text, text);
        EXPECT_EQ(entry.kind, kind);
    };
    expect(0, {0x41}, U"A", StandardKind::Text);
    expect(1, {0x3D}, U"=", StandardKind::Text);  // the text after the first "=" is kept whole
    expect(2, {0x20}, U" ", StandardKind::Text);
    expect(3, {0x81, 0x40}, U"\u3000", StandardKind::Text);
    expect(4, {0xF1, 0x00}, U"<END>", StandardKind::End);
    expect(5, {0xFF}, U"", StandardKind::End);
    expect(6, {0xFE}, U"<br>", StandardKind::LineBreak);
    expect(7, {0x7E}, U"", StandardKind::LineBreak);
    expect(8, {0xF0}, U"<name>", StandardKind::Linked);
    expect(9, {0x60}, U",<@S1>:1", StandardKind::Switch);
    // "nonsense" and "ZZ=x" are neither entries nor comments.
    EXPECT_EQ(table.unreadLines(), 2u);
    EXPECT_EQ(table.firstUnreadLine(), 15u);
    EXPECT_EQ(table.shownText(5), U"/");
    EXPECT_EQ(table.shownText(7), U"*");
}

TEST(StandardTable, LongestKeyAndLongestTextWinAndDuplicatesReadAsTheSimpleFormDoes) {
    const StandardTable table =
        StandardTable::parse(U"80=e\n8081=e \n41=A\n41=B\n42=A\n8082=ex\n9A00=A\n8043=C\n43=C\n");
    const Bytes bytes{0x80, 0x81, 0x80, 0x82, 0x80, 0x41, 0x42};
    std::span<const std::uint8_t> view(bytes);
    EXPECT_EQ(table.matchBytes(view).length, 2u);
    EXPECT_EQ(table.entries()[static_cast<std::size_t>(table.matchBytes(view).entry)].text, U"e ");
    EXPECT_EQ(table.matchBytes(view.subspan(4)).length, 1u);  // 80 41 is no key: 80 alone
    // 41 is A, then B: the later line is read.
    EXPECT_EQ(table.entries()[static_cast<std::size_t>(table.matchBytes(view.subspan(5)).entry)].text, U"B");
    EXPECT_EQ(table.matchBytes(view.subspan(7)).entry, -1);
    EXPECT_EQ(table.matchBytes(Bytes{0x99}).entry, -1);
    EXPECT_EQ(table.matchBytes(Bytes{0x99}).length, 1u);

    EXPECT_EQ(table.matchText(U"e x").length, 2u);
    EXPECT_EQ(table.matchText(U"exe").length, 2u);
    EXPECT_EQ(table.matchText(U"e").length, 1u);
    EXPECT_EQ(table.matchText(U"q").entry, -1);
    // "A" is 41, 42 and 9A00: the shortest key, of those the later line; "C" the shortest key.
    EXPECT_EQ(table.entries()[static_cast<std::size_t>(table.matchText(U"A").entry)].bytes, Bytes{0x42});
    EXPECT_EQ(table.entries()[static_cast<std::size_t>(table.matchText(U"C").entry)].bytes, Bytes{0x43});
    EXPECT_TRUE(table.knowsCharacter(U'x'));
    EXPECT_FALSE(table.knowsCharacter(U'q'));
}

// Keys short enough to be held in the entry and longer ones alike are read, and stay whole
// when the table is copied and moved.
class KeyLengthTest : public testing::TestWithParam<std::size_t> {};

TEST_P(KeyLengthTest, LongKeysReadAndSurviveCopies) {
    auto hex = [](int b) { return std::u32string{U"0123456789ABCDEF"[b >> 4], U"0123456789ABCDEF"[b & 15]}; };
    Bytes key;
    std::u32string text;
    for (std::size_t i = 0; i < GetParam(); ++i) {
        key.push_back(static_cast<std::uint8_t>(0xA0 + i));
        text += hex(key.back());
    }
    text += U"=long\\n";
    for (int b = 0x20; b < 0x7F; ++b) text += U"\n" + hex(b) + U"=x";
    const StandardTable read = StandardTable::parse(text);
    StandardTable copied = read;
    const StandardTable moved = std::move(copied);
    copied = moved;  // assigned over the moved-from table
    for (const StandardTable* table : std::vector<const StandardTable*>{&read, &moved, &copied}) {
        ASSERT_FALSE(table->entries().empty());
        EXPECT_EQ(table->entries()[0].bytes, key);
        EXPECT_EQ(table->entries()[0].bytes.size(), GetParam());
        const StandardMatch match = table->matchBytes(key);
        EXPECT_EQ(match.entry, 0);
        EXPECT_EQ(match.length, GetParam());
        EXPECT_EQ(table->matchText(U"long").entry, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, KeyLengthTest, testing::Values(2u, 12u, 13u, 40u));

// The start table's flat arrays reach only the highest character its texts hold: characters
// above it, in the basic plane or beyond, are neither known nor read.
TEST(StandardTable, CharactersAboveEveryTextAreUnknown) {
    const StandardTable table = StandardTable::parse(U"8140=x\n8141=\u3042\n8142=\U0001F600\n");
    for (const char32_t c : {U'x', U'\u3042', U'\U0001F600'}) {
        EXPECT_TRUE(table.knowsCharacter(c));
        EXPECT_EQ(table.matchText(std::u32string(1, c)).length, 1u);
    }
    for (const char32_t c : {U'y', U'\u3043', U'\uFFFD', U'\U0001F601'}) {
        EXPECT_FALSE(table.knowsCharacter(c));
        EXPECT_EQ(table.matchText(std::u32string(1, c)).entry, -1);
        EXPECT_EQ(table.textStep(table.textRoot(0), c), -1);
    }
}

TEST(StandardTable, PageShowsEachEntryAtItsFirstByteAndReadsAcrossRowsAndThePageEnd) {
    const CharTable table = CharTable::parse(U"8140=\u3000\n82A0=\u3042\n41=A\n/FF=<end>\n");
    Bytes document(300, 0x41);
    document[0] = 0x82;
    document[1] = 0xA0;
    document[15] = 0x81;  // crosses the first row's end
    document[16] = 0x40;
    document[17] = 0x00;   // no entry
    document[255] = 0x82;  // crosses the page's end
    document[256] = 0xA0;
    document[18] = 0xFF;
    const PageTexts page = buildPage(document, 0, &table);
    const std::u32string rows = page.text;
    const std::size_t firstBreak = rows.find(U"\r\n");
    EXPECT_EQ(rows.substr(0, firstBreak), U"\u3042" + std::u32string(13, U'A') + U"\u3000");
    EXPECT_EQ(rows.substr(firstBreak + 2, 7), U"#<end>A");  // byte 16 is covered by byte 15's entry
    EXPECT_TRUE(rows.ends_with(U"A\u3042"));
    EXPECT_EQ(std::count(rows.begin(), rows.end(), U'\n'), kRowsPerPage - 1);
    ASSERT_FALSE(page.tokens.empty());
    EXPECT_EQ(page.tokens.front().byteCount, 2);
    EXPECT_EQ(page.tokens.back().firstByte, 255);
    EXPECT_EQ(page.tokens.back().byteCount, 2);
    // The next page starts reading at its own first byte: 256 is A0, which no entry has.
    EXPECT_TRUE(buildPage(document, 256, &table).text.starts_with(U"#A"));
}

TEST(StandardTable, ReadsShiftJisTableFiles) {
    const CharTable table = CharTable::fromFileBytes("8140=\x81\x40\r\n82A0=\x82\xA0\r\n/F100=<END>");
    EXPECT_EQ(table.form(), TableForm::Standard);
    EXPECT_EQ(table.fileFormat().encoding, TextEncoding::ShiftJis);
    ASSERT_EQ(table.standard()->entries().size(), 3u);
    EXPECT_EQ(table.standard()->entries()[1].text, U"\u3042");
}

}  // namespace
}  // namespace tessary
