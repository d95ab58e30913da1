// The byte selection in the real panes: Shift with the arrows and Ctrl+A select, both panes
// draw it, Ctrl+C copies it as the focused pane shows it and Ctrl+V writes the clipboard
// through that pane, asking before it leaves part out.
#include <QtTest>

#include "support/fake_clipboard.h"
#include "support/window_test_support.h"

using namespace tessary;
using namespace tessary::testing;

namespace {

// What a pane draws as the byte selection.
QString marked(const QtPane* pane) {
    const auto marks = pane->extraSelections();
    return marks.isEmpty() ? QString() : marks.first().cursor.selectedText();
}

}  // namespace

class SelectionTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // 41 42 43 ... (or the given bytes) at the start, "A", "B", "C" through the table.
    struct Started : StartedMain {
        FakeClipboard clipboard;
    };
    bool start(Started& started, const QByteArray& table = "41=A\r\n42=B\r\n43=C\r\n44=D\r\n",
               const QByteArray& first = "ABCDEFGH") {
        QByteArray rom(64, '\0');
        rom.replace(0, first.size(), first);
        if (!started.startOn(m_dir, rom, table)) return false;
        started.main->setClipboard(started.clipboard);
        started.dialogs.asked.clear();  // the start-up's file dialogs
        started.main->show();
        return QTest::qWaitForWindowExposed(started.main.get());
    }
    QByteArray bytes(Started& started, int count) {
        const auto& file = started.main->editor().HexFile();
        return QByteArray(reinterpret_cast<const char*>(file.data()), count);
    }

