// Undo and redo through the editor: the bytes come back and the page shows where.
#include <gtest/gtest.h>

#include <vector>

#include "core/editor.h"
#include "support/editor_fixture.h"
#include "support/memory_text_box.h"

namespace tessary {
namespace {

class EditorHistoryTest : public ::testing::Test, protected testing::MemoryBoxesEditor<> {
protected:
    void start(std::size_t size) {
        original.assign(size, 0x30);
        editor.openDocument(Document("memory.bin", original));
        editor.setTable(CharTable::parse(U"41=A\r\n42=B\r\n"));
        editor.finishStartUp();
    }
    void typeHex(long long offset, const char32_t* digits) {
        editor.setScrollValue(offset / 16);
        hex.setSelStart(static_cast<int>(3 * (offset - editor.Offset())));
        editor.txtHex_Click();
        for (const char32_t* c = digits; *c; ++c) editor.txtHex_KeyPress(*c);
    }
    void typeText(long long offset, char32_t c) {
        editor.setScrollValue(offset / 16);
        const long long k = offset - editor.Offset();
        text.setSelStart(static_cast<int>(k + 2 * (k / 16)));
        editor.txtTable_KeyPress(c);
    }
    std::uint8_t byteAt(std::size_t offset) const { return editor.HexFile()[offset]; }

    std::vector<std::uint8_t> original;
};

TEST_F(EditorHistoryTest, UndoShowsTheRestoredByteWithTheCaretOnIt) {
    start(4096);
    typeHex(0x1A3, U"41");
    typeText(0x800, U'B');
    ASSERT_EQ(byteAt(0x1A3), 0x41);
    ASSERT_EQ(byteAt(0x800), 0x42);
    EXPECT_TRUE(editor.document().modified());

    editor.setScrollValue(100);  // the user has paged away
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(byteAt(0x800), 0x30);
    EXPECT_EQ(editor.Offset(), 0x800);
    EXPECT_EQ(hex.selStart(), 0);
    EXPECT_EQ(editor.lblBytes(), U"Offset:  800(2048)");

    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(byteAt(0x1A3), 0x30);
    EXPECT_EQ(editor.Offset(), 0x1A0);
    EXPECT_EQ(hex.selStart(), 9);
    EXPECT_EQ(hex.text().substr(9, 2), U"30");
    EXPECT_EQ(editor.lblBytes(), U"Offset:  1A3(419)");
    EXPECT_FALSE(editor.document().modified());  // back to the file: Close asks nothing
    EXPECT_FALSE(editor.undo());

    ASSERT_TRUE(editor.redo());
    EXPECT_EQ(byteAt(0x1A3), 0x41);
    EXPECT_TRUE(editor.document().modified());
    EXPECT_EQ(hex.text().substr(9, 2), U"41");
}

// A byte on the page shown keeps the page; a byte on the last rows shows on the last page.
TEST_F(EditorHistoryTest, UndoScrollsOnlyWhenTheByteIsOffThePage) {
    start(1000);
    typeHex(999, U"41");
    editor.setScrollValue(10);
    typeHex(0xA5, U"42");  // row 10, on the page of row 10
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(editor.Offset(), 0xA0);
    EXPECT_EQ(hex.selStart(), 15);
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(editor.scrollValue(), editor.scrollMaximum());
    EXPECT_EQ(editor.lblBytes(), U"Offset:  3E7(999)");
    EXPECT_EQ(byteAt(999), 0x30);
}

// A half-typed byte is given up by an undo, so the next digit starts a new byte.
TEST_F(EditorHistoryTest, UndoGivesUpAHalfTypedByte) {
    start(512);
    typeHex(0x10, U"41");
    typeHex(0x20, U"7");
    ASSERT_FALSE(editor.ByteDone());
    ASSERT_TRUE(editor.undo());
    EXPECT_TRUE(editor.ByteDone());
    EXPECT_EQ(byteAt(0x10), 0x30);
    EXPECT_EQ(byteAt(0x20), 0x30);
    typeHex(0x30, U"42");
    EXPECT_EQ(byteAt(0x30), 0x42);
    EXPECT_FALSE(editor.redo());  // the new edit dropped the undone one
}

// A script insert is one step, with its page.
TEST_F(EditorHistoryTest, AnInsertIsOneStep) {
    start(4096);
    const std::vector<std::uint8_t> script(600, 0x41);
    ASSERT_EQ(editor.overwrite(0x300, script), 600u);
    editor.setScrollValue(0);
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(editor.HexFile()[0x300], 0x30);
    EXPECT_EQ(editor.HexFile()[0x300 + 599], 0x30);
    EXPECT_EQ(editor.Offset(), 0x300);
    EXPECT_FALSE(editor.undo());
    ASSERT_TRUE(editor.redo());
    EXPECT_EQ(editor.HexFile()[0x300 + 599], 0x41);
}

// Typing through the editor: a run of typed bytes in one pane is one undo step; the pane's
// own caret keys and clicks, a scroll, the other pane and a pause each start a new one.
struct WordCase {
    const char* name;
    const char* between;  // what happens after "41 42" is typed in the hex pane
    int undosForAll;      // undos that take every typed byte back
};

class EditorTypingWords : public EditorHistoryTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(EditorTypingWords, UndoStepsFollowTheTyping) {
    const WordCase& c = GetParam();
    start(1024);
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    editor.setClock([&now] { return now; });
    typeHex(0, U"");  // the caret on byte 0
    for (const char32_t digit : std::u32string(U"4142")) {
        editor.txtHex_KeyPress(digit);
        editor.txtHex_KeyUp(0);  // a digit's key-up moves nothing
        now += std::chrono::milliseconds(400);
    }
    const std::string between = c.between;
    if (between == "arrows") {
        editor.txtHex_KeyUp(kKeyLeft);
        hex.setSelStart(6);
        editor.txtHex_KeyUp(kKeyRight);
    }
    if (between == "click") editor.txtHex_Click();
    if (between == "pause") now += kTypingPause;
    if (between == "scroll") {
        editor.setScrollValue(1);
        editor.setScrollValue(0);
        hex.setSelStart(6);
    }
    if (between == "text pane") {
        text.setSelStart(2);
        editor.txtTable_KeyPress(U'A');
    } else {
        editor.txtHex_KeyPress(U'4');
        editor.txtHex_KeyPress(U'3');
    }
    ASSERT_EQ(byteAt(2), 0x41 + (between == "text pane" ? 0 : 2));

    int undos = 0;
    while (byteAt(0) != 0x30 || byteAt(2) != 0x30) {
        ASSERT_TRUE(editor.undo());
        ++undos;
    }
    EXPECT_EQ(undos, c.undosForAll);
    EXPECT_FALSE(editor.document().modified());
}

INSTANTIATE_TEST_SUITE_P(EditorHistory, EditorTypingWords,
                         ::testing::Values(WordCase{"GoesOn", "", 1}, WordCase{"ArrowsMovedTheCaret", "arrows", 2},
                                           WordCase{"Click", "click", 2}, WordCase{"Pause", "pause", 2},
                                           WordCase{"Scroll", "scroll", 2}, WordCase{"OtherPane", "text pane", 2}),
                         [](const ::testing::TestParamInfo<WordCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tessary
