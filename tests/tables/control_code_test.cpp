// Control codes with parameter bytes: shown with their values, read back to the same bytes,
// and never read as text.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "core/char_table.h"
#include "core/page_view.h"
#include "core/text_codec.h"
#include "tables/table_codec.h"

namespace tessary {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct ControlCase {
    const char* name;
    Bytes bytes;
    const char* shown;           // the page's text
    const char* dumped = shown;  // the dump's body
};

class ControlCodes : public testing::TestWithParam<ControlCase> {};

TEST_P(ControlCodes, ShowTheirParametersAndInsertBack) {
    const CharTable table = CharTable::parse(
        U"@main\n41=A\n42=B\nA4=\u00A4\n$E0=[Color],palette=%X,index=%D\n$E1=[Flags],set=%B\n$F0=<name>,1\n"
        U"$F1=<wait>,0\n/00=[END]\n");
    const ControlCase& c = GetParam();
    EXPECT_EQ(toUtf8(buildPage(c.bytes, 0, &table).text), c.shown);
    const std::unique_ptr<TableCodec> codec = makeCodec(&table);
    const std::u32string script = codec->writer()->text(c.bytes);
    EXPECT_EQ(toUtf8(script), c.dumped);
    const auto read = codec->reader()->read(script, 0, InsertRoom{}, {});
    ASSERT_TRUE(std::holds_alternative<ScriptBytes>(read));
    EXPECT_EQ(std::get<ScriptBytes>(read).bytes, c.bytes);
    EXPECT_FALSE(std::get<ScriptBytes>(read).loss.lost());
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ControlCodes,
    testing::Values(
        // A4 and 41 after E0 are its parameters, not the text they stand for elsewhere.
        ControlCase{"HexAndDecimal", {0xE0, 0xA4, 0x34, 0xA4, 0x41}, "[Color palette=$A4 index=52]\u00A4A"},
        ControlCase{"Binary", {0xE1, 0x05, 0x42}, "[Flags set=%00000101]B"},
        ControlCase{"OlderLinkedForm", {0xF0, 0x41, 0x41, 0xF1, 0x42}, "<name><$41>A<wait>B"},
        // At the range's end a control code shows the parameters there are; the dump
        // escapes what the insert could not read back.
        ControlCase{"CutShort", {0x41, 0xE0, 0xA4}, "A[Color palette=$A4]", "A<$E0><$A4>"}),
    [](const testing::TestParamInfo<ControlCase>& row) { return std::string(row.param.name); });

TEST(ControlCodes, InsertReadsEditedParameters) {
    const CharTable table = CharTable::parse(U"@main\n41=A\n$E0=[Color],palette=%X,index=%D\n");
    const auto read = makeCodec(&table)->reader()->read(U"A[Color palette=$0f index=255]A", 0, InsertRoom{}, {});
    EXPECT_EQ(std::get<ScriptBytes>(read).bytes, (Bytes{0x41, 0xE0, 0x0F, 0xFF, 0x41}));
    // A parameter that is missing or out of range leaves the code unread.
    const auto bad = makeCodec(&table)->reader()->read(U"[Color palette=$0F index=256]", 0, InsertRoom{}, {});
    EXPECT_GT(std::get<ScriptBytes>(bad).loss.uncovered, 0u);
}

}  // namespace
}  // namespace tessary
