// The Script Dump window on a started main window, its save dialog answered by a fake.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "script/frm_dump.h"
#include "support/window_test_support.h"

namespace tessary {

using testing::StartedMain;

// Each test starts its own main window on a document and table in a fresh temporary folder, opens
// the dump window with the main window's Dump command and calls cmdDumpIt_Click directly. The fake
// dialog service answers the save dialog from queued answers, and the tests compare the file
// written and the questions and messages it recorded.
class FrmDumpTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;  // one per test function
    // Replaced by each start(), which drops the previous main window; cleanup resets it so the
    // window is gone before the next init replaces the folder.
    std::unique_ptr<StartedMain> m_app;

    // 41 and 42 give texts, the * entry gives the line break for 0A and the / entry the end mark
    // for 00, as the expected dumps show; a byte with no entry, such as 7F, is dumped as <$7F>.
    static QByteArray exampleTable() { return "41=A\r\n42=Be\r\n*=0A\r\n/=00\r\n"; }

    // 41 42 0A 7F 00 41 at offsets 10 to 15 hex.
    static QByteArray exampleDocument() {
        // Offset 16 is 10 hex; the other 26 bytes stay 11, which the table does not name.
        QByteArray bytes(32, '\x11');
        // replace keeps the length at 32, so offsets 22 to 31 stay 11.
        bytes.replace(16, 6, QByteArray("\x41\x42\x0A\x7F\x00\x41", 6));
        return bytes;
    }

    // Returns null when the main window could not start on the files, so each test's QVERIFY(dump)
    // stops there. Only asked is cleared after start-up, so a message shown while loading still
    // counts in messages, which aDumpTooLargeIsToldBeforeAnyDialog relies on.
    FrmDump* start(const QByteArray& bytes, const QByteArray& table) {
        m_app = std::make_unique<StartedMain>();
        if (!m_app->startOn(*m_dir, bytes, table)) return nullptr;
        m_app->dialogs.asked.clear();  // only what the dump asks
        m_app->main->cmdDump_Click();
        return m_app->main->dumpWindow();
    }

    // Checks the radio button before filling the boxes, so the click reads both offsets in the
    // chosen base; true selects OptHex2, false OptDec2.
    static void enter(FrmDump* dump, bool hex, const QString& start, const QString& end) {
        (hex ? dump->OptHex2 : dump->OptDec2)->setChecked(true);
        dump->txtStart->setText(start);
        dump->txtEnd->setText(end);
    }

    FakeDialogService& dialogs() { return m_app->dialogs; }
    // filter matches substrings, so any recorded entry containing save: counts as an asked save
    // dialog.
    bool askedForAFile() const { return !m_app->dialogs.asked.filter(QStringLiteral("save:")).isEmpty(); }
    QString path(const QString& name) const { return m_dir->filePath(name); }

private slots:
    // A fresh folder per test keeps one test's written files out of another's checks, such as the
    // *.txt listing after a cancelled save.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup() { m_app.reset(); }

    // Checks the defaults: a tool window parented to the main window, Hex selected, empty boxes
    // and an empty bar.
    void opensWithItsControls() {
        FrmDump* dump = start(exampleDocument(), exampleTable());
        QVERIFY(dump);
        QVERIFY(dump->isVisible());
        QCOMPARE(dump->windowTitle(), QStringLiteral("Script Dump"));
        QVERIFY(dump->windowFlags() & Qt::Tool);
        QCOMPARE(dump->parentWidget(), m_app->main.get());
        QCOMPARE(dump->FraDump->title(), QStringLiteral("Offset Format:  "));
        QVERIFY(dump->OptHex2->isChecked());
        QCOMPARE(dump->OptDec2->text(), QStringLiteral("Decimal"));
        QCOMPARE(dump->lblStart->text(), QStringLiteral("Starting offset:"));
        QCOMPARE(dump->lblEnd->text(), QStringLiteral("Ending Offset:"));
        QCOMPARE(dump->cmdDumpIt->text(), QStringLiteral("Dump..."));
        QCOMPARE(dump->txtStart->text(), QString());
        QCOMPARE(dump->pbDump->value(), 0);
    }

