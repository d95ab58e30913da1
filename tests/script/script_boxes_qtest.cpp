// What Script Dump and Script Insert share: their controls' places, and the offset boxes,
// pressed more than once (a box is always read in the base its text was typed in).
#include <map>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "script/frm_dump.h"
#include "script/frm_insert.h"
#include "support/window_test_support.h"
#include "ui/qt_units.h"

namespace tessary {

using testing::StartedMain;

class ScriptBoxesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;  // one per test function
    std::unique_ptr<StartedMain> m_app;

    // 256 bytes, each its own offset, so what a range covers shows in the bytes themselves.
    static QByteArray countingDocument() {
        QByteArray bytes(256, '\0');
        for (int i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i);
        return bytes;
    }

    bool start() {
        m_app = std::make_unique<StartedMain>();
        if (!m_app->startOn(*m_dir, countingDocument(), "41=A\r\n42=B\r\n")) return false;
        m_app->dialogs.asked.clear();
        return true;
    }

    // The boxes and buttons of one window, and its press.
    struct Boxes {
        QRadioButton* hex;
        QRadioButton* dec;
        QLineEdit* start;
        QLineEdit* end;
        std::function<bool()> press;
    };

    Boxes boxesOf(const QString& window) {
        if (window == QStringLiteral("dump")) {
            m_app->main->cmdDump_Click();
            FrmDump* dump = m_app->main->dumpWindow();
            return {dump->OptHex2, dump->OptDec2, dump->txtStart, dump->txtEnd,
                    [dump] { return dump->cmdDumpIt_Click(); }};
        }
        m_app->main->cmdInsert_Click();
        frmInsert* insert = m_app->main->insertWindow();
        return {insert->OptHex3, insert->OptDec3, insert->txtStart2, insert->txtEnd2,
                [insert] { return insert->cmdInsertIt_Click(); }};
    }

    // The window's controls by name, the window itself under "".
    std::map<QString, QWidget*> controlsOf(const QString& window) {
        if (window == QStringLiteral("dump")) {
            m_app->main->cmdDump_Click();
            FrmDump* dump = m_app->main->dumpWindow();
            return {{"", dump},
                    {"txtStart", dump->txtStart},
                    {"txtEnd", dump->txtEnd},
                    {"cmdDumpIt", dump->cmdDumpIt},
                    {"pbDump", dump->pbDump},
                    {"OptDec2", dump->OptDec2}};
        }
        m_app->main->cmdInsert_Click();
        frmInsert* insert = m_app->main->insertWindow();
        return {{"", insert},
                {"lblStart", insert->lblStart},
                {"txtStart2", insert->txtStart2},
                {"txtEnd2", insert->txtEnd2},
                {"cmdInsertIt", insert->cmdInsertIt}};
    }

    // Answers the window's file dialog: a file to dump into, or a script of 16 "B" to insert
    // (should a wrong range cut it, the insert asks first: Yes lets the test see where it went).
    void answerTheFileDialog(const QString& window) {
        if (window == QStringLiteral("dump")) {
            m_app->dialogs.fileAnswers.push_back(m_dir->filePath(QStringLiteral("dump.txt")));
            return;
        }
        m_app->dialogs.fileAnswers.push_back(
            testing::writeFile(*m_dir, QStringLiteral("script.txt"), "h\r\n\r\n" + QByteArray(16, 'B')));
        m_app->dialogs.questionAnswers.push_back(Answer::Yes);
    }

    // The first and last offsets the command reached: the dumped bytes, or the bytes the
    // insert overwrote with 0x42.
    std::pair<int, int> reached(const QString& window) {
        std::vector<int> offsets;
        if (window == QStringLiteral("dump")) {
            const QByteArray file = testing::readFile(m_dir->filePath(QStringLiteral("dump.txt")));
            const QByteArray body = file.mid(file.indexOf("\r\n\r\n") + 4);
            // Every byte without an entry is written <$XX>; A and B are offsets 0x41 and 0x42.
            for (int i = 0; i < body.size();) {
                if (body[i] == '<') {
                    offsets.push_back(body.mid(i + 2, 2).toInt(nullptr, 16));
                    i += 5;
                } else {
                    offsets.push_back(body[i] == 'A' ? 0x41 : 0x42);
                    ++i;
                }
            }
        } else {
            const ByteBuffer& bytes = m_app->main->editor().HexFile();
            for (int i = 0; i < 256; ++i)
                if (bytes[static_cast<std::size_t>(i)] != static_cast<std::uint8_t>(i)) offsets.push_back(i);
        }
        if (offsets.empty()) return {-1, -1};
        return {offsets.front(), offsets.back()};
    }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup() { m_app.reset(); }

