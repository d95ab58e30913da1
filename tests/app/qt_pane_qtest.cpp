// The panes report a key-up for every key whose key-down they received, modifiers, Tab and
// chords included, and none for a key pressed in another box.
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QtTest>

#include "app/qt_pane.h"
#include "app/window_test_support.h"

namespace tessary {

using testing::StartedMain;

namespace {

void sendKey(QWidget* widget, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString& text = {}, quint32 scanCode = 0) {
    QKeyEvent event(type, key, modifiers, scanCode, 0, 0, text);
    QApplication::sendEvent(widget, &event);
}

QList<int> keyUps(const QSignalSpy& spy) {
    QList<int> codes;
    for (const QList<QVariant>& call : spy) codes << call.at(0).toInt();
    return codes;
}

// 00 01 02 ... on every page.
QByteArray countingBytes(int length) {
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i) bytes[i] = static_cast<char>(i);
    return bytes;
}

}  // namespace

class QtPaneTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    void everyKeyHasAKeyUp_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("code");
        QTest::newRow("shift") << int{Qt::Key_Shift} << 16;
        QTest::newRow("ctrl") << int{Qt::Key_Control} << 17;
        QTest::newRow("alt") << int{Qt::Key_Alt} << 18;
        QTest::newRow("meta") << int{Qt::Key_Meta} << 0;
        QTest::newRow("letter") << int{Qt::Key_A} << 65;
        QTest::newRow("page down") << int{Qt::Key_PageDown} << 34;
    }

    void everyKeyHasAKeyUp() {
        QFETCH(int, key);
        QFETCH(int, code);
        for (const QtPane::Kind kind : {QtPane::Kind::Hex, QtPane::Kind::Text}) {
            QtPane pane(kind);
            QSignalSpy downs(&pane, &QtPane::keyDown);
            QSignalSpy ups(&pane, &QtPane::keyUp);
            QTest::keyClick(&pane, static_cast<Qt::Key>(key));
            QCOMPARE(keyUps(downs), QList<int>{code});
            QCOMPARE(keyUps(ups), QList<int>{code});
        }
    }

    // The release of a key pressed in another box (Enter in the Search box, which moved the
    // focus here) or before the focus last left is not this pane's.
    void aKeyUpWithoutItsKeyDownIsIgnored_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("enter") << int{Qt::Key_Return};
        QTest::newRow("letter") << int{Qt::Key_A};
        QTest::newRow("shift") << int{Qt::Key_Shift};
        QTest::newRow("tab") << int{Qt::Key_Tab};
    }

    void aKeyUpWithoutItsKeyDownIsIgnored() {
        QFETCH(int, key);
        QtPane pane(QtPane::Kind::Hex);
        QSignalSpy ups(&pane, &QtPane::keyUp);
        sendKey(&pane, QEvent::KeyRelease, key);
        QVERIFY(ups.isEmpty());

        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        if (key != Qt::Key_Tab) {
            sendKey(&pane, QEvent::KeyPress, key);
            QApplication::sendEvent(&pane, &out);
            sendKey(&pane, QEvent::KeyRelease, key);
            QVERIFY(ups.isEmpty());
        }
    }

    // Tab moves the focus at its key-down; its key-up belongs to the pane it moved to.
    void tabsKeyUpCountsWhereTheTabBroughtTheFocus() {
        QtPane pane(QtPane::Kind::Hex);
        QSignalSpy ups(&pane, &QtPane::keyUp);
        for (const Qt::FocusReason reason : {Qt::TabFocusReason, Qt::BacktabFocusReason}) {
            QFocusEvent in(QEvent::FocusIn, reason);
            QApplication::sendEvent(&pane, &in);
            sendKey(&pane, QEvent::KeyRelease, reason == Qt::TabFocusReason ? Qt::Key_Tab : Qt::Key_Backtab);
            // Only the one release: a second Tab key-up has no key-down anywhere here.
            sendKey(&pane, QEvent::KeyRelease, Qt::Key_Tab);
        }
        QCOMPARE(keyUps(ups), (QList<int>{9, 9}));

        QFocusEvent byClick(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(&pane, &byClick);
        sendKey(&pane, QEvent::KeyRelease, Qt::Key_Tab);
        QCOMPARE(ups.size(), 2);
    }

    // Shift+1 goes down as "!" and may come up as "1" once Shift is let go; the physical key
    // is the same, so the key-up is not lost.
    void aKeyUpMatchesItsKeyDownByThePhysicalKey() {
        QtPane pane(QtPane::Kind::Text);
        QSignalSpy ups(&pane, &QtPane::keyUp);
        sendKey(&pane, QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, {}, 50);
        sendKey(&pane, QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier, QStringLiteral("!"), 10);
        sendKey(&pane, QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier, {}, 50);
        sendKey(&pane, QEvent::KeyRelease, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"), 10);
        QCOMPARE(keyUps(ups), (QList<int>{16, '1'}));
    }

    // Ctrl and Alt chords go to the box (Ctrl+C copies the selection) and still have key-ups.
    void aChordCopiesAndHasKeyUps() {
        QtPane pane(QtPane::Kind::Hex);
        pane.setPlainText(QStringLiteral("41 42 43 "));
        QTextCursor cursor = pane.textCursor();
        cursor.setPosition(3);
        cursor.setPosition(8, QTextCursor::KeepAnchor);
        pane.setTextCursor(cursor);
        QApplication::clipboard()->clear();
        QSignalSpy presses(&pane, &QtPane::keyPress);
        QSignalSpy ups(&pane, &QtPane::keyUp);
        QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("42 43"));
        QVERIFY(presses.isEmpty());
        QCOMPARE(keyUps(ups), (QList<int>{'C', 17}));
    }

    // What the key-ups do on the main window: the rules for the two panes.

    void aModifierKeyUpBringsTheTextCaretBack_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("shift") << int{Qt::Key_Shift};
        QTest::newRow("ctrl") << int{Qt::Key_Control};
        QTest::newRow("alt") << int{Qt::Key_Alt};
        QTest::newRow("meta") << int{Qt::Key_Meta};
    }

    void aModifierKeyUpBringsTheTextCaretBack() {
        QFETCH(int, key);
        StartedMain started;
        QVERIFY(started.startOn(m_dir, countingBytes(1024), {}));
        frmMain& main = *started.main;
        for (QtPane* pane : {main.txtHex, main.txtTable}) {
            main.editor().txtHex().setSelStart(9);  // the text caret is left behind
            main.editor().txtTable().setSelStart(0);
            QTest::keyClick(pane, static_cast<Qt::Key>(key));
            QCOMPARE(main.editor().txtTable().selStart(), 3);
            QCOMPARE(main.lblBytes->text(), QStringLiteral("Offset:  3(3)"));
        }
    }

    // A key-up of any key in the text pane spends the counted arrow key-downs, so the
    // arrow's own key-up afterwards has nothing left to move.
    void aModifierKeyUpResetsTheArrowCount() {
        StartedMain started;
        QVERIFY(started.startOn(m_dir, countingBytes(1024), {}));
        frmMain& main = *started.main;
        main.txtTable->setReleaseHoldBack(false);
        sendKey(main.txtTable, QEvent::KeyPress, Qt::Key_Right);
        sendKey(main.txtTable, QEvent::KeyPress, Qt::Key_Right);
        QCOMPARE(main.editor().ArrowRepeat(), 2);
        QTest::keyClick(main.txtTable, Qt::Key_Shift);
        QCOMPARE(main.editor().ArrowRepeat(), 0);
        sendKey(main.txtTable, QEvent::KeyRelease, Qt::Key_Right);
        QCOMPARE(main.editor().txtHex().selStart(), 0);
        QCOMPARE(main.lblBytes->text(), QStringLiteral("Offset:  0(0)"));
    }

    // A byte half typed in the hex pane, the hex caret moved away (by the text pane's
    // arrows); Tab back into the hex pane puts the caret on the half-typed byte's low digit.
    void tabIntoTheHexPanePinsTheCaretToAHalfTypedByte() {
        StartedMain started;
        QVERIFY(started.startOn(m_dir, countingBytes(1024), {}));
        frmMain& main = *started.main;
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        main.txtHex->setFocus();
        QTest::keyClick(main.txtHex, Qt::Key_4);
        QVERIFY(!main.editor().ByteDone());
        main.txtTable->setFocus();
        main.editor().txtHex().setSelStart(30);

        main.txtHex->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), main.txtHex);
        sendKey(main.txtHex, QEvent::KeyRelease, Qt::Key_Tab);
        QTRY_COMPARE(main.editor().txtHex().selStart(), 1);
        QCOMPARE(main.editor().txtHex().selLength(), 1);
        QCOMPARE(main.lblBytes->text(), QStringLiteral("Offset:  0(0)"));
    }
};

}  // namespace tessary

QTEST_MAIN(tessary::QtPaneTest)
#include "qt_pane_qtest.moc"
