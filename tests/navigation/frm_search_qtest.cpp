// The Search window on a started main window, showing matches through Go to Offset.
#include <QApplication>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextDocumentFragment>

#include "navigation/frm_goto.h"
#include "navigation/frm_search.h"
#include "support/window_test_support.h"
#include "ui/qt_units.h"

namespace tessary {

using testing::StartedMain;

class FrmSearchTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<StartedMain> m_app;

    // Starts on the document (and a table when tableText is not empty); opens Search.
    frmSearch* start(const QByteArray& bytes, const QByteArray& tableText = {}) {
        m_app = std::make_unique<StartedMain>();
        if (!m_app->startOn(m_dir, bytes, tableText)) return nullptr;
        m_app->main->cmdSearch_Click();
        return m_app->main->searchWindow();
    }

    frmMain& main() { return *m_app->main; }
    Editor& editor() { return m_app->main->editor(); }
    QStringList& messages() { return m_app->dialogs.messages; }

    static void typeHex(frmSearch* search, const QString& digits) {
        search->OptHex->click();
        QTest::keyClicks(search->txtSearch, digits);
    }

    // 00 00 00 and then bytes that are never 00.
    static QByteArray threeZeros() {
        QByteArray bytes(3, '\0');
        for (int i = 1; i < 300; ++i) bytes.append(static_cast<char>(1 + i % 255));
        return bytes;
    }

private slots:
    void init() { QVERIFY(m_dir.isValid()); }
    void cleanup() { m_app.reset(); }

    void opensFresh() {
        frmSearch* search = start(QByteArray(64, 'A'));
        QVERIFY(search);
        QVERIFY(search->isVisible());
        QCOMPARE(search->windowTitle(), QStringLiteral("Search..."));
        QCOMPARE(search->FraSearch->title(), QStringLiteral("Search Type: "));
        QCOMPARE(search->lblSorry->text(), QStringLiteral("You must have a Table file Loaded to search using text."));
        QVERIFY(search->OptText->isChecked());
        QCOMPARE(search->txtSearch->text(), QString());
        QCOMPARE(search->cmdSearch->text(), QStringLiteral("Search..."));
        QCOMPARE(search->LastScreen(), 1LL);
        QVERIFY(!search->FoundOnce());
        QVERIFY(search->windowFlags() & Qt::Tool);
        QCOMPARE(search->parentWidget(), &main());
        QCOMPARE(search->size(), QSize(twipsToPixels(4470, search), twipsToPixels(1605, search)));
        QCOMPARE(search->txtSearch->geometry(), twipsRect(0, 840, 4455, 375, search));
        QCOMPARE(search->cmdSearch->geometry(), twipsRect(3480, 1320, 975, 255, search));
        QCOMPARE(search->lblSorry->geometry(), twipsRect(1680, 120, 2655, 495, search));
        QCOMPARE(search->OptHex->geometry(), twipsRect(840, 360, 615, 255, search));
    }

    void showsAHexMatchOnTopOfThePageSelectedInBothPanes() {
        QByteArray bytes(1024, '\0');
        bytes[496] = 0x41;
        bytes[497] = 0x42;
        frmSearch* search = start(bytes);
        QVERIFY(search);
        typeHex(search, QStringLiteral("4142"));
        search->cmdSearch->click();

        QVERIFY(messages().isEmpty());
        QCOMPARE(main().vScrHex->value(), 31);
        QCOMPARE(editor().Offset(), 496LL);
        QCOMPARE(editor().txtHex().selStart(), 0);
        QCOMPARE(editor().txtHex().selLength(), 5);
        QCOMPARE(main().txtHex->textCursor().selectionStart(), 0);
        QCOMPARE(main().txtHex->textCursor().selectionEnd(), 5);
        QCOMPARE(editor().txtTable().selStart(), 0);
        QCOMPARE(editor().txtTable().selLength(), 2);
        QCOMPARE(main().txtTable->textCursor().selectedText(), QStringLiteral("AB"));
        QCOMPARE(main().lblBytes->text(), QStringLiteral("Offset:  1F0(496)"));
        QCOMPARE(main().focusWidget(), main().txtHex);
        QCOMPARE(search->LastScreen(), 498LL);
        QVERIFY(search->FoundOnce());
        QCOMPARE(search->cmdSearch->text(), QStringLiteral("Again..."));
        QVERIFY(search->isVisible());
        // The Go window was used hidden and closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!main().gotoWindowIfOpen());
    }

