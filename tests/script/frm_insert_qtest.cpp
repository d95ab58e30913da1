// The Script Insert window on a started main window, its open dialog answered by a fake.
#include <sys/resource.h>
#include <unistd.h>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include "script/frm_insert.h"
#include "support/window_test_support.h"

namespace tessary {

using testing::StartedMain;

// Each test starts a main window on a 1024-byte document of EE bytes unless it passes its own,
// opens the insert window with cmdInsert_Click and calls cmdInsertIt_Click directly. The fake
// dialog service answers the open dialog with a script file the test wrote and each yes/no
// question from a queued answer, and the tests compare the editor's bytes with the document they
// expect.
class FrmInsertTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;  // one per test function
    // Replaced by each start(); cleanup destroys it so the window is gone before init replaces the
    // folder.
    std::unique_ptr<StartedMain> m_app;

    // 41 is A, 42 is B, * gives the line break for 0A and / the end mark for 00.
    static QByteArray exampleTable() { return "41=A\r\n42=B\r\n*=0A\r\n/=00\r\n"; }
    // After the header and blank line the text reads as 41, 42, 0A for the CR LF, 7F from its
    // escape, 00 for <End> and 41: the six bytes the tests expect written.
    static QByteArray exampleScript() { return "Start: 100 End: 110\r\n\r\nAB\r\n<$7F><End>A"; }
    // 64 rows, so the scroll bar reaches row 48.
    static QByteArray document() { return QByteArray(1024, '\xEE'); }

    // Returns null if the main window could not start; clearing asked after start-up leaves
    // asked[0] as the insert's open dialog and asked[1] as its first question.
    frmInsert* start(const QByteArray& bytes = document(), const QByteArray& table = exampleTable()) {
        m_app = std::make_unique<StartedMain>();
        if (!m_app->startOn(*m_dir, bytes, table)) return nullptr;
        m_app->dialogs.asked.clear();  // only what the insert asks
        m_app->main->cmdInsert_Click();
        return m_app->main->insertWindow();
    }

    // Enters the range and answers the open dialog with a script file holding script.
    void prepare(frmInsert* insert, bool hex, const QString& startText, const QString& endText,
                 const QByteArray& script) {
        (hex ? insert->OptHex3 : insert->OptDec3)->setChecked(true);
        // The option is checked before the boxes are filled, so the click reads them in the chosen
        // base.
        insert->txtStart2->setText(startText);
        insert->txtEnd2->setText(endText);
        // Each call overwrites script.txt in the test folder and queues its path, so the next open
        // dialog returns it.
        m_app->dialogs.fileAnswers.push_back(testing::writeFile(*m_dir, QStringLiteral("script.txt"), script));
    }

    // The editor's live buffer, compared below with vectors built by with().
    const ByteBuffer& bytes() { return m_app->main->editor().HexFile(); }
    FakeDialogService& dialogs() { return m_app->dialogs; }

    // Copies the document and overwrites part.size() bytes at at, keeping the length; with(doc, 0,
    // {}) is the document unchanged.
    static std::vector<std::uint8_t> with(QByteArray document, int at, const QByteArray& part) {
        document.replace(at, part.size(), part);
        return {document.begin(), document.end()};
    }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup() { m_app.reset(); }

    void opensWithItsControls() {
        frmInsert* insert = start();
        QVERIFY(insert);
        QVERIFY(insert->isVisible());
        QCOMPARE(insert->windowTitle(), QStringLiteral("Script Insert"));
        QVERIFY(insert->windowFlags() & Qt::Tool);
        QCOMPARE(insert->parentWidget(), m_app->main.get());
        QCOMPARE(insert->FraInsert->title(), QStringLiteral("Offset Format:  "));
        QVERIFY(insert->OptHex3->isChecked());
        QCOMPARE(insert->cmdInsertIt->text(), QStringLiteral("Insert..."));
    }