    // The example range in hex gives exactly the script file the format defines.
    void writesTheExampleFileByteForByte() {
        FrmDump* dump = start(exampleDocument(), exampleTable());
        QVERIFY(dump);
        // 10 and 16 hex are offsets 16 and 22; the six bytes 16 to 21 are dumped and the end
        // offset itself is not.
        enter(dump, true, QStringLiteral("10"), QStringLiteral("16"));
        dialogs().fileAnswers.push_back(path(QStringLiteral("dump.txt")));
        QVERIFY(dump->cmdDumpIt_Click());

        // Header in decimal and a blank line, then 41 gives A, 42 gives Be, 0A ends the line with
        // CR LF, 7F has no entry and becomes <$7F>, 00 is <End> and 41 is A again, with nothing
        // after the last text.
        QCOMPARE(testing::readFile(path(QStringLiteral("dump.txt"))),
                 QByteArray("Start: 16 End: 22\r\n\r\nABe\r\n<$7F><End>A"));
        // Only the save dialog was asked, with no preset file name.
        QCOMPARE(dialogs().asked, QStringList{QStringLiteral("save:Save Script Dump:|Text Files (*.txt)|*.txt")});
        QCOMPARE(dialogs().lastPreset, QString());
        // After a dump the boxes hold the offsets in decimal, the numbers the header shows.
        QCOMPARE(dump->txtStart->text(), QStringLiteral("16"));
        QCOMPARE(dump->txtEnd->text(), QStringLiteral("22"));
        QCOMPARE(dump->pbDump->value(), 100);
        // A finished dump hides the window; dumpWindow still returns the same object, so it comes
        // back with its settings.
        QVERIFY(!dump->isVisible());
        QCOMPARE(m_app->main->dumpWindow(), dump);  // hidden, not closed
        QVERIFY(!m_app->main->busy());
    }

    // A box emptied as no number is retyped in hex: the option must not switch under it, and
    // the other box keeps its hex text rather than show a decimal one under Hex.
    void anEmptiedBoxKeepsTheHexOption() {
        FrmDump* dump = start(exampleDocument(), exampleTable());
        QVERIFY(dump);
        // G is no hex digit: only that box is emptied and the click returns false before any
        // dialog.
        enter(dump, true, QStringLiteral("100"), QStringLiteral("1G0"));
        QVERIFY(!dump->cmdDumpIt_Click());
        QCOMPARE(dump->txtStart->text(), QStringLiteral("100"));
        QCOMPARE(dump->txtEnd->text(), QString());
        QVERIFY(dump->OptHex2->isChecked());
        QVERIFY(dialogs().asked.isEmpty());
    }

    // A 100 KB entry over a 100,000-byte range would make a 10 GB file: told with the size and
    // the limit before any file is asked for, and nothing is built.
    void aDumpTooLargeIsToldBeforeAnyDialog() {
        // Each of the 100,000 bytes is 41, whose entry text is 100,000 x's.
        FrmDump* dump = start(QByteArray(100'000, '\x41'), "41=" + QByteArray(100'000, 'x') + "\r\n");
        QVERIFY(dump);
        // The start-up told that the page shows the long text cut short.
        QCOMPARE(dialogs().messages.size(), 1);
        // Cleared so the counts below see only the dump's own dialogs.
        dialogs().asked.clear();
        dialogs().messages.clear();
        // Decimal 0 to 100000 takes all 100,000 bytes: 100,000 times 100,000 characters is
        // 10,000,000,000, plus the 20 characters of "Start: 0 End: 100000" and two CR LF pairs,
        // gives 10,000,000,024.
        enter(dump, false, QStringLiteral("0"), QStringLiteral("100000"));
        QVERIFY(!dump->cmdDumpIt_Click());
        // The one entry is the size message; no save dialog was asked.
        QCOMPARE(dialogs().asked.size(), 1);
        QCOMPARE(dialogs().messages.value(0),
                 QStringLiteral("The script dump was not written: it would take 10000000024 bytes, more than "
                                "the 268435456 bytes (256 MiB) a script file may take. Dump a shorter range."));
        // The window stays open and the main window is not left busy.
        QVERIFY(dump->isVisible());
        QVERIFY(!m_app->main->busy());
    }