private slots:
    void shiftArrowsSelectInBothPanesAndCopyAsEachShowsThem() {
        Started started;
        QVERIFY(start(started));
        frmMain& main = *started.main;
        main.txtHex->setFocus();
        // In the hex pane a byte is two presses, as the caret moves digit by digit.
        for (int i = 0; i < 4; ++i) QTest::keyClick(main.txtHex, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(marked(main.txtHex), QStringLiteral("41 42"));
        QCOMPARE(marked(main.txtTable), QStringLiteral("AB"));
        // The caret moved as without Shift: the label shows byte 2.
        QCOMPARE(main.lblBytes->text(), QStringLiteral("Offset:  2(2)"));
        QTest::keyClick(main.txtHex, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(started.clipboard.held, QStringLiteral("41 42"));

        // The text pane's arrows move by bytes; Shift grows the same selection.
        main.txtTable->setFocus();
        QTest::keyClick(main.txtTable, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(marked(main.txtTable), QStringLiteral("ABC"));
        QTest::keyClick(main.txtTable, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(started.clipboard.held, QStringLiteral("ABC"));

        // An arrow without Shift drops it; Copy then has nothing to give.
        QTest::keyClick(main.txtTable, Qt::Key_Right);
        QVERIFY(marked(main.txtHex).isEmpty());
        QTest::keyClick(main.txtTable, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(started.dialogs.beeps, 1);
        QCOMPARE(started.clipboard.held, QStringLiteral("ABC"));
    }

    void ctrlASelectsThePage() {
        Started started;
        QVERIFY(start(started));
        frmMain& main = *started.main;
        main.txtHex->setFocus();
        QTest::keyClick(main.txtHex, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(main.editor().selection()->length(), std::size_t{64});
        QCOMPARE(marked(main.txtHex).size(), 64 * 3 - 1);
        QCOMPARE(main.lblBytes->text(), QStringLiteral("Offset:  0(0)"));  // the caret stays
        QVERIFY(!main.editor().document().modified());
    }

    void pasteWritesThroughTheFocusedPaneAsOneUndoStep_data() {
        QTest::addColumn<bool>("textPane");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("hex") << false << QStringLiteral("44 43\n42") << QByteArray("DCB");
        QTest::newRow("text") << true << QStringLiteral("DCB") << QByteArray("DCB");
    }
    void pasteWritesThroughTheFocusedPaneAsOneUndoStep() {
        QFETCH(bool, textPane);
        QFETCH(QString, clipboard);
        QFETCH(QByteArray, written);
        Started started;
        QVERIFY(start(started));
        frmMain& main = *started.main;
        QtPane* pane = textPane ? main.txtTable : main.txtHex;
        pane->setFocus();
        started.clipboard.held = clipboard;
        QTest::keyClick(pane, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(bytes(started, 4), written + "D");
        QVERIFY(started.dialogs.asked.isEmpty());
        QCOMPARE(marked(main.txtTable), QString::fromLatin1(written));
        QVERIFY(main.windowTitle().contains(QLatin1Char('*')));
        QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(bytes(started, 4), QByteArray("ABCD"));
        QVERIFY(!main.windowTitle().contains(QLatin1Char('*')));
    }

    // With a button focused no pane reads the clipboard: nothing is written, copied or selected.
    void withoutAPaneFocusedTheCommandsDoNothing() {
        Started started;
        QVERIFY(start(started));
        frmMain& main = *started.main;
        main.cmdGoTo->setFocus();
        QVERIFY(main.cmdGoTo->hasFocus());
        started.clipboard.held = QStringLiteral("ABBA");
        QTest::keyClick(main.cmdGoTo, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(bytes(started, 4), QByteArray("ABCD"));
        QTest::keyClick(main.cmdGoTo, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(!main.editor().selection());
        main.editor().setSelection(ByteSelection{0, 2});
        QTest::keyClick(main.cmdGoTo, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(started.clipboard.held, QStringLiteral("ABBA"));
        // A beep for each, and no question or message.
        QCOMPARE(started.dialogs.asked, QStringList(3, QStringLiteral("beep")));
    }

    void pasteAsksBeforeLeavingOutWhatTheTableCannotWrite() {
        Started started;
        QVERIFY(start(started));
        frmMain& main = *started.main;
        main.txtTable->setFocus();
        started.clipboard.held = QStringLiteral("DxD");
        started.dialogs.questionAnswers = {Answer::No, Answer::Yes};
        QTest::keyClick(main.txtTable, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(started.dialogs.asked.size(), 1);
        QVERIFY(started.dialogs.asked[0].contains(QStringLiteral("1 character the table cannot write (\"x\")")));
        QCOMPARE(bytes(started, 3), QByteArray("ABC"));  // No writes nothing
        QTest::keyClick(main.txtTable, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(bytes(started, 3), QByteArray("DDC"));
    }

    void pasteAsksBeforeRunningPastTheEnd() {
        Started started;
        QVERIFY(start(started));
        frmMain& main = *started.main;
        main.txtHex->setFocus();
        QTest::keyClick(main.txtHex, Qt::Key_End, Qt::ControlModifier);  // after the last byte
        QTest::keyClick(main.txtHex, Qt::Key_Left);
        QTest::keyClick(main.txtHex, Qt::Key_Left);  // on byte 63
        started.clipboard.held = QStringLiteral("11 22 33");
        started.dialogs.questionAnswers = {Answer::No, Answer::Yes};
        QTest::keyClick(main.txtHex, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(started.dialogs.asked.size(), 1);
        QVERIFY(started.dialogs.asked[0].contains(QStringLiteral("the last 2 would not be written")));
        QCOMPARE(main.editor().HexFile()[63], std::uint8_t{0x00});  // No writes nothing
        QTest::keyClick(main.txtHex, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(main.editor().HexFile().size(), std::size_t{64});
        QCOMPARE(main.editor().HexFile()[63], std::uint8_t{0x11});
        QVERIFY(started.dialogs.messages.isEmpty());
    }

    // The text pane's copy pastes back byte for byte, even where the table shows a byte as
    // text that reads otherwise; a paste longer than the selection asks before writing on.
    void textPaneCopyPastesBackTheSameBytes() {
        Started started;
        QVERIFY(start(started, "41=A\r\n42=B\r\n74=t\r\n68=h\r\n80=th\r\n", QByteArray("\x80\x41\x42\x42")));
        frmMain& main = *started.main;
        main.txtTable->setFocus();
        main.editor().setSelection(ByteSelection{0, 2});
        QTest::keyClick(main.txtTable, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(started.clipboard.held, QStringLiteral("<$80>A"));
        main.editor().setSelection(ByteSelection{2, 4});
        QTest::keyClick(main.txtTable, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(bytes(started, 5), QByteArray("\x80\x41\x80\x41\0", 5));
        QVERIFY(started.dialogs.asked.isEmpty());

        started.dialogs.questionAnswers = {Answer::No, Answer::Yes};
        main.editor().setSelection(ByteSelection{0, 1});
        QTest::keyClick(main.txtTable, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(started.dialogs.asked.size(), 1);
        QVERIFY(started.dialogs.asked[0].contains(QStringLiteral("write over the 1 byte after the selection")));
        QCOMPARE(bytes(started, 2), QByteArray("\x80\x41"));  // No writes nothing
        main.editor().setSelection(ByteSelection{1, 2});
        started.clipboard.held = QStringLiteral("BB");
        QTest::keyClick(main.txtTable, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(bytes(started, 4), QByteArray("\x80\x42\x42\x41"));
        QCOMPARE(started.dialogs.asked.size(), 2);
        QTest::keyClick(main.txtTable, Qt::Key_Z, Qt::ControlModifier);  // one undo step
        QCOMPARE(bytes(started, 4), QByteArray("\x80\x41\x80\x41"));
    }
};

QTEST_MAIN(SelectionTest)
#include "selection_qtest.moc"
