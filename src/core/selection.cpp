#include "core/selection.h"

#include <algorithm>

#include "core/char_table.h"
#include "core/editor.h"
#include "core/hex_format.h"
#include "core/text_codec.h"
#include "tables/standard_table.h"

namespace tessary {
namespace {

constexpr int kKeyTab = 9;
constexpr int kKeyShift = 16;
constexpr int kKeyCapsLock = 20;
constexpr int kKeyPageUp = 33;
constexpr std::size_t kDroppedShown = 5;

// Page Up, Page Down, End, Home and the arrows.
bool isCaretKey(int keyCode) { return keyCode >= kKeyPageUp && keyCode <= kKeyDown; }
// Shift, Ctrl, Alt, Pause and Caps Lock, Tab (the focus moves) and keys without a code.
bool leavesSelection(int keyCode) {
    return keyCode == 0 || keyCode == kKeyTab || (keyCode >= kKeyShift && keyCode <= kKeyCapsLock);
}

std::size_t pageBytesShown(const Editor& editor) {
    return static_cast<std::size_t>(editor.txtHex().length() / kHexCellChars);
}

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

// What the paste reads at one place of the clipboard's text.
struct PasteUnit {
    std::size_t length = 0;  // characters read; 0 when nothing there gives a byte
    int entry = -1;          // standard form: the entry whose key is written
    std::uint8_t byte = 0;   // otherwise the byte written
};

// "<$XX>", the raw-byte form scripts use, reads as that byte before anything the table has,
// so a copied byte whose text would not read back as itself still pastes exactly.
constexpr std::size_t kRawFormLength = 5;
std::optional<std::uint8_t> rawForm(std::u32string_view text) {
    if (text.size() < kRawFormLength || text[0] != U'<' || text[1] != U'$' || text[4] != U'>') return std::nullopt;
    const int high = hexDigitValue(text[2]);
    const int low = hexDigitValue(text[3]);
    if (high < 0 || low < 0) return std::nullopt;
    return static_cast<std::uint8_t>(high * 16 + low);
}

std::u32string rawFormText(std::uint8_t b) { return U"<$" + hex2(b) + U">"; }

PasteUnit readPasteUnit(std::u32string_view text, const CharTable* table) {
    if (const auto raw = rawForm(text)) return {kRawFormLength, -1, *raw};
    const char32_t c = text.front();
    if (const StandardTable* coded = table ? table->standard() : nullptr) {
        const StandardMatch match = coded->matchText(text);
        if (match.entry >= 0 && match.length > 0) return {match.length, match.entry, 0};
    } else if (table) {
        if (const auto value = table->typedByte(c)) return {1, -1, *value};
    } else if (c <= 0xFF) {
        return {1, -1, static_cast<std::uint8_t>(c)};
    }
    return {};
}

// Whether pasting text, with next after it, reads back exactly bytes as its first unit.
bool readsBackAs(std::u32string_view text, std::u32string_view next, std::span<const std::uint8_t> bytes,
                 const CharTable* table) {
    if (text.empty()) return false;
    const std::u32string both = std::u32string(text) + std::u32string(next);
    const PasteUnit unit = readPasteUnit(both, table);
    if (unit.length != text.size()) return false;
    if (unit.entry < 0) return bytes.size() == 1 && bytes[0] == unit.byte;
    const auto& key = table->standard()->entries()[static_cast<std::size_t>(unit.entry)].bytes;
    return std::equal(key.begin(), key.end(), bytes.begin(), bytes.end());
}

}  // namespace

// ----- what is selected

std::size_t caretOffset(const Editor& editor) {
    const int h = std::max(0, editor.txtHex().selStart());
    const auto offset = static_cast<std::size_t>(editor.Offset()) + static_cast<std::size_t>((h + 1) / kHexCellChars);
    return std::min(offset, editor.HexFile().size());
}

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

void selectionKeyUp(Editor& editor, int keyCode, bool shift) {
    const auto& selection = editor.selection();
    if (!shift || !isCaretKey(keyCode) || !selection) return;
    editor.setSelection(ByteSelection{selection->anchor, caretOffset(editor)});
}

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
        lastByte = (boxEnd - 1) / kHexCellChars;
        // A selection of the blank after a cell alone touches no digit.
        if (boxLength == 1 && boxStart % kHexCellChars == kHexCellChars - 1) lastByte = -1;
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
    if (firstByte < 0 || lastByte < firstByte) {
        editor.setSelection(std::nullopt);
        return;
    }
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
    const std::size_t first = std::max(selection->first(), offset);
    const std::size_t end = std::min(selection->first() + selection->length(), pageEnd);
    if (first >= end) return {};
    const int firstByte = static_cast<int>(first - offset);
    const std::size_t count = end - first;
    SelectionMarks marks;
    marks.hex = {firstByte * kHexCellChars, static_cast<int>(count) * kHexCellChars - 1};
    marks.text =
        textSpanOfBytes(editor.HexFile(), editor.Offset(), editor.table(), editor.pageTokens(), firstByte, count);
    return marks;
}

// ----- copy

