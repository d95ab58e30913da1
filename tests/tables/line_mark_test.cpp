// "\n" in an entry's text is a line end of a script's layout only.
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

// One layout of the same script; each must read back to the test's one byte sequence with nothing
// lost.
struct MarkCase {
    const char* name;
    const char32_t* script;
};

class LineMarks : public testing::TestWithParam<MarkCase> {};

TEST_P(LineMarks, ScriptsWithTheMarksExpandedReadBack) {
    // Each doubled backslash in the source is one backslash in the table, so [END] ends with two
    // line marks, [line] with one, and 20's text has one between a and b.
    const CharTable table = CharTable::parse(U"@main\n41=A\n/FF=[END]\\n\\n\nFE=[line]\\n\n20=a\\nb\n");
    const Bytes bytes{0x41, 0xFE, 0x41, 0xFF, 0x20};
    const auto read = makeCodec(&table)->reader()->read(GetParam().script, 0, InsertRoom{}, {});
    EXPECT_EQ(std::get<ScriptBytes>(read).bytes, bytes);
    EXPECT_FALSE(std::get<ScriptBytes>(read).loss.lost());
}

// The layouts differ only in CRLF, LF or no line ends, so all passing shows line ends add no
// bytes.
INSTANTIATE_TEST_SUITE_P(Tables, LineMarks,
                         testing::Values(MarkCase{"AsDumped", U"A[line]\r\nA[END]\r\n\r\na\r\nb"},
                                         MarkCase{"LineFeedsOnly", U"A[line]\nA[END]\n\na\nb"},
                                         MarkCase{"OnOneLine", U"A[line]A[END]ab"}),
                         [](const testing::TestParamInfo<MarkCase>& row) { return std::string(row.param.name); });

TEST(LineMarks, DumpWritesALineEndForEachMarkAndThePageShowsTheMarks) {
    // 5C's text is an escaped backslash followed by n: plain text, not a line mark.
    const CharTable table = CharTable::parse(U"@main\n41=A\n/FF=[END]\\n\\n\nFE=[line]\\n\n20=a\\nb\n5C=\\\\n\n");
    const Bytes bytes{0x41, 0xFE, 0x41, 0xFF, 0x20, 0x5C};
    // The dump breaks the line after each mark, so [END]'s two marks leave an empty line.
    EXPECT_EQ(toUtf8(makeCodec(&table)->writer()->text(bytes)), "A[line]\r\nA[END]\r\n\r\na\r\nb\\\\n\r\n");
    EXPECT_EQ(toUtf8(buildPage(bytes, 0, &table).text), "A[line]\\nA[END]\\n\\na\\nb\\\\n");
}

}  // namespace
}  // namespace tessary
