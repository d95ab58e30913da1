#pragma once
// The byte selection of the main window and what copy and paste make of it. A selection is a
// run of document bytes, held apart from the panes' own text selections: the caret rules
// still collapse those after every key and click, and the window draws this run over both
// panes. Shift with a caret key, or a mouse drag, makes it; the caret moves exactly as it
// would without Shift.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/page_view.h"

namespace tessary {

class CharTable;
class Editor;

enum class SelectionPane { Hex, Text };

// A run of bytes between two places of the document: the anchor stays where the selection
// began, the other end follows the caret. Both are places between bytes, so anchor 4 and
// end 7 hold the bytes 4, 5 and 6.
struct ByteSelection {
    std::size_t anchor = 0;
    std::size_t end = 0;

    std::size_t first() const { return anchor < end ? anchor : end; }
    std::size_t length() const { return anchor < end ? end - anchor : anchor - end; }
    bool empty() const { return anchor == end; }
};

// ----- what is selected

// The document offset of the hex caret's byte: a caret before a blank stands on the next byte.
std::size_t caretOffset(const Editor& editor);

// At a key-down in either pane, before the caret rules: a caret key with Shift begins a
// selection at the caret (or keeps the one begun); a caret key without Shift drops it.
void selectionKeyDown(Editor& editor, int keyCode, bool shift);
// At its key-up, after the caret rules moved the caret: with Shift, the selection's end
// follows the caret.
void selectionKeyUp(Editor& editor, int keyCode, bool shift);

// A mouse drag left the pane's own selection from boxStart, boxLength characters long (rule
// positions), before the click rule collapses it: every byte whose digits or text it touches
// is selected. A click that selected nothing drops the selection.
void selectDragged(Editor& editor, SelectionPane pane, int boxStart, int boxLength);

// Ctrl+A: every byte of the page shown.
void selectPage(Editor& editor);

// What to draw: the characters of each pane that show the selected bytes of the page shown
// (the hex pane's digit pairs and the blanks between them; the text pane's texts and the
// row breaks between them). Empty where the selection is off the page.
struct SelectionMarks {
    TextSpan hex;
    TextSpan text;
};
SelectionMarks selectionMarks(const Editor& editor);

// ----- copy

// The bytes as the hex pane shows them: "43 50 55".
std::u32string hexCopyText(std::span<const std::uint8_t> bytes);
// The bytes as the text pane shows them, without its row breaks, so that a paste in the text
// pane writes them back exactly: through the table's codec, each entry's text as the page
// reads it (the raw character without a table), an entry that runs past the last byte whole.
// A byte or entry whose text would not read back as itself (a text of two characters in the
// simple form, a stand-in the page shows, a text another entry reads first) is given as
// "<$XX>" for each of its bytes.
std::u32string tableCopyText(std::span<const std::uint8_t> document, std::size_t first, std::size_t length,
                             const CharTable* table);
// Ctrl+C in a pane: the selection as that pane shows it; empty without a selection.
std::u32string copyText(const Editor& editor, SelectionPane pane);

// ----- paste

// The bytes a clipboard text gives, and what of it gives none.
struct PasteBytes {
    std::vector<std::uint8_t> bytes;
    std::size_t droppedCount = 0;  // characters (hex: not hex digits nor blanks; text: no entry)
    std::u32string dropped;        // the first few of them, each once, in order
    bool loneDigit = false;        // hex: an odd last digit that makes no byte
};

// Hex digits in pairs, in either case; blanks and line ends between them are layout.
PasteBytes hexPasteBytes(std::u32string_view text);
// Through the table's codec: in the simple form each character's byte as typing writes
// (without a table each character of code 0 to 255 is that byte); in the standard form as the
// insert reads a script, the longest entry text at each place, switches written where a text
// needs them, line ends passed over unless the table names a line-break byte. "<$XX>" is the
// byte XX whatever the table holds.
PasteBytes tablePasteBytes(std::u32string_view text, const CharTable* table);

// The question asked before a paste that drops part of the clipboard; empty when nothing is
// dropped. UTF-8.
std::string pasteQuestion(SelectionPane pane, const PasteBytes& paste);
// The message when the clipboard gives no byte at all. UTF-8.
std::string pasteNothingMessage(SelectionPane pane);
// Where a paste writes from: the selection's first byte, the caret's byte without one.
std::size_t pasteOffset(const Editor& editor);
// The question asked before a paste of count bytes that would write over bytes after the
// selection or run past the file's end (saying how many of each); empty when it does
// neither. UTF-8.
std::string pasteOverrunQuestion(const Editor& editor, std::size_t count);

// Ctrl+V: writes the bytes over the document from the selection's first byte (the caret's
// byte without a selection), never past its end, as one undo step. The pasted bytes are then
// selected and the caret stands on the first. Returns how many were written.
std::size_t pasteBytes(Editor& editor, std::span<const std::uint8_t> bytes);

}  // namespace tessary
