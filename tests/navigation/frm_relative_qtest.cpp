// The Relative Search window on a started main window: finding a word of unknown encoding,
// showing a match, and making a table from it that the main window then reads through.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "navigation/frm_relative.h"
#include "support/window_test_support.h"
#include "table_editor/frm_table.h"
#include "ui/qt_convert.h"
#include "ui/qt_units.h"

namespace tessary {

using testing::readFile;
using testing::StartedMain;

class FrmRelativeTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<StartedMain> m_app;

    static constexpr int kHeroAt = 600;

    // 1 KiB of bytes F0..FF (no letter pattern of their own) holding "HERO" stored from 0x0A
    // (11 0E 1B 18) at offset 600.
    static QByteArray heroRom() {
        QByteArray bytes;
        for (int i = 0; i < 1024; ++i) bytes.append(static_cast<char>(0xF0 | (i * 7 % 16)));
        const char hero[] = {0x11, 0x0E, 0x1B, 0x18};
        bytes.replace(kHeroAt, 4, hero, 4);
        return bytes;
    }

    FrmRelative* start(const QByteArray& bytes) {
        m_app = std::make_unique<StartedMain>();
        if (!m_app->startOn(m_dir, bytes, "F0=-\r\n")) return nullptr;
        m_app->main->cmdRelative->click();
        return m_app->main->relativeWindow();
    }

    frmMain& main() { return *m_app->main; }
    Editor& editor() { return m_app->main->editor(); }
    FakeDialogService& dialogs() { return m_app->dialogs; }

    static void find(FrmRelative* relative, const QString& word, int alphabetIndex = 0) {
        relative->cboAlphabet->setCurrentIndex(alphabetIndex);
        relative->txtWord->setText(word);
        relative->cmdFind->click();
    }

private slots:
    void init() { QVERIFY(m_dir.isValid()); }
    void cleanup() { m_app.reset(); }

