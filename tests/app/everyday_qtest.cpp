// Everyday editing in the main window: files named on the command line, shortcuts, undo and
// redo, reloading the table.
#include <QMenu>
#include <QtTest>

#include <QLineEdit>

#include "navigation/frm_goto.h"
#include "navigation/frm_search.h"
#include "support/window_test_support.h"
#include "table_editor/frm_table.h"
#include "ui/qt_convert.h"

using namespace tessary;
using namespace tessary::testing;

namespace {

QByteArray zeros(int size) { return QByteArray(size, '\0'); }

// Window shortcuts act in the active window only.
bool showActive(frmMain& main) {
    main.show();
    main.activateWindow();
    return QTest::qWaitForWindowActive(&main);
}

// Types two hex digits at the cell of offset (on the first page) in the hex pane.
void typeHexAt(frmMain& main, int offset, const QString& digits) {
    QTextCursor cursor = main.txtHex->textCursor();
    cursor.setPosition(3 * offset);
    main.txtHex->setTextCursor(cursor);
    main.editor().txtHex_Click();
    QTest::keyClicks(main.txtHex, digits);
}

}  // namespace

class EverydayTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void filesGivenOnTheCommandLineOpenWithoutDialogs() {
        const QString rom = writeFile(m_dir, QStringLiteral("given.nes"), zeros(512));
        const QString table = writeFile(m_dir, QStringLiteral("given.tbl"), "41=A\r\n");
        FakeDialogService dialogs;
        frmMain main(dialogs);
        QVERIFY(main.startUp(localPath(rom), localPath(table)));
        QVERIFY(dialogs.asked.isEmpty());
        QCOMPARE(main.windowTitle(), QStringLiteral("Tessary - given.nes"));
        QCOMPARE(main.TablePath(), QStringLiteral("given.tbl"));
        QVERIFY(main.cmdDump->isEnabled());
    }

    // The same checks and messages as the dialogs: an unreadable image is told, then asked
    // for; an unreadable table is told and the program goes on without one.
    void unreadableFilesFromTheCommandLineAreTold() {
        const QString rom = writeFile(m_dir, QStringLiteral("good.nes"), zeros(512));
        FakeDialogService dialogs;
        dialogs.fileAnswers.push_back(rom);
        frmMain main(dialogs);
        QVERIFY(main.startUp(localPath(m_dir.filePath(QStringLiteral("missing.nes"))),
                             localPath(m_dir.filePath(QStringLiteral("missing.tbl")))));
        QCOMPARE(dialogs.asked.size(), 3);
        QVERIFY(dialogs.asked[0].startsWith(QStringLiteral("message:Cannot open the file")));
        QVERIFY(dialogs.asked[1].startsWith(QStringLiteral("open:Open ROM|")));
        QVERIFY(dialogs.asked[2].startsWith(QStringLiteral("message:Cannot read the table file")));
        QVERIFY(dialogs.asked[2].contains(QStringLiteral("missing.tbl")));
        QCOMPARE(main.windowTitle(), QStringLiteral("Tessary - good.nes"));
        QVERIFY(!main.editor().TableLoaded());
        QVERIFY(!main.cmdDump->isEnabled());
    }

    // Ctrl+Z and Ctrl+Y from either pane take edits back and make them again; Close asks
    // nothing once every edit is undone, and Ctrl+Z never types the byte 1A.
    void undoAndRedoFromThePanes() {
        StartedMain started;
        QVERIFY(started.startOn(m_dir, zeros(512), "41=A\r\n42=B\r\n"));
        frmMain& main = *started.main;
        const QString rom = m_dir.filePath(QStringLiteral("rom.bin"));
        QVERIFY(showActive(main));
        main.txtHex->setFocus();
        typeHexAt(main, 3, QStringLiteral("41"));
        main.txtTable->setFocus();
        // The text caret follows the hex caret: after 41 at offset 3 it stands at 4.
        QTest::keyClicks(main.txtTable, QStringLiteral("B"));
        QTest::keyClick(main.txtTable, Qt::Key_Right);
        QTest::keyClicks(main.txtTable, QStringLiteral("B"));
        QCOMPARE(static_cast<int>(main.editor().HexFile()[3]), 0x41);
        QCOMPARE(static_cast<int>(main.editor().HexFile()[4]), 0x42);
        QCOMPARE(static_cast<int>(main.editor().HexFile()[6]), 0x42);

        QTest::keyClick(main.txtTable, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(static_cast<int>(main.editor().HexFile()[6]), 0);
        QTest::keyClick(main.txtTable, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(static_cast<int>(main.editor().HexFile()[4]), 0);
        main.txtHex->setFocus();
        QTest::keyClick(main.txtHex, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(static_cast<int>(main.editor().HexFile()[3]), 0);
        QCOMPARE(main.lblBytes->text(), QStringLiteral("Offset:  3(3)"));
        QVERIFY(!main.editor().document().modified());
        for (int i = 0; i < 512; ++i) QVERIFY(main.editor().HexFile()[static_cast<std::size_t>(i)] != 0x1A);
        QCOMPARE(started.dialogs.beeps, 0);
        QTest::keyClick(main.txtHex, Qt::Key_Z, Qt::ControlModifier);  // nothing left to undo
        QCOMPARE(started.dialogs.beeps, 1);

        QTest::keyClick(main.txtHex, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(static_cast<int>(main.editor().HexFile()[3]), 0x41);
        QTest::keyClick(main.txtHex, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(static_cast<int>(main.editor().HexFile()[4]), 0x42);

        QTest::keyClick(main.txtHex, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(readFile(rom).mid(3, 4), QByteArray("AB\0\0", 4));
        QVERIFY(!main.editor().document().modified());
        QTest::keyClick(main.txtHex, Qt::Key_W, Qt::ControlModifier);  // nothing to ask
        QVERIFY(main.closed());
        QVERIFY(started.dialogs.asked.filter(QStringLiteral("yesnocancel:")).isEmpty());
    }

    void closeShortcutAsksAboutUnsavedEdits() {
        StartedMain started;
        QVERIFY(started.startOn(m_dir, zeros(512), "41=A\r\n"));
        frmMain& main = *started.main;
        QVERIFY(showActive(main));
        main.txtHex->setFocus();
        typeHexAt(main, 0, QStringLiteral("41"));
        started.dialogs.questionAnswers.push_back(Answer::Cancel);
        QTest::keyClick(main.txtHex, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!main.closed());
        QCOMPARE(started.dialogs.asked.filter(QStringLiteral("yesnocancel:Save changes to rom.bin?")).size(), 1);
    }

    // Each command's key opens its window from a pane, and its button says the key.
    void shortcutsOpenTheCommandsWindows() {
        StartedMain started;
        QVERIFY(started.startOn(m_dir, zeros(512), "41=A\r\n"));
        frmMain& main = *started.main;
        QVERIFY(showActive(main));
        main.txtHex->setFocus();
        QTest::keyClick(main.txtHex, Qt::Key_G, Qt::ControlModifier);
        QVERIFY(main.gotoWindowIfOpen() && main.gotoWindowIfOpen()->isVisible());
        QVERIFY(showActive(main));
        main.txtTable->setFocus();
        QTest::keyClick(main.txtTable, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(main.searchWindow() && main.searchWindow()->isVisible());
        QVERIFY(showActive(main));
        main.txtHex->setFocus();
        QVERIFY(showActive(main));
        QTest::keyClick(main.txtHex, Qt::Key_D, Qt::ControlModifier);
        QVERIFY(main.dumpWindow());
        QVERIFY(showActive(main));
        QTest::keyClick(main.txtHex, Qt::Key_I, Qt::ControlModifier);
        QVERIFY(main.insertWindow());
        QVERIFY(showActive(main));
        QTest::keyClick(main.txtHex, Qt::Key_T, Qt::ControlModifier);
        QVERIFY(main.tableWindow());
        QVERIFY(showActive(main));
        QTest::keyClick(main.txtHex, Qt::Key_F1);
        QVERIFY(main.aboutWindow());
        QCOMPARE(main.cmdSave->toolTip(), QStringLiteral("Save (Ctrl+S)"));
        QCOMPARE(main.cmdClose->toolTip(), QStringLiteral("Close (Ctrl+W, Ctrl+Q)"));
        QCOMPARE(main.cmdInsert->toolTip(), QStringLiteral("Script Insert... (Ctrl+I)"));
        // No key typed a byte.
        QCOMPARE(readFile(m_dir.filePath(QStringLiteral("rom.bin"))), zeros(512));
        QVERIFY(!main.editor().document().modified());
    }

    // F5 reads the table file again; a table that cannot be read leaves the one in use.
    void reloadReadsTheTableAgain() {
        StartedMain started;
        QVERIFY(started.startOn(m_dir, QByteArray(32, 'A'), "41=a\r\n"));
        frmMain& main = *started.main;
        QCOMPARE(main.txtTable->toPlainText().left(3), QStringLiteral("aaa"));
        QVERIFY(showActive(main));
        const QString table = m_dir.filePath(QStringLiteral("rom.tbl"));
        QVERIFY(!writeFile(m_dir, QStringLiteral("rom.tbl"), "41=Z\r\n").isEmpty());
        QTest::keyClick(main.txtHex, Qt::Key_F5);
        QCOMPARE(main.txtTable->toPlainText().left(3), QStringLiteral("ZZZ"));
        QVERIFY(started.dialogs.messages.isEmpty());

        QVERIFY(QFile::remove(table));
        std::unique_ptr<QMenu> menu(main.textPaneMenu(QPoint(1, 1)));
        QAction* reload = menu->actions().constLast();
        QCOMPARE(reload->text(), QStringLiteral("Reload Table"));
        reload->trigger();
        QCOMPARE(started.dialogs.messages.size(), 1);
        QVERIFY(started.dialogs.messages[0].contains(QStringLiteral("rom.tbl")));
        QVERIFY(main.editor().TableLoaded());
        QCOMPARE(main.txtTable->toPlainText().left(3), QStringLiteral("ZZZ"));

        // An open table editor holds the old text: it closes first, asking about its edits,
        // so it cannot later save that text over the file just read.
        QVERIFY(!writeFile(m_dir, QStringLiteral("rom.tbl"), "41=Q\r\n").isEmpty());
        main.cmdTable_Click();
        QVERIFY(main.tableWindow() && main.tableWindow()->isVisible());
        main.tableWindow()->txtTblFile->appendPlainText(QStringLiteral("42=R"));  // an edit to ask about
        started.dialogs.questionAnswers.push_back(Answer::No);
        main.reloadTable();
        QCOMPARE(started.dialogs.asked.filter(QStringLiteral("yesno:Save Table File?")).size(), 1);
        QVERIFY(!main.tableWindow() || !main.tableWindow()->isVisible());
        QCOMPARE(main.txtTable->toPlainText().left(3), QStringLiteral("QQQ"));
        QCOMPARE(readFile(table), QByteArray("41=Q\r\n"));
    }

    // F3 runs the search's Again once it has found something, and only then.
    void f3SearchesAgain() {
        StartedMain started;
        QVERIFY(started.startOn(m_dir, QByteArray("xAyyAzzA") + zeros(100), "41=A\r\n"));
        frmMain& main = *started.main;
        QVERIFY(showActive(main));
        QTest::keyClick(main.txtHex, Qt::Key_F3);
        QCOMPARE(started.dialogs.beeps, 1);
        main.cmdSearch_Click();
        frmSearch* search = main.searchWindow();
        QVERIFY(search);
        search->txtSearch->setText(QStringLiteral("A"));
        search->cmdSearch_Click();
        QCOMPARE(main.lblBytes->text(), QStringLiteral("Offset:  1(1)"));
        QVERIFY(showActive(main));
        QTest::keyClick(main.txtHex, Qt::Key_F3);
        QCOMPARE(main.lblBytes->text(), QStringLiteral("Offset:  4(4)"));
        QCOMPARE(started.dialogs.beeps, 1);
    }

    // A table too large to be one, or with texts too long to show, is told about.
    void absurdTablesAreTold() {
        StartedMain huge;
        const QString rom = writeFile(m_dir, QStringLiteral("rom.bin"), zeros(64));
        const QString table = m_dir.filePath(QStringLiteral("huge.tbl"));
        {
            QFile file(table);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(kTableFileLimit + 1));
        }
        QVERIFY(huge.start(rom, table));
        QCOMPARE(huge.dialogs.messages.size(), 1);
        QVERIFY(huge.dialogs.messages[0].contains(QStringLiteral("16 MiB")));
        QVERIFY(!huge.main->editor().TableLoaded());

        StartedMain longText;
        const QString longTable =
            writeFile(m_dir, QStringLiteral("long.tbl"), "00=" + QByteArray(100000, 'x') + "\r\n41=A\r\n");
        QVERIFY(longText.start(rom, longTable));
        QCOMPARE(longText.dialogs.messages.size(), 1);
        QVERIFY(longText.dialogs.messages[0].contains(QStringLiteral("longer than 256 characters")));
        QVERIFY(longText.main->editor().TableLoaded());
        QCOMPARE(longText.main->txtTable->toPlainText().size(), 64 * 256 + 3);
    }
};

QTEST_MAIN(EverydayTest)
#include "everyday_qtest.moc"