    void writesTheScriptOverTheRange_data() {
        QTest::addColumn<QString>("endText");
        QTest::addColumn<QByteArray>("written");
        // 100 to 106 holds exactly the six bytes, so no question is asked.
        QTest::newRow("100 to 106") << "106" << QByteArray("\x41\x42\x0A\x7F\x00\x41", 6);
        // 105.5 rounds half to even to 106, giving the same six-byte range.
        QTest::newRow("100 to 105.5, rounded to 106") << "105.5" << QByteArray("\x41\x42\x0A\x7F\x00\x41", 6);
    }

    void writesTheScriptOverTheRange() {
        QFETCH(QString, endText);
        QFETCH(QByteArray, written);
        frmInsert* insert = start();
        QVERIFY(insert);
        prepare(insert, false, QStringLiteral("100"), endText, exampleScript());
        QVERIFY(insert->cmdInsertIt_Click());

        QCOMPARE(bytes(), with(document(), 100, written));
        QCOMPARE(dialogs().asked, QStringList{QStringLiteral("open:Load Script Dump:|Text Files (*.txt)|*.txt")});
        // Row 100 / 16 = 6.25 rounds to 6; the page shows from there.
        QCOMPARE(m_app->main->editor().scrollValue(), 6LL);
        // The main window's scroll bar shows the same row.
        QCOMPARE(m_app->main->vScrHex->value(), 6);
        // Offset is the first byte shown: row 6 times 16 bytes is 96.
        QCOMPARE(m_app->main->editor().Offset(), 96LL);
        // A successful insert hides the window; insertWindow still returns the same object.
        QVERIFY(!insert->isVisible());
        QCOMPARE(m_app->main->insertWindow(), insert);  // hidden, not closed
    }

    // A script the table cannot turn into bytes changes nothing and names the place.
    void scriptProblemLeavesTheDocumentUnchanged_data() {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("place");
        QTest::newRow("line break without entry")
            << QByteArray("41=A\r\n") << QByteArray("h\r\n\r\nA\r\nA") << "Line 3, column 2";
        QTest::newRow("end mark without entry")
            << QByteArray("41=A\r\n") << QByteArray("h\r\n\r\nAA<End>") << "Line 3, column 3";
        QTest::newRow("bad escape") << exampleTable() << QByteArray("h\r\n\r\nA\r\nA<$41x") << "Line 4, column 2";
        // The table's 100 key names no byte, so the Z at column 2 cannot be written.
        QTest::newRow("key naming no byte")
            << QByteArray("41=A\r\n100=Z\r\n") << QByteArray("h\r\n\r\nAZ") << "Line 3, column 2";
        // FF FE and three more bytes: five in all, an odd count for UTF-16 text.
        QTest::newRow("UTF-16 mark on odd bytes")
            << exampleTable() << QByteArray("\xFF\xFEh\0A", 5) << "byte-order mark of UTF-16 LE";
    }

    void scriptProblemLeavesTheDocumentUnchanged() {
        QFETCH(QByteArray, table);
        QFETCH(QByteArray, script);
        QFETCH(QString, place);
        frmInsert* insert = start(document(), table);
        QVERIFY(insert);
        // A table with a key that names no byte is told about as it loads; that is not the insert's.
        dialogs().messages.clear();
        prepare(insert, false, QStringLiteral("100"), QStringLiteral("110"), script);
        QVERIFY(!insert->cmdInsertIt_Click());
        QCOMPARE(bytes(), with(document(), 0, {}));
        // Nothing was written, so the document is still unmodified.
        QVERIFY(!m_app->main->editor().document().modified());
        // One message, naming the line and column or the encoding problem.
        QCOMPARE(dialogs().messages.size(), 1);
        QVERIFY2(dialogs().messages[0].contains(place), qPrintable(dialogs().messages[0]));
        QVERIFY(insert->isVisible());
        QVERIFY(!m_app->main->busy());
    }

