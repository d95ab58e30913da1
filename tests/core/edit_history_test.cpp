/*
 * Tests EditHistory. Each step keeps only the bytes an edit replaced and swaps them with the
 * document on undo and redo, reporting the range it changed. The Edited helper records the old
 * bytes, then overwrites, the same order the editor uses. Further tests cover dropping redo steps
 * after a new edit, the modified flag measured against the last markSaved, the number of bytes
 * held, and when typed edits join into one undo step.
 */
#include "core/edit_history.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tessary {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A document and its history, edited the way the editor does: record, then overwrite.
struct Edited {
    Bytes document;
    EditHistory history;

    // record must run before the copy, because it takes the bytes still in the document as the
    // ones to restore. Offset plus size must stay inside the document for subspan.
    void write(std::size_t offset, const Bytes& bytes, std::optional<Typing> typing = std::nullopt) {
        history.record(offset, std::span<const std::uint8_t>(document).subspan(offset, bytes.size()), typing);
        std::copy(bytes.begin(), bytes.end(), document.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    // Each returns the range it changed, or nullopt when there is no step to take.
    std::optional<ChangedRange> undo() { return history.undo(document); }
    std::optional<ChangedRange> redo() { return history.redo(document); }
};

TEST(EditHistory, UndoAndRedoWalkTheEditsInOrder) {
    Edited e{Bytes{0, 1, 2, 3, 4, 5}, {}};
    EXPECT_FALSE(e.undo());
    e.write(1, {0xA1});
    e.write(2, {0xB2, 0xB3, 0xB4});  // a script insert: one step
    e.write(1, {0xC1});
    // states[i] is the document after the first i edits.
    const std::vector<Bytes> states{
        {0, 1, 2, 3, 4, 5}, {0, 0xA1, 2, 3, 4, 5}, {0, 0xA1, 0xB2, 0xB3, 0xB4, 5}, {0, 0xC1, 0xB2, 0xB3, 0xB4, 5}};
    EXPECT_FALSE(e.redo());

    // Undo goes newest first, and the newest edit was one byte at offset 1.
    const std::optional<ChangedRange> last = e.undo();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->offset, 1u);
    EXPECT_EQ(last->count, 1u);
    EXPECT_EQ(e.document, states[2]);
    const std::optional<ChangedRange> insert = e.undo();
    ASSERT_TRUE(insert);
    EXPECT_EQ(insert->offset, 2u);
    EXPECT_EQ(insert->count, 3u);
    EXPECT_EQ(e.document, states[1]);
    ASSERT_TRUE(e.undo());
    EXPECT_EQ(e.document, states[0]);
    EXPECT_FALSE(e.undo());
    EXPECT_EQ(e.document, states[0]);

    for (std::size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(e.redo()) << i;
        EXPECT_EQ(e.document, states[i]) << i;
    }
    EXPECT_FALSE(e.redo());
}

TEST(EditHistory, ANewEditAfterAnUndoDropsTheRedoSteps) {
    Edited e{Bytes{0, 0, 0}, {}};
    e.write(0, {1});
    e.write(1, {2});
    ASSERT_TRUE(e.undo());
    e.write(2, {3});
    EXPECT_FALSE(e.history.canRedo());
    EXPECT_FALSE(e.redo());
    EXPECT_EQ(e.document, (Bytes{1, 0, 3}));
    ASSERT_TRUE(e.undo());
    ASSERT_TRUE(e.undo());
    EXPECT_EQ(e.document, (Bytes{0, 0, 0}));
    // Two steps remain and each holds one byte; the dropped redo step holds nothing.
    EXPECT_EQ(e.history.heldBytes(), 2u);
}

TEST(EditHistory, ModifiedFollowsTheSavedState) {
    Edited e{Bytes{0, 0, 0}, {}};
    EXPECT_FALSE(e.history.modified());
    e.write(0, {1});
    EXPECT_TRUE(e.history.modified());
    e.undo();
    EXPECT_FALSE(e.history.modified());  // back where the file is
    e.redo();
    EXPECT_TRUE(e.history.modified());

    // markSaved makes the current state the one the file holds.
    e.history.markSaved();
    EXPECT_FALSE(e.history.modified());
    e.write(1, {2});
    EXPECT_TRUE(e.history.modified());
    e.undo();
    EXPECT_FALSE(e.history.modified());
    e.undo();
    EXPECT_TRUE(e.history.modified());  // before the save: not what the file holds
    e.redo();
    EXPECT_FALSE(e.history.modified());

    // The saved state is undone, then a new edit makes it unreachable.
    e.undo();
    e.write(2, {3});
    // The saved state was on the dropped redo branch, so no undo reaches it again and modified()
    // stays true.
    EXPECT_TRUE(e.history.modified());
    e.undo();
    EXPECT_TRUE(e.history.modified());
    e.undo();
    EXPECT_TRUE(e.history.modified());
}

// A large insert keeps the bytes it replaced, once, whichever way it was last swapped.
TEST(EditHistory, HoldsTheChangedBytesNotTheDocument) {
    constexpr std::size_t kDocument = 4 << 20;
    constexpr std::size_t kInsert = 1 << 20;
    Edited e{Bytes(kDocument, 0x11), {}};
    e.write(100, Bytes(kInsert, 0x22));
    EXPECT_EQ(e.history.heldBytes(), kInsert);
    e.undo();
    EXPECT_EQ(e.document, Bytes(kDocument, 0x11));
    EXPECT_EQ(e.history.heldBytes(), kInsert);
    e.redo();
    EXPECT_EQ(e.document[100 + kInsert - 1], 0x22);
    EXPECT_EQ(e.document[100 + kInsert], 0x11);
    EXPECT_EQ(e.history.heldBytes(), kInsert);
}

// Typing joins the step before it only while it goes on: a table of what comes between two
// typed edits and whether one undo then takes both back.
struct TypingCase {
    const char* name;
    std::size_t secondOffset;  // the first typed edit writes bytes 4 and 5
    // The pane of the second edit; the first edit is in pane 0.
    int secondPane;
    // The time from the first typed edit to the second.
    std::chrono::milliseconds after;
    const char* between;  // "", "end", "plain", "undo redo", "save"
    bool oneStep;
};

class TypingJoins : public ::testing::TestWithParam<TypingCase> {};

TEST_P(TypingJoins, OneUndoTakesBackAWord) {
    const TypingCase& c = GetParam();
    Edited edited{Bytes(16, 0x30), {}};
    // A fixed time point an hour past the clock's epoch, so each gap in the table, the negative
    // one included, is exact.
    const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    edited.write(4, {0x41, 0x42}, Typing{0, start});
    const std::string between = c.between;
    if (between == "end") edited.history.endTyping();
    if (between == "plain") edited.write(10, {0x5A});
    if (between == "undo redo") {
        ASSERT_TRUE(edited.undo());
        ASSERT_TRUE(edited.redo());
    }
    if (between == "save") edited.history.markSaved();
    edited.write(c.secondOffset, {0x43}, Typing{c.secondPane, start + c.after});

    ASSERT_TRUE(edited.undo());
    // Byte 4 back at 0x30 means the single undo also took back the first typed edit.
    EXPECT_EQ(edited.document[4] == 0x30, c.oneStep);
    // With secondOffset 4, the second edit wrote over byte 4: if joined, one undo restores 0x30;
    // if separate, it restores the first edit's 0x41. At any other offset the undo always restores
    // 0x30.
    EXPECT_EQ(edited.document[c.secondOffset], c.secondOffset == 4 ? (c.oneStep ? 0x30 : 0x41) : 0x30);
    if (between == "save") {
        EXPECT_FALSE(edited.history.modified());  // the saved bytes are one undo away
    }
    // However it was grouped, undoing everything gives the original bytes back.
    while (edited.undo()) {}
    EXPECT_EQ(edited.document, Bytes(16, 0x30));
}

using std::chrono::milliseconds;
// The second edit joins only when it is in the same pane, at the byte right after the first one
// (offset 6), and 500 or 2999 ms later; 3000 ms or -1 ms starts a new step. So does endTyping, a
// plain edit, an undo and redo, or a save in between.
INSTANTIATE_TEST_SUITE_P(EditHistory, TypingJoins,
                         ::testing::Values(TypingCase{"NextByte", 6, 0, milliseconds(500), "", true},
                                           TypingCase{"JustBeforeThePause", 6, 0, milliseconds(2999), "", true},
                                           TypingCase{"AfterThePause", 6, 0, milliseconds(3000), "", false},
                                           TypingCase{"ClockWentBack", 6, 0, milliseconds(-1), "", false},
                                           TypingCase{"OtherPane", 6, 1, milliseconds(500), "", false},
                                           TypingCase{"SkipsAByte", 7, 0, milliseconds(500), "", false},
                                           TypingCase{"SameByteAgain", 4, 0, milliseconds(500), "", false},
                                           TypingCase{"CaretMoved", 6, 0, milliseconds(500), "end", false},
                                           TypingCase{"AnotherEdit", 6, 0, milliseconds(500), "plain", false},
                                           TypingCase{"UndoAndRedo", 6, 0, milliseconds(500), "undo redo", false},
                                           TypingCase{"Saved", 6, 0, milliseconds(500), "save", false}),
                         [](const ::testing::TestParamInfo<TypingCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tessary
