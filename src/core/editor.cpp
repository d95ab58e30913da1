#include "core/editor.h"

#include <algorithm>

#include "core/hex_format.h"
#include "core/page_view.h"
#include "tables/table_codec.h"

namespace tessary {
namespace {

bool isTypedHexDigit(char32_t c) { return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f'); }

char32_t upper(char32_t c) { return c >= U'a' && c <= U'f' ? c - U'a' + U'A' : c; }

// Byte value of two digits as the hex pane shows them; -1 when they are not digits.
int twoDigitsValue(char32_t high, char32_t low) {
    const int h = hexDigitValue(high);
    const int l = hexDigitValue(low);
    return h < 0 || l < 0 ? -1 : h * 16 + l;
}

// Position of the last hex cell's high digit on a full page.
constexpr int kLastHighDigit = (kPageBytes - 1) * kHexCellChars;  // 765

// Page Up, Page Down, End, Home and the arrows: keys that move the caret.
bool isCaretKey(int keyCode) { return keyCode >= 33 && keyCode <= kKeyDown; }

}  // namespace

Editor::Editor(TextBox& txtHex, TextBox& txtTable) : m_txtHex(txtHex), m_txtTable(txtTable) { useCodec(); }

void Editor::useCodec() { m_codec = makeCodec(table()); }

PagePanes Editor::panes() const { return PagePanes{m_txtHex.text(), m_txtTable.text(), m_tokens}; }

void Editor::openDocument(Document document) {
    m_document = std::move(document);
    m_scrollMaximum = scrollMaximumFor(m_document.size());
    m_scrollValue = 0;
    // A digit typed into the last document belongs to no byte of this one.
    m_byteDone = true;
    m_hexCaret.reset();
    m_arrowRepeat = 0;
    m_selection.reset();
}

void Editor::setTable(CharTable table) {
    m_table = std::move(table);
    m_tableLoaded = true;
    useCodec();
}

void Editor::setNoTable() {
    m_table = CharTable();
    m_tableLoaded = false;
    useCodec();
}

void Editor::finishStartUp() {
    m_fileLoaded = true;
    m_scrollValue = 0;
    vScrHex_Change();
}

void Editor::notify() {
    if (m_observer) m_observer();
}

// ----- page view

void Editor::vScrHex_Change() {
    if (!m_fileLoaded) return;
    m_offset = m_scrollValue * kBytesPerRow;
    PageTexts page = buildPage(m_document.bytes(), m_offset, table());
    m_txtHex.setText(std::move(page.hex));
    m_txtTable.setText(std::move(page.text));
    m_tokens = std::move(page.tokens);
    m_label = offsetLabelText(m_offset);
    notify();
}

void Editor::setScrollValue(long long row) {
    row = std::clamp(row, 0LL, m_scrollMaximum);
    if (row == m_scrollValue) return;
    endTyping();  // the caret now stands on another byte
    m_scrollValue = row;
    vScrHex_Change();
}

// ----- caret synchronisation

void Editor::UpdateOffset() {
    const int h = m_txtHex.selStart();
    const int caretByte = (h + 1) / kHexCellChars;  // h / 3 rounded half to even
    m_txtTable.setSelStart(m_codec->textCaret(panes(), h));
    m_label = offsetLabelText(m_offset + caretByte);
    notify();
}

void Editor::selectBytes(std::size_t byteCount) {
    const int firstByte = (m_txtHex.selStart() + 1) / kHexCellChars;
    const auto first = static_cast<std::size_t>(m_offset + firstByte);
    m_selection = ByteSelection{first, std::min(first + byteCount, m_document.size())};
    const TextSpan span = textSpanOfBytes(m_document.bytes(), m_offset, table(), m_tokens, firstByte, byteCount);
    m_txtTable.setSelStart(span.start);
    m_txtTable.setSelLength(span.length);
    // The hex pane has no row breaks; its box cuts the selection at the page's end.
    const auto cells = std::min<std::size_t>(byteCount, kPageBytes);
    m_txtHex.setSelLength(cells == 0 ? 0 : static_cast<int>(cells) * kHexCellChars - 1);
}

void Editor::pinToHalfTypedByte() {
    m_txtHex.setSelLength(0);
    if (!m_byteDone && m_hexCaret) {
        m_txtHex.setSelStart(*m_hexCaret);
        m_txtHex.setSelLength(1);
    }
}

void Editor::txtHex_Click() {
    endTyping();
    const int h = m_txtHex.selStart();
    if (m_txtHex.charAt(h) == U' ') m_txtHex.setSelStart(h + 1);
    pinToHalfTypedByte();
    UpdateOffset();
}

void Editor::txtHex_KeyUp(int keyCode) {
    if (isCaretKey(keyCode)) endTyping();
    const int h = m_txtHex.selStart();
    if (m_txtHex.charAt(h) == U' ') {
        if (keyCode == kKeyLeft)
            m_txtHex.setSelStart(h - 1);
        else if (keyCode == kKeyRight)
            m_txtHex.setSelStart(h + 1);
    }
    pinToHalfTypedByte();
    UpdateOffset();
}

void Editor::txtTable_Click() {
    endTyping();
    if (const std::optional<int> byte = m_codec->clickedByte(panes(), m_txtTable.selStart())) moveHexCaretToByte(*byte);
    UpdateOffset();
}

void Editor::txtTable_KeyDown(int keyCode) {
    if (isCaretKey(keyCode)) endTyping();
    const int h = m_txtHex.selStart();
    const int n = m_arrowRepeat;
    switch (keyCode) {
        case kKeyLeft:
            if (h >= 3 * n + 3) ++m_arrowRepeat;
            break;
        case kKeyRight: ++m_arrowRepeat; break;
        case kKeyUp:
            if (h - kHexRowChars * n - kHexRowChars >= 0) ++m_arrowRepeat;
            break;
        case kKeyDown:
            if (h + kHexRowChars * n + kHexRowChars <= kLastHighDigit) ++m_arrowRepeat;
            break;
        default: break;
    }
}

void Editor::txtTable_KeyUp(int keyCode) {
    if (isCaretKey(keyCode)) endTyping();
    const int n = m_arrowRepeat;
    m_arrowRepeat = 0;
    if (const std::optional<TextKeyMove> move = m_codec->textKey(panes(), m_txtHex.selStart(), keyCode, n)) {
        if (move->toEntry)
            moveHexCaretToByte(move->hexCaret / kHexCellChars);
        else
            m_txtHex.setSelStart(move->hexCaret);
    }
    UpdateOffset();
}

// ----- byte editing

void Editor::txtHex_KeyPress(char32_t c) {
    m_txtHex.setSelLength(1);
    if (m_txtHex.selectedText() == U" ") {
        m_txtHex.setSelStart(m_txtHex.selStart() + 1);
        m_txtHex.setSelLength(1);
    }
    // After the last cell there is nothing to type into; no byte is left half typed.
    const bool onCell = m_txtHex.selLength() == 1;
    if (isTypedHexDigit(c) && onCell) {
        m_byteDone = false;
        m_txtHex.replaceSelection(std::u32string(1, upper(c)));
        m_txtHex.setSelLength(1);
    }
    if (m_txtHex.selectedText() == U" " && !m_byteDone) {
        const int h = m_txtHex.selStart() - 2;
        m_txtHex.setSelStart(h);
        m_txtHex.setSelLength(2);
        const std::u32string digits = m_txtHex.selectedText();
        const int value = digits.size() == 2 ? twoDigitsValue(digits[0], digits[1]) : -1;
        const int k = h / kHexCellChars;
        if (value >= 0)
            m_document.setByte(static_cast<std::size_t>(m_offset + k), static_cast<std::uint8_t>(value),
                               typing(TypedPane::Hex));
        m_hexCaret = kHexCellChars * k + kHexCellChars;
        vScrHex_Change();
        m_txtHex.setSelStart(*m_hexCaret);
        m_byteDone = true;
    }
    if (!onCell) {
        // No cell to type into: the digit does nothing, but a half-typed byte whose cell this
        // page does not have would pin the caret where no byte can ever be completed.
        const bool halfTypedOffPage = !m_byteDone && m_hexCaret && *m_hexCaret >= m_txtHex.length();
        if (isTypedHexDigit(c) && halfTypedOffPage) m_byteDone = true;
    } else if (!m_byteDone) {
        m_hexCaret = m_txtHex.selStart();
    }
    UpdateOffset();
}

bool Editor::txtTable_KeyPress(char32_t c) {
    // A codec that tells a refusal has the window beep; the simple form passes over it.
    const bool told = m_codec->refusalIsTold();
    const int p = m_txtTable.selStart();
    if (!told && p == m_txtTable.length()) return true;
    const int byte = m_codec->typedAt(panes(), p);
    // The logical table of the entry typed over.
    int table = 0;
    for (const PageToken& token : m_tokens)
        if (token.firstByte <= byte && byte < token.firstByte + token.byteCount) table = token.table;
    const std::optional<std::vector<std::uint8_t>> bytes = m_codec->typedBytes(c, table);
    if (!bytes && told) return false;
    if (bytes) {
        if (told && byte >= m_txtHex.length() / kHexCellChars) return false;  // past the page's last byte
        const long long target = m_offset + byte;
        const bool fits = target >= 0 && static_cast<std::size_t>(target) + bytes->size() <= m_document.size();
        if (!fits && told) return false;
        if (fits) {
            if (told) {
                m_document.overwrite(static_cast<std::size_t>(target), *bytes, typing(TypedPane::Text));
                vScrHex_Change();
                moveHexCaretToByte(byte + static_cast<int>(bytes->size()));
            } else {
                m_document.setByte(static_cast<std::size_t>(target), bytes->front(), typing(TypedPane::Text));
                vScrHex_Change();
                m_txtHex.setSelStart(kHexCellChars * byte + kHexCellChars);
            }
        }
    }
    UpdateOffset();
    return true;
}

void Editor::moveHexCaretToByte(int byte) {
    // A digit typed into another byte is given up, as the caret leaves that byte; the pane
    // shows the byte as it is again.
    if (!m_byteDone) {
        m_byteDone = true;
        vScrHex_Change();
    }
    m_txtHex.setSelLength(0);
    m_txtHex.setSelStart(std::clamp(kHexCellChars * byte, 0, m_txtHex.length()));
}

std::size_t Editor::overwrite(std::size_t offset, std::span<const std::uint8_t> bytes) {
    // A command's edit (an insert, a patch, a paste) is a step of its own, and ends the
    // typing: a digit typed before it belongs to no byte now.
    m_byteDone = true;
    return m_document.overwrite(offset, bytes);
}

// ----- history

bool Editor::undo() { return reveal(m_document.undo()); }

bool Editor::redo() { return reveal(m_document.redo()); }

bool Editor::reveal(std::optional<ChangedRange> changed) {
    if (!changed || !m_fileLoaded) return false;
    // The digit typed so far belonged to bytes that are no longer there.
    m_byteDone = true;
    const auto offset = static_cast<long long>(changed->offset);
    if (offset < m_offset || offset >= m_offset + kPageBytes)
        m_scrollValue = std::clamp(offset / kBytesPerRow, 0LL, m_scrollMaximum);
    vScrHex_Change();
    m_txtHex.setSelStart(static_cast<int>(kHexCellChars * (offset - m_offset)));
    UpdateOffset();
    return true;
}

}  // namespace tessary