    void cancelledSaveDialogEndsSilently() {
        FrmDump* dump = start(exampleDocument(), exampleTable());
        QVERIFY(dump);
        enter(dump, false, QStringLiteral("16"), QStringLiteral("22"));
        // nullopt answers the save dialog as cancelled.
        dialogs().fileAnswers.push_back(std::nullopt);
        QVERIFY(!dump->cmdDumpIt_Click());
        QVERIFY(dialogs().messages.isEmpty());
        QVERIFY(dump->isVisible());
        // No .txt file was created in the folder.
        QCOMPARE(QDir(m_dir->path()).entryList(QStringList{QStringLiteral("*.txt")}), QStringList());
    }

    void boxesThatAreNoNumberAskNothing_data() {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QString>("startText");
        QTest::addColumn<QString>("endText");
        QTest::addColumn<QString>("startAfter");
        QTest::addColumn<QString>("endAfter");
        // The other box keeps its hex text while Hex stays selected.
        QTest::newRow("hex 1G is emptied") << true << "1G"
                                           << "16"
                                           << ""
                                           << "16";
        // &h16 is not read as hex: that box is emptied and the start box keeps 10.
        QTest::newRow("hex &h10 is emptied") << true << "10"
                                             << "&h16"
                                             << "10"
                                             << "";
        // Unlike under Hex, a decimal box that is no number keeps its text.
        QTest::newRow("decimal abc is kept") << false << "abc"
                                             << "22"
                                             << "abc"
                                             << "22";
        // An empty start box also stops the click with nothing asked.
        QTest::newRow("empty box") << false << ""
                                   << "22"
                                   << ""
                                   << "22";
    }

    // Every row returns false, asks no dialog and leaves the window open; only the box texts after
    // the click differ.
    void boxesThatAreNoNumberAskNothing() {
        QFETCH(bool, hex);
        QFETCH(QString, startText);
        QFETCH(QString, endText);
        FrmDump* dump = start(exampleDocument(), exampleTable());
        QVERIFY(dump);
        enter(dump, hex, startText, endText);
        QVERIFY(!dump->cmdDumpIt_Click());
        QTEST(dump->txtStart->text(), "startAfter");
        QTEST(dump->txtEnd->text(), "endAfter");
        QVERIFY(dialogs().asked.isEmpty());
        QVERIFY(dump->isVisible());
    }

    // A range that cannot be taken is told before any dialog.
    void badRangeIsToldBeforeAnyDialog_data() {
        QTest::addColumn<QString>("startText");
        QTest::addColumn<QString>("endText");
        QTest::addColumn<QString>("message");
        QTest::newRow("end below start") << "22"
                                         << "16"
                                         << "The ending offset lies before the starting offset.";
        QTest::newRow("negative start") << "-2"
                                        << "16"
                                        << "The starting offset is negative.";
    }

    void badRangeIsToldBeforeAnyDialog() {
        QFETCH(QString, startText);
        QFETCH(QString, endText);
        FrmDump* dump = start(exampleDocument(), exampleTable());
        QVERIFY(dump);
        enter(dump, false, startText, endText);
        QVERIFY(!dump->cmdDumpIt_Click());
        // The single entry is the range message; the save dialog is never reached.
        QCOMPARE(dialogs().asked.size(), 1);
        QTEST(dialogs().messages.value(0), "message");
        QVERIFY(!askedForAFile());
    }

