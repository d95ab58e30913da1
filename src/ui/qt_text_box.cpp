#include "ui/qt_text_box.h"

#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>

namespace tessary {
namespace {

constexpr char32_t kControlStandIn = U'\u00B7';  // one cell in the pane's font
constexpr char32_t kBlankStandIn = U'\u00A0';    // a blank that never hangs past the wrap

// Characters that draw as nothing or break the line in a QTextEdit.
bool drawsAsNothing(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF ||
           (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF;
}

void appendCharacter(QString& out, char32_t c) {
    if (c >= 0x10000) {
        const char32_t v = c - 0x10000;
        out.append(QChar(static_cast<char16_t>(0xD800 + (v >> 10))));
        out.append(QChar(static_cast<char16_t>(0xDC00 + (v & 0x3FF))));
    } else {
        out.append(QChar(static_cast<char16_t>(c)));
    }
}

}  // namespace

QtTextBox::QtTextBox(QTextEdit& edit, bool keepBlanks) : m_edit(edit), m_keepBlanks(keepBlanks) { rebuild(); }

QString QtTextBox::widgetText(const std::u32string& text, std::vector<int>* widgetPositions, bool keepBlanks) {
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    if (widgetPositions) widgetPositions->assign(text.size() + 1, 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (widgetPositions) (*widgetPositions)[i] = static_cast<int>(out.size());
        const char32_t c = text[i];
        if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') {
            // One paragraph break in the widget; the position between CR and LF has none.
            if (widgetPositions) (*widgetPositions)[i + 1] = static_cast<int>(out.size());
            out.append(QLatin1Char('\n'));
            ++i;
            continue;
        }
        if (c == U' ' && !keepBlanks)
            appendCharacter(out, kBlankStandIn);
        else if (drawsAsNothing(c))
            appendCharacter(out, kControlStandIn);
        else
            appendCharacter(out, c);
    }
    if (widgetPositions) widgetPositions->back() = static_cast<int>(out.size());
    return out;
}

void QtTextBox::rebuild() {
    m_edit.setPlainText(widgetText(m_text, &m_widgetPos, m_keepBlanks));
    m_ruleStart = 0;
    m_ruleLength = 0;
    remember();
}

void QtTextBox::remember() {
    const QTextCursor cursor = m_edit.textCursor();
    m_widgetAnchorSet = cursor.anchor();
    m_widgetCursorSet = cursor.position();
}

bool QtTextBox::widgetUnchanged() const {
    const QTextCursor cursor = m_edit.textCursor();
    return cursor.anchor() == m_widgetAnchorSet && cursor.position() == m_widgetCursorSet;
}

int QtTextBox::toWidget(int rulePosition) const {
    rulePosition = std::clamp(rulePosition, 0, static_cast<int>(m_text.size()));
    return m_widgetPos[static_cast<std::size_t>(rulePosition)];
}

int QtTextBox::toRule(int widgetPosition) const {
    const auto found = std::lower_bound(m_widgetPos.begin(), m_widgetPos.end(), widgetPosition);
    if (found == m_widgetPos.end()) return static_cast<int>(m_text.size());
    return static_cast<int>(found - m_widgetPos.begin());
}

void QtTextBox::setText(std::u32string text) {
    m_text = std::move(text);
    rebuild();
}

int QtTextBox::selStart() const {
    if (widgetUnchanged()) return m_ruleStart;
    const QTextCursor cursor = m_edit.textCursor();
    return toRule(std::min(cursor.anchor(), cursor.position()));
}

int QtTextBox::selLength() const {
    if (widgetUnchanged()) return m_ruleLength;
    const QTextCursor cursor = m_edit.textCursor();
    return toRule(std::max(cursor.anchor(), cursor.position())) - toRule(std::min(cursor.anchor(), cursor.position()));
}

void QtTextBox::selectRule(int start, int length) {
    const int size = static_cast<int>(m_text.size());
    m_ruleStart = std::clamp(start, 0, size);
    m_ruleLength = std::clamp(length, 0, size - m_ruleStart);
    QTextCursor cursor = m_edit.textCursor();
    cursor.setPosition(toWidget(m_ruleStart));
    if (m_ruleLength > 0) cursor.setPosition(toWidget(m_ruleStart + m_ruleLength), QTextCursor::KeepAnchor);
    m_edit.setTextCursor(cursor);
    remember();
}

void QtTextBox::setSelStart(int start) { selectRule(start, 0); }

void QtTextBox::setSelLength(int length) { selectRule(selStart(), length); }

void QtTextBox::replaceSelection(const std::u32string& replacement) {
    const int start = selStart();
    const int length = selLength();
    m_text.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(length), replacement);
    rebuild();
    selectRule(start + static_cast<int>(replacement.size()), 0);
}

void QtTextBox::showMark(int start, int length) {
    QList<QTextEdit::ExtraSelection> marks;
    if (length > 0) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(m_edit.document());
        mark.cursor.setPosition(toWidget(start));
        mark.cursor.setPosition(toWidget(start + length), QTextCursor::KeepAnchor);
        const QPalette& colours = m_edit.palette();
        mark.format.setBackground(colours.color(QPalette::Active, QPalette::Highlight));
        mark.format.setForeground(colours.color(QPalette::Active, QPalette::HighlightedText));
        marks.append(mark);
    }
    m_edit.setExtraSelections(marks);
}

}  // namespace tessary
