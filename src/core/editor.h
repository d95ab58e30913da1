#pragma once
// The main window's state and every rule of its two panes: the page view, caret
// synchronisation and byte editing. The window only turns its events into these calls.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/char_table.h"
#include "core/document.h"
#include "core/page_view.h"
#include "core/selection.h"
#include "core/text_box.h"

namespace tessary {

class TableCodec;
struct PagePanes;

// Key codes the rules know.
inline constexpr int kKeyLeft = 37;
inline constexpr int kKeyUp = 38;
inline constexpr int kKeyRight = 39;
inline constexpr int kKeyDown = 40;

class Editor {
public:
    Editor(TextBox& txtHex, TextBox& txtTable);

    // ----- start-up
    void openDocument(Document document);  // HexFile and the scroll range
    void setTable(CharTable table);        // TableLoaded := True
    void setNoTable();                     // TableLoaded := False (cancelled or unreadable table)
    void finishStartUp();                  // FileLoaded := True, page drawn from row 0

    // ----- page view
    // Redraws the page from the scroll value: both pane texts, Offset and the label.
    void vScrHex_Change();
    long long scrollValue() const { return m_scrollValue; }
    long long scrollMaximum() const { return m_scrollMaximum; }
    // Clamps to 0..scrollMaximum; redraws when the value changes.
    void setScrollValue(long long row);

    // ----- caret synchronisation
    void UpdateOffset();
    void txtHex_Click();
    void txtHex_KeyUp(int keyCode);
    void txtTable_Click();
    void txtTable_KeyDown(int keyCode);
    void txtTable_KeyUp(int keyCode);

    // Selects byteCount bytes from the hex caret's byte in both panes: the digit pairs and
    // the blanks between them in the hex pane, their texts and the row breaks between them in
    // the text pane. Both selections stop at the page's end.
    void selectBytes(std::size_t byteCount);

    // The byte selection (core/selection.h): kept across redraws, drawn by the window.
    const std::optional<ByteSelection>& selection() const { return m_selection; }
    void setSelection(std::optional<ByteSelection> selection) { m_selection = selection; }
    // The page's entries, standard-form tables only.
    const std::vector<PageToken>& pageTokens() const { return m_tokens; }

    // ----- byte editing
    void txtHex_KeyPress(char32_t c);
    // False when the character was refused and the window should beep: with a standard-form
    // table, a character no entry is, or an entry that would run past the document's end.
    bool txtTable_KeyPress(char32_t c);

    // ----- history
    // Typing in one pane at following bytes is one undo step; a click, a caret key, a
    // scroll, another command or a pause of kTypingPause ends it. The clock is the editor's
    // own so tests can move it.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void endTyping() { m_document.endTyping(); }
    // Take back the newest edit (a typed byte, a whole script insert) or make the newest
    // undone one again. The page then shows the first changed byte with the hex caret on
    // it, and a half-typed byte is given up. False when there is nothing to undo or redo.
    bool undo();
    bool redo();

    // ----- state
    const ByteBuffer& HexFile() const { return m_document.bytes(); }
    Document& document() { return m_document; }
    const Document& document() const { return m_document; }
    // Overwrites document bytes in place (never changes the length); returns how many were
    // written. The page is not redrawn.
    std::size_t overwrite(std::size_t offset, std::span<const std::uint8_t> bytes);

    bool TableLoaded() const { return m_tableLoaded; }
    bool FileLoaded() const { return m_fileLoaded; }
    const CharTable* table() const { return m_tableLoaded ? &m_table : nullptr; }
    CharTable& mutableTable() { return m_table; }  // for the kept table text only

    long long Offset() const { return m_offset; }
    bool ByteDone() const { return m_byteDone; }
    std::optional<int> HexCaret() const { return m_hexCaret; }
    int ArrowRepeat() const { return m_arrowRepeat; }
    const std::u32string& lblBytes() const { return m_label; }

    TextBox& txtHex() { return m_txtHex; }
    TextBox& txtTable() { return m_txtTable; }
    const TextBox& txtHex() const { return m_txtHex; }
    const TextBox& txtTable() const { return m_txtTable; }

    // Called after every redraw and every UpdateOffset, so a window can show the label,
    // the scroll value and the modified mark.
    void setViewObserver(std::function<void()> observer) { m_observer = std::move(observer); }

private:
    void notify();
    enum class TypedPane { Hex, Text };
    Typing typing(TypedPane pane) const { return Typing{static_cast<int>(pane), m_clock()}; }
    void pinToHalfTypedByte();
    bool reveal(std::optional<ChangedRange> changed);
    // The table's codec (each byte its character without a table) decides the caret rules.
    void useCodec();
    PagePanes panes() const;
    void moveHexCaretToByte(int byte);

    TextBox& m_txtHex;
    TextBox& m_txtTable;
    Document m_document;
    CharTable m_table;
    bool m_tableLoaded = true;
    bool m_fileLoaded = false;
    bool m_byteDone = true;
    std::optional<int> m_hexCaret;
    int m_arrowRepeat = 0;
    long long m_offset = 0;
    long long m_scrollValue = 0;
    long long m_scrollMaximum = 0;
    std::u32string m_label = U"Offset:";
    std::function<void()> m_observer;
    Clock m_clock = [] { return std::chrono::steady_clock::now(); };
    std::shared_ptr<const TableCodec> m_codec;
    std::vector<PageToken> m_tokens;  // the page's entries
    std::optional<ByteSelection> m_selection;
};

}  // namespace tessary