    void eachWindow_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("dump") << QStringLiteral("dump");
        QTest::newRow("insert") << QStringLiteral("insert");
    }

    // Each control where the window's layout puts it, in twips (left, top, width, height).
    void placesItsControls_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("twips");
        QTest::newRow("dump start box") << QStringLiteral("dump") << "txtStart" << QRect(1320, 720, 1455, 375);
        QTest::newRow("dump end box") << QStringLiteral("dump") << "txtEnd" << QRect(1320, 1200, 1455, 375);
        QTest::newRow("dump button") << QStringLiteral("dump") << "cmdDumpIt" << QRect(1680, 1680, 1095, 375);
        QTest::newRow("dump progress") << QStringLiteral("dump") << "pbDump" << QRect(0, 2160, 2895, 255);
        QTest::newRow("dump Decimal") << QStringLiteral("dump") << "OptDec2" << QRect(840, 240, 975, 255);
        QTest::newRow("insert start label") << QStringLiteral("insert") << "lblStart" << QRect(15, 780, 1095, 255);
        QTest::newRow("insert start box") << QStringLiteral("insert") << "txtStart2" << QRect(1200, 720, 1455, 375);
        QTest::newRow("insert end box") << QStringLiteral("insert") << "txtEnd2" << QRect(1200, 1200, 1455, 375);
        QTest::newRow("insert button") << QStringLiteral("insert") << "cmdInsertIt" << QRect(1560, 1680, 1095, 375);
    }
    void placesItsControls() {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QRect, twips);
        QVERIFY(start());
        const std::map<QString, QWidget*> controls = controlsOf(window);
        QCOMPARE(controls.at(control)->geometry(),
                 twipsRect(twips.left(), twips.top(), twips.width(), twips.height(), controls.at({})));
    }

    // The window is as high as its layout, and at least as wide (the title may widen it). Script
    // Dump's layout grows downwards by its options for strings at their places (to 3660 from
    // 2490 twips); the controls above keep their places.
    void isAsLargeAsItsLayout_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("minimumWidth");
        QTest::newRow("dump") << QStringLiteral("dump") << 3660 << 2880;
        QTest::newRow("insert") << QStringLiteral("insert") << 2430 << 0;
    }
    void isAsLargeAsItsLayout() {
        QFETCH(QString, window);
        QFETCH(int, height);
        QFETCH(int, minimumWidth);
        QVERIFY(start());
        QWidget* shown = controlsOf(window).at({});
        QCOMPARE(shown->height(), twipsToPixels(height, shown));
        if (minimumWidth > 0) QVERIFY(shown->width() >= twipsToPixels(minimumWidth, shown));
    }

    // Hex 10 and 1G: nothing happens, the hex text typed stays as typed under Hex; with the end
    // retyped as 20 the range is 0x10 to 0x20, not 0x16 to 0x20.
    void aBoxLeftByAFailedPressKeepsItsBase_data() { eachWindow_data(); }
    void aBoxLeftByAFailedPressKeepsItsBase() {
        QFETCH(QString, window);
        QVERIFY(start());
        const Boxes boxes = boxesOf(window);
        QVERIFY(boxes.hex->isChecked());
        boxes.start->setText(QStringLiteral("10"));
        boxes.end->setText(QStringLiteral("1G"));
        QVERIFY(!boxes.press());
        QVERIFY(m_app->dialogs.asked.isEmpty());
        QVERIFY(boxes.hex->isChecked());
        const QString startLeft = boxes.start->text();
        QCOMPARE(boxes.end->text(), QString());

        boxes.end->setText(QStringLiteral("20"));
        answerTheFileDialog(window);
        QVERIFY(boxes.press());
        QCOMPARE(reached(window), std::make_pair(0x10, 0x1F));
        QCOMPARE(boxes.start->text(), QStringLiteral("16"));
        QCOMPARE(boxes.end->text(), QStringLiteral("32"));
        QVERIFY(boxes.dec->isChecked());
        QCOMPARE(startLeft, QStringLiteral("10"));  // still the hex text typed
    }

    // Once a press has rewritten both hex boxes in decimal, the option says Decimal, so a
    // second press without retyping takes the same range: after a refused range (end before
    // start, the end then retyped), a cancelled file dialog, or a command that was carried out.
    void aSecondPressReadsTheRewrittenBoxesAsDecimal_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("startTyped");  // hex
        QTest::addColumn<QString>("endTyped");
        QTest::addColumn<QString>("firstPress");  // "refused", "cancelled" or "done"
        QTest::addColumn<QString>("startShown");
        QTest::addColumn<QString>("endShown");
        QTest::addColumn<QString>("endRetyped");  // before the second press; empty: none
        QTest::addColumn<int>("first");           // the first and last byte the second press reached
        QTest::addColumn<int>("last");
        for (const QString& window : {QStringLiteral("dump"), QStringLiteral("insert")}) {
            QTest::addRow("%s, end before start", qPrintable(window)) << window << "20"
                                                                      << "10"
                                                                      << "refused"
                                                                      << "32"
                                                                      << "16"
                                                                      << "48" << 0x20 << 0x2F;
            QTest::addRow("%s, file dialog cancelled", qPrintable(window)) << window << "10"
                                                                           << "16"
                                                                           << "cancelled"
                                                                           << "16"
                                                                           << "22"
                                                                           << "" << 0x10 << 0x15;
            QTest::addRow("%s, done", qPrintable(window)) << window << "64"
                                                          << "6A"
                                                          << "done"
                                                          << "100"
                                                          << "106"
                                                          << "" << 0x64 << 0x69;
        }
    }
    void aSecondPressReadsTheRewrittenBoxesAsDecimal() {
        QFETCH(QString, window);
        QFETCH(QString, startTyped);
        QFETCH(QString, endTyped);
        QFETCH(QString, firstPress);
        QFETCH(QString, startShown);
        QFETCH(QString, endShown);
        QFETCH(QString, endRetyped);
        QFETCH(int, first);
        QFETCH(int, last);
        QVERIFY(start());
        const Boxes boxes = boxesOf(window);
        QVERIFY(boxes.hex->isChecked());
        boxes.start->setText(startTyped);
        boxes.end->setText(endTyped);
        if (firstPress == QStringLiteral("done"))
            answerTheFileDialog(window);
        else if (firstPress == QStringLiteral("cancelled"))
            m_app->dialogs.fileAnswers.push_back(std::nullopt);
        QCOMPARE(boxes.press(), firstPress == QStringLiteral("done"));
        QCOMPARE(m_app->dialogs.messages.size(), firstPress == QStringLiteral("refused") ? 1 : 0);
        QCOMPARE(boxes.start->text(), startShown);
        QCOMPARE(boxes.end->text(), endShown);
        QVERIFY(boxes.dec->isChecked());

        if (!endRetyped.isEmpty()) boxes.end->setText(endRetyped);
        answerTheFileDialog(window);
        QVERIFY(boxes.press());
        // An insert's reach is that of both presses: a second one elsewhere would widen it.
        QCOMPARE(reached(window), std::make_pair(first, last));
    }

    // An offset too large to be taken exactly is told, never cut to a smaller one: an insert
    // at 2^63 used to write nothing and say nothing.
    void anOffsetTooLargeIsToldBeforeAnyDialog_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QString>("startText");
        QTest::addColumn<QString>("endText");
        QTest::addColumn<QString>("message");
        const QString startTooLarge =
            QStringLiteral("The starting offset is too large: offsets go up to 9007199254740991.");
        const QString endTooLarge =
            QStringLiteral("The ending offset is too large: offsets go up to 9007199254740991.");
        for (const QString& window : {QStringLiteral("dump"), QStringLiteral("insert")}) {
            QTest::addRow("%s at 2^63", qPrintable(window)) << window << false << "9223372036854775808"
                                                            << "9223372036854775824" << startTooLarge;
            QTest::addRow("%s hex end of 16 digits", qPrintable(window)) << window << true << "0"
                                                                         << "FFFFFFFFFFFFFFFF" << endTooLarge;
            QTest::addRow("%s end 1e300", qPrintable(window)) << window << false << "0"
                                                              << "1e300" << endTooLarge;
        }
    }
    void anOffsetTooLargeIsToldBeforeAnyDialog() {
        QFETCH(QString, window);
        QFETCH(bool, hex);
        QFETCH(QString, startText);
        QFETCH(QString, endText);
        QVERIFY(start());
        const Boxes boxes = boxesOf(window);
        (hex ? boxes.hex : boxes.dec)->setChecked(true);
        boxes.start->setText(startText);
        boxes.end->setText(endText);
        QVERIFY(!boxes.press());
        QCOMPARE(m_app->dialogs.asked.size(), 1);
        QTEST(m_app->dialogs.messages.value(0), "message");
        const QByteArray unchanged = countingDocument();
        QCOMPARE(m_app->main->editor().HexFile(), std::vector<std::uint8_t>(unchanged.begin(), unchanged.end()));
    }

    // A hex box of more digits than a number can hold is no number: emptied, nothing asked
    // (it used to read as infinity and show "inf").
    void aHexBoxBeyondAnyNumberIsEmptied_data() { eachWindow_data(); }
    void aHexBoxBeyondAnyNumberIsEmptied() {
        QFETCH(QString, window);
        QVERIFY(start());
        const Boxes boxes = boxesOf(window);
        boxes.start->setText(QString(257, QLatin1Char('F')));
        boxes.end->setText(QStringLiteral("10"));
        QVERIFY(!boxes.press());
        QCOMPARE(boxes.start->text(), QString());
        QCOMPARE(boxes.end->text(), QStringLiteral("10"));
        QVERIFY(boxes.hex->isChecked());
        QVERIFY(m_app->dialogs.asked.isEmpty());
    }
};

}  // namespace tessary

QTEST_MAIN(tessary::ScriptBoxesTest)
#include "script_boxes_qtest.moc"
