// The Script Insert window on a started main window, its open dialog answered by a fake.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include "app/qt_units.h"
#include "app/window_test_support.h"
#include "script/frm_insert.h"

namespace tessary {

using testing::StartedMain;

class FrmInsertTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;  // one per test function
    std::unique_ptr<StartedMain> m_app;

    static QByteArray exampleTable() { return "41=A\r\n42=B\r\n*=0A\r\n/=00\r\n"; }
    static QByteArray exampleScript() { return "Start: 100 End: 110\r\n\r\nAB\r\n<$7F><End>A"; }
    // 64 rows, so the scroll bar reaches row 48.
    static QByteArray document() { return QByteArray(1024, '\xEE'); }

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
        insert->txtStart2->setText(startText);
        insert->txtEnd2->setText(endText);
        m_app->dialogs.fileAnswers.push_back(testing::writeFile(*m_dir, QStringLiteral("script.txt"), script));
    }

    const ByteBuffer& bytes() { return m_app->main->editor().HexFile(); }
    FakeDialogService& dialogs() { return m_app->dialogs; }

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
        QCOMPARE(insert->lblStart->geometry(), twipsRect(15, 780, 1095, 255, insert));
        QCOMPARE(insert->txtStart2->geometry(), twipsRect(1200, 720, 1455, 375, insert));
        QCOMPARE(insert->txtEnd2->geometry(), twipsRect(1200, 1200, 1455, 375, insert));
        QCOMPARE(insert->cmdInsertIt->geometry(), twipsRect(1560, 1680, 1095, 375, insert));
        QCOMPARE(insert->height(), twipsToPixels(2430, insert));
    }

    void writesTheScriptOverTheRange_data() {
        QTest::addColumn<QString>("endText");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("100 to 110") << "110" << QByteArray("\x41\x42\x0A\x7F\x00\x41", 6);
        QTest::newRow("100 to 103") << "103" << QByteArray("\x41\x42\x0A", 3);
        QTest::newRow("start equals end") << "100" << QByteArray();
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
        QCOMPARE(m_app->main->vScrHex->value(), 6);
        QCOMPARE(m_app->main->editor().Offset(), 96LL);
        QVERIFY(!insert->isVisible());
        QCOMPARE(m_app->main->insertWindow(), insert);  // hidden, not closed
    }

    // The Hex option rewrites the boxes and then selects Decimal, which reads them alike.
    void hexBoxesAreRewrittenAndDecimalSelected() {
        frmInsert* insert = start();
        QVERIFY(insert);
        prepare(insert, true, QStringLiteral("64"), QStringLiteral("6E"), exampleScript());
        QVERIFY(insert->cmdInsertIt_Click());
        QCOMPARE(insert->txtStart2->text(), QStringLiteral("100"));
        QCOMPARE(insert->txtEnd2->text(), QStringLiteral("110"));
        QVERIFY(insert->OptDec3->isChecked());
        QCOMPARE(bytes(), with(document(), 100, QByteArray("\x41\x42\x0A\x7F\x00\x41", 6)));

        // The same boxes again: the same range, from a script of other bytes.
        prepare(insert, insert->OptHex3->isChecked(), insert->txtStart2->text(), insert->txtEnd2->text(),
                "h\r\n\r\nBBBB");
        QVERIFY(insert->cmdInsertIt_Click());
        QCOMPARE(bytes(), with(document(), 100, QByteArray("\x42\x42\x42\x42\x00\x41", 6)));
    }

    // A script the table cannot turn into bytes changes nothing and names the place.
    void scriptProblemLeavesTheDocumentUnchanged_data() {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("place");
        QTest::newRow("line break without entry") << QByteArray("41=A\r\n") << QByteArray("h\r\n\r\nA\r\nA")
                                                  << "Line 3, column 2";
        QTest::newRow("end mark without entry") << QByteArray("41=A\r\n") << QByteArray("h\r\n\r\nAA<End>")
                                                << "Line 3, column 3";
        QTest::newRow("bad escape") << exampleTable() << QByteArray("h\r\n\r\nA\r\nA<$41x") << "Line 4, column 2";
        QTest::newRow("key of two bytes") << QByteArray("41=A\r\n8140=Z\r\n") << QByteArray("h\r\n\r\nAZ")
                                          << "Line 3, column 2";
    }

    void scriptProblemLeavesTheDocumentUnchanged() {
        QFETCH(QByteArray, table);
        QFETCH(QByteArray, script);
        QFETCH(QString, place);
        frmInsert* insert = start(document(), table);
        QVERIFY(insert);
        prepare(insert, false, QStringLiteral("100"), QStringLiteral("110"), script);
        QVERIFY(!insert->cmdInsertIt_Click());
        QCOMPARE(bytes(), with(document(), 0, {}));
        QVERIFY(!m_app->main->editor().document().modified());
        QCOMPARE(dialogs().messages.size(), 1);
        QVERIFY2(dialogs().messages[0].contains(place), qPrintable(dialogs().messages[0]));
        QVERIFY(insert->isVisible());
        QVERIFY(!m_app->main->busy());
    }

    // Bytes past the document's end are left out and counted; the length never changes.
    void bytesPastTheEndAreLeftOut() {
        frmInsert* insert = start(QByteArray(40, '\xEE'));
        QVERIFY(insert);
        prepare(insert, false, QStringLiteral("37"), QStringLiteral("60"), "h\r\n\r\nABABAB");
        QVERIFY(insert->cmdInsertIt_Click());
        QCOMPARE(bytes(), with(QByteArray(40, '\xEE'), 37, "ABA"));
        QCOMPARE(dialogs().messages,
                 QStringList{QStringLiteral("3 bytes lie past the end of the document and were left out.")});
    }

    // A start whose row lies beyond the scroll range shows the last page.
    void rowIsClampedToTheScrollRange() {
        frmInsert* insert = start();
        QVERIFY(insert);
        prepare(insert, false, QStringLiteral("1000"), QStringLiteral("1024"), "h\r\n\r\nA");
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
        const QString missing = m_dir->filePath(QStringLiteral("gone.txt"));
        dialogs().fileAnswers.push_back(missing);
        QVERIFY(!insert->cmdInsertIt_Click());
        QCOMPARE(bytes(), with(document(), 0, {}));
        QCOMPARE(dialogs().messages.size(), 1);
        QVERIFY2(dialogs().messages[0].contains(missing + QStringLiteral(": ")), qPrintable(dialogs().messages[0]));
    }

    void badRangeIsToldBeforeAnyDialog() {
        frmInsert* insert = start();
        QVERIFY(insert);
        insert->OptDec3->setChecked(true);
        insert->txtStart2->setText(QStringLiteral("110"));
        insert->txtEnd2->setText(QStringLiteral("100"));
        QVERIFY(!insert->cmdInsertIt_Click());
        QCOMPARE(dialogs().asked,
                 QStringList{QStringLiteral("message:The ending offset lies before the starting offset.")});
    }

    void hexBoxThatIsNoNumberIsEmptied() {
        frmInsert* insert = start();
        QVERIFY(insert);
        insert->txtStart2->setText(QStringLiteral("xyz"));
        insert->txtEnd2->setText(QStringLiteral("10"));
        QVERIFY(!insert->cmdInsertIt_Click());
        QCOMPARE(insert->txtStart2->text(), QString());
        QCOMPARE(insert->txtEnd2->text(), QStringLiteral("16"));
        QVERIFY(dialogs().asked.isEmpty());
    }

    // A long script reports its progress on the bar.
    void progressBarReachesTheEnd() {
        frmInsert* insert = start();
        QVERIFY(insert);
        prepare(insert, false, QStringLiteral("0"), QStringLiteral("1024"), "h\r\n\r\n" + QByteArray(5000, 'A'));
        QVERIFY(insert->cmdInsertIt_Click());
        QCOMPARE(insert->pbDump->value(), 100);
        QCOMPARE(bytes(), std::vector<std::uint8_t>(1024, 0x41));
    }
};

}  // namespace tessary

QTEST_MAIN(tessary::FrmInsertTest)
#include "frm_insert_qtest.moc"