    // What would not reach the document is told before anything is written: Yes writes what
    // the reading rules give, No (and Escape, which answers No) writes nothing.
    void lossIsAskedBeforeWriting_data() {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("endText");
        QTest::addColumn<QByteArray>("written");  // when the answer is Yes
        QTest::addColumn<QString>("told");
        // x has no entry; Yes writes A and B and leaves x out.
        QTest::newRow("character without entry")
            << exampleTable() << QByteArray("h\r\n\r\nAxB") << "110" << QByteArray("AB") << "1 character gives no byte";
        // The < opens no escape and gives no byte, so Yes writes AB.
        QTest::newRow("stray less-than") << exampleTable() << QByteArray("h\r\n\r\nA<B") << "110" << QByteArray("AB")
                                         << "The first is \"<\" at line 3, column 2";
        // <end> is not taken as the end mark; only the A is written.
        QTest::newRow("end mark in lower case") << exampleTable() << QByteArray("h\r\n\r\nA<end>") << "110"
                                                << QByteArray("A") << "1 end mark is not written \"<End>\"";
        QTest::newRow("lone CR before CR LF") << exampleTable() << QByteArray("h\r\n\r\nA\r\r\nB") << "110"
                                              << QByteArray("A\nB") << "The first is U+000D at line 3, column 2";
        QTest::newRow("longer than the range") << exampleTable() << exampleScript() << "103" << QByteArray("AB\n")
                                               << "3 bytes do not fit: the range holds 3 bytes. They begin at "
                                                  "line 4, column 1 and hold 1 end mark.";
        // A range of zero bytes takes none of the six; Yes still returns true while writing
        // nothing.
        QTest::newRow("start equals end") << exampleTable() << exampleScript() << "100" << QByteArray()
                                          << "6 bytes do not fit: the range holds 0 bytes.";
        // "\n" is the text of 4E ("N"), read whole; only the "x" gives no byte.
        QTest::newRow("entry text of two characters")
            << QByteArray("41=A\r\n4E=\\n\r\n") << QByteArray("h\r\n\r\nA\\nAx") << "110" << QByteArray("ANA")
            << "1 character gives no byte: no table entry's text begins there. The first is \"x\" at line 3, column 5.";
    }

    void lossIsAskedBeforeWriting() {
        QFETCH(QByteArray, table);
        QFETCH(QByteArray, script);
        QFETCH(QString, endText);
        QFETCH(QByteArray, written);
        QFETCH(QString, told);
        // Each answer gets a fresh main window and document, so the No pass leaves nothing for the
        // Yes pass. No must leave the document unmodified and the window open; Yes writes the
        // row's bytes at 100 and hides the window.
        for (const Answer answer : {Answer::No, Answer::Yes}) {
            frmInsert* insert = start(document(), table);
            QVERIFY(insert);
            prepare(insert, false, QStringLiteral("100"), endText, script);
            dialogs().questionAnswers.push_back(answer);
            QCOMPARE(insert->cmdInsertIt_Click(), answer == Answer::Yes);
            // Exactly two entries: the open dialog, then the yes/no question telling the loss.
            QCOMPARE(dialogs().asked.size(), 2);
            QVERIFY2(dialogs().asked[1].startsWith(QStringLiteral("yesno:")), qPrintable(dialogs().asked[1]));
            QVERIFY2(dialogs().asked[1].contains(told), qPrintable(dialogs().asked[1]));
            if (answer == Answer::No) {
                QCOMPARE(bytes(), with(document(), 0, {}));
                QVERIFY(!m_app->main->editor().document().modified());
                QVERIFY(insert->isVisible());
            } else {
                QCOMPARE(bytes(), with(document(), 100, written));
                QVERIFY(!insert->isVisible());
            }
        }
    }

