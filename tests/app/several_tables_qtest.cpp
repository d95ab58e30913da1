// A table read from several files in the window: Open Table... takes several, F5 and
// File > Recent read them all again, the table editor names the others, and the text pane's
// Start Table menu chooses where each string's reading starts.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QtTest>

#include "core/table_load.h"
#include "script/frm_dump.h"
#include "support/window_test_support.h"
#include "table_editor/frm_table.h"
#include "tables/table_codec.h"

using namespace tessary;
using namespace tessary::testing;

namespace {

std::string bytesOf(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString paneText(const frmMain& main) { return main.txtTable->toPlainText(); }

// The text pane menu's Start Table entries, the checked one marked "*"; empty without the submenu.
QStringList startTableEntries(frmMain& main, int trigger = -1) {
    const std::unique_ptr<QMenu> menu(main.textPaneMenu(QPoint(1, 1)));
    for (QAction* action : menu->actions()) {
        if (!action->menu() || action->text() != QStringLiteral("Start Table")) continue;
        QStringList entries;
        for (QAction* entry : action->menu()->actions())
            entries << entry->text() + (entry->isChecked() ? QStringLiteral("*") : QString());
        if (trigger >= 0) action->menu()->actions().value(trigger)->trigger();
        return entries;
    }
    return {};
}

}  // namespace

class SeveralTablesTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_rom;
    QString m_main;
    QString m_kana;