    // Offsets with a fraction are rounded half to even; the header keeps them as typed.
    void fractionalOffsetsRoundHalfToEven() {
        FrmDump* dump = start(exampleDocument(), exampleTable());
        QVERIFY(dump);
        // Half to even makes 16.5 into 16 and 18.5 into 18, so bytes 41 and 42 are dumped as ABe
        // while the header keeps 16.5 and 18.5.
        enter(dump, false, QStringLiteral("16.5"), QStringLiteral("18.5"));
        dialogs().fileAnswers.push_back(path(QStringLiteral("fraction.txt")));
        QVERIFY(dump->cmdDumpIt_Click());
        QCOMPARE(testing::readFile(path(QStringLiteral("fraction.txt"))),
                 QByteArray("Start: 16.5 End: 18.5\r\n\r\nABe"));
    }

    // A write that fails names the file and the reason and leaves nothing behind.
    void failedWriteIsToldWithPathAndReason() {
        FrmDump* dump = start(exampleDocument(), exampleTable());
        QVERIFY(dump);
        enter(dump, false, QStringLiteral("16"), QStringLiteral("22"));
        // The folder missing does not exist, so the file cannot be created.
        const QString target = path(QStringLiteral("missing/dump.txt"));
        dialogs().fileAnswers.push_back(target);
        QVERIFY(!dump->cmdDumpIt_Click());
        QCOMPARE(dialogs().messages.size(), 1);
        QVERIFY2(dialogs().messages[0].contains(target), qPrintable(dialogs().messages[0]));
        // Longer than a fixed first line, the path and two characters, so some reason follows the
        // path; its exact text is left open.
        QVERIFY(dialogs().messages[0].size() >
                QStringLiteral("The script dump was not written.\n").size() + target.size() + 2);
        // No partial file is left at the path.
        QVERIFY(!QFile::exists(target));
        QVERIFY(dump->isVisible());
    }

    // An existing file is replaced whole.
    void replacesAnExistingFile() {
        FrmDump* dump = start(exampleDocument(), exampleTable());
        QVERIFY(dump);
        // A 500-byte file of x's at the path the save dialog will return.
        const QString target = testing::writeFile(*m_dir, QStringLiteral("old.txt"), QByteArray(500, 'x'));
        // Start equal to end dumps no byte.
        enter(dump, false, QStringLiteral("16"), QStringLiteral("16"));
        dialogs().fileAnswers.push_back(target);
        QVERIFY(dump->cmdDumpIt_Click());
        // Only the header and blank line remain: the 500 old bytes are gone, not overwritten in
        // part.
        QCOMPARE(testing::readFile(target), QByteArray("Start: 16 End: 16\r\n\r\n"));
    }

    // The option writes an Atlas command file naming the table beside it, a #JMP to each
    // string's last byte; it stays checked while the window is only hidden.
    void placesOptionWritesAnAtlasFile() {
        FrmDump* dump = start(exampleDocument(), exampleTable());
        QVERIFY(dump);
        // The fill box is enabled only while the places option is checked.
        QVERIFY(!dump->chkPlaces->isChecked());
        QVERIFY(!dump->txtFill->isEnabled());
        dump->chkPlaces->setChecked(true);
        QVERIFY(dump->txtFill->isEnabled());
        enter(dump, true, QStringLiteral("10"), QStringLiteral("16"));
        dialogs().fileAnswers.push_back(path(QStringLiteral("places.txt")));
        QVERIFY(dump->cmdDumpIt_Click());
        // Offsets here are hex and inclusive: the first string runs from $10 to its end byte at
        // $14, the second is the lone 41 at $15. With this option 42 and 0A are written as <$42>
        // and <$0A>, not as Be and a line break, and an empty fill box gives the end byte 00 as
        // the fill.
        QCOMPARE(testing::readFile(path(QStringLiteral("places.txt"))),
                 QByteArray("// Script Dump of $10 to $15, each string at its own place: #JMP gives its offset and "
                            "its last byte\n#VAR(Table, TABLE)\n#ADDTBL(\"rom.tbl\", Table)\n#ACTIVETBL(Table)\n"
                            "\n// tessary-fill: $00\n#JMP($10, $14)\nA<$42><$0A><$7F><End>\n\n#JMP($15, $15)\nA\n"));
        QVERIFY(!dump->isVisible());
        // Showing the window again returns the same object with the option still checked.
        m_app->main->cmdDump_Click();
        QCOMPARE(m_app->main->dumpWindow(), dump);
        QVERIFY(dump->chkPlaces->isChecked());
    }