    // Letters of "DummyWriteCycles" as table entries; 'z' fills the rest of the page.
    static QByteArray letterTable() {
        QByteArray table;
        for (const char c : QByteArray("DumyWriteCclsz"))
            table += QByteArray::number(static_cast<uchar>(c), 16).toUpper() + '=' + c + "\r\n";
        return table;
    }

    void aTextMatchAcrossARowIsSelectedWithItsRowBreak_data() {
        QTest::addColumn<QByteArray>("rom");
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("matchBytes");
        QByteArray oneByte(64, 'z');
        oneByte.replace(11, 16, "DummyWriteCycles");  // "Dummy" ends row 0
        QTest::newRow("one-byte table") << oneByte << letterTable() << QStringLiteral("DummyWriteCycles")
                                        << QStringLiteral("Dummy\nWriteCycles") << 16;
        QByteArray twoByte(64, 'z');
        twoByte.replace(10, 12, "Dummy\x82\xA0Write");  // the two-byte entry straddles the rows
        QTest::newRow("standard-form table")
            << twoByte
            << QByteArray(
                   "\xEF\xBB\xBF"
                   "82A0=\xE3\x81\x82\r\n") +
                   letterTable()
            << QStringLiteral("Dummy\u3042Write") << QStringLiteral("Dummy\u3042\nWrite") << 12;
    }

    void aTextMatchAcrossARowIsSelectedWithItsRowBreak() {
        QFETCH(QByteArray, rom);
        QFETCH(QByteArray, table);
        QFETCH(QString, search);
        QFETCH(QString, selected);
        QFETCH(int, matchBytes);
        frmSearch* searchWindow = start(rom, table);
        QVERIFY(searchWindow);
        searchWindow->txtSearch->setText(search);
        searchWindow->cmdSearch->click();
        QVERIFY(messages().isEmpty());
        // What Ctrl+C copies: the match's text, the row break as one line break.
        QCOMPARE(main().txtTable->textCursor().selection().toPlainText(), selected);
        // The hex pane has no row breaks: the match's digit pairs and the blanks between them.
        const QByteArray matched = rom.mid(rom.indexOf("Dummy"), matchBytes);
        QCOMPARE(main().txtHex->textCursor().selection().toPlainText(),
                 QString::fromLatin1(matched.toHex(' ').toUpper()));
    }

    void repeatedClicksFindOverlappingMatchesThenSayNoMore() {
        frmSearch* search = start(threeZeros());
        QVERIFY(search);
        typeHex(search, QStringLiteral("0000"));

        search->cmdSearch->click();
        QCOMPARE(editor().txtHex().selStart(), 0);
        search->cmdSearch->click();
        QCOMPARE(editor().txtHex().selStart(), 3);
        QCOMPARE(editor().txtHex().selLength(), 5);
        QVERIFY(messages().isEmpty());

        search->cmdSearch->click();
        search->cmdSearch->click();
        search->cmdSearch->click();
        QCOMPARE(messages(), QStringList({QStringLiteral("No matches found beyond this point..."),
                                          QStringLiteral("String Not found!"), QStringLiteral("String Not found!")}));
        QCOMPARE(search->cmdSearch->text(), QStringLiteral("Again..."));
        QCOMPARE(search->LastScreen(), 3LL);
        QVERIFY(!search->FoundOnce());
    }

    // Enter's key-down runs the search, which moves the focus to a pane; the key-up then
    // goes to that pane, as a real X server sends it.
    static void pressEnter(frmSearch* search, frmMain& main) {
        QTest::keyPress(search->txtSearch, Qt::Key_Return);
        QWidget* focused = main.focusWidget();
        QTest::keyRelease(focused != nullptr ? focused : search->txtSearch, Qt::Key_Return);
    }

    void enterStartsAgainFromTheFirstByte_data() {
        QTest::addColumn<bool>("hex");
        QTest::newRow("hex") << true;
        QTest::newRow("text") << false;
    }