    // Fewest bytes (off at first) chooses the entries that give the fewest bytes where texts
    // overlap, and tells what that saved against the longest text at each place.
    void fewestBytesIsChosenByItsCheckBox_data() {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("endText");
        QTest::addColumn<bool>("fewest");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("asked");  // the question, when one is asked (answered Yes)
        QTest::addColumn<QString>("told");   // the message after writing
        // 00 gives FiveSix, the longest text at F; 12 and 13 split the same characters as Five and
        // SixSeven.
        const QByteArray overlapping("12=Five\r\n13=SixSeven\r\n00=FiveSix\r\n8140=X\r\n");
        // Hello is one three-byte key, or He and llo of one byte each.
        const QByteArray longKeys("8140A0=Hello\r\n41=He\r\n42=llo\r\n");
        // Off: the longest text FiveSix takes 00 and leaves Seven, 5 characters no entry begins
        // with.
        QTest::newRow("off: longest text loses characters")
            << overlapping << QByteArray("h\r\n\r\nFiveSixSeven") << "101" << false << QByteArray("\x00", 1)
            << "5 characters give no byte" << QString();
        // On: Five and SixSeven give 12 13, two bytes, one more than the single 00 of the longest
        // reading, with nothing left out.
        QTest::newRow("on: every character written")
            << overlapping << QByteArray("h\r\n\r\nFiveSixSeven") << "102" << true << QByteArray("\x12\x13")
            << QString()
            << "Fewest bytes: the script takes 1 byte more than reading the longest text at each place, which "
               "leaves characters out.";
        // Off: two Hellos are 81 40 A0 twice, six bytes; the four-byte range keeps 81 40 A0 81 and
        // 2 bytes do not fit.
        QTest::newRow("off: longer keys do not fit")
            << longKeys << QByteArray("h\r\n\r\nHelloHello") << "104" << false << QByteArray("\x81\x40\xA0\x81")
            << "2 bytes do not fit" << QString();
        // On: He llo He llo is 41 42 41 42, two bytes fewer than six, and fills the range exactly,
        // so only the message follows.
        QTest::newRow("on: fewer bytes fit")
            << longKeys << QByteArray("h\r\n\r\nHelloHello") << "104" << true << QByteArray("\x41\x42\x41\x42")
            << QString() << "Fewest bytes: the script takes 2 bytes fewer than reading the longest text at each place.";
        // On with a range of three: the fewer-bytes note is part of the question about the byte
        // left out.
        QTest::newRow("on: told with the question")
            << longKeys << QByteArray("h\r\n\r\nHelloHello") << "103" << true << QByteArray("\x41\x42\x41")
            << "2 bytes fewer than reading the longest text at each place.\n\nPart of the script would not reach"
            << QString();
    }

    void fewestBytesIsChosenByItsCheckBox() {
        QFETCH(QByteArray, table);
        QFETCH(QByteArray, script);
        QFETCH(QString, endText);
        QFETCH(bool, fewest);
        QFETCH(QByteArray, written);
        QFETCH(QString, asked);
        QFETCH(QString, told);
        frmInsert* insert = start(document(), table);
        QVERIFY(insert);
        QVERIFY(!insert->chkFewestBytes->isChecked());
        QCOMPARE(insert->chkFewestBytes->text(), QStringLiteral("Fewest bytes"));
        insert->chkFewestBytes->setChecked(fewest);
        prepare(insert, false, QStringLiteral("100"), endText, script);
        // A Yes is queued only when the row expects a question.
        if (!asked.isEmpty()) dialogs().questionAnswers.push_back(Answer::Yes);
        QVERIFY(insert->cmdInsertIt_Click());
        QCOMPARE(bytes(), with(document(), 100, written));
        // The open dialog, then the question if any, then the message if any.
        QCOMPARE(dialogs().asked.size(), 1 + (asked.isEmpty() ? 0 : 1) + (told.isEmpty() ? 0 : 1));
        if (!asked.isEmpty()) QVERIFY2(dialogs().asked[1].contains(asked), qPrintable(dialogs().asked[1]));
        QCOMPARE(dialogs().messages, told.isEmpty() ? QStringList() : QStringList{told});
        // The choice stays for the next insert.
        QCOMPARE(insert->chkFewestBytes->isChecked(), fewest);
    }

