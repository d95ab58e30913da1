#include "ui/qt_pane.h"

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextLayout>
#include <QWheelEvent>

#include "core/editor.h"

namespace tessary {
namespace {
constexpr int kReleaseHoldBackMs = 30;
constexpr int kWheelRowsPerStep = 3;

// Names the physical key, so a key-up matches its key-down even when a modifier changed in
// between (Shift+1 goes down as "!" and may come up as "1"). Synthesised events have no
// scan code and are matched by their key.
quint64 keyIdentity(const QKeyEvent& event) {
    if (event.nativeScanCode() != 0) return (quint64{1} << 32) | event.nativeScanCode();
    return static_cast<quint32>(event.key());
}

// Table texts are often Japanese, which the fixed-pitch font lacks. Left to itself the system
// picks a fallback by the locale and may take a proportional face (kanji do in the C locale),
// so a monospaced CJK face (a full-width character is two of its half-width cells) is named
// after the fixed-pitch one, at the pane's size. A list on this font rather than a font
// substitution, which would reach every box of the program. "Courier New" may be an alias,
// and a list skips to the first family really installed: it starts with the family the alias
// resolves to.
QFont withCjkFallback(const QFont& fixedPitch) {
    QFont font = fixedPitch;
    font.setFamilies({QFontInfo(fixedPitch).family(), QStringLiteral("Noto Sans Mono CJK JP")});
    return font;
}

// Where the first row's baseline lies in a document, laying it out first.
qreal firstBaseline(QTextDocument& document) {
    const QTextBlock block = document.firstBlock();
    const QRectF box = document.documentLayout()->blockBoundingRect(block);
    const QTextLine line = block.layout()->lineAt(0);
    return box.top() + line.y() + line.ascent();
}
}  // namespace

int ruleKeyCode(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Left: return kKeyLeft;
        case Qt::Key_Up: return kKeyUp;
        case Qt::Key_Right: return kKeyRight;
        case Qt::Key_Down: return kKeyDown;
        case Qt::Key_Backspace: return 8;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return 9;
        case Qt::Key_Return:
        case Qt::Key_Enter: return 13;
        case Qt::Key_Shift: return 16;
        case Qt::Key_Control: return 17;
        case Qt::Key_Alt: return 18;
        case Qt::Key_Pause: return 19;
        case Qt::Key_CapsLock: return 20;
        case Qt::Key_Escape: return 27;
        case Qt::Key_Space: return 32;
        case Qt::Key_PageUp: return 33;
        case Qt::Key_PageDown: return 34;
        case Qt::Key_End: return 35;
        case Qt::Key_Home: return 36;
        case Qt::Key_Insert: return 45;
        case Qt::Key_Delete: return 46;
        default: break;
    }
    // Letters and digits: Qt's key values are the upper-case character codes.
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)) return qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 112 + (qtKey - Qt::Key_F1);
    return 0;  // a key without a code of its own
}

QtPane::QtPane(Kind kind, QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    // Read-only boxes move no caret on arrows unless keyboard selection is allowed.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    setAcceptRichText(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);

    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSizeF(8.25);
    if (kind == Kind::Text) font = withCjkFallback(font);
    setFont(font);
    document()->setDefaultFont(font);
    m_baseFont = font;
    m_baseMargin = document()->documentMargin();
    m_textKind = kind == Kind::Text;

    if (kind == Kind::Hex) {
        // 16 cells of "XX " to a visual line.
        setLineWrapMode(QTextEdit::FixedColumnWidth);
        setLineWrapColumnOrWidth(48);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    } else {
        // A row stays one line beside its hex row: one longer than the pane (long table
        // texts) runs past the edge, and the pane scrolls sideways to the caret.
        setLineWrapMode(QTextEdit::NoWrap);
        measureRows();
        connect(this, &QTextEdit::textChanged, this, &QtPane::fitRows);
        fitRows();
    }

    // Keep the selection visible while another box has the focus.
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(colours);

    m_holdBackReleases = QGuiApplication::platformName() == QLatin1String("xcb");
    m_releaseTimer.setSingleShot(true);
    m_releaseTimer.setInterval(kReleaseHoldBackMs);
    connect(&m_releaseTimer, &QTimer::timeout, this, &QtPane::flushPendingRelease);
}

// A fallback face is taller than the fixed-pitch font, and a row showing one would be taller
// than a hex row: every row gets the height of a row of the fixed-pitch font, measured on a
// document of its own (the pane lays itself out only once it has a size). A fixed height
// places the baseline by a rule of its own; the top margin moves it back to where a row of
// the fixed-pitch font has it, as in the hex pane.
void QtPane::measureRows() {
    QTextDocument probe;
    probe.setDefaultFont(font());
    probe.setPlainText(QStringLiteral("0"));
    const qreal naturalBaseline = firstBaseline(probe);
    m_rowFormat.setLineHeight(probe.firstBlock().layout()->lineAt(0).height(), QTextBlockFormat::FixedHeight);
    QTextCursor(&probe).mergeBlockFormat(m_rowFormat);
    m_rowTopMargin = document()->documentMargin() - (firstBaseline(probe) - naturalBaseline);
}