std::u32string hexCopyText(std::span<const std::uint8_t> bytes) {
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
    first = std::min(first, document.size());
    const std::size_t end = first + std::min(length, document.size() - first);
    const StandardTable* coded = table ? table->standard() : nullptr;
    // The bytes as the page reads them: the longest key at each place, a byte without one alone.
    struct Unit {
        std::size_t start = 0;
        std::size_t length = 1;
        std::u32string shown;
    };
    std::vector<Unit> units;
    std::size_t longestText = 1;
    for (std::size_t k = first; k < end;) {
        Unit unit{k, 1, {}};
        if (coded) {
            const StandardMatch match = coded->matchBytes(document.subspan(k));
            unit.length = std::max<std::size_t>(1, match.length);
            unit.shown = match.entry >= 0 ? std::u32string(coded->shownText(match.entry)) : U"#";
        } else {
            unit.shown = table ? table->displayText(document[k]) : std::u32string(1, rawDisplayCharacter(document[k]));
        }
        longestText = std::max(longestText, unit.shown.size());
        units.push_back(std::move(unit));
        k += units.back().length;
    }
    if (coded)
        for (const StandardEntry& entry : coded->entries()) longestText = std::max(longestText, entry.text.size());
    // From the last unit back, so what follows each is known: a text that would not paste back
    // as its own bytes (a stand-in, a text another entry or its neighbour reads otherwise) is
    // copied in the raw-byte form. A paste reads no further ahead than the longest entry text.
    const std::size_t lookahead = std::max(longestText, kRawFormLength);
    std::vector<std::u32string> pieces;  // last unit first
    for (auto unit = units.rbegin(); unit != units.rend(); ++unit) {
        std::u32string next;
        for (auto piece = pieces.rbegin(); piece != pieces.rend() && next.size() < lookahead; ++piece) next += *piece;
        const auto bytes = document.subspan(unit->start, unit->length);
        if (readsBackAs(unit->shown, next, bytes, table)) {
            pieces.push_back(std::move(unit->shown));
            continue;
        }
        std::u32string raw;
        for (const std::uint8_t b : bytes) raw += rawFormText(b);
        pieces.push_back(std::move(raw));
    }
    std::u32string text;
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) text += *piece;
    return text;
}

std::u32string copyText(const Editor& editor, SelectionPane pane) {
    const auto& selection = editor.selection();
    if (!selection || selection->empty()) return {};
    const auto bytes = std::span<const std::uint8_t>(editor.HexFile());
    const std::size_t first = std::min(selection->first(), bytes.size());
    const std::size_t length = std::min(selection->length(), bytes.size() - first);
    if (pane == SelectionPane::Hex) return hexCopyText(bytes.subspan(first, length));
    return tableCopyText(bytes, first, length, editor.table());
}

// ----- paste

PasteBytes hexPasteBytes(std::u32string_view text) {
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
    paste.loneDigit = high >= 0;
    return paste;
}

PasteBytes tablePasteBytes(std::u32string_view text, const CharTable* table) {
    PasteBytes paste;
    const StandardTable* coded = table ? table->standard() : nullptr;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = text[i];
        // A line end copied from elsewhere is one character to name, not two.
        if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') {
            ++i;
            continue;
        }
        const PasteUnit unit = readPasteUnit(text.substr(i), table);
        if (unit.length == 0) {
            noteDropped(paste, c);
            ++i;
            continue;
        }
        if (unit.entry >= 0) {
            const auto& key = coded->entries()[static_cast<std::size_t>(unit.entry)].bytes;
            paste.bytes.insert(paste.bytes.end(), key.begin(), key.end());
        } else {
            paste.bytes.push_back(unit.byte);
        }
        i += unit.length;
    }
    return paste;
}

std::string pasteQuestion(SelectionPane pane, const PasteBytes& paste) {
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
    return selection && !selection->empty() ? selection->first() : caretOffset(editor);
}

std::string pasteOverrunQuestion(const Editor& editor, std::size_t count) {
    const std::size_t at = pasteOffset(editor);
    const std::size_t size = editor.HexFile().size();
    const std::size_t room = at < size ? size - at : 0;
    const std::size_t written = std::min(count, room);
    const auto& selection = editor.selection();
    const std::size_t selected = selection ? selection->length() : 0;
    const std::size_t after = selected > 0 && written > selected ? written - selected : 0;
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
    if (at >= size || bytes.empty()) return 0;
    const std::size_t written = editor.overwrite(at, bytes.first(std::min(bytes.size(), size - at)));
    editor.setSelection(ByteSelection{at, at + written});
    // The first pasted byte is on the page, the caret on it.
    const auto offset = static_cast<std::size_t>(editor.Offset());
    if (at < offset || at >= offset + kPageBytes) editor.setScrollValue(static_cast<long long>(at / kBytesPerRow));
    editor.vScrHex_Change();
    editor.txtHex().setSelStart(static_cast<int>(at - static_cast<std::size_t>(editor.Offset())) * kHexCellChars);
    editor.UpdateOffset();
    return written;
}

}  // namespace tessary