    // A script whose bytes are fewer than the range holds is asked about with the loss, in
    // one question: No writes nothing, Yes writes the script's bytes and leaves the rest of
    // the range as it was. One of exactly the range's length asks nothing (the cases above).
    void shorterScriptIsAskedBeforeWriting_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("endText");
        QTest::addColumn<QByteArray>("written");  // when the answer is Yes
        QTest::addColumn<QStringList>("told");
        // 116 holds 16 bytes; the six script bytes are written and the 10 after them keep their
        // old content.
        QTest::newRow("range of 16") << exampleScript() << "116" << QByteArray("\x41\x42\x0A\x7F\x00\x41", 6)
                                     << QStringList{"The script gives 10 bytes fewer than the 16 bytes of the range.",
                                                    "Only the last string is shorter; the last 10 bytes of the range "
                                                    "keep their old content."};
        QTest::newRow("a line moves") << QByteArray("h\r\n\r\nB\r\nA<End>") << "106" << QByteArray("B\nA\0", 4)
                                      << QStringList{"2 bytes fewer than the 6 bytes of the range",
                                                     "From line 4 on, the text starts 1 byte earlier"};
        QTest::newRow("and a character without entry")
            << QByteArray("h\r\n\r\nAxB\r\n<End>A") << "106" << QByteArray("AB\n\0A", 5)
            << QStringList{"1 character gives no byte", "the rest is shorter than the range",
                           "From line 4, column 6 on, the text starts 1 byte earlier"};
    }

    void shorterScriptIsAskedBeforeWriting() {
        QFETCH(QByteArray, script);
        QFETCH(QString, endText);
        QFETCH(QByteArray, written);
        QFETCH(QStringList, told);
        for (const Answer answer : {Answer::No, Answer::Yes}) {
            // The range holds the example script's bytes: "a line moves" is that dump with
            // its first line shortened.
            frmInsert* insert = start(QByteArray(document()).replace(100, 6, QByteArray("AB\n\x7F\0A", 6)));
            QVERIFY(insert);
            // The same prefilled bytes, the whole document expected after No and the base under
            // the written part after Yes.
            const QByteArray before = QByteArray(document()).replace(100, 6, QByteArray("AB\n\x7F\0A", 6));
            prepare(insert, false, QStringLiteral("100"), endText, script);
            dialogs().questionAnswers.push_back(answer);
            QCOMPARE(insert->cmdInsertIt_Click(), answer == Answer::Yes);
            QCOMPARE(dialogs().asked.size(), 2);
            QVERIFY2(dialogs().asked[1].startsWith(QStringLiteral("yesno:")), qPrintable(dialogs().asked[1]));
            // Every listed part must appear in the one question.
            for (const QString& part : told)
                QVERIFY2(dialogs().asked[1].contains(part),
                         qPrintable(part + QStringLiteral("\n") + dialogs().asked[1]));
            if (answer == Answer::No) {
                QCOMPARE(bytes(), with(before, 0, {}));
                QVERIFY(!m_app->main->editor().document().modified());
                QVERIFY(insert->isVisible());
            } else {
                QCOMPARE(bytes(), with(before, 100, written));
                QVERIFY(!insert->isVisible());
            }
        }
    }

    // Bytes past the document's end are asked about too; the length never changes.
    void bytesPastTheEndAreLeftOut() {
        // A 40-byte document: from offset 37 only three bytes remain.
        frmInsert* insert = start(QByteArray(40, '\xEE'));
        QVERIFY(insert);
        prepare(insert, false, QStringLiteral("37"), QStringLiteral("60"), "h\r\n\r\nABABAB");
        dialogs().questionAnswers.push_back(Answer::Yes);
        QVERIFY(insert->cmdInsertIt_Click());
        // ABA is written at 37 to 39 and the other three script bytes are dropped; the buffer
        // keeps its 40 bytes.
        QCOMPARE(bytes(), with(QByteArray(40, '\xEE'), 37, "ABA"));
        // After Yes no further message follows.
        QVERIFY(dialogs().messages.isEmpty());
        QCOMPARE(dialogs().asked.size(), 2);
        QVERIFY2(dialogs().asked[1].contains(
                     QStringLiteral("3 bytes do not fit: the document ends 3 bytes after the starting offset.")),
                 qPrintable(dialogs().asked[1]));
    }

    // Scripts an editor saved in another encoding insert the bytes the table gives.
    void scriptsInOtherEncodingsAreRead_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::newRow("Latin-1") << QByteArray("h\r\n\r\nA\xE9");
        QTest::newRow("UTF-8") << QByteArray("h\r\n\r\nA\xC3\xA9");
        QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBFh\r\n\r\nA\xC3\xA9");
        // Mark FF FE, then seven characters of two bytes each, low byte first: 16 bytes.
        QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFEh\0\r\0\n\0\r\0\n\0A\0\xE9\0", 16);
        // Mark FE FF, then the same seven characters high byte first: 16 bytes.
        QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF\0h\0\r\0\n\0\r\0\n\0A\0\xE9", 16);
    }

    void scriptsInOtherEncodingsAreRead() {
        QFETCH(QByteArray, script);
        // A Latin-1 table that knows both "é" and the "Ã" and "©" of its UTF-8 bytes.
        frmInsert* insert = start(document(), "41=A\r\nC3=\xC3\r\nA9=\xA9\r\nE9=\xE9\r\n");
        QVERIFY(insert);
        prepare(insert, false, QStringLiteral("100"), QStringLiteral("102"), script);
        QVERIFY(insert->cmdInsertIt_Click());
        // Every encoding gives 41 E9: the UTF-8 rows are read as é, not as the two characters the
        // table gives C3 and A9 for.
        QCOMPARE(bytes(), with(document(), 100, "\x41\xE9"));
        // Two bytes into a two-byte range ask nothing after the open dialog.
        QCOMPARE(dialogs().asked.size(), 1);
    }

    // A start whose row lies beyond the scroll range shows the last page.
    void rowIsClampedToTheScrollRange() {
        frmInsert* insert = start();
        QVERIFY(insert);
        // 1000 / 16 = 62.5 lies past row 48, the last the scroll bar reaches for this document.
        prepare(insert, false, QStringLiteral("1000"), QStringLiteral("1001"), "h\r\n\r\nA");
        QVERIFY(insert->cmdInsertIt_Click());
        QCOMPARE(bytes()[1000], std::uint8_t{0x41});
        QCOMPARE(m_app->main->editor().scrollValue(), 48LL);
    }

    void cancelledDialogChangesNothing() {
        frmInsert* insert = start();
        QVERIFY(insert);
        insert->OptDec3->setChecked(true);
        insert->txtStart2->setText(QStringLiteral("100"));
        insert->txtEnd2->setText(QStringLiteral("110"));
        // nullopt answers the open dialog as cancelled.
        dialogs().fileAnswers.push_back(std::nullopt);
        QVERIFY(!insert->cmdInsertIt_Click());
        QCOMPARE(bytes(), with(document(), 0, {}));
        QVERIFY(dialogs().messages.isEmpty());
        QVERIFY(insert->isVisible());
    }

    void unreadableFileIsToldWithPathAndReason() {
        frmInsert* insert = start();
        QVERIFY(insert);
        insert->OptDec3->setChecked(true);
        insert->txtStart2->setText(QStringLiteral("100"));
        insert->txtEnd2->setText(QStringLiteral("110"));
        // gone.txt is never written, so opening it fails.
        const QString missing = m_dir->filePath(QStringLiteral("gone.txt"));
        dialogs().fileAnswers.push_back(missing);
        QVERIFY(!insert->cmdInsertIt_Click());
        QCOMPARE(bytes(), with(document(), 0, {}));
        QCOMPARE(dialogs().messages.size(), 1);
        // The path is followed by a colon, a space and the reason.
        QVERIFY2(dialogs().messages[0].contains(missing + QStringLiteral(": ")), qPrintable(dialogs().messages[0]));
    }

    void badRangeIsToldBeforeAnyDialog() {
        frmInsert* insert = start();
        QVERIFY(insert);
        insert->OptDec3->setChecked(true);
        insert->txtStart2->setText(QStringLiteral("110"));
        insert->txtEnd2->setText(QStringLiteral("100"));
        QVERIFY(!insert->cmdInsertIt_Click());
        // Only the range message is recorded; the open dialog is never asked.
        QCOMPARE(dialogs().asked,
                 QStringList{QStringLiteral("message:The ending offset lies before the starting offset.")});
    }

    void hexBoxThatIsNoNumberIsEmptied() {
        frmInsert* insert = start();
        QVERIFY(insert);
        // The option stays at its default, Hex, so xyz is no number.
        insert->txtStart2->setText(QStringLiteral("xyz"));
        insert->txtEnd2->setText(QStringLiteral("10"));
        QVERIFY(!insert->cmdInsertIt_Click());
        QCOMPARE(insert->txtStart2->text(), QString());
        // The number stays as typed, in the base the option still shows.
        QCOMPARE(insert->txtEnd2->text(), QStringLiteral("10"));
        QVERIFY(insert->OptHex3->isChecked());
        QVERIFY(dialogs().asked.isEmpty());
    }

    // Running out of memory while reading a script gives up that insert only: the program,
    // the document and its unsaved edits stay.
    void outOfMemoryIsToldAndChangesNothing() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer's allocator aborts instead of failing an allocation under an address-space limit");
