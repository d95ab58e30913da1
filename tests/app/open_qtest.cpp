// Opening another ROM or table from the running program: the question about unsaved edits
// first, a ROM that cannot be opened leaves the open one, the table dialog starts beside the
// ROM, and File > Recent reopens a ROM with its table.
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QtTest>

#include "navigation/frm_goto.h"
#include "navigation/frm_relative.h"
#include "navigation/frm_search.h"
#include "pointers/frm_pointers.h"
#include "script/frm_dump.h"
#include "script/frm_insert.h"
#include "support/window_test_support.h"

using namespace tessary;
using namespace tessary::testing;

namespace {

std::string bytesOf(const QString& path) { return QFile::encodeName(path).toStdString(); }

QList<QAction*> recentEntries(frmMain& main) {
    emit main.recentMenu()->aboutToShow();
    return main.recentMenu()->actions();
}

}  // namespace

class OpenTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_rom;
    QString m_other;
    QString m_table;
    QString m_otherTable;

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        m_rom = writeFile(m_dir, QStringLiteral("game.nes"), QByteArray(64, '\0'));
        m_other = writeFile(m_dir, QStringLiteral("other.nes"), QByteArray(32, '\x42'));
        m_table = writeFile(m_dir, QStringLiteral("game.tbl"), "41=A\r\n");
        m_otherTable = writeFile(m_dir, QStringLiteral("other.tbl"), "42=B\r\n");
        QVERIFY(!m_rom.isEmpty() && !m_other.isEmpty() && !m_table.isEmpty() && !m_otherTable.isEmpty());
    }

    // Ctrl+O with an unsaved edit asks Close's question first: Cancel keeps everything and
    // opens no dialog, No leaves the edit unwritten, Yes writes it; then the other ROM opens.
    void openRomAsksAboutUnsavedEditsFirst_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QByteArray>("firstByteOnDisk");
        QTest::addColumn<QString>("title");
        QTest::newRow("cancel") << int(Answer::Cancel) << QByteArray("00") << "Tessary - *game.nes";
        QTest::newRow("no") << int(Answer::No) << QByteArray("00") << "Tessary - other.nes";
        QTest::newRow("yes") << int(Answer::Yes) << QByteArray("41") << "Tessary - other.nes";
    }

    void openRomAsksAboutUnsavedEditsFirst() {
        QFETCH(int, answer);
        QFETCH(QByteArray, firstByteOnDisk);
        QFETCH(QString, title);
        StartedMain started;
        QVERIFY(started.start(m_rom, m_table));
        frmMain& main = *started.main;
        main.show();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        main.txtHex->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), main.txtHex);
        QTest::keyClicks(main.txtHex, QStringLiteral("41"));
        started.dialogs.asked.clear();
        started.dialogs.questionAnswers.push_back(static_cast<Answer>(answer));
        started.dialogs.fileAnswers.push_back(m_other);

        QTest::keyClick(main.txtHex, Qt::Key_O, Qt::ControlModifier);

        QCOMPARE(started.dialogs.asked.value(0), QStringLiteral("yesnocancel:Save changes to game.nes?"));
        QCOMPARE(started.dialogs.asked.size(), answer == int(Answer::Cancel) ? 1 : 2);
        QCOMPARE(readFile(m_rom).left(1).toHex(), firstByteOnDisk);
        QCOMPARE(main.windowTitle(), title);
        if (answer != int(Answer::Cancel)) {
            QVERIFY(started.dialogs.asked[1].startsWith(QStringLiteral("open:Open ROM|")));
            QCOMPARE(main.editor().HexFile().size(), std::size_t{32});
            QVERIFY(!main.editor().document().modified());
            QCOMPARE(main.TablePath(), QStringLiteral("game.tbl"));  // the table stays
            QVERIFY(main.txtHex->toPlainText().startsWith(QStringLiteral("42 42")));
        }
    }

    // The windows that hold the old ROM's offsets, matches or pointers close when another ROM
    // opens: Search Again has no match to go on from in the new one.
    void openingAnotherRomClosesItsToolWindows() {
        StartedMain started;
        QVERIFY(started.start(m_rom, m_table));
        frmMain& main = *started.main;
        main.cmdSearch_Click();
        main.cmdRelative_Click();
        main.cmdGoTo_Click();
        main.showPointerTables();
        main.cmdDump_Click();
        main.cmdInsert_Click();
        const QList<QPointer<QWidget>> tools{main.searchWindow(),   main.relativeWindow(), main.gotoWindowIfOpen(),
                                             main.pointersWindow(), main.dumpWindow(),     main.insertWindow()};
        for (const QPointer<QWidget>& tool : tools) QVERIFY(tool && tool->isVisible());
        started.dialogs.fileAnswers.push_back(m_other);
        main.openRom();
        QCOMPARE(main.RomPath(), bytesOf(m_other));
        for (const QPointer<QWidget>& tool : tools) QTRY_VERIFY(!tool || !tool->isVisible());
        started.dialogs.asked.clear();
        main.searchAgain();
        QCOMPARE(started.dialogs.asked, QStringList{QStringLiteral("beep")});
    }

    // A ROM that cannot be read is named with the reason; the open one stays, edits and all.
    void unreadableRomLeavesTheOpenOne() {
        StartedMain started;
        QVERIFY(started.start(m_rom, m_table));
        frmMain& main = *started.main;
        main.txtHex->setFocus();
        QTest::keyClicks(main.txtHex, QStringLiteral("41"));
        started.dialogs.questionAnswers.push_back(Answer::No);
        started.dialogs.fileAnswers.push_back(m_dir.filePath(QStringLiteral("gone.nes")));
        main.openRom();
        QVERIFY(started.dialogs.messages.value(0).startsWith(QStringLiteral("Cannot open the file ")));
        QVERIFY(started.dialogs.messages.value(0).contains(QStringLiteral("gone.nes")));
        QCOMPARE(main.windowTitle(), QStringLiteral("Tessary - *game.nes"));
        QCOMPARE(main.RomPath(), bytesOf(m_rom));
        QCOMPARE(main.editor().HexFile()[0], std::uint8_t{0x41});
        QVERIFY(main.editor().document().modified());
    }

    // The table dialog starts in the ROM's folder (unless it remembers one of its own), at
    // the start and from Open Table...; the table read replaces the one in use.
    void openTableStartsBesideTheRom() {
        StartedMain started;
        QVERIFY(started.start(m_rom, m_table));
        frmMain& main = *started.main;
        const QString folder = QFileInfo(m_rom).absolutePath() + QLatin1Char('/');
        QCOMPARE(started.dialogs.lastStartFolder, folder);
        started.dialogs.lastStartFolder.clear();
        started.dialogs.fileAnswers.push_back(m_otherTable);
        main.openTable();
        QCOMPARE(started.dialogs.asked.last(), QStringLiteral("open:Open Table|Table Files (*.tbl)|*.tbl|"));
        QCOMPARE(started.dialogs.lastStartFolder, folder);
        QCOMPARE(main.TablePath(), QStringLiteral("other.tbl"));
    }

    // Each ROM opened is kept with its table, newest first, across runs; an entry of
    // File > Recent opens the ROM and reads its table again.
    void recentReopensARomWithItsTable() {
        StartedMain started;
        QVERIFY(started.start(m_rom, m_table));
        frmMain& main = *started.main;
        started.dialogs.fileAnswers.push_back(m_other);
        main.openRom();
        started.dialogs.fileAnswers.push_back(m_otherTable);
        main.openTable();
        QCOMPARE(main.recentPairs(), (std::vector<RecentPair>{{bytesOf(m_other), bytesOf(m_otherTable)},
                                                              {bytesOf(m_rom), bytesOf(m_table)}}));

        // The next run offers the same list.
        StartedMain next;
        next.dialogs.memory = started.dialogs.memory;
        QVERIFY(next.start(m_other, QString()));
        const QList<QAction*> entries = recentEntries(*next.main);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0]->text(), QStringLiteral("&1 %1").arg(m_other));  // now without a table
        QCOMPARE(entries[1]->text(), QStringLiteral("&2 %1 with game.tbl").arg(m_rom));
        entries[1]->trigger();
        QCOMPARE(next.main->windowTitle(), QStringLiteral("Tessary - game.nes"));
        QCOMPARE(next.main->TablePath(), QStringLiteral("game.tbl"));
        QVERIFY(next.main->editor().TableLoaded());
        QCOMPARE(next.main->recentPairs().front(), (RecentPair{bytesOf(m_rom), bytesOf(m_table)}));
    }

    // A recent ROM that is gone is named; the open ROM and table stay.
    void recentRomThatIsGoneLeavesTheOpenOne() {
        StartedMain started;
        QVERIFY(started.start(m_rom, m_table));
        frmMain& main = *started.main;
        main.openRecent({bytesOf(m_dir.filePath(QStringLiteral("gone.nes"))), bytesOf(m_otherTable)});
        QVERIFY(started.dialogs.messages.value(0).startsWith(QStringLiteral("Cannot open the file ")));
        QCOMPARE(main.windowTitle(), QStringLiteral("Tessary - game.nes"));
        QCOMPARE(main.TablePath(), QStringLiteral("game.tbl"));
    }
};

QTEST_MAIN(OpenTest)
#include "open_qtest.moc"
