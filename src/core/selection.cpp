/*
 * Tracks a byte selection across the hex pane and the table's text pane, and copies and pastes
 * through it. A shifted caret key sets the anchor at key down and moves the far end at key up; a
 * drag maps a character box to bytes on the page, and selectionMarks maps the selection back to
 * both panes. A paste reads clipboard text into PasteBytes, asks about dropped characters and
 * overruns, then overwrites bytes in place without ever changing the file's length.
 */
#include "core/selection.h"

#include <algorithm>

#include "core/char_table.h"
#include "core/editor.h"
#include "core/hex_format.h"
#include "core/text_codec.h"
#include "tables/table_codec.h"

namespace tessary {
namespace {

constexpr int kKeyTab = 9;
constexpr int kKeyShift = 16;
constexpr int kKeyCapsLock = 20;
constexpr int kKeyPageUp = 33;
// At most this many distinct dropped characters are listed in the paste question; the rest are
// only counted.
constexpr std::size_t kDroppedShown = 5;

// Page Up, Page Down, End, Home and the arrows.
bool isCaretKey(int keyCode) { return keyCode >= kKeyPageUp && keyCode <= kKeyDown; }
// Shift, Ctrl, Alt, Pause and Caps Lock, Tab (the focus moves) and keys without a code.
bool leavesSelection(int keyCode) {
    return keyCode == 0 || keyCode == kKeyTab || (keyCode >= kKeyShift && keyCode <= kKeyCapsLock);
}

// Counted from the hex pane's text, so a short last page of the file gives fewer bytes than a full
// page.
std::size_t pageBytesShown(const Editor& editor) {
    return static_cast<std::size_t>(editor.txtHex().length() / kHexCellChars);
}

// Every dropped character is counted, but a repeat or a sixth distinct one is not listed.
void noteDropped(PasteBytes& paste, char32_t c) {
    ++paste.droppedCount;
    if (paste.dropped.size() < kDroppedShown && paste.dropped.find(c) == std::u32string::npos) paste.dropped += c;
}

// A dropped character as the question names it.
std::string shownCharacter(char32_t c) {
    if (c == U'\n' || c == U'\r') return "line end";
    if (c == U'\t') return "tab";
    if (c == U' ') return "blank";
    return "\"" + toUtf8(std::u32string(1, c)) + "\"";
}

std::string plural(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// ----- what is selected

std::size_t caretOffset(const Editor& editor) {
    // A negative selStart counts as 0.
    const int h = std::max(0, editor.txtHex().selStart());
    // The +1 makes a caret on a cell's last character (the blank after its digits) count as the
    // next byte.
    const auto offset = static_cast<std::size_t>(editor.Offset()) + static_cast<std::size_t>((h + 1) / kHexCellChars);
    // Clamped to the size, so a caret past the last byte gives the file's size.
    return std::min(offset, editor.HexFile().size());
}

// Runs before the caret moves: an unshifted or non-caret key drops the selection, while a shifted
// caret key anchors a new one at the current caret and keeps the anchor of one already there.
void selectionKeyDown(Editor& editor, int keyCode, bool shift) {
    if (leavesSelection(keyCode)) return;
    if (!isCaretKey(keyCode) || !shift) {
        editor.setSelection(std::nullopt);
        return;
    }
    if (!editor.selection()) {
        const std::size_t caret = caretOffset(editor);
        editor.setSelection(ByteSelection{caret, caret});
    }
}

// Runs after the caret has moved, stretching the selection from its anchor to the new caret.
void selectionKeyUp(Editor& editor, int keyCode, bool shift) {
    const auto& selection = editor.selection();
    if (!shift || !isCaretKey(keyCode) || !selection) return;
    editor.setSelection(ByteSelection{selection->anchor, caretOffset(editor)});
}

// The hex pane maps box columns to cells by division; the text pane tests each shown byte's span,
// a byte with no text counting only when its place lies strictly inside the box.
void selectDragged(Editor& editor, SelectionPane pane, int boxStart, int boxLength) {
    const auto offset = static_cast<std::size_t>(editor.Offset());
    if (boxLength <= 0 || boxStart < 0) {
        editor.setSelection(std::nullopt);
        return;
    }
    const int boxEnd = boxStart + boxLength;
    int firstByte = -1;
    int lastByte = -1;
    if (pane == SelectionPane::Hex) {
        firstByte = boxStart / kHexCellChars;
        // boxEnd is exclusive, so a box ending inside a cell takes that cell.
        lastByte = (boxEnd - 1) / kHexCellChars;
        // A selection of the blank after a cell alone touches no digit.
        if (boxLength == 1 && boxStart % kHexCellChars == kHexCellChars - 1) lastByte = -1;
        // Keeps a drag past the last cell within the bytes actually shown.
        lastByte = std::min(lastByte, static_cast<int>(pageBytesShown(editor)) - 1);
    } else {
        const int count = static_cast<int>(pageBytesShown(editor));
        for (int k = 0; k < count; ++k) {
            const TextSpan span =
                textSpanOfBytes(editor.HexFile(), editor.Offset(), editor.table(), editor.pageTokens(), k, 1);
            const bool touched = span.length > 0 ? span.start < boxEnd && span.start + span.length > boxStart
                                                 : span.start > boxStart && span.start < boxEnd;
            if (!touched) continue;
            if (firstByte < 0) firstByte = k;
            lastByte = k;
        }
    }
    // Also catches the lone-blank case (lastByte -1) and a box lying wholly past the page's bytes.
    if (firstByte < 0 || lastByte < firstByte) {
        editor.setSelection(std::nullopt);
        return;
    }
    // The selection's end is exclusive: one past the last touched byte.
    editor.setSelection(
        ByteSelection{offset + static_cast<std::size_t>(firstByte), offset + static_cast<std::size_t>(lastByte) + 1});
}

void selectPage(Editor& editor) {
    const auto offset = static_cast<std::size_t>(editor.Offset());
    editor.setSelection(ByteSelection{offset, offset + pageBytesShown(editor)});
}

SelectionMarks selectionMarks(const Editor& editor) {
    const auto& selection = editor.selection();
    if (!selection || selection->empty()) return {};
    const auto offset = static_cast<std::size_t>(editor.Offset());
    const std::size_t pageEnd = offset + pageBytesShown(editor);
    // The selection is clipped to the page; a selection wholly off the page marks nothing.
    const std::size_t first = std::max(selection->first(), offset);
    const std::size_t end = std::min(selection->first() + selection->length(), pageEnd);
    if (first >= end) return {};
    const int firstByte = static_cast<int>(first - offset);
    const std::size_t count = end - first;
    SelectionMarks marks;
    // The -1 leaves out the blank after the last selected cell.
    marks.hex = {firstByte * kHexCellChars, static_cast<int>(count) * kHexCellChars - 1};
    marks.text =
        textSpanOfBytes(editor.HexFile(), editor.Offset(), editor.table(), editor.pageTokens(), firstByte, count);
    return marks;
}

// ----- copy

std::u32string hexCopyText(std::span<const std::uint8_t> bytes) {
    // Three characters a byte: two digits and one separating blank, with none after the last.
    std::u32string text;
    text.reserve(bytes.size() * 3);
    for (const std::uint8_t b : bytes) {
        if (!text.empty()) text += U' ';
        text += hex2(b);
    }
    return text;
}

std::u32string tableCopyText(std::span<const std::uint8_t> document, std::size_t first, std::size_t length,
                             const CharTable* table) {
    return makeCodec(table)->copyText(document, first, length);
}

std::u32string copyText(const Editor& editor, SelectionPane pane) {
    const auto& selection = editor.selection();
    if (!selection || selection->empty()) return {};
    const auto bytes = std::span<const std::uint8_t>(editor.HexFile());
    // Clamped to the document, so only bytes that exist are copied.
    const std::size_t first = std::min(selection->first(), bytes.size());
    const std::size_t length = std::min(selection->length(), bytes.size() - first);
    if (pane == SelectionPane::Hex) return hexCopyText(bytes.subspan(first, length));
    return tableCopyText(bytes, first, length, editor.table());
}

// ----- paste

PasteBytes hexPasteBytes(std::u32string_view text) {
    // Digits pair up high then low. Whitespace is skipped silently and other characters are
    // dropped, neither breaking a pair: "4 g1" gives 0x41 with "g" dropped.
    PasteBytes paste;
    int high = -1;
    for (const char32_t c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0) {
            if (c != U' ' && c != U'\t' && c != U'\r' && c != U'\n') noteDropped(paste, c);
            continue;
        }
        if (high < 0) {
            high = digit;
        } else {
            paste.bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    // An odd digit count leaves the last digit unpaired; it is reported, not pasted.
    paste.loneDigit = high >= 0;
    return paste;
}

PasteBytes tablePasteBytes(std::u32string_view text, const CharTable* table) {
    PasteReading reading = makeCodec(table)->pasteReading(text);
    PasteBytes paste;
    paste.bytes = std::move(reading.bytes);
    // uncovered holds positions in text, so the dropped characters are taken from it.
    for (const std::size_t at : reading.uncovered) noteDropped(paste, text[at]);
    return paste;
}

std::string pasteQuestion(SelectionPane pane, const PasteBytes& paste) {
    // An empty string means no question is needed.
    if (paste.droppedCount == 0 && !paste.loneDigit) return {};
    std::string text = "The clipboard holds ";
    if (paste.droppedCount > 0) {
        text += plural(paste.droppedCount, "character", "characters");
        if (pane == SelectionPane::Hex)
            text += paste.droppedCount == 1 ? " that is not a hex digit" : " that are not hex digits";
        else
            text += " the table cannot write";
        text += " (";
        for (std::size_t i = 0; i < paste.dropped.size(); ++i) {
            if (i > 0) text += ", ";
            text += shownCharacter(paste.dropped[i]);
        }
        if (paste.droppedCount > paste.dropped.size()) text += "...";
        text += ")";
    }
    if (paste.loneDigit)
        text += std::string(paste.droppedCount > 0 ? " and" : "") + " a last hex digit without its pair";
    text += ".\n\nPaste the " + plural(paste.bytes.size(), "byte", "bytes") + " the rest gives, leaving " +
            (paste.droppedCount + (paste.loneDigit ? 1 : 0) == 1 ? "that" : "those") + " out?";
    return text;
}

std::string pasteNothingMessage(SelectionPane pane) {
    return pane == SelectionPane::Hex ? "Nothing was pasted: the clipboard holds no pair of hex digits."
                                      : "Nothing was pasted: the table can write none of the clipboard's characters.";
}

std::size_t pasteOffset(const Editor& editor) {
    const auto& selection = editor.selection();
    // A non-empty selection pastes at its start, otherwise at the caret.
    return selection && !selection->empty() ? selection->first() : caretOffset(editor);
}

std::string pasteOverrunQuestion(const Editor& editor, std::size_t count) {
    const std::size_t at = pasteOffset(editor);
    const std::size_t size = editor.HexFile().size();
    // Room runs from the paste's offset to the file's end; an offset at or past the end leaves
    // none.
    const std::size_t room = at < size ? size - at : 0;
    const std::size_t written = std::min(count, room);
    const auto& selection = editor.selection();
    const std::size_t selected = selection ? selection->length() : 0;
    // Only bytes past a non-empty selection count: 4 bytes over a 2-byte selection write 2 after
    // it.
    const std::size_t after = selected > 0 && written > selected ? written - selected : 0;
    // Fits both the selection and the file: no question. For size 100, offset 95 and 10 bytes,
    // room is 5, so only the first 5 are offered.
    if (after == 0 && written == count) return {};
    std::string text = "The clipboard gives " + plural(count, "byte", "bytes");
    if (after > 0)
        text += " and " + plural(selected, "byte is", "bytes are") + " selected: the paste would also write over the " +
                plural(after, "byte", "bytes") + " after the selection.";
    else
        text += ".";
    if (written < count)
        text += " The file ends " + plural(room, "byte", "bytes") + " after where the paste begins, and a paste " +
                "never changes the file's length: the last " + std::to_string(count - written) +
                " would not be written.";
    text += "\n\n" + (written < count ? "Paste the first " + plural(written, "byte", "bytes") + "?"
                                      : "Paste all " + plural(count, "byte", "bytes") + "?");
    return text;
}

std::size_t pasteBytes(Editor& editor, std::span<const std::uint8_t> bytes) {
    const std::size_t at = pasteOffset(editor);
    const std::size_t size = editor.HexFile().size();
    // Nothing is written at or past the end of the file, or for an empty paste.
    if (at >= size || bytes.empty()) return 0;
    // Cut to the room left, since a paste never grows the file.
    const std::size_t written = editor.overwrite(at, bytes.first(std::min(bytes.size(), size - at)));
    // The pasted bytes become the selection.
    editor.setSelection(ByteSelection{at, at + written});
    // The first pasted byte is on the page, the caret on it.
    const auto offset = static_cast<std::size_t>(editor.Offset());
    // The page scrolls only when the first pasted byte is off it, to the row holding that byte.
    if (at < offset || at >= offset + kPageBytes) editor.setScrollValue(static_cast<long long>(at / kBytesPerRow));
    editor.vScrHex_Change();
    // Set after the scroll handler, as the cell is counted from the page offset that may have
    // moved.
    editor.txtHex().setSelStart(static_cast<int>(at - static_cast<std::size_t>(editor.Offset())) * kHexCellChars);
    editor.UpdateOffset();
    return written;
}

}  // namespace tessary