#endif
        frmInsert* insert = start();
        QVERIFY(insert);
        // Changes byte 0 to 11 and marks the document modified, so the checks below show a failed
        // insert keeps unsaved edits.
        m_app->main->editor().overwrite(0, std::vector<std::uint8_t>{0x11});  // an unsaved edit
        // 48 MiB of script takes 192 MiB as text; allow the process 96 MiB more than it has.
        prepare(insert, false, QStringLiteral("0"), QStringLiteral("16"), "h\r\n\r\n" + QByteArray(48 << 20, 'A'));
        // The first field of statm is the program's total size in pages; times the page size it is
        // the address space in use.
        QFile statm(QStringLiteral("/proc/self/statm"));
        QVERIFY(statm.open(QIODevice::ReadOnly));
        const rlim_t used =
            statm.readAll().split(' ').value(0).toULongLong() * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        rlimit before{};
        QCOMPARE(getrlimit(RLIMIT_AS, &before), 0);
        rlimit tight = before;
        // The limit is that size plus 96 MiB, below the 192 MiB the script's text would take.
        tight.rlim_cur = used + (rlim_t{96} << 20);
        QCOMPARE(setrlimit(RLIMIT_AS, &tight), 0);
        const bool inserted = insert->cmdInsertIt_Click();
        // The old limit comes back before any check, since a failing QVERIFY returns at once and
        // would leave the limit on the rest of the run.
        setrlimit(RLIMIT_AS, &before);
        QVERIFY(!inserted);
        QCOMPARE(dialogs().messages.size(), 1);
        QVERIFY2(dialogs().messages[0].contains(QStringLiteral("not enough memory")),
                 qPrintable(dialogs().messages[0]));
        // Byte 0 keeps the unsaved 11, byte 1 its original EE.
        QCOMPARE(bytes()[0], std::uint8_t{0x11});
        QCOMPARE(bytes()[1], std::uint8_t{0xEE});
        QVERIFY(m_app->main->editor().document().modified());
        QVERIFY(!m_app->main->busy());
        QVERIFY(insert->isVisible());
    }

    // An Atlas command file is never inserted as text: its summary is shown, and running it
    // over the document (its text and pointers, one edit) only when the user agrees.
    void atlasCommandFileRunsOnlyWhenAgreed_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("agree");
        // head goes before the commands: empty, or a blank line and an indented comment, which
        // must not stop the file being read as commands.
        QTest::newRow("command first, agreed") << QByteArray() << true;
        QTest::newRow("comment first, agreed") << QByteArray("\r\n  // the menu\r\n") << true;
        QTest::newRow("declined") << QByteArray() << false;
    }

    void atlasCommandFileRunsOnlyWhenAgreed() {
        QFETCH(QByteArray, head);
        QFETCH(bool, agree);
        frmInsert* insert = start();
        QVERIFY(insert);
        // The table the command file loads by name, written beside the script.
        QVERIFY(!testing::writeFile(*m_dir, QStringLiteral("atlas.tbl"), exampleTable()).isEmpty());
        // The boxes' 0 to 4 is not where the commands write: #JMP opens a block at $100 to $10F
        // and #W16 writes a pointer at $20.
        prepare(insert, false, QStringLiteral("0"), QStringLiteral("4"),
                head +
                    "#VAR(T, TABLE)\r\n#ADDTBL(\"atlas.tbl\", T)\r\n#ACTIVETBL(T)\r\n#JMP($100, $10F)\r\n"
                    "#W16($20)\r\nAB<End>\r\n");
        dialogs().questionAnswers.push_back(agree ? Answer::Yes : Answer::No);
        QCOMPARE(insert->cmdInsertIt_Click(), agree);

        QCOMPARE(dialogs().asked.size(), 2);
        const QString& question = dialogs().asked[1];
        QVERIFY2(question.startsWith(QStringLiteral("yesno:")), qPrintable(question));
        QVERIFY2(question.contains(QStringLiteral("is an Atlas command file")), qPrintable(question));
        // $100 to $10F is 16 bytes; A, B and the end byte 00 take 3, leaving 13.
        QVERIFY2(
            question.contains(QStringLiteral("block at $100 to $10F: 3 bytes written, 13 bytes of space remaining")),
            qPrintable(question));
        if (agree) {
            // Agreed: AB and 00 at $100, and at $20 the bytes 00 01, which is $100 with the low
            // byte first.
            QCOMPARE(bytes(), with(QByteArray(document()).replace(0x20, 2, QByteArray("\x00\x01", 2)), 0x100,
                                   QByteArray("AB\0", 3)));
            // One edit: a single undo puts the document back.
            m_app->main->editor().undo();
            QCOMPARE(bytes(), with(document(), 0, QByteArray()));
        } else {
            // Declined: the document is unchanged.
            QCOMPARE(bytes(), with(document(), 0, QByteArray()));
        }
    }

    // A command file that cannot run is named as such, and nothing is written.
    void atlasCommandFileWithAProblemIsRefused() {
        frmInsert* insert = start();
        QVERIFY(insert);
        prepare(insert, false, QStringLiteral("0"), QStringLiteral("4"), "#JMP($100)\r\nAB\r\n");
        QVERIFY(!insert->cmdInsertIt_Click());
        QCOMPARE(dialogs().messages.size(), 1);
        QVERIFY2(dialogs().messages[0].contains(QStringLiteral(":2:1: no table is active")),
                 qPrintable(dialogs().messages[0]));
        // Nothing of the file reached the document.
        QCOMPARE(bytes(), with(document(), 0, QByteArray()));
    }

    // A long script reports its progress on the bar.
    void progressBarReachesTheEnd() {
        frmInsert* insert = start();
        QVERIFY(insert);
        // 0 to 1024 covers the whole document, so the 1024 A's fill it exactly.
        prepare(insert, false, QStringLiteral("0"), QStringLiteral("1024"), "h\r\n\r\n" + QByteArray(1024, 'A'));
        QVERIFY(insert->cmdInsertIt_Click());
        // The bar stands at 100 once the insert is done.
        QCOMPARE(insert->pbDump->value(), 100);
        QCOMPARE(bytes(), std::vector<std::uint8_t>(1024, 0x41));
    }
};

}  // namespace tessary

// Runs every private slot, with init before and cleanup after each.
QTEST_MAIN(tessary::FrmInsertTest)
#include "frm_insert_qtest.moc"
