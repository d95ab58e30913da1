// The Pointer Tables window on a started main window with a small NES-like image.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include "core/editor.h"
#include "pointers/frm_pointers.h"
#include "support/window_test_support.h"

namespace tessary {

using testing::StartedMain;

class FrmPointersTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<StartedMain> m_app;

    // 16-byte header and 32 KiB of zeros; at 0x10 four pointers: "HI" at 0x100, "OK" at
    // 0x120, "HI" again and one below the $8000 window, which points nowhere.
    frmPointers* start() {
        QByteArray rom(0x8010, '\0');
        rom.replace(0, 4, "NES\x1A");
        const char table[] = {'\xF0', '\x80', '\x10', '\x81', '\xF0', '\x80', '\x34', '\x12'};
        rom.replace(0x10, 8, QByteArray(table, 8));
        rom.replace(0x100, 3, "HI\xFF");
        rom.replace(0x120, 3, "OK\xFF");
        m_app = std::make_unique<StartedMain>();
        if (!m_app->startOn(m_dir, rom, "48=H\r\n49=I\r\n4B=K\r\n4F=O\r\n/=FF\r\n")) return nullptr;
        auto* window = new frmPointers(*m_app->main, m_app->main->project());
        window->show();
        return window;
    }

    frmMain& main() { return *m_app->main; }

    static QString cell(frmPointers* window, int row, int column) {
        return window->model().index(row, column).data().toString();
    }

private slots:
    void init() { QVERIFY(m_dir.isValid()); }
    void cleanup() { m_app.reset(); }

    void isAToolWindowThatEscapeCloses() {
        frmPointers* window = start();
        QVERIFY(window);
        QPointer<frmPointers> guard(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Pointer Tables"));
        QVERIFY(window->windowFlags() & Qt::Tool);
        QCOMPARE(window->parentWidget(), &main());
        // The shortcut answers in the active window only.
        main().show();
        window->raise();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window->txtFirst, Qt::Key_Escape);
        QTRY_VERIFY(guard.isNull() || !window->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
    }

    void readsTheTableThroughThePagesTable_data() {
        QTest::addColumn<int>("endKind");
        QTest::addColumn<QString>("end");
        QTest::newRow("count") << 0 << "4";
        QTest::newRow("last pointer's place") << 1 << "16";
    }

    void readsTheTableThroughThePagesTable() {
        QFETCH(int, endKind);
        QFETCH(QString, end);
        frmPointers* window = start();
        QVERIFY(window);
        window->txtFirst->setText(QStringLiteral("10"));
        window->cboEnd->setCurrentIndex(endKind);
        window->txtEnd->setText(end);
        window->cmdRead->click();

        // The rows are there at once; the shared marks and counts follow from the pass over
        // every pointer.
        QCOMPARE(window->model().rowCount(), 4);
        QCOMPARE(cell(window, 0, PointerListModel::Target), QStringLiteral("100"));
        QCOMPARE(window->lblStatus->text(), QStringLiteral("4 pointer(s)"));
        QTRY_COMPARE(window->lblStatus->text(),
                     QStringLiteral("4 pointer(s); 1 point outside the file; 2 share a target with another."));
        const QStringList expected[] = {
            {"0", "10", "80F0", "100 (shared)", "HI"},
            {"1", "12", "8110", "120", "OK"},
            {"2", "14", "80F0", "100 (shared)", "HI"},
            {"3", "16", "1234", "outside the file", ""},
        };
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < PointerListModel::ColumnCount; ++column)
                QCOMPARE(cell(window, row, column), expected[row][column]);
    }

    // The table's four low bytes at 0x10 and high bytes at 0x11, two bytes apart.
    void readsSplitLowAndHighTables() {
        frmPointers* window = start();
        QVERIFY(window);
        window->txtFirst->setText(QStringLiteral("10"));
        window->txtHigh->setText(QStringLiteral("11"));
        window->spnGap->setValue(1);
        window->txtEnd->setText(QStringLiteral("4"));
        QVERIFY(window->cmdRead_Click());
        QCOMPARE(window->model().rowCount(), 4);
        QCOMPARE(cell(window, 1, PointerListModel::Place), QStringLiteral("12"));
        QCOMPARE(cell(window, 1, PointerListModel::Value), QStringLiteral("8110"));
        QCOMPARE(cell(window, 1, PointerListModel::Text), QStringLiteral("OK"));

        window->txtHigh->setText(QStringLiteral("x"));
        QVERIFY(!window->cmdRead_Click());
        QCOMPARE(window->lblStatus->text(), QStringLiteral("The high bytes' table's place is not a hex number."));
    }

