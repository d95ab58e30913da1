// A table of one-byte keys means the same in either form: read as it is (the simple form) and
// after a table-ID line (the standard form), the page shows the same text, a typed character
// writes the same byte, and an unedited dump inserts back to its bytes.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/char_table.h"
#include "core/page_view.h"
#include "core/text_codec.h"
#include "script/script_dump.h"
#include "script/script_insert.h"
#include "support/editor_fixture.h"

namespace tessary {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct FormsCase {
    const char* name;
    std::u32string table;
    Bytes document;
    std::u32string typed;   // characters typed into the text pane, one at a time
    std::u32string script;  // a script body both forms read as scriptBytes
    Bytes scriptBytes;
    bool sameDump = true;  // both forms write the same script (not where the simple
                           // form writes the first of two entries of one key)
};

std::ostream& operator<<(std::ostream& out, const FormsCase& c) { return out << c.name; }

// The byte typing the character writes at the page's first byte; nothing when none is written.
std::optional<std::uint8_t> typedByte(const std::u32string& tableText, char32_t c) {
    testing::StartedEditor s(Bytes(16, 0xEE), tableText);
    s.text.setSelStart(0);
    if (!s.editor.txtTable_KeyPress(c)) return std::nullopt;
    return s.editor.HexFile()[0];
}

Bytes readBack(const CharTable& table, const std::u32string& body, bool& lost) {
    const auto read = ScriptInsert(table).read(ScriptDump::header(U"0", U"1") + body);
    if (!std::holds_alternative<ScriptBytes>(read)) {
        lost = true;
        return {};
    }
    lost = std::get<ScriptBytes>(read).loss.any();
    return std::get<ScriptBytes>(read).bytes;
}

class TableForms : public ::testing::TestWithParam<FormsCase> {};

TEST_P(TableForms, MeanTheSame) {
    const FormsCase& c = GetParam();
    const std::u32string standardText = U"@main\n" + c.table;
    const CharTable simple = CharTable::parse(c.table);
    const CharTable standard = CharTable::parse(standardText);
    ASSERT_EQ(simple.form(), TableForm::Simple);
    ASSERT_EQ(standard.form(), TableForm::Standard);

    EXPECT_EQ(toUtf8(buildPage(c.document, 0, &standard).text), toUtf8(buildPage(c.document, 0, &simple).text));

    for (char32_t ch : c.typed) {
        SCOPED_TRACE(toUtf8(std::u32string(1, ch)));
        EXPECT_EQ(typedByte(standardText, ch), typedByte(c.table, ch));
    }

    const std::u32string simpleDump = ScriptDump(simple).script(U"0", U"1", c.document);
    const std::u32string standardDump = ScriptDump(standard).script(U"0", U"1", c.document);
    if (c.sameDump) {
        EXPECT_EQ(toUtf8(standardDump), toUtf8(simpleDump));
    }
    for (const auto& [table, dump] : {std::pair{&simple, simpleDump}, std::pair{&standard, standardDump}}) {
        SCOPED_TRACE(table == &simple ? "simple form" : "standard form");
        bool lost = false;
        EXPECT_EQ(readBack(*table, dump.substr(ScriptInsert::bodyStart(dump)), lost), c.document);
        EXPECT_FALSE(lost);
        EXPECT_EQ(readBack(*table, c.script, lost), c.scriptBytes);
        EXPECT_FALSE(lost);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Script, TableForms,
    ::testing::Values(
        // "*=XX" and "/=XX" name the line-break and end bytes: a line end and <End> in a script.
        FormsCase{"line_break_and_end_codes",
                  U"41=A\n42=B\n*=0A\n/=00\n",
                  {0x41, 0x0A, 0x42, 0x00, 0x41, 0x0A, 0x0A},
                  U"AB",
                  U"BA\r\nA<End>B\r\n",
                  {0x42, 0x41, 0x0A, 0x41, 0x00, 0x42, 0x0A}},
        // Of two line-break or end lines the later names the byte.
        FormsCase{"later_code_decides",
                  U"41=A\n*=0A\n*=0D\n/=00\n/=FF\n",
                  {0x0A, 0x0D, 0x00, 0xFF, 0x41},
                  U"A",
                  U"A\r\n<End>",
                  {0x41, 0x0D, 0xFF}},
        // One text, two keys: typing and the insert take the later line.
        FormsCase{"one_text_two_keys", U"41=A\n61=A\n42=B\n", {0x41, 0x61, 0x42, 0x61}, U"AB", U"B", {0x42}, false},
        // One key, two texts: the page shows the later; both texts type that byte.
        FormsCase{"one_key_two_texts", U"41=A\n41=B\n", {0x41, 0x42}, U"AB", U"<$42>", {0x42}, false},
        FormsCase{"line_break_then_text", U"*=0A\n0A=x\n", {0x0A, 0x41}, U"x", U"x", {0x0A}, false},
        // Empty texts and texts of several characters that one-character texts would spell.
        FormsCase{"empty_and_longer_texts",
                  U"41=\n42=the\n43=t\n44=h\n45=e\n",
                  {0x42, 0x43, 0x44, 0x45, 0x41, 0x43},
                  U"the",
                  U"thet",
                  {0x42, 0x43}},
        FormsCase{"kana_and_marks",
                  U"01=\u3042\n02=\u3044\n03=\u3042\u3044\n*=FE\n/=FF\n",
                  {0x01, 0x02, 0x03, 0xFE, 0x01, 0xFF},
                  U"\u3042\u3044",
                  U"\u3042\u3044\u3042<End>",
                  {0x03, 0x01, 0xFF}}),
    [](const ::testing::TestParamInfo<FormsCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tessary