    void enterStartsAgainFromTheFirstByte() {
        QFETCH(bool, hex);
        frmSearch* search = start(threeZeros(), "00=a\r\n");
        QVERIFY(search);
        if (hex)
            typeHex(search, QStringLiteral("0000"));
        else
            QTest::keyClicks(search->txtSearch, QStringLiteral("aa"));
        pressEnter(search, main());
        QCOMPARE(main().focusWidget(), hex ? main().txtHex : main().txtTable);
        QCOMPARE(editor().txtHex().selStart(), 0);
        QCOMPARE(search->LastScreen(), 2LL);
        // Enter's release leaves the match selected in both panes.
        QCOMPARE(editor().txtHex().selectedText(), U"00 00");
        QCOMPARE(editor().txtTable().selectedText(), U"aa");
        QCOMPARE(main().txtHex->textCursor().selectedText(), QStringLiteral("00 00"));
        QCOMPARE(main().txtTable->textCursor().selectedText(), QStringLiteral("aa"));

        // A click would go on to offset 1; Enter resets first and finds offset 0 again.
        pressEnter(search, main());
        QCOMPARE(editor().txtHex().selStart(), 0);
        QCOMPARE(search->LastScreen(), 2LL);
        QCOMPARE(search->cmdSearch->text(), QStringLiteral("Again..."));
        QVERIFY(messages().isEmpty());
    }

