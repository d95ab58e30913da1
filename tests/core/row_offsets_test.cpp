/*
 * Checks the offset labels shown beside each row of a page. rowOffsetTexts gives one hex text per
 * row from the page start to the document end, and rowOffsetDigits sets the text width from the
 * last byte's offset, with a floor of six digits.
 */
#include "core/row_offsets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessary {
namespace {

// One parameterised case: where the page starts, how long the document is, how many rows are
// expected, and the first and last row labels.
struct RowOffsetsCase {
    const char* name;
    long long pageOffset;
    std::size_t documentSize;
    std::size_t rows;
    std::u32string first;
    std::u32string last;
};

class RowOffsetsTest : public ::testing::TestWithParam<RowOffsetsCase> {};

TEST_P(RowOffsetsTest, NamesEveryRowShownByItsFileOffset) {
    const RowOffsetsCase& c = GetParam();
    const std::vector<std::u32string> texts = rowOffsetTexts(c.pageOffset, c.documentSize);
    ASSERT_EQ(texts.size(), c.rows);
    // With no rows, front and back would be undefined, so the check stops here.
    if (c.rows == 0) return;
    EXPECT_EQ(texts.front(), c.first);
    EXPECT_EQ(texts.back(), c.last);
}

// In ShortLastPage, rows run from 0x30 in steps of 0x10 to 0x120, so (0x120 - 0x30) / 0x10 + 1 =
// 16 rows.
INSTANTIATE_TEST_SUITE_P(Cases, RowOffsetsTest,
                         ::testing::Values(RowOffsetsCase{"FullPage", 0x100, 0x1000, 16, U"000100", U"0001F0"},
                                           // A last row of 4 bytes is a row too.
                                           RowOffsetsCase{"ShortLastPage", 0x30, 0x124, 16, U"000030", U"000120"},
                                           RowOffsetsCase{"TinyFile", 0, 5, 1, U"000000", U"000000"},
                                           // Offsets wider than 6 digits widen every row's text.
                                           RowOffsetsCase{"LargeFile", 0x1234500, 0x2000000, 16, U"1234500",
                                                          U"12345F0"},
                                           RowOffsetsCase{"PastTheEnd", 0x100, 0x100, 0, U"", U""}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(RowOffsetDigits, FitTheLastByteAndNeverFewerThanSix) {
    EXPECT_EQ(rowOffsetDigits(0), 6);
    EXPECT_EQ(rowOffsetDigits(0x1000000), 6);  // last byte FFFFFF
    // One byte more puts the last offset at 1000000, which needs a seventh digit.
    EXPECT_EQ(rowOffsetDigits(0x1000001), 7);
}

}  // namespace
}  // namespace tessary