void QtPane::setScale(double factor) {
    QFont scaled = m_baseFont;
    scaled.setPointSizeF(m_baseFont.pointSizeF() * factor);
    setFont(scaled);
    document()->setDefaultFont(scaled);
    document()->setDocumentMargin(m_baseMargin * factor);
    if (m_textKind) {
        measureRows();
        fitRows();
    }
}

void QtPane::fitRows() {
    if (m_fittingRows) return;  // the formats set here change the text too
    const QScopedValueRollback fitting(m_fittingRows, true);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(m_rowFormat);
    QTextFrameFormat frame = document()->rootFrame()->frameFormat();
    frame.setTopMargin(m_rowTopMargin);
    document()->rootFrame()->setFrameFormat(frame);
}

void QtPane::flushPendingRelease() {
    if (!m_hasPendingRelease) return;
    m_hasPendingRelease = false;
    m_releaseTimer.stop();
    emit keyUp(ruleKeyCode(m_pendingKey));
}

bool QtPane::event(QEvent* event) {
    // A text box claims Copy, Paste and Select All for itself; the window's commands act on
    // the byte selection instead.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste) ||
            key->matches(QKeySequence::SelectAll)) {
            event->ignore();
            return true;
        }
    }
    return QTextEdit::event(event);
}

void QtPane::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Shift) m_shiftHeld = event->modifiers().testFlag(Qt::ShiftModifier);
    if (m_hasPendingRelease) {
        const bool repeat = event->key() == m_pendingKey && event->timestamp() == m_pendingTimestamp;
        if (repeat) {
            m_hasPendingRelease = false;
            m_releaseTimer.stop();
        } else {
            flushPendingRelease();
        }
    }
    m_pressedKeys.insert(keyIdentity(*event));
    emit keyDown(ruleKeyCode(event->key()));
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        emit pageRequested(event->key() == Qt::Key_PageUp ? -1 : 1);
        return;
    }
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab ||
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QTextEdit::keyPressEvent(event);  // focus changes and shortcuts such as copy
        return;
    }
    const QString typed = event->text();
    if (!typed.isEmpty() && event->key() != Qt::Key_Delete) {
        const char32_t code = typed.toUcs4().value(0);
        emit keyPress(code);
        return;
    }
    // Navigation keys: the box moves its own caret between key-down and key-up, with Shift
    // as without it (the caret rules never look at Shift; the byte selection does).
    if (m_shiftHeld) {
        QKeyEvent unshifted(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                            event->isAutoRepeat(), static_cast<quint16>(event->count()));
        QTextEdit::keyPressEvent(&unshifted);
        event->setAccepted(unshifted.isAccepted());
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void QtPane::keyReleaseEvent(QKeyEvent* event) {
    if (event->isAutoRepeat()) return;
    // A key pressed elsewhere (Enter in the Search box, which moved the focus here, or OK
    // on a message box) is not a key of this pane: its release must not drop the selection.
    const bool tabThatBroughtTheFocus =
        m_tabBroughtFocus && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab);
    if (tabThatBroughtTheFocus) m_tabBroughtFocus = false;
    if (!m_pressedKeys.remove(keyIdentity(*event)) && !tabThatBroughtTheFocus) return;
    flushPendingRelease();
    m_pendingKey = event->key();
    m_pendingTimestamp = event->timestamp();
    m_hasPendingRelease = true;
    if (m_holdBackReleases)
        m_releaseTimer.start();
    else
        flushPendingRelease();
}

void QtPane::mouseReleaseEvent(QMouseEvent* event) {
    QTextEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) emit clicked();
}

void QtPane::wheelEvent(QWheelEvent* event) {
    m_wheelAngle += event->angleDelta().y();
    const int steps = m_wheelAngle / 120;
    if (steps != 0) {
        m_wheelAngle -= steps * 120;
        emit wheelRows(-steps * kWheelRowsPerStep);
    }
    event->accept();
}

void QtPane::focusInEvent(QFocusEvent* event) {
    // Tab moves the focus at its key-down, so its key-up is the first key event here; it
    // counts as this pane's key (it pins the caret to a half-typed byte).
    m_tabBroughtFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QTextEdit::focusInEvent(event);
}

void QtPane::focusOutEvent(QFocusEvent* event) {
    // The key-up of a key released after the focus left belongs to the new box.
    flushPendingRelease();
    m_pressedKeys.clear();
    m_tabBroughtFocus = false;
    QTextEdit::focusOutEvent(event);
}

}  // namespace tessary