    void mainWindowButtonSitsRightOfAboutAndOpensOneWindow() {
        FrmRelative* relative = start(heroRom());
        QVERIFY(relative);
        QCOMPARE(main().cmdRelative->geometry(), twipsRect(4440, 3960, 1335, 255, &main()));
        QCOMPARE(main().cmdRelative->text(), QStringLiteral("Relative Search..."));
        QCOMPARE(main().cmdRelative->toolTip(),
                 QStringLiteral("Relative Search... (%1)")
                     .arg(QKeySequence(Qt::CTRL | Qt::Key_R).toString(QKeySequence::NativeText)));
        QVERIFY(relative->isVisible());
        QVERIFY(relative->windowFlags() & Qt::Tool);
        QCOMPARE(relative->parentWidget(), &main());
        QCOMPARE(relative->cboAlphabet->count(), 7);
        QVERIFY(!relative->cmdGoto->isEnabled());
        QVERIFY(!relative->cmdMakeTable->isEnabled());
        main().cmdRelative->click();
        QCOMPARE(main().relativeWindow(), relative);  // the open one, not a second

        {
            const WindowHost::BusyScope busy(main());
            QVERIFY(!main().cmdRelative->isEnabled());
        }
        QVERIFY(main().cmdRelative->isEnabled());

        const QPointer<FrmRelative> open(relative);
        QVERIFY(main().cmdClose_Click());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!open);  // closed (and deleted) with the program
    }

    void findsGoesToAndLoadsTheTableMadeFromAMatch() {
        FrmRelative* relative = start(heroRom());
        QVERIFY(relative);
        find(relative, QStringLiteral("HERO"));
        QCOMPARE(relative->lstMatches->count(), 1);
        QCOMPARE(relative->lstMatches->item(0)->text(), QStringLiteral("00000258 (600)   A = 0A"));
        QCOMPARE(relative->lblStatus->text(), QStringLiteral("1 match(es)."));

        relative->cmdGoto->click();
        QCOMPARE(editor().txtHex().selectedText(), std::u32string(U"11 0E 1B 18"));
        QCOMPARE(editor().txtTable().selectedText(), std::u32string(U"####"));  // the old table has no letters

        const QString path = m_dir.filePath(QStringLiteral("hero.tbl"));
        dialogs().fileAnswers.push_back(path);
        dialogs().questionAnswers.push_back(Answer::Yes);
        relative->cmdMakeTable->click();
        QCOMPARE(dialogs().asked.filter(QStringLiteral("save:")),
                 QStringList{QStringLiteral("save:Save Table:|Table Files (*.tbl)|*.tbl")});
        QCOMPARE(dialogs().lastPreset, QStringLiteral("HERO.tbl"));
        QCOMPARE(dialogs().asked.filter(QStringLiteral("yesno:")),
                 QStringList{QStringLiteral("yesno:Load hero.tbl as the table now?")});
        const QByteArray written = readFile(path);
        QVERIFY(written.startsWith("Relative search: \"HERO\" at offset 258\r\n0A=A\r\n0B=B\r\n"));
        QVERIFY(written.endsWith("23=Z\r\n"));
        QCOMPARE(main().tableFullPath(), localPath(path));
        QCOMPARE(main().TablePath(), QStringLiteral("hero.tbl"));
        QVERIFY(dialogs().messages.isEmpty());

        relative->cmdGoto->click();
        QCOMPARE(editor().txtTable().selectedText(), std::u32string(U"HERO"));
    }

    void tableSavedButNotLoadedOnNo() {
        FrmRelative* relative = start(heroRom());
        find(relative, QStringLiteral("HERO"));
        const QString path = m_dir.filePath(QStringLiteral("kept.tbl"));
        dialogs().fileAnswers.push_back(path);
        dialogs().questionAnswers.push_back(Answer::No);
        relative->cmdMakeTable->click();
        QVERIFY(readFile(path).startsWith("Relative search:"));
        QCOMPARE(main().TablePath(), QStringLiteral("rom.tbl"));
    }

    void cancelledOrFailedSaveLoadsNothing() {
        FrmRelative* relative = start(heroRom());
        find(relative, QStringLiteral("HERO"));
        dialogs().fileAnswers.push_back(std::nullopt);
        relative->cmdMakeTable->click();
        QVERIFY(dialogs().asked.filter(QStringLiteral("yesno:")).isEmpty());

        const QString missingFolder = m_dir.filePath(QStringLiteral("no-such-folder/hero.tbl"));
        dialogs().fileAnswers.push_back(missingFolder);
        relative->cmdMakeTable->click();
        QCOMPARE(dialogs().messages.size(), 1);
        QVERIFY(dialogs().messages.front().startsWith(QStringLiteral("Cannot save the table file ")));
        QVERIFY(dialogs().asked.filter(QStringLiteral("yesno:")).isEmpty());
        QCOMPARE(main().TablePath(), QStringLiteral("rom.tbl"));
    }

    // The table editor holds the old table's text: it closes before the new table is read,
    // so it can never save that text over the new file.
    void loadingClosesTheTableEditor() {
        FrmRelative* relative = start(heroRom());
        main().cmdTable_Click();
        QVERIFY(main().tableWindow());
        main().tableWindow()->txtTblFile->appendPlainText(QStringLiteral("42=R"));  // an edit to ask about
        find(relative, QStringLiteral("HERO"));
        const QString path = m_dir.filePath(QStringLiteral("hero.tbl"));
        dialogs().fileAnswers.push_back(path);
        dialogs().questionAnswers.push_back(Answer::Yes);  // load it
        dialogs().questionAnswers.push_back(Answer::No);   // the editor's old text is not saved
        relative->cmdMakeTable->click();
        QCOMPARE(dialogs().asked.filter(QStringLiteral("yesno:")),
                 (QStringList{QStringLiteral("yesno:Load hero.tbl as the table now?"),
                              QStringLiteral("yesno:Save Table File?")}));
        QVERIFY(!main().tableWindow() || !main().tableWindow()->isVisible());
        QCOMPARE(main().tableFullPath(), localPath(path));
        QCOMPARE(readFile(m_dir.filePath(QStringLiteral("rom.tbl"))), QByteArray("F0=-\r\n"));
    }

    void saysWhyNothingIsListed_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("alphabet");
        QTest::addColumn<QString>("status");
        QTest::newRow("too short") << "HE" << 0 << "Type a word of at least 3 letters.";
        QTest::newRow("outside the alphabet")
            << "HERO" << 1 << R"(Not in the alphabet lower case (a-z): "H", "E", "R", "O".)";
        QTest::newRow("no match") << "ZERO" << 0 << "No matches.";
    }

    void saysWhyNothingIsListed() {
        QFETCH(QString, word);
        QFETCH(int, alphabet);
        QFETCH(QString, status);
        FrmRelative* relative = start(heroRom());
        find(relative, QStringLiteral("HERO"));
        QCOMPARE(relative->lstMatches->count(), 1);
        find(relative, word, alphabet);
        QCOMPARE(relative->lblStatus->text(), status);
        QCOMPARE(relative->lstMatches->count(), 0);  // the last search's matches are gone
        QVERIFY(!relative->cmdGoto->isEnabled());
        QVERIFY(!relative->cmdMakeTable->isEnabled());
    }

    // Every offset of a long ascending run matches a three-letter word: the list stops at
    // its limit and says so.
    void listsAtMostTheLimit() {
        QByteArray bytes;
        for (int i = 0; i < 12000; ++i) bytes.append(static_cast<char>(i % 200));
        FrmRelative* relative = start(bytes);
        find(relative, QStringLiteral("ABC"));
        QCOMPARE(relative->lstMatches->count(), static_cast<int>(FrmRelative::kListLimit));
        QCOMPARE(relative->lblStatus->text(), QStringLiteral("More than 10000 matches: the first 10000 are listed."));
        QCOMPARE(relative->lstMatches->item(1)->text(), QStringLiteral("00000001 (1)   A = 01"));
    }
};

}  // namespace tessary

QTEST_MAIN(tessary::FrmRelativeTest)
#include "frm_relative_qtest.moc"
