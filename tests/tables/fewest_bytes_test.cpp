// The insert's fewest-bytes choice: the way through a run of one table's texts that gives the
// fewest key bytes, where the longest text at each place gives more or loses characters.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "core/char_table.h"
#include "tables/table_codec.h"

namespace tessary {
namespace {

using Bytes = std::vector<std::uint8_t>;

// "8140" (two bytes) makes each table the standard form.
constexpr const char32_t* kOverlapping = U"12=Five\n13=SixSeven\n00=FiveSix\n8140=\u3000\n/FF=<end>\n";

struct FewestCase {
    const char* name;
    const char32_t* table;
    const char32_t* script;
    Bytes fewest;
    std::size_t fewestUncovered;
    Bytes longest;
    std::size_t longestUncovered;
};

void PrintTo(const FewestCase& c, std::ostream* out) { *out << c.name; }

class FewestBytes : public testing::TestWithParam<FewestCase> {};

TEST_P(FewestBytes, ReadsTheShortestWayAndLongestMatchStaysTheDefault) {
    const FewestCase& c = GetParam();
    const CharTable table = CharTable::parse(c.table);
    ASSERT_EQ(table.form(), TableForm::Standard);
    const std::unique_ptr<TableCodec> codec = makeCodec(&table);

    const auto fewest = codec->reader(InsertEncoding::FewestBytes)->read(c.script, 0, InsertRoom{}, {});
    const ScriptBytes& shortest = std::get<ScriptBytes>(fewest);
    EXPECT_EQ(shortest.bytes, c.fewest);
    EXPECT_EQ(shortest.loss.uncovered, c.fewestUncovered);

    const auto usual = codec->reader()->read(c.script, 0, InsertRoom{}, {});
    const ScriptBytes& longest = std::get<ScriptBytes>(usual);
    EXPECT_EQ(longest.bytes, c.longest);
    EXPECT_EQ(longest.loss.uncovered, c.longestUncovered);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FewestBytes,
    testing::Values(
        // The longest text first leaves "Seven", which no text begins.
        FewestCase{"OnlyTheShortWayCoversAll", kOverlapping, U"FiveSixSeven", {0x12, 0x13}, 0, {0x00}, 5},
        FewestCase{"LongerKeysLose",
                   U"8140A0=Hello\n41=He\n42=llo\n",
                   U"HelloHello",
                   {0x41, 0x42, 0x41, 0x42},
                   0,
                   {0x81, 0x40, 0xA0, 0x81, 0x40, 0xA0},
                   0},
        // Two ways of two bytes each: the one the longest match takes.
        FewestCase{"TiesKeepTheLongestFirst",
                   U"01=ab\n02=c\n03=a\n04=bc\n8140=x\n",
                   U"abcabc",
                   {0x01, 0x02, 0x01, 0x02},
                   0,
                   {0x01, 0x02, 0x01, 0x02},
                   0},
        FewestCase{"TextWithNoEntryLosesTheSame", kOverlapping, U"FiveSix?Five", {0x00, 0x12}, 1, {0x00, 0x12}, 1},
        // Escapes, ends and line ends (layout here) read as before, between the runs.
        FewestCase{"EscapesEndsAndLineEndsStay",
                   kOverlapping,
                   U"Five<$7F>SixSeven<end>\r\nFive\r\nSixSeven",
                   {0x12, 0x7F, 0x13, 0xFF, 0x12, 0x13},
                   0,
                   {0x12, 0x7F, 0x13, 0xFF, 0x00},
                   5},
        // A control code is read whole, never spelt out in its characters' entries.
        FewestCase{"ControlCodesStayWhole",
                   U"$F0=<name>,1\n3C=<\n6E=n\n61=a\n6D=m\n65=e\n3E=>\n8140=x\n",
                   U"a<name><$05>a",
                   {0x61, 0xF0, 0x05, 0x61},
                   0,
                   {0x61, 0xF0, 0x05, 0x61},
                   0}),
    [](const testing::TestParamInfo<FewestCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tessary