    // Starts without a table, then opens main.tbl and kana.tbl together.
    bool startWithBoth(StartedMain& started) {
        if (!started.start(m_rom, QString())) return false;
        started.dialogs.filesAnswers.push_back({m_main, m_kana});
        started.main->openTable();
        return started.main->editor().TableLoaded();
    }

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        QByteArray rom(64, '\x42');
        rom.replace(0, 6, QByteArray("\x41\xF0\x41\x42\x42\xFF", 6));
        m_rom = writeFile(m_dir, QStringLiteral("game.nes"), rom);
        m_main = writeFile(m_dir, QStringLiteral("main.tbl"), "@main\r\n41=a\r\n42=b\r\n!F0=[kana],2\r\n/FF=[END]\r\n");
        m_kana = writeFile(m_dir, QStringLiteral("kana.tbl"), "@kana\r\n41=\xE3\x82\xA2\r\n42=\xE3\x82\xA4\r\n");
        QVERIFY(!m_rom.isEmpty() && !m_main.isEmpty() && !m_kana.isEmpty());
    }

    void openTwoFilesReadsThroughASwitchAcrossThem() {
        StartedMain started;
        QVERIFY(startWithBoth(started));
        frmMain& main = *started.main;
        QCOMPARE(started.dialogs.asked.last(), QStringLiteral("open:Open Table|Table Files (*.tbl)|*.tbl|"));
        QVERIFY2(started.dialogs.messages.isEmpty(), qPrintable(started.dialogs.messages.join('\n')));
        QVERIFY2(paneText(main).startsWith(QStringLiteral("aアイb[END]")), qPrintable(paneText(main)));
        QCOMPARE(main.TablePath(), QStringLiteral("main.tbl + kana.tbl"));
        QCOMPARE(main.tableFullPath(), bytesOf(m_main));
        QCOMPARE(main.tableOtherPaths(), std::vector<std::string>{bytesOf(m_kana)});

        // F5 reads both files again.
        QVERIFY(
            !writeFile(m_dir, QStringLiteral("kana.tbl"), "@kana\r\n41=\xE3\x82\xA2\r\n42=\xE3\x82\xA6\r\n").isEmpty());
        main.reloadTable();
        QVERIFY2(paneText(main).startsWith(QStringLiteral("aアウb[END]")), qPrintable(paneText(main)));

        // The table editor edits the first file and says which one it was read with.
        main.cmdTable->click();
        QVERIFY(main.tableWindow());
        QVERIFY2(main.tableWindow()->windowTitle().endsWith(QStringLiteral(", read with kana.tbl")),
                 qPrintable(main.tableWindow()->windowTitle()));
        QVERIFY(main.tableWindow()->close());
    }

    // File > Recent keeps both files, and the next run reads both again.
    void recentReopensEveryFile() {
        StartedMain started;
        QVERIFY(startWithBoth(started));
        const std::string set = tableSetText({bytesOf(m_main), bytesOf(m_kana)});
        QCOMPARE(started.main->recentPairs().front(), (RecentPair{bytesOf(m_rom), set}));

        StartedMain next;
        next.dialogs.memory = started.dialogs.memory;
        QVERIFY(next.start(writeFile(m_dir, QStringLiteral("other.nes"), QByteArray(16, '\0')), QString()));
        emit next.main->recentMenu()->aboutToShow();
        QAction* entry = next.main->recentMenu()->actions().value(1);
        QVERIFY(entry);
        QCOMPARE(entry->text(), QStringLiteral("&2 %1 with main.tbl + kana.tbl").arg(m_rom));
        entry->trigger();
        QCOMPARE(next.main->TablePath(), QStringLiteral("main.tbl + kana.tbl"));
        QVERIFY2(paneText(*next.main).startsWith(QStringLiteral("aアイb")), qPrintable(paneText(*next.main)));
    }

    // The project file keeps both files, and opening the ROM again reads both.
    void projectReopensEveryFile() {
        {
            StartedMain started;
            QVERIFY(startWithBoth(started));
            started.dialogs.textAnswers.push_back(QStringLiteral("Here"));
            started.main->addBookmark();  // a project worth its own file
            QVERIFY(started.main->cmdClose_Click());
        }
        QFile project(m_rom + QStringLiteral(".tessary"));
        QVERIFY(project.open(QIODevice::ReadOnly));
        const QByteArray written = project.readAll();
        QVERIFY2(written.contains("\"tables\": [[\"main.tbl\", \"kana.tbl\"]]"), written.constData());

        StartedMain next;
        QVERIFY(next.start(m_rom, QString()));
        QCOMPARE(next.main->TablePath(), QStringLiteral("main.tbl + kana.tbl"));
        QVERIFY2(paneText(*next.main).startsWith(QStringLiteral("aアイb")), qPrintable(paneText(*next.main)));
    }

    // The start table chosen is kept by File > Recent and the project: a reopen reads every
    // string from it again, not from the first table.
    void recentAndProjectReopenWithTheStartTable() {
        QMap<QString, QString> memory;
        {
            StartedMain started;
            QVERIFY(startWithBoth(started));
            startTableEntries(*started.main, 1);
            QCOMPARE(started.main->recentPairs().front().startTable, std::size_t{1});
            started.dialogs.textAnswers.push_back(QStringLiteral("Here"));
            started.main->addBookmark();  // a project worth its own file
            QVERIFY(started.main->cmdClose_Click());
            memory = started.dialogs.memory;
        }
        QFile project(m_rom + QStringLiteral(".tessary"));
        QVERIFY(project.open(QIODevice::ReadOnly));
        const QByteArray written = project.readAll();
        QVERIFY2(written.contains("\"startTable\": 1,") && written.contains("\"version\": 2,"), written.constData());
        {
            StartedMain next;
            QVERIFY(next.start(m_rom, QString()));
            QCOMPARE(startTableEntries(*next.main), (QStringList{"@main", "@kana*"}));
            QVERIFY2(paneText(*next.main).startsWith(QStringLiteral("ア")), qPrintable(paneText(*next.main)));
        }
        QVERIFY(project.remove());
        StartedMain other;
        other.dialogs.memory = memory;
        QVERIFY(other.start(writeFile(m_dir, QStringLiteral("other.nes"), QByteArray(16, '\0')), QString()));
        emit other.main->recentMenu()->aboutToShow();
        QAction* entry = other.main->recentMenu()->actions().value(1);
        QVERIFY(entry);
        entry->trigger();
        QCOMPARE(startTableEntries(*other.main), (QStringList{"@main", "@kana*"}));
        QVERIFY2(paneText(*other.main).startsWith(QStringLiteral("ア")), qPrintable(paneText(*other.main)));
    }

    // Script Dump's Atlas command file adds every file, so the switched text reads and the
    // run finds its table; with @kana as the start table its file comes first.
    void placesDumpAddsEveryFile() {
        StartedMain started;
        QVERIFY(startWithBoth(started));
        frmMain& main = *started.main;
        const auto dumpTo = [&](const QString& name) {
            main.cmdDump_Click();
            FrmDump* dump = main.dumpWindow();
            if (!dump) return QByteArray();
            dump->chkPlaces->setChecked(true);
            dump->OptHex2->setChecked(true);
            dump->txtStart->setText(QStringLiteral("0"));
            dump->txtEnd->setText(QStringLiteral("6"));
            started.dialogs.fileAnswers.push_back(m_dir.filePath(name));
            if (!dump->cmdDumpIt_Click()) return QByteArray();
            return readFile(m_dir.filePath(name));
        };
        const QByteArray fromMain = dumpTo(QStringLiteral("main.txt"));
        QVERIFY2(fromMain.contains("#VAR(Table, TABLE)\n#ADDTBL(\"main.tbl\", Table)\n#VAR(Table2, TABLE)\n"
                                   "#ADDTBL(\"kana.tbl\", Table2)\n#ACTIVETBL(Table)\n"),
                 fromMain.constData());
        QVERIFY2(fromMain.contains("\na\xE3\x82\xA2\xE3\x82\xA4\x62[END]\n"), fromMain.constData());
        startTableEntries(main, 1);
        const QByteArray fromKana = dumpTo(QStringLiteral("kana.txt"));
        QVERIFY2(fromKana.contains("#VAR(Table, TABLE)\n#ADDTBL(\"kana.tbl\", Table)\n#VAR(Table2, TABLE)\n"
                                   "#ADDTBL(\"main.tbl\", Table2)\n#ACTIVETBL(Table)\n"),
                 fromKana.constData());
    }

    // A cancelled dialog keeps the table in use; one file chosen reads as before.
    void cancelKeepsTheTableAndOneFileIsOneTable() {
        StartedMain started;
        QVERIFY(startWithBoth(started));
        frmMain& main = *started.main;
        started.dialogs.filesAnswers.push_back({});
        main.openTable();
        QCOMPARE(main.TablePath(), QStringLiteral("main.tbl + kana.tbl"));
        started.dialogs.filesAnswers.push_back({m_main});
        main.openTable();
        QCOMPARE(main.TablePath(), QStringLiteral("main.tbl"));
        QVERIFY(main.tableOtherPaths().empty());
        QVERIFY(paneText(main).startsWith(QStringLiteral("a[kana],2")));
    }

    // Each logical table is offered, the one in use checked; choosing one reads the page,
    // the dump and the insert from it, and F5 keeps it.
    void startTableMenuChoosesWhereReadingStarts() {
        const QString loose = writeFile(m_dir, QStringLiteral("loose.tbl"), "43=c\r\n");
        QVERIFY(!loose.isEmpty());
        StartedMain started;
        QVERIFY(started.start(m_rom, QString()));
        frmMain& main = *started.main;
        started.dialogs.filesAnswers.push_back({m_main, m_kana, loose});
        main.openTable();
        // Loose entries of a later file are a table no switch reaches: the user is told.
        QCOMPARE(started.dialogs.messages.size(), 1);
        QVERIFY2(started.dialogs.messages[0].contains(QStringLiteral("line 1 of loose.tbl")),
                 qPrintable(started.dialogs.messages[0]));

        QCOMPARE(startTableEntries(main, 1), (QStringList{"@main*", "@kana", QStringLiteral("(no ID) in loose.tbl")}));
        QVERIFY2(paneText(main).startsWith(QStringLiteral("ア")), qPrintable(paneText(main)));
        QCOMPARE(startTableEntries(main), (QStringList{"@main", "@kana*", QStringLiteral("(no ID) in loose.tbl")}));
        const std::unique_ptr<TableCodec> codec = makeCodec(main.editor().table());
        const std::u32string dumped = codec->writer()->text(std::vector<std::uint8_t>{0x42, 0x41});
        QCOMPARE(QString::fromStdU32String(dumped), QStringLiteral("イア"));

        main.reloadTable();
        QCOMPARE(startTableEntries(main), (QStringList{"@main", "@kana*", QStringLiteral("(no ID) in loose.tbl")}));
        QVERIFY2(paneText(main).startsWith(QStringLiteral("ア")), qPrintable(paneText(main)));

        // A table of one logical table has no such menu.
        started.dialogs.filesAnswers.push_back({loose});
        main.openTable();
        QVERIFY(startTableEntries(main).isEmpty());
    }
};

QTEST_MAIN(SeveralTablesTest)
#include "several_tables_qtest.moc"
