#include "core/selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/char_table.h"
#include "core/editor.h"
#include "core/text_codec.h"
#include "support/editor_fixture.h"

namespace tessary {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::countingBytes;
using testing::StartedEditor;

// A simple-form table: 41 is "A", 42 the two characters "Bc", 43 shows nothing.
const std::u32string kSimpleTable = U"41=A\r\n42=Bc\r\n43=\r\n61=a\r\n";
// A standard-form table: 8140 is one entry of two bytes, 41 "A", 61 "a".
const std::u32string kStandardTable = U"8140=X\r\n41=A\r\n61=a\r\n";

// Logical tables: 60 switches to S1 for one match, where FD is 誰.
const std::u32string kSwitchingTable =
    U"@main\n8A=\u3042\n8B=\u3044\n!60=,<@S1>:1\n/00=[END]\n@S1\nFD=\u8AB0\n8A=\u30A2\n";
// A control code with two parameter bytes.
const std::u32string kControlTable = U"@main\n41=A\n$E0=[Color],palette=%X,index=%D\n";

std::optional<ByteSelection> selected(std::size_t first, std::size_t end) { return ByteSelection{first, end}; }

// ----- copy: what each pane gives for the same bytes

struct CopyCase {
    const char* name;
    std::u32string table;  // empty: no table
    Bytes bytes;
    std::size_t first;
    std::size_t length;
    std::u32string hex;
    std::u32string text;
};

class CopyTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyTest, GivesTheSelectionAsEachPaneShowsIt) {
    const CopyCase& c = GetParam();
    StartedEditor started(c.bytes, c.table);
    started.editor.setSelection(ByteSelection{c.first + c.length, c.first});  // dragged backwards
    EXPECT_EQ(copyText(started.editor, SelectionPane::Hex), c.hex);
    EXPECT_EQ(copyText(started.editor, SelectionPane::Text), c.text);
    // Each pane's copy pastes back through that pane as the very bytes copied.
    const CharTable table = CharTable::parse(c.table);
    const PasteBytes text = tablePasteBytes(c.text, c.table.empty() ? nullptr : &table);
    EXPECT_EQ(text.droppedCount, 0u);
    ASSERT_LE(c.first + text.bytes.size(), c.bytes.size());
    EXPECT_TRUE(std::equal(text.bytes.begin(), text.bytes.end(), c.bytes.begin() + static_cast<long>(c.first)));
    EXPECT_EQ(hexPasteBytes(c.hex).bytes, Bytes(c.bytes.begin() + static_cast<long>(c.first),
                                                c.bytes.begin() + static_cast<long>(c.first + c.hex.size() / 3 + 1)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyTest,
    ::testing::Values(
        // A byte shown as "." is copied in the raw-byte form, which pastes back as itself.
        CopyCase{"Raw", U"", {0x43, 0x50, 0x55, 0x00}, 0, 4, U"43 50 55 00", U"CPU<$00>"},
        // "Bc" would paste as 42 and a dropped "c", the empty text as nothing.
        CopyCase{"SimpleTable", kSimpleTable, {0x41, 0x42, 0x43, 0x41, 0x99}, 0, 4, U"41 42 43 41", U"A<$42><$43>A"},
        // "th" pastes as 74 68: the byte 80 shown as "th" is copied raw.
        CopyCase{"SimpleTextOfTwoCharacters",
                 U"41=A\r\n42=B\r\n74=t\r\n68=h\r\n80=th\r\n",
                 {0x80, 0x41, 0x42},
                 0,
                 3,
                 U"80 41 42",
                 U"<$80>AB"},
        // An entry that begins inside the selection is copied whole, as the page shows it.
        CopyCase{"StandardEntryRunsPastTheEnd", kStandardTable, {0x41, 0x81, 0x40, 0x61}, 0, 2, U"41 81", U"AX"},
        CopyCase{"StandardUnknownByte", kStandardTable, {0x61, 0x99, 0x41}, 0, 3, U"61 99 41", U"a<$99>A"},
        // The page's stand-ins "/" (end) and "#" (no entry) are entries' texts here.
        CopyCase{"StandardStandInsTheTableHas",
                 U"2F=/\r\n23=#\r\n41=A\r\n/FF\r\n",
                 {0x41, 0xFF, 0x99, 0x2F, 0x23},
                 0,
                 5,
                 U"41 FF 99 2F 23",
                 U"A<$FF><$99>/#"},
        // "t" before "h" would paste as the longer entry "th".
        CopyCase{"StandardNeighboursReadAsALongerEntry",
                 U"74=t\r\n68=h\r\n80=th\r\n8140=X\r\n",
                 {0x74, 0x68, 0x80, 0x81, 0x40},
                 0,
                 5,
                 U"74 68 80 81 40",
                 U"<$74>hthX"},
        // An entry whose text is the raw-byte form of another byte.
        CopyCase{"StandardTextLikeTheRawForm", U"41=<$42>\r\n42=B\r\n", {0x41, 0x42}, 0, 2, U"41 42", U"<$41>B"},
        CopyCase{"CutAtTheEnd", U"", {0x41, 0x42}, 1, 5, U"42", U"B"},
        // 60 switches to S1 for one match: the page shows 誰 for 60 FD, and a paste of 誰
        // writes the switch again.
        CopyCase{"StandardSwitchingTable",
                 kSwitchingTable,
                 {0x8A, 0x8B, 0x60, 0xFD, 0x00},
                 0,
                 5,
                 U"8A 8B 60 FD 00",
                 U"\u3042\u3044\u8AB0[END]"},
        // A control code's parameters, selected in part, are copied whole with their values.
        CopyCase{"StandardControlCodeWithParameters",
                 kControlTable,
                 {0x41, 0xE0, 0xA4, 0x34, 0x41},
                 0,
                 3,
                 U"41 E0 A4",
                 U"A[Color palette=$A4 index=52]"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Copy, GivesNothingWithoutASelection) {
    StartedEditor started({0x41, 0x42});
    EXPECT_EQ(copyText(started.editor, SelectionPane::Hex), U"");
    started.editor.setSelection(ByteSelection{1, 1});
    EXPECT_EQ(copyText(started.editor, SelectionPane::Text), U"");
}

// ----- paste: the bytes a clipboard text gives

struct PasteCase {
    const char* name;
    SelectionPane pane;
    std::u32string table;
    std::u32string clipboard;
    Bytes bytes;
    std::size_t droppedCount;
    std::u32string dropped;
    bool loneDigit;
};

class PasteTextTest : public ::testing::TestWithParam<PasteCase> {};

TEST_P(PasteTextTest, GivesTheBytesAndNamesWhatItDrops) {
    const PasteCase& c = GetParam();
    const CharTable table = CharTable::parse(c.table);
    const PasteBytes paste = c.pane == SelectionPane::Hex
                                 ? hexPasteBytes(c.clipboard)
                                 : tablePasteBytes(c.clipboard, c.table.empty() ? nullptr : &table);
    EXPECT_EQ(paste.bytes, c.bytes);
    EXPECT_EQ(paste.droppedCount, c.droppedCount);
    EXPECT_EQ(paste.dropped, c.dropped);
    EXPECT_EQ(paste.loneDigit, c.loneDigit);
    // A question exactly when something is left out.
    EXPECT_EQ(pasteQuestion(c.pane, paste).empty(), c.droppedCount == 0 && !c.loneDigit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasteTextTest,
    ::testing::Values(
        PasteCase{"HexAsCopied", SelectionPane::Hex, U"", U"43 50 55", {0x43, 0x50, 0x55}, 0, U"", false},
        PasteCase{"HexAnyCaseAnyLayout", SelectionPane::Hex, U"", U"4a5B\r\n\tff", {0x4A, 0x5B, 0xFF}, 0, U"", false},
        PasteCase{"HexOtherCharacters", SelectionPane::Hex, U"", U"0x41,0x42", {0x04, 0x10, 0x42}, 3, U"x,", false},
        PasteCase{"HexLoneDigit", SelectionPane::Hex, U"", U"41 4", {0x41}, 0, U"", true},
        PasteCase{"RawCharacters", SelectionPane::Text, U"", U"Aé€", {0x41, 0xE9}, 1, U"€", false},
        // Through the table as typing writes; a line end copied from elsewhere is one character.
        PasteCase{"SimpleTable", SelectionPane::Text, kSimpleTable, U"Aa\r\nZ", {0x41, 0x61}, 2, U"\nZ", false},
        // The raw-byte form is the byte whatever the table holds; a malformed one is dropped.
        PasteCase{"RawForm", SelectionPane::Text, kSimpleTable, U"<$80>a<$4G>", {0x80, 0x61}, 5, U"<$4G>", false},
        PasteCase{"RawFormStandard",
                  SelectionPane::Text,
                  kStandardTable,
                  U"<$81><$40>X<$ff>",
                  {0x81, 0x40, 0x81, 0x40, 0xFF},
                  0,
                  U"",
                  false},
        PasteCase{"StandardLongestText",
                  SelectionPane::Text,
                  kStandardTable,
                  U"XaAq",
                  {0x81, 0x40, 0x61, 0x41},
                  1,
                  U"q",
                  false},
        // A character only a switched-to table has is written after its switch; line ends are
        // the layout a dump gives, as the insert reads them.
        PasteCase{"StandardSwitchWritten",
                  SelectionPane::Text,
                  kSwitchingTable,
                  U"\u3044\u8AB0\r\n\u3042",
                  {0x8B, 0x60, 0xFD, 0x8A},
                  0,
                  U"",
                  false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(PasteQuestion, SaysWhatIsDroppedAndWhatIsKept) {
    const std::string question = pasteQuestion(SelectionPane::Text, tablePasteBytes(U"AqA", nullptr));
    EXPECT_EQ(question, "");
    const CharTable table = CharTable::parse(kSimpleTable);
    const std::string dropped = pasteQuestion(SelectionPane::Text, tablePasteBytes(U"AqA\n", &table));
    EXPECT_NE(dropped.find("2 characters the table cannot write (\"q\", line end)"), std::string::npos) << dropped;
    EXPECT_NE(dropped.find("Paste the 2 bytes the rest gives"), std::string::npos) << dropped;
    const std::string hex = pasteQuestion(SelectionPane::Hex, hexPasteBytes(U"41g4"));
    EXPECT_NE(hex.find("1 character that is not a hex digit (\"g\") and a last hex digit"), std::string::npos) << hex;
}

// ----- paste: writing

TEST(Paste, WritesFromTheSelectionAsOneUndoStepAndSelectsWhatItWrote) {
    StartedEditor started(countingBytes(64));
    Editor& editor = started.editor;
    editor.setSelection(selected(10, 12));
    const Bytes bytes{0xAA, 0xBB, 0xCC};
    EXPECT_EQ(pasteBytes(editor, bytes), 3u);
    EXPECT_EQ(editor.HexFile()[9], 9);
    EXPECT_EQ(editor.HexFile()[10], 0xAA);
    EXPECT_EQ(editor.HexFile()[12], 0xCC);
    EXPECT_EQ(editor.HexFile()[13], 13);
    EXPECT_EQ(editor.selection()->first(), 10u);
    EXPECT_EQ(editor.selection()->length(), 3u);
    EXPECT_EQ(caretOffset(editor), 10u);
    EXPECT_EQ(editor.txtHex().text().substr(30, 8), U"AA BB CC");
    ASSERT_TRUE(editor.undo());
    const Bytes original = countingBytes(64);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), editor.HexFile().begin(), editor.HexFile().end()));
    EXPECT_FALSE(editor.undo());
}

TEST(Paste, StopsAtTheDocumentsEndFromTheCaret) {
    StartedEditor started(countingBytes(20));
    Editor& editor = started.editor;
    editor.txtHex().setSelStart(18 * 3);  // the caret on byte 18, nothing selected
    EXPECT_EQ(pasteBytes(editor, Bytes{1, 2, 3, 4}), 2u);
    EXPECT_EQ(editor.HexFile().size(), 20u);
    EXPECT_EQ(editor.HexFile()[18], 1);
    EXPECT_EQ(editor.HexFile()[19], 2);
}

// Before a paste that writes past the selection or would run past the file's end, a question
// that says how many bytes; none when the bytes fit.
struct OverrunCase {
    const char* name;
    std::optional<ByteSelection> selection;  // none: the caret on byte 18
    std::size_t count;
    std::vector<std::string> said;  // empty: no question
};

class OverrunTest : public ::testing::TestWithParam<OverrunCase> {};

TEST_P(OverrunTest, AsksBeforeWritingPastTheSelectionOrTheEnd) {
    const OverrunCase& c = GetParam();
    StartedEditor started(countingBytes(20));
    started.editor.txtHex().setSelStart(18 * 3);
    started.editor.setSelection(c.selection);
    const std::string question = pasteOverrunQuestion(started.editor, c.count);
    EXPECT_EQ(question.empty(), c.said.empty()) << question;
    for (const std::string& part : c.said) EXPECT_NE(question.find(part), std::string::npos) << question;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OverrunTest,
    ::testing::Values(OverrunCase{"FitsTheSelection", ByteSelection{10, 13}, 3, {}},
                      OverrunCase{"ShorterThanTheSelection", ByteSelection{10, 13}, 1, {}},
                      OverrunCase{"FitsBeforeTheEnd", std::nullopt, 2, {}},
                      OverrunCase{"PastTheSelection",
                                  ByteSelection{10, 12},
                                  5,
                                  {"5 bytes and 2 bytes are selected", "write over the 3 bytes after the selection",
                                   "Paste all 5 bytes?"}},
                      OverrunCase{"PastTheEnd",
                                  std::nullopt,
                                  4,
                                  {"The file ends 2 bytes after", "the last 2 would not be written",
                                   "Paste the first 2 bytes?"}},
                      OverrunCase{"PastBoth",
                                  ByteSelection{17, 18},
                                  5,
                                  {"write over the 2 bytes after the selection", "the last 2 would not be written",
                                   "Paste the first 3 bytes?"}}),
    [](const auto& param) { return std::string(param.param.name); });

// A digit typed before the paste belonged to a byte the paste wrote over: the next digit
// begins a byte of its own.
TEST(Paste, EndsAHalfTypedByte) {
    StartedEditor started(countingBytes(16));
    Editor& editor = started.editor;
    editor.txtHex_KeyPress(U'7');
    EXPECT_EQ(pasteBytes(editor, Bytes{0x11, 0x22, 0x33}), 3u);
    editor.txtHex_KeyUp('V');  // Ctrl+V's key-up, which keeps the caret on a half-typed byte
    editor.txtHex_KeyPress(U'8');
    editor.txtHex_KeyPress(U'9');
    EXPECT_EQ(editor.HexFile()[0], 0x89);
    EXPECT_EQ(editor.HexFile()[1], 0x22);
}

TEST(Paste, BringsAnOffPageSelectionIntoView) {
    StartedEditor started(countingBytes(4096));
    Editor& editor = started.editor;
    editor.setSelection(selected(2000, 2001));
    EXPECT_EQ(pasteBytes(editor, Bytes{0xEE}), 1u);
    EXPECT_EQ(editor.HexFile()[2000], 0xEE);
    EXPECT_LE(editor.Offset(), 2000);
    EXPECT_EQ(caretOffset(editor), 2000u);
}

// ----- what keys and the mouse select

// Shift with a caret key grows the selection from where it began; the caret moves as it
// would without Shift, by the caret rules.
TEST(SelectionKeys, ShiftWithArrowsInTheHexPaneSelectsFromTheAnchor) {
    StartedEditor started(countingBytes(512));
    Editor& editor = started.editor;
    editor.txtHex().setSelStart(2 * 3);
    // The box moves its own caret one character, so a byte takes two presses (the key-up
    // rule steps off the blank); the selection holds the bytes the caret has passed.
    const auto right = [&](bool shift) {
        selectionKeyDown(editor, kKeyRight, shift);
        editor.txtHex().setSelStart(editor.txtHex().selStart() + 1);
        editor.txtHex_KeyUp(kKeyRight);
        selectionKeyUp(editor, kKeyRight, shift);
    };
    right(true);
    EXPECT_TRUE(editor.selection()->empty());
    for (int i = 0; i < 3; ++i) right(true);
    EXPECT_EQ(editor.selection()->first(), 2u);
    EXPECT_EQ(editor.selection()->length(), 2u);
    const SelectionMarks marks = selectionMarks(editor);
    EXPECT_EQ(marks.hex.start, 6);
    EXPECT_EQ(marks.hex.length, 5);  // "02 03"
    EXPECT_EQ(marks.text.start, 2);
    EXPECT_EQ(marks.text.length, 2);
    // The Shift key itself and Ctrl leave it; a caret key without Shift drops it.
    selectionKeyDown(editor, 16, false);
    selectionKeyDown(editor, 17, false);
    EXPECT_TRUE(editor.selection());
    right(false);
    EXPECT_FALSE(editor.selection());
}

TEST(SelectionKeys, ShiftWithArrowsInTheTextPaneGrowsByRows) {
    StartedEditor started(countingBytes(512));
    Editor& editor = started.editor;
    editor.txtHex().setSelStart(20 * 3);
    editor.UpdateOffset();
    for (int i = 0; i < 2; ++i) {
        selectionKeyDown(editor, kKeyDown, true);
        editor.txtTable_KeyDown(kKeyDown);
        editor.txtTable_KeyUp(kKeyDown);
        selectionKeyUp(editor, kKeyDown, true);
    }
    EXPECT_EQ(editor.selection()->first(), 20u);
    EXPECT_EQ(editor.selection()->length(), 32u);
    // Back up above the anchor: the selection turns round it.
    for (int i = 0; i < 3; ++i) {
        selectionKeyDown(editor, kKeyUp, true);
        editor.txtTable_KeyDown(kKeyUp);
        editor.txtTable_KeyUp(kKeyUp);
        selectionKeyUp(editor, kKeyUp, true);
    }
    EXPECT_EQ(editor.selection()->first(), 4u);
    EXPECT_EQ(editor.selection()->length(), 16u);
    // Typing drops it.
    selectionKeyDown(editor, 'A', false);
    EXPECT_FALSE(editor.selection());
}

struct DragCase {
    const char* name;
    std::u32string table;
    SelectionPane pane;
    int boxStart;
    int boxLength;
    std::size_t first;   // document offset; the page starts at 16
    std::size_t length;  // 0: nothing selected
};

class DragTest : public ::testing::TestWithParam<DragCase> {};

TEST_P(DragTest, SelectsEveryByteTheDragTouches) {
    const DragCase& c = GetParam();
    // 41 42 43 41 ... on a page from offset 16.
    Bytes bytes(600);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0x41 + i % 3);
    StartedEditor started(bytes, c.table);
    started.editor.setScrollValue(1);
    selectDragged(started.editor, c.pane, c.boxStart, c.boxLength);
    if (c.length == 0) {
        EXPECT_FALSE(started.editor.selection());
        return;
    }
    ASSERT_TRUE(started.editor.selection());
    EXPECT_EQ(started.editor.selection()->first(), c.first);
    EXPECT_EQ(started.editor.selection()->length(), c.length);
}

INSTANTIATE_TEST_SUITE_P(Cases, DragTest,
                         ::testing::Values(DragCase{"HexClick", U"", SelectionPane::Hex, 6, 0, 0, 0},
                                           DragCase{"HexOneDigit", U"", SelectionPane::Hex, 7, 1, 18, 1},
                                           DragCase{"HexAcrossRows", U"", SelectionPane::Hex, 45, 6, 31, 2},
                                           DragCase{"HexBlankAlone", U"", SelectionPane::Hex, 5, 1, 0, 0},
                                           DragCase{"HexPastThePage", U"", SelectionPane::Hex, 765, 10, 271, 1},
                                           // Raw: one character a byte, CR LF after each row of 16.
                                           DragCase{"TextAcrossARowBreak", U"", SelectionPane::Text, 15, 4, 31, 2},
                                           // The page starts 42 43 41: 42 shows "Bc", 43 nothing. Touching "c"
                                           // selects 42; 43's empty text inside the drag goes with its neighbours.
                                           DragCase{"TextWidths", kSimpleTable, SelectionPane::Text, 1, 2, 16, 3},
                                           DragCase{"TextSecondCharacter", kSimpleTable, SelectionPane::Text, 1, 1, 16,
                                                    1}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(SelectPage, SelectsTheBytesShown) {
    StartedEditor started(countingBytes(300));
    started.editor.setScrollValue(3);  // the last page: 252 bytes
    selectPage(started.editor);
    EXPECT_EQ(started.editor.selection()->first(), 48u);
    EXPECT_EQ(started.editor.selection()->length(), 252u);
    const SelectionMarks marks = selectionMarks(started.editor);
    EXPECT_EQ(marks.hex.start, 0);
    EXPECT_EQ(marks.hex.length, 252 * 3 - 1);
    EXPECT_EQ(marks.text.length, static_cast<int>(started.text.text().size()));
    // Off the page, nothing is drawn.
    started.editor.setSelection(selected(0, 10));
    EXPECT_EQ(selectionMarks(started.editor).hex.length, 0);
}

TEST(SelectBytes, ASearchMatchIsTheSelection) {
    StartedEditor started(countingBytes(64));
    started.editor.txtHex().setSelStart(5 * 3);
    started.editor.selectBytes(3);
    EXPECT_EQ(copyText(started.editor, SelectionPane::Hex), U"05 06 07");
}

}  // namespace
}  // namespace tessary
