#include "app/qt_pane.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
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
    setFont(font);
    document()->setDefaultFont(font);

    if (kind == Kind::Hex) {
        // 16 cells of "XX " to a visual line.
        setLineWrapMode(QTextEdit::FixedColumnWidth);
        setLineWrapColumnOrWidth(48);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    } else {
        setLineWrapMode(QTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAnywhere);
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

void QtPane::flushPendingRelease() {
    if (!m_hasPendingRelease) return;
    m_hasPendingRelease = false;
    m_releaseTimer.stop();
    emit keyUp(ruleKeyCode(m_pendingKey));
}

void QtPane::keyPressEvent(QKeyEvent* event) {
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
    // Navigation keys: the box moves its own caret between key-down and key-up.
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
