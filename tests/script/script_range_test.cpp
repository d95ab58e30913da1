#include "script/script_range.h"

#include <gtest/gtest.h>

#include "box_range.h"
#include "script/script_messages.h"

namespace tessary {
namespace {

using testing::readScriptRange;

struct RangeCase {
    std::u32string start;
    std::u32string end;
    RangeStatus status;
    long long first = 0;
    long long last = 0;
};

class ScriptRangeReading : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ScriptRangeReading, ChecksTheRangeBeforeAnyDialog) {
    const RangeCase& c = GetParam();
    const ScriptRange range = readScriptRange(c.start, c.end);
    EXPECT_EQ(range.status, c.status);
    if (c.status == RangeStatus::Ok) {
        EXPECT_EQ(range.start, c.first);
        EXPECT_EQ(range.end, c.last);
    }
    EXPECT_EQ(rangeMessage(range.status).empty(), c.status == RangeStatus::Ok || c.status == RangeStatus::NotANumber);
}

INSTANTIATE_TEST_SUITE_P(
    Script, ScriptRangeReading,
    ::testing::Values(
        RangeCase{U"16", U"22", RangeStatus::Ok, 16, 22}, RangeCase{U"5", U"5", RangeStatus::Ok, 5, 5},
        RangeCase{U"&h10", U" 1e2 ", RangeStatus::Ok, 16, 100},
        // fractions round half to even
        RangeCase{U"1.5", U"2.5", RangeStatus::Ok, 2, 2}, RangeCase{U"0.5", U"3.51", RangeStatus::Ok, 0, 4},
        RangeCase{U"-0.4", U"3", RangeStatus::Ok, 0, 3}, RangeCase{U"22", U"16", RangeStatus::EndBeforeStart},
        RangeCase{U"2.6", U"2.4", RangeStatus::EndBeforeStart}, RangeCase{U"-1", U"5", RangeStatus::NegativeStart},
        RangeCase{U"-9", U"-20", RangeStatus::NegativeStart}, RangeCase{U"", U"5", RangeStatus::NotANumber},
        RangeCase{U"5", U"", RangeStatus::NotANumber}, RangeCase{U"abc", U"5", RangeStatus::NotANumber},
        RangeCase{U"1", U"1G", RangeStatus::NotANumber}, RangeCase{U"-1e300", U"5", RangeStatus::NegativeStart},
        RangeCase{U"0", U"-1e300", RangeStatus::EndBeforeStart},
        // offsets up to 2^53 - 1 are exact; a larger one is told, never cut
        RangeCase{U"0", U"9007199254740991", RangeStatus::Ok, 0, 9'007'199'254'740'991},
        RangeCase{U"&h1FFFFFFFFFFFFE", U"&h1FFFFFFFFFFFFF", RangeStatus::Ok, 9'007'199'254'740'990,
                  9'007'199'254'740'991},
        RangeCase{U"0", U"9007199254740992", RangeStatus::EndTooLarge},
        RangeCase{U"0", U"1e300", RangeStatus::EndTooLarge},
        RangeCase{U"&h8000000000000000", U"&h8000000000000010", RangeStatus::StartTooLarge},
        RangeCase{U"1e300", U"5", RangeStatus::StartTooLarge}));

TEST(ScriptRangeMessage, NamesTheLargestOffset) {
    EXPECT_EQ(rangeMessage(RangeStatus::StartTooLarge),
              "The starting offset is too large: offsets go up to 9007199254740991.");
    EXPECT_EQ(rangeMessage(RangeStatus::EndTooLarge),
              "The ending offset is too large: offsets go up to 9007199254740991.");
}

struct RowCase {
    long long start;
    long long row;
};

class ScriptInsertRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(ScriptInsertRow, IsTheStartsRowRoundedHalfToEven) {
    EXPECT_EQ(insertRow(ScriptRange{RangeStatus::Ok, GetParam().start, GetParam().start}), GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(Script, ScriptInsertRow,
                         ::testing::Values(RowCase{0, 0}, RowCase{7, 0}, RowCase{8, 0}, RowCase{9, 1}, RowCase{24, 2},
                                           RowCase{40, 2}, RowCase{100, 6}, RowCase{256, 16}));

}  // namespace
}  // namespace tessary