    // Text committed by an input method comes without key events and still resets.
    void textFromAnInputMethodResetsTheSearch() {
        frmSearch* search = start(threeZeros());
        QVERIFY(search);
        typeHex(search, QStringLiteral("00"));
        search->cmdSearch->click();
        QCOMPARE(search->LastScreen(), 2LL);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("0"));
        QApplication::sendEvent(search->txtSearch, &commit);
        QCOMPARE(search->txtSearch->text(), QStringLiteral("000"));
        QCOMPARE(search->LastScreen(), 1LL);
        QCOMPARE(search->cmdSearch->text(), QStringLiteral("Search..."));
    }

    void anOptionClickEmptiesTheBoxOnly() {
        frmSearch* search = start(threeZeros());
        QVERIFY(search);
        typeHex(search, QStringLiteral("00"));
        search->cmdSearch->click();
        QCOMPARE(search->LastScreen(), 2LL);

        search->OptText->click();
        QCOMPARE(search->txtSearch->text(), QString());
        QCOMPARE(search->cmdSearch->text(), QStringLiteral("Again..."));
        QCOMPARE(search->LastScreen(), 2LL);
        QVERIFY(search->FoundOnce());

        // The first key typed afterwards resets the search; the arrows do not.
        QTest::keyClick(search->txtSearch, Qt::Key_Left);
        QCOMPARE(search->LastScreen(), 2LL);
        QTest::keyClick(search->txtSearch, Qt::Key_X);
        QCOMPARE(search->txtSearch->text(), QStringLiteral("x"));
        QCOMPARE(search->cmdSearch->text(), QStringLiteral("Search..."));
        QCOMPARE(search->LastScreen(), 1LL);
        QVERIFY(!search->FoundOnce());
    }

    void backspaceDeletesAndResets() {
        frmSearch* search = start(threeZeros());
        QVERIFY(search);
        typeHex(search, QStringLiteral("000"));
        search->cmdSearch->click();
        QCOMPARE(search->cmdSearch->text(), QStringLiteral("Again..."));
        QTest::keyClick(search->txtSearch, Qt::Key_Backspace);
        QCOMPARE(search->txtSearch->text(), QStringLiteral("00"));
        QCOMPARE(search->cmdSearch->text(), QStringLiteral("Search..."));
        QCOMPARE(search->LastScreen(), 1LL);
    }

    void hexModeRefusesWhatIsNotAHexDigit() {
        frmSearch* search = start(threeZeros());
        QVERIFY(search);
        typeHex(search, QStringLiteral("4G1 z-b"));
        QCOMPARE(search->txtSearch->text(), QStringLiteral("41b"));

        search->OptText->click();
        QTest::keyClicks(search->txtSearch, QStringLiteral("G1 z-"));
        QCOMPARE(search->txtSearch->text(), QStringLiteral("G1 z-"));
    }

    void aPieceThatIsNotHexIsNamed() {
        frmSearch* search = start(threeZeros());
        QVERIFY(search);
        search->OptHex->click();
        search->txtSearch->setText(QStringLiteral("00G1"));  // put in past the key filter
        search->cmdSearch->click();
        QCOMPARE(messages(), QStringList({QStringLiteral("\"G1\" is not a hex number.")}));
        QCOMPARE(editor().txtHex().selLength(), 0);
        QCOMPARE(search->cmdSearch->text(), QStringLiteral("Search..."));
    }

    void textModeSearchesThroughTheTableAndFocusesTheTextPane() {
        QByteArray bytes(1024, '\0');
        bytes[300] = 0x41;
        bytes[400] = 0x41;
        bytes[401] = 0x61;
        frmSearch* search = start(bytes, "41=A\r\n61=A\r\n");
        QVERIFY(search);
        QTest::keyClicks(search->txtSearch, QStringLiteral("A"));
        QCOMPARE(search->txtSearch->text(), QStringLiteral("A"));
        search->cmdSearch->click();

        QVERIFY(messages().isEmpty());
        QCOMPARE(editor().Offset(), 400LL);
        QCOMPARE(editor().txtHex().selectedText(), U"41 61");
        QCOMPARE(editor().txtTable().selLength(), 2);
        QCOMPARE(main().focusWidget(), main().txtTable);
        QCOMPARE(search->LastScreen(), 402LL);
    }

    void textModeWithoutATableFindsNothing() {
        frmSearch* search = start(QByteArray(64, 'A'));
        QVERIFY(search);
        QTest::keyClicks(search->txtSearch, QStringLiteral("A"));
        search->cmdSearch->click();
        QCOMPARE(messages(), QStringList({QStringLiteral("String Not found!")}));
        QCOMPARE(editor().txtHex().selLength(), 0);
    }

    // Ctrl+A or Shift+Home selects the whole box, and the releases of the keys leave it
    // selected, so the next typing replaces the old text.
    void aSelectionMadeWithKeysIsKeptForTheNextTyping_data() {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("typed");
        QTest::newRow("hex ctrl+a") << true << int{Qt::Key_A} << int{Qt::ControlModifier} << QStringLiteral("12ab")
                                    << QStringLiteral("34");
        QTest::newRow("text ctrl+a") << false << int{Qt::Key_A} << int{Qt::ControlModifier} << QStringLiteral("xyz")
                                     << QStringLiteral("ab");
        QTest::newRow("hex shift+home") << true << int{Qt::Key_Home} << int{Qt::ShiftModifier} << QStringLiteral("12ab")
                                        << QStringLiteral("34");
    }

    void aSelectionMadeWithKeysIsKeptForTheNextTyping() {
        QFETCH(bool, hex);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, old);
        QFETCH(QString, typed);
        frmSearch* search = start(QByteArray(64, 'A'), "41=A\r\n");
        QVERIFY(search);
        if (hex) search->OptHex->click();
        QTest::keyClicks(search->txtSearch, old);
        QTest::keyClick(search->txtSearch, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(search->txtSearch->selectedText(), old);
        QTest::keyClicks(search->txtSearch, typed);
        QCOMPARE(search->txtSearch->text(), typed);
    }

    // A key that fails the key check collapses the box's selection without removing text;
    // in Hex mode every key-up also brings the text caret back to the hex caret.
    void theKeyCheckCollapsesTheSelection() {
        frmSearch* search = start(QByteArray(64, 'A'));
        QVERIFY(search);
        QTest::keyClicks(search->txtSearch, QStringLiteral("xyz"));
        search->txtSearch->setSelection(1, 2);
        QTest::keyRelease(search->txtSearch, Qt::Key_Q);
        QCOMPARE(search->txtSearch->text(), QStringLiteral("xyz"));
        QVERIFY(!search->txtSearch->hasSelectedText());
        QCOMPARE(search->txtSearch->cursorPosition(), 1);

        search->OptHex->click();
        editor().txtHex().setSelStart(9);  // the text caret is left behind
        QTest::keyClick(search->txtSearch, Qt::Key_1);
        QCOMPARE(editor().txtTable().selStart(), 3);
        QCOMPARE(main().lblBytes->text(), QStringLiteral("Offset:  3(3)"));
    }
};

}  // namespace tessary

QTEST_MAIN(tessary::FrmSearchTest)
#include "frm_search_qtest.moc"
