#pragma once
// A read-only pane of the main window: a QTextEdit in "Courier New" that keeps its
// selection visible without the focus and reports key-down, key-press, key-up and click
// the way the rules count them. Every key has a key-up (modifiers, Tab and chords
// included), but only one whose key-down came to this pane; Copy, Paste and Select All go to
// the main window's commands, other chords to the box. The text pane shows Japanese, Chinese and Korean
// through a monospaced CJK face, one row of the page to a line at the hex pane's row height.
#include <QSet>
#include <QTextBlockFormat>
#include <QTextEdit>
#include <QTimer>

namespace tessary {

class QtPane : public QTextEdit {
    Q_OBJECT
public:
    enum class Kind { Hex, Text };
    QtPane(Kind kind, QWidget* parent = nullptr);

    // Hold a key release back briefly to tell it from an automatic repeat (on by default
    // on X11, where repeats arrive as release+press pairs).
    void setReleaseHoldBack(bool holdBack) { m_holdBackReleases = holdBack; }

    // Whether Shift was held with the last key pressed here (Shift itself aside): Shift with
    // a caret key grows the byte selection, and the box moves its caret as without Shift.
    bool shiftHeld() const { return m_shiftHeld; }

    // Draws the pane at a multiple of its size: its font and margins, the text pane's rows.
    void setScale(double factor);

signals:
    void keyDown(int keyCode);      // every press, each automatic repeat included
    void keyPress(char32_t code);   // the character a press types
    void keyUp(int keyCode);        // once, when the key is released
    void clicked();                 // after the box has placed its caret
    void pageRequested(int pages);  // Page Up (-1) and Page Down (+1)
    void wheelRows(int rows);       // the mouse wheel, in rows

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void flushPendingRelease();
    void measureRows();
    void fitRows();

    // On X11 a held key arrives as release+press pairs that Qt does not always mark as
    // repeats; a release is held back briefly, and a press of the same key with the same
    // timestamp turns it into a repeat.
    QTimer m_releaseTimer;
    int m_pendingKey = 0;
    quint64 m_pendingTimestamp = 0;
    bool m_hasPendingRelease = false;
    bool m_holdBackReleases = false;
    int m_wheelAngle = 0;
    // Keys whose key-down this pane received and whose key-up is still to come; a key-up
    // of any other key was typed into another box and is not this pane's.
    QSet<quint64> m_pressedKeys;
    bool m_tabBroughtFocus = false;  // Tab's key-down went to the box it left
    bool m_shiftHeld = false;

    // Text pane: every row as high as a row of the fixed-pitch font alone, its baseline where
    // the hex pane's is; reapplied whenever the text is set, which drops paragraph formats.
    QFont m_baseFont;
    qreal m_baseMargin = 0;
    bool m_textKind = false;
    QTextBlockFormat m_rowFormat;
    qreal m_rowTopMargin = 0;
    bool m_fittingRows = false;
};

// Key code of the rules (37 to 40 for the arrows, upper-case letter codes) for a Qt key.
int ruleKeyCode(int qtKey);

}  // namespace tessary
