// The project file beside the ROM: written when the ROM is saved or closed, restored when it
// opens again; a damaged, newer or read-only one is left as it is, and files it names that
// are gone are named once.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QtTest>

#include "pointers/frm_pointers.h"
#include "support/window_test_support.h"

using namespace tessary;
using namespace tessary::testing;

class ProjectTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_rom;
    QString m_table;
    QString m_project;

    // Starts on the ROM: with a table answered to the table dialog, or none when the project
    // is to name it.
    std::unique_ptr<frmMain> start(FakeDialogService& dialogs, bool askTable) {
        dialogs.fileAnswers.push_back(m_rom);
        if (askTable) dialogs.fileAnswers.push_back(m_table);
        auto main = std::make_unique<frmMain>(dialogs);
        if (!main->startUp()) return nullptr;
        return main;
    }

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("tables")));
        QByteArray rom(0x8010, '\0');
        rom.replace(0x10, 4, QByteArray("\x00\x81\x10\x81", 4));
        m_rom = writeFile(m_dir, QStringLiteral("game.nes"), rom);
        m_table = writeFile(m_dir, QStringLiteral("tables/game.tbl"), "41=A\r\n/=FF\r\n");
        m_project = m_rom + QStringLiteral(".tessary");
        QVERIFY(!m_rom.isEmpty() && !m_table.isEmpty());
        QFile::remove(m_project);
    }

    void restoresTheTableDefinitionsBookmarksAndOffset() {
        {
            FakeDialogService dialogs;
            auto main = start(dialogs, true);
            QVERIFY(main);
            QVERIFY(main->cmdClose_Click());
            // A table and an offset alone are no project: File > Recent keeps them.
            QVERIFY(!QFile::exists(m_project));
        }
        {
            FakeDialogService dialogs;
            auto main = start(dialogs, true);
            QVERIFY(main);
            QVERIFY(main->showOffset(0x200));
            dialogs.textAnswers.push_back(QStringLiteral("Menu"));
            main->addBookmark();
            QVERIFY(dialogs.asked.last().startsWith(QStringLiteral("text:Name of the bookmark at 200:")));
            main->showPointerTables();
            frmPointers* window = main->pointersWindow();
            QVERIFY(window);
            QCOMPARE(window->lstBookmarks->item(0)->text(), QStringLiteral("200: Menu"));
            window->txtFirst->setText(QStringLiteral("10"));
            window->txtEnd->setText(QStringLiteral("2"));
            window->txtFree->setPlainText(QStringLiteral("3F00-4000"));
            QVERIFY(window->cmdRead_Click());
            QVERIFY(main->cmdClose_Click());
            QVERIFY(dialogs.messages.isEmpty());
        }
        const QByteArray written = readFile(m_project);
        QVERIFY2(written.contains("\"version\": 1,") && written.contains("\"tables\": [\"tables/game.tbl\"]"),
                 written.constData());

        FakeDialogService dialogs;
        auto main = start(dialogs, false);  // the project names the table: no table dialog
        QVERIFY(main);
        QVERIFY(dialogs.fileAnswers.empty());
        QCOMPARE(main->TablePath(), QStringLiteral("game.tbl"));
        QCOMPARE(main->lblBytes->text(), QStringLiteral("Offset:  200(512)"));
        QCOMPARE(main->project().bookmarks, (std::vector<Bookmark>{{"Menu", 0x200}}));
        QCOMPARE(main->project().pointerTables.size(), std::size_t{1});
        main->showPointerTables();
        frmPointers* window = main->pointersWindow();
        QCOMPARE(window->cboKept->count(), 1);
        QCOMPARE(window->txtFirst->text(), QStringLiteral("10"));
        QCOMPARE(window->txtEnd->text(), QStringLiteral("2"));
        QCOMPARE(window->txtFree->toPlainText(), QStringLiteral("3F00-4000"));
        QVERIFY(window->showBookmark(0));

        // Save writes it too.
        dialogs.textAnswers.push_back(QStringLiteral("Second"));
        main->addBookmark();
        main->cmdSave_Click();
        QVERIFY(readFile(m_project).contains("\"name\": \"Second\""));
    }

    void aDamagedOrNewerProjectIsReportedAndLeftAsItIs_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("says");
        QTest::newRow("damaged") << QByteArray("{\"version\": 1, \"bookmarks\": [")
                                 << "is not used: it is damaged (line 1: the text ends early)";
        QTest::newRow("newer") << QByteArray("{\"version\": 3, \"bookmarks\": []}")
                               << "is not used: it was written by a newer Tessary (version 3";
    }

    void aDamagedOrNewerProjectIsReportedAndLeftAsItIs() {
        QFETCH(QByteArray, file);
        QFETCH(QString, says);
        QVERIFY(!writeFile(m_dir, QStringLiteral("game.nes.tessary"), file).isEmpty());
        FakeDialogService dialogs;
        auto main = start(dialogs, true);
        QVERIFY(main);
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY2(dialogs.messages[0].contains(says), qPrintable(dialogs.messages[0]));
        dialogs.textAnswers.push_back(QStringLiteral("kept"));
        main->addBookmark();
        QVERIFY(main->cmdClose_Click());
        QCOMPARE(readFile(m_project), file);
    }

    void filesThatAreGoneAreNamedOnceAndTheRestOpens() {
        const QString original = writeFile(m_dir, QStringLiteral("game-original.nes"), QByteArray(16, '\0'));
        QVERIFY(!writeFile(m_dir, QStringLiteral("game.nes.tessary"),
                           "{\"version\": 1, \"tables\": [\"gone.tbl\"], \"originalRom\": \"game-original.nes\",\n"
                           " \"bookmarks\": [{\"name\": \"B\", \"offset\": 16}], \"lastOffset\": 0}")
                     .isEmpty());
        FakeDialogService dialogs;
        auto main = start(dialogs, true);  // the named table is gone: the table dialog is asked
        QVERIFY(main);
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY2(dialogs.messages[0].contains(QStringLiteral("names files that are not there:\n  ")) &&
                     dialogs.messages[0].contains(QStringLiteral("gone.tbl")),
                 qPrintable(dialogs.messages[0]));
        QCOMPARE(main->TablePath(), QStringLiteral("game.tbl"));
        QCOMPARE(main->project().bookmarks, (std::vector<Bookmark>{{"B", 16}}));
        // Create Patch offers the original the project names.
        QVERIFY(dialogs.memory.values().contains(original));
    }

    void aReadOnlyProjectIsNeverWritten() {
        const QByteArray file("{\"version\": 1, \"bookmarks\": [{\"name\": \"B\", \"offset\": 16}]}");
        QVERIFY(!writeFile(m_dir, QStringLiteral("game.nes.tessary"), file).isEmpty());
        QVERIFY(QFile::setPermissions(m_project, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        FakeDialogService dialogs;
        auto main = start(dialogs, true);
        QVERIFY(main);
        dialogs.textAnswers.push_back(QStringLiteral("more"));
        main->addBookmark();
        QVERIFY(main->cmdClose_Click());
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(readFile(m_project), file);
    }
};

QTEST_MAIN(ProjectTest)
#include "project_qtest.moc"