    void placesFillBox_data() {
        QTest::addColumn<QString>("fill");
        QTest::addColumn<QString>("written");  // the first fill line, or empty: refused
        // With an empty box the #JMP follows the fill line directly; a typed fill puts a blank
        // line between them.
        QTest::newRow("empty: each string's end byte") << QString() << QStringLiteral("// tessary-fill: $00\n#JMP");
        // Spaces are trimmed and the digits upper-cased; one digit is padded to two.
        QTest::newRow("hex digits") << QStringLiteral(" ff ") << QStringLiteral("// tessary-fill: $FF\n\n#JMP");
        QTest::newRow("dollar, one digit") << QStringLiteral("$a") << QStringLiteral("// tessary-fill: $0A\n\n#JMP");
        // A refused row has an empty written; its message quotes the box exactly as typed.
        QTest::newRow("beyond a byte") << QStringLiteral("100") << QString();
        QTest::newRow("no hex") << QStringLiteral("zz") << QString();
        QTest::newRow("a dollar alone") << QStringLiteral("$") << QString();
    }
    void placesFillBox() {
        QFETCH(QString, fill);
        QFETCH(QString, written);
        FrmDump* dump = start(exampleDocument(), exampleTable());
        QVERIFY(dump);
        dump->chkPlaces->setChecked(true);
        dump->txtFill->setText(fill);
        enter(dump, false, QStringLiteral("16"), QStringLiteral("22"));
        dialogs().fileAnswers.push_back(path(QStringLiteral("places.txt")));
        // The click succeeds exactly when the row expects a file.
        QCOMPARE(dump->cmdDumpIt_Click(), !written.isEmpty());
        if (written.isEmpty()) {
            QVERIFY(!askedForAFile());
            QCOMPARE(dialogs().messages,
                     QStringList{QStringLiteral("The fill byte \"%1\" is not one byte in hex (00 to FF). Leave it "
                                                "empty to pad each string with its own end byte.")
                                     .arg(fill)});
            QVERIFY(!QFile::exists(path(QStringLiteral("places.txt"))));
        } else {
            const QByteArray file = testing::readFile(path(QStringLiteral("places.txt")));
            QVERIFY2(file.contains(written.toUtf8()), file.constData());
            // The fill line is written once, not once per string.
            QCOMPARE(file.count("tessary-fill"), 1);
        }
    }

    void closingDiscardsTheBoxes() {
        FrmDump* dump = start(exampleDocument(), exampleTable());
        QVERIFY(dump);
        enter(dump, false, QStringLiteral("1"), QStringLiteral("2"));
        // The QPointer turns null when the window is deleted; QTRY_VERIFY keeps processing events,
        // so a deferred deletion also passes.
        QPointer<FrmDump> closed(dump);
        dump->close();
        QTRY_VERIFY(closed.isNull());
        // A new window comes up with the defaults, Hex and empty boxes, not the closed one's
        // values.
        m_app->main->cmdDump_Click();
        FrmDump* fresh = m_app->main->dumpWindow();
        QVERIFY(fresh);
        QVERIFY(fresh->OptHex2->isChecked());
        QCOMPARE(fresh->txtStart->text(), QString());
    }
};

}  // namespace tessary

// Creates the application and runs every private slot, calling init before and cleanup after each
// test.
QTEST_MAIN(tessary::FrmDumpTest)
#include "frm_dump_qtest.moc"