    void clickingAPointerShowsItsString() {
        frmPointers* window = start();
        QVERIFY(window);
        window->txtFirst->setText(QStringLiteral("10"));
        window->txtEnd->setText(QStringLiteral("4"));
        QVERIFY(window->cmdRead_Click());

        QTableView* view = window->tblPointers;
        const QModelIndex second = window->model().index(1, PointerListModel::Text);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(second).center());
        QCOMPARE(main().lblBytes->text(), QStringLiteral("Offset:  120(288)"));
        QCOMPARE(main().editor().Offset(), 0x120LL);
        QVERIFY(window->isVisible());

        const QModelIndex outside = window->model().index(3, PointerListModel::Text);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(outside).center());
        QCOMPARE(m_app->dialogs.beeps, 1);
        QCOMPARE(main().lblBytes->text(), QStringLiteral("Offset:  120(288)"));
    }

    void findingPointersToTheCaretFillsInTheTable() {
        frmPointers* window = start();
        QVERIFY(window);
        QVERIFY(main().showOffset(0x120));
        window->cmdFind->click();

        const auto& found = window->found();
        const auto nes = std::find_if(found.begin(), found.end(), [](const FoundPointer& f) {
            return f.place == 0x12 && f.table.mapping == PointerMapping::Nes8000 && f.table.width == 2;
        });
        QVERIFY(nes != found.end());
        QCOMPARE(window->lstFound->count(), static_cast<int>(found.size()));
        const int row = static_cast<int>(nes - found.begin());
        QCOMPARE(window->lstFound->item(row)->text(),
                 QStringLiteral("12: NES (bank at $8000), 2 byte(s) little-endian; table 10 to 14, 3 pointer(s)"));

        QVERIFY(window->useFound(row));
        QCOMPARE(window->txtFirst->text(), QStringLiteral("10"));
        QCOMPARE(window->txtEnd->text(), QStringLiteral("3"));
        QCOMPARE(window->cboMapping->currentText(), QStringLiteral("NES (bank at $8000)"));
        QCOMPARE(window->model().rowCount(), 3);
        QCOMPARE(cell(window, 1, PointerListModel::Target), QStringLiteral("120"));
    }

    // The dump keeps the shared string once; the insert places the longer strings, spills to
    // the free range, rewrites the pointers in one undo step and leaves the outside one alone.
    void dumpsThenInsertsLongerStringsByPointers() {
        frmPointers* window = start();
        QVERIFY(window);
        FakeDialogService& dialogs = m_app->dialogs;
        window->txtFirst->setText(QStringLiteral("10"));
        window->txtEnd->setText(QStringLiteral("4"));
        window->spnWidth->setValue(1);
        QVERIFY(!window->cmdDump_Click());
        QVERIFY(dialogs.messages.last().contains(QStringLiteral("this table's pointers are 1 byte")));
        window->spnWidth->setValue(2);

        const QString scriptPath = m_dir.filePath(QStringLiteral("pointers.txt"));
        dialogs.fileAnswers.push_back(scriptPath);
        window->chkComments->setChecked(true);
        QVERIFY(window->cmdDump_Click());
        QFile file(scriptPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString script = QString::fromUtf8(file.readAll());
        file.close();
        QVERIFY2(script.contains(
                     QStringLiteral("#ADDTBL(\"rom.tbl\", Table1)\n#ACTIVETBL(Table1)\n#SMA(\"LINEAR\")\n"
                                    "#ENDIANSWAP(\"FALSE\")\n#JMP($100, $122)\n\n#HDR($-7FF0)\n"
                                    "#W16($10)\n#W16($14)\n//HI<End>\nHI<End>\n\n#W16($12)\n//OK<End>\nOK<End>\n")),
                 qPrintable(script));
        QVERIFY(script.contains(QStringLiteral("the pointer at $16 holds $1234, which points outside the file")));

        script.replace(QStringLiteral("\nHI<End>"), QStringLiteral("\nHIHIHI<End>"));
        script.replace(QStringLiteral("\nOK<End>"),
                       QStringLiteral("\n") + QStringLiteral("OK").repeated(15) + QStringLiteral("<End>"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(script.toUtf8());
        file.close();
        const QByteArray before = QByteArray(reinterpret_cast<const char*>(main().editor().HexFile().data()),
                                             static_cast<qsizetype>(main().editor().HexFile().size()));

        // Without a free range the second string fits nowhere: No writes nothing.
        dialogs.fileAnswers.push_back(scriptPath);
        dialogs.questionAnswers.push_back(Answer::No);
        QVERIFY(!window->cmdInsert_Click());
        QVERIFY(dialogs.asked.last().contains(QStringLiteral("Text area 100-123: 7 of 35 bytes")));
        QVERIFY2(dialogs.asked.last().contains(QStringLiteral("line 18 (31 bytes)")), qPrintable(dialogs.asked.last()));
        QVERIFY(dialogs.asked.last().contains(QStringLiteral("Write only the 1 string(s) before the first")));
        QCOMPARE(main().editor().HexFile().size(), static_cast<std::size_t>(before.size()));
        QVERIFY(std::equal(before.begin(), before.end(), main().editor().HexFile().begin(),
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));

        // A free range over the text area, which the strings fill first, is refused before
        // anything is asked or written.
        window->txtFree->setPlainText(QStringLiteral("110-130"));
        dialogs.fileAnswers.push_back(scriptPath);
        const auto questions = dialogs.asked.filter(QStringLiteral("yesno:")).size();
        QVERIFY(!window->cmdInsert_Click());
        QVERIFY2(dialogs.messages.last().contains(QStringLiteral(
                     "nothing was written:\n\nFree range 110-130 overlaps the script's text area 100-123")),
                 qPrintable(dialogs.messages.last()));
        QCOMPARE(dialogs.asked.filter(QStringLiteral("yesno:")).size(), questions);
        QVERIFY(std::equal(before.begin(), before.end(), main().editor().HexFile().begin(),
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));

        window->txtFree->setPlainText(QStringLiteral("200-240"));
        dialogs.fileAnswers.push_back(scriptPath);
        dialogs.questionAnswers.push_back(Answer::Yes);
        QVERIFY(window->cmdInsert_Click());
        QVERIFY(dialogs.asked.last().contains(QStringLiteral("Free range 200-240: 31 of 64 bytes")));
        const auto& bytes = main().editor().HexFile();
        const std::uint8_t pointers[] = {0xF0, 0x80, 0xF0, 0x81, 0xF0, 0x80, 0x34, 0x12};
        QVERIFY(std::equal(std::begin(pointers), std::end(pointers), bytes.begin() + 0x10));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes.data()) + 0x100, 7), QByteArray("HIHIHI\xFF"));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes.data()) + 0x200, 31),
                 QByteArray("OK").repeated(15) + QByteArray("\xFF"));
        QCOMPARE(cell(window, 1, PointerListModel::Text), QStringLiteral("OK").repeated(15));

        main().undo();
        QVERIFY(std::equal(before.begin(), before.end(), main().editor().HexFile().begin(),
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
    }

    void sayWhyFieldsDefineNoTable_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("endKind");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("status");
        QTest::newRow("first not hex") << "zz" << 0 << "1"
                                       << "The first pointer's place is not a hex number.";
        QTest::newRow("count 0") << "10" << 0 << "0"
                                 << "The count of pointers is not a whole number above 0.";
        QTest::newRow("last off the step")
            << "10" << 1 << "15"
            << "The last pointer's place lies before the first, or not a whole number of pointers after it.";
        QTest::newRow("past the end") << "8000" << 0 << "9"
                                      << "The table runs past the file's end: it holds at most 8 pointers.";
    }

    void sayWhyFieldsDefineNoTable() {
        QFETCH(QString, first);
        QFETCH(int, endKind);
        QFETCH(QString, end);
        QFETCH(QString, status);
        frmPointers* window = start();
        QVERIFY(window);
        window->txtFirst->setText(QStringLiteral("10"));
        window->txtEnd->setText(QStringLiteral("2"));
        QVERIFY(window->cmdRead_Click());
        QCOMPARE(window->model().rowCount(), 2);

        window->txtFirst->setText(first);
        window->cboEnd->setCurrentIndex(endKind);
        window->txtEnd->setText(end);
        QVERIFY(!window->cmdRead_Click());
        QCOMPARE(window->lblStatus->text(), status);
        QCOMPARE(window->model().rowCount(), 0);
    }
};

}  // namespace tessary

QTEST_MAIN(tessary::FrmPointersTest)
#include "frm_pointers_qtest.moc"
