// The main window: start-up, layout, paging, editing through real events, Save and Close.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>
#include <QtTest>

#include "app/frm_about.h"
#include "navigation/frm_goto.h"
#include "navigation/frm_search.h"
#include "script/frm_dump.h"
#include "script/frm_insert.h"
#include "support/window_test_support.h"

using namespace tessary;
using namespace tessary::testing;

namespace {

QByteArray patternBytes(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return bytes;
}

QString paneText(const frmMain& main, bool hex) { return (hex ? main.txtHex : main.txtTable)->toPlainText(); }

// The text of every visual line of a pane, as laid out on the screen.
QStringList visualLines(QTextEdit* edit) {
    QStringList lines;
    QTextDocument* document = edit->document();
    document->documentLayout();  // lays out the document
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines << block.text().mid(line.textStart(), line.textLength());
        }
    }
    return lines;
}

void sendKey(QWidget* widget, QEvent::Type type, int key, ulong timestamp, bool autoRepeat = false) {
    QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
    event.setTimestamp(timestamp);
    QApplication::sendEvent(widget, &event);
}

}  // namespace

class FrmMainTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_rom;
    QString m_table;

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        m_rom = writeFile(m_dir, QStringLiteral("game.smc"), patternBytes(4096));
        m_table = writeFile(m_dir, QStringLiteral("game.tbl"), "41=A\r\n42=B\r\n*=0A\r\n/=00\r\n");
        QVERIFY(!m_rom.isEmpty() && !m_table.isEmpty());
    }

    void startUpWithBothFiles() {
        StartedMain started;
        QVERIFY(started.start(m_rom, m_table));
        frmMain& main = *started.main;
        QCOMPARE(started.dialogs.asked.size(), 2);
        QVERIFY(started.dialogs.asked[0].startsWith(QStringLiteral("open:Open ROM|All Rom Files (*.?)|*.smc;")));
        QCOMPARE(started.dialogs.asked[1], QStringLiteral("open:Open Table|Table Files (*.tbl)|*.tbl|"));
        QCOMPARE(main.windowTitle(), QStringLiteral("Tessary - game.smc"));
        QCOMPARE(main.TablePath(), QStringLiteral("game.tbl"));
        QCOMPARE(main.vScrHex->maximum(), 240);
        QCOMPARE(main.lblBytes->text(), QStringLiteral("Offset:  0(0)"));
        QCOMPARE(paneText(main, true).size(), 768);
        QVERIFY(main.editor().TableLoaded());
        for (QPushButton* button : {main.cmdSave, main.cmdTable, main.cmdDump, main.cmdInsert, main.cmdClose,
                                    main.cmdGoTo, main.cmdSearch, main.cmdAbout})
            QVERIFY2(button->isEnabled(), qPrintable(button->text()));
        QVERIFY(!main.cmdFonts->isEnabled());
        const QStringList captions{main.cmdSave->text(), main.cmdTable->text(),  main.cmdFonts->text(),
                                   main.cmdDump->text(), main.cmdInsert->text(), main.cmdClose->text(),
                                   main.cmdGoTo->text(), main.cmdSearch->text(), main.cmdAbout->text()};
        QCOMPARE(captions, (QStringList{"Save", "Edit Table File", "Load Font...", "Script Dump...", "Script Insert...",
                                        "Close", "Go to Offset...", "Search...", "About"}));
    }

    // The window stays shown, its title telling what is loaded, while the start-up asks.
    void startUpDialogsOpenOverTheShownWindow() {
        StartedMain started;
        QStringList seen;
        started.dialogs.whileAsking = [&started, &seen](const QString& asked) {
            seen << asked.section(QLatin1Char('|'), 0, 0) + QStringLiteral(" over ") +
                        (started.main->isVisible() ? started.main->windowTitle() : QStringLiteral("nothing"));
        };
        QVERIFY(started.start(m_rom, m_table));
        QCOMPARE(seen, (QStringList{QStringLiteral("open:Open ROM over Tessary - No File Loaded"),
                                    QStringLiteral("open:Open Table over Tessary - game.smc")}));
    }

    // The main window ends only through Close: no close box, no minimise or maximise button.
    // The offset label sits on the first button row, between Load Font and Script Dump.
    void windowChromeAndLabelRow() {
        StartedMain started;
        QVERIFY(started.start(m_rom, m_table));
        frmMain& main = *started.main;
        const Qt::WindowFlags flags = main.windowFlags();
        QVERIFY(!(flags & Qt::WindowCloseButtonHint));
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(flags & Qt::WindowSystemMenuHint));
        QVERIFY(flags & Qt::WindowTitleHint);
        QCOMPARE(main.lblBytes->y(), main.cmdSave->y());
        QVERIFY(main.lblBytes->y() < main.cmdClose->y());
        QVERIFY(main.lblBytes->x() >= main.cmdFonts->geometry().right());
        QVERIFY(main.lblBytes->geometry().left() < main.cmdDump->x());
    }

    // A star before the name while there are unsaved edits: typing sets it, undoing back to
    // the saved bytes and saving clear it.
    void titleMarksUnsavedEdits() {
        StartedMain started;
        QVERIFY(started.start(m_rom, m_table));
        frmMain& main = *started.main;
        const QString clean = QStringLiteral("Tessary - game.smc");
        const QString marked = QStringLiteral("Tessary - *game.smc");
        main.txtHex->setFocus();
        QTest::keyClicks(main.txtHex, QStringLiteral("41"));
        QCOMPARE(main.windowTitle(), marked);
        main.undo();
        QCOMPARE(main.windowTitle(), clean);
        main.redo();
        QCOMPARE(main.windowTitle(), marked);
        main.cmdSave_Click();
        QCOMPARE(main.windowTitle(), clean);
        main.undo();  // back to the bytes before the save: unsaved again
        QCOMPARE(main.windowTitle(), marked);
    }

    // Dragging the thumb moves no page until the drag ends.
    void scrollBarRedrawsWhenTheDragEnds() {
        StartedMain started;
        QVERIFY(started.start(m_rom, m_table));
        frmMain& main = *started.main;
        const QString firstPage = paneText(main, true);
        main.vScrHex->setSliderDown(true);
        main.vScrHex->setSliderPosition(5);
        QCOMPARE(paneText(main, true), firstPage);
        QCOMPARE(main.editor().Offset(), 0LL);
        main.vScrHex->setSliderDown(false);
        QCOMPARE(main.editor().Offset(), 80LL);
        QVERIFY(paneText(main, true) != firstPage);
        QCOMPARE(main.lblBytes->text(), QStringLiteral("Offset:  50(80)"));
    }

    // Close ends every window of the program with the main window.
    void closeClosesEveryOtherWindow() {
        StartedMain started;
        QVERIFY(started.start(m_rom, m_table));
        frmMain& main = *started.main;
        main.cmdAbout_Click();
        main.cmdSearch_Click();
        main.cmdGoTo_Click();
        main.cmdDump_Click();
        main.cmdInsert_Click();
        const QList<QPointer<QWidget>> windows{main.aboutWindow(), main.searchWindow(), main.gotoWindowIfOpen(),
                                               main.dumpWindow(), main.insertWindow()};
        for (const QPointer<QWidget>& window : windows) {
            QVERIFY(window);
            QVERIFY(window->isVisible());
        }
        QVERIFY(main.cmdClose_Click());
        QVERIFY(main.closed());
        QVERIFY(!main.isVisible());
        for (const QPointer<QWidget>& window : windows)
            QVERIFY2(!window || !window->isVisible(), window ? qPrintable(window->windowTitle()) : "");
    }

    void startUpWithoutTable() {
        StartedMain started;
        QVERIFY(started.start(m_rom, QString()));
        frmMain& main = *started.main;
        QVERIFY(!main.editor().TableLoaded());
        QVERIFY(!main.cmdDump->isEnabled());
        QVERIFY(!main.cmdInsert->isEnabled());
        QVERIFY(main.cmdTable->isEnabled());
        main.cmdTable_Click();  // does nothing without a table
        QVERIFY(main.tableWindow() == nullptr);
        QVERIFY(main.TablePath().isEmpty());
        // Raw bytes: 0x03, 0x0A (its own character, shown as a stand-in), ...
        QCOMPARE(paneText(main, false).size(), 16 * 16 + 15);
    }

    void startUpRetriesAnUnreadableDocument() {
        StartedMain started;
        const QString missing = m_dir.filePath(QStringLiteral("missing.nes"));
        started.dialogs.fileAnswers.push_back(missing);
        started.dialogs.fileAnswers.push_back(m_dir.path());  // a folder
        QVERIFY(started.start(m_rom, m_table));
        QCOMPARE(started.dialogs.messages.size(), 2);
        QVERIFY(started.dialogs.messages[0].contains(missing));
        QVERIFY(started.dialogs.messages[0].contains(QStringLiteral("No such file")));
        QVERIFY(started.dialogs.messages[1].contains(QStringLiteral("folder")));
        QVERIFY(!QFile::exists(missing));  // opening never creates a file
        QCOMPARE(started.main->windowTitle(), QStringLiteral("Tessary - game.smc"));
    }

    void cancelledDocumentEndsTheProgram() {
        FakeDialogService dialogs;
        dialogs.fileAnswers.push_back(std::nullopt);
        frmMain main(dialogs);
        QVERIFY(!main.startUp());
        QCOMPARE(dialogs.asked.size(), 1);  // no table dialog
        QVERIFY(!main.isVisible());
    }

    void unreadableTableGoesOnWithoutTable() {
        StartedMain started;
        QVERIFY(started.start(m_rom, m_dir.filePath(QStringLiteral("none.tbl"))));
        QCOMPARE(started.dialogs.messages.size(), 1);
        QVERIFY(started.dialogs.messages[0].contains(QStringLiteral("none.tbl")));
        QVERIFY(!started.main->editor().TableLoaded());
        QVERIFY(!started.main->cmdDump->isEnabled());
    }

    // Unread lines and a repeated key: one message, one line for each, and the table is used.
    void whatTheTableDoesNotUseIsSaidOnce() {
        const QString table = writeFile(m_dir, QStringLiteral("mixed.tbl"), "41=A\r\n41=B\r\n0-9=$D0\r\n==$FE\r\n");
        StartedMain started;
        QVERIFY(started.start(m_rom, table));
        QCOMPARE(started.dialogs.messages.size(), 1);
        const QStringList lines = started.dialogs.messages[0].split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].contains(QStringLiteral("first is line 3. It looks like a table written character first")));
        QVERIFY(lines[1].contains(QStringLiteral("the first is 41, on lines 1 and 2.")));
        QVERIFY(started.main->editor().TableLoaded());
    }

    void panesShowSixteenCellsPerLine() {
        StartedMain started;
        QVERIFY(started.start(m_rom, m_table));
        frmMain& main = *started.main;
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        const QStringList hexLines = visualLines(main.txtHex);
        QCOMPARE(hexLines.size(), 16);
        for (int row = 0; row < 16; ++row) {
            QCOMPARE(hexLines[row].size(), 48);
            QVERIFY(hexLines[row].endsWith(QLatin1Char(' ')));
        }
        // A page of blanks, controls and line feeds still shows 16 cells to a line.
        QByteArray awkward(4096, ' ');
        for (int i = 0; i < 4096; i += 3) awkward[i] = '\n';
        for (int i = 1; i < 4096; i += 5) awkward[i] = '\t';
        const QString rom = writeFile(m_dir, QStringLiteral("awkward.bin"), awkward);
        StartedMain raw;
        QVERIFY(raw.start(rom, QString()));
        QVERIFY(QTest::qWaitForWindowExposed(raw.main.get()));
        const QStringList textLines = visualLines(raw.main->txtTable);
        QCOMPARE(textLines.size(), 16);
        for (const QString& line : textLines) QCOMPARE(line.size(), 16);
        QCOMPARE(raw.main->editor().txtTable().length(), 16 * 16 + 15 * 2);
    }

    void scrollBarPagesThroughTheDocument() {
        StartedMain started;
        QVERIFY(started.start(m_rom, m_table));
        frmMain& main = *started.main;
        main.vScrHex->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(main.editor().Offset(), 256);
        QCOMPARE(main.lblBytes->text(), QStringLiteral("Offset:  100(256)"));
        main.vScrHex->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(main.editor().Offset(), 768);
        main.vScrHex->setValue(main.vScrHex->maximum());
        QCOMPARE(main.editor().Offset(), 240 * 16);
        QVERIFY(paneText(main, true)
                    .endsWith(QStringLiteral("%1 ").arg((4095 * 7 + 3) & 0xFF, 2, 16, QLatin1Char('0')).toUpper()));
        // Page Down and the wheel move the page too.
        main.vScrHex->setValue(0);
        QTest::keyClick(main.txtHex, Qt::Key_PageDown);
        QCOMPARE(main.vScrHex->value(), 16);
        QCOMPARE(main.editor().Offset(), 256);
        for (QtPane* pane : {main.txtHex, main.txtTable}) {
            const int before = main.vScrHex->value();
            QWheelEvent down(QPointF(10, 10), pane->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                             Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(pane->viewport(), &down);
            QCOMPARE(main.vScrHex->value(), before + 3);
            QCOMPARE(main.editor().Offset(), (before + 3) * 16);
        }
    }

    void typicalEditRoadSavesTheByte() {
        StartedMain started;
        QVERIFY(started.start(m_rom, m_table));
        frmMain& main = *started.main;
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.vScrHex->setValue(0x1A3 / 16);  // the page holding 0x1A3 starts at 0x1A0
        // Click before the first digit of 0x1A3 (page index 3).
        const QRect caret = [&] {
            QTextCursor cursor(main.txtHex->document());
            cursor.setPosition(9);
            return main.txtHex->cursorRect(cursor);
        }();
        QTest::mouseClick(main.txtHex->viewport(), Qt::LeftButton, {}, caret.center() + QPoint(1, 0));
        QCOMPARE(main.editor().txtHex().selStart(), 9);
        QCOMPARE(main.lblBytes->text(), QStringLiteral("Offset:  1A3(419)"));
        QCOMPARE(main.editor().txtTable().selStart(), 3);
        QTest::keyClick(main.txtHex, Qt::Key_4, Qt::NoModifier);
        QVERIFY(!main.editor().ByteDone());
        QCOMPARE(main.editor().txtHex().selectedText().size(), 1u);
        QTest::keyClick(main.txtHex, Qt::Key_1, Qt::NoModifier);
        QVERIFY(main.editor().ByteDone());
        QCOMPARE(main.lblBytes->text(), QStringLiteral("Offset:  1A4(420)"));
        QCOMPARE(main.editor().HexFile()[0x1A3], 0x41);
        main.cmdSave_Click();
        const QByteArray saved = readFile(m_rom);
        QCOMPARE(saved.size(), 4096);
        QCOMPARE(static_cast<unsigned char>(saved[0x1A3]), 0x41);
        QByteArray expected = patternBytes(4096);
        expected[0x1A3] = 0x41;
        QCOMPARE(saved, expected);
        QVERIFY(started.dialogs.messages.isEmpty());
    }

    void typingInTheTextPaneWritesTableBytes() {
        StartedMain started;
        QVERIFY(started.start(m_rom, m_table));
        frmMain& main = *started.main;
        main.txtTable->setFocus();
        QTest::keyClicks(main.txtTable, QStringLiteral("AB"));
        QCOMPARE(main.editor().HexFile()[0], 0x41);
        QCOMPARE(main.editor().HexFile()[1], 0x42);
        QCOMPARE(main.lblBytes->text(), QStringLiteral("Offset:  2(2)"));
        QTest::keyClicks(main.txtTable, QStringLiteral("z"));  // no entry: nothing written
        QCOMPARE(main.editor().HexFile()[2], static_cast<std::uint8_t>(2 * 7 + 3));
    }

    void heldArrowMovesByTheCountedKeyDowns() {
        StartedMain started;
        QVERIFY(started.start(m_rom, m_table));
        frmMain& main = *started.main;
        main.txtTable->setReleaseHoldBack(true);
        // An X11 auto-repeat: press, then release+press pairs with one timestamp each (the
        // second pair unmarked), then the final release.
        sendKey(main.txtTable, QEvent::KeyPress, Qt::Key_Right, 100);
        sendKey(main.txtTable, QEvent::KeyRelease, Qt::Key_Right, 200, true);
        sendKey(main.txtTable, QEvent::KeyPress, Qt::Key_Right, 200, true);
        sendKey(main.txtTable, QEvent::KeyRelease, Qt::Key_Right, 300);
        sendKey(main.txtTable, QEvent::KeyPress, Qt::Key_Right, 300);
        QCOMPARE(main.editor().ArrowRepeat(), 3);
        sendKey(main.txtTable, QEvent::KeyRelease, Qt::Key_Right, 400);
        QTRY_COMPARE(main.editor().ArrowRepeat(), 0);
        QCOMPARE(main.editor().txtHex().selStart(), 9);
        QCOMPARE(main.lblBytes->text(), QStringLiteral("Offset:  3(3)"));
        // Down held twice moves two rows.
        sendKey(main.txtTable, QEvent::KeyPress, Qt::Key_Down, 500);
        sendKey(main.txtTable, QEvent::KeyRelease, Qt::Key_Down, 600);
        sendKey(main.txtTable, QEvent::KeyPress, Qt::Key_Down, 600);
        sendKey(main.txtTable, QEvent::KeyRelease, Qt::Key_Down, 700);
        QTRY_COMPARE(main.editor().txtHex().selStart(), 9 + 96);
        QCOMPARE(main.editor().txtTable().selStart(), 2 * 18 + 3);
    }

    void saveFailureKeepsEdits() {
        StartedMain started;
        QVERIFY(started.start(m_rom, m_table));
        frmMain& main = *started.main;
        QTest::keyClicks(main.txtHex, QStringLiteral("ff"));
        QVERIFY(main.editor().document().modified());
        // The file's place is taken by a folder: the save must fail and say why.
        QVERIFY(QFile::remove(m_rom));
        QVERIFY(QDir().mkpath(m_rom + QStringLiteral("/inside")));
        main.cmdSave_Click();
        QCOMPARE(started.dialogs.messages.size(), 1);
        QVERIFY(started.dialogs.messages[0].contains(m_rom));
        QVERIFY(main.editor().document().modified());
        QCOMPARE(main.editor().HexFile()[0], 0xFF);
        QVERIFY(QDir(m_rom).removeRecursively());
    }

    void closeAsksAboutUnsavedEdits_data() {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("saved");
        QTest::newRow("no edits") << false << -1 << true << false;
        QTest::newRow("yes") << true << int(Answer::Yes) << true << true;
        QTest::newRow("no") << true << int(Answer::No) << true << false;
        QTest::newRow("cancel") << true << int(Answer::Cancel) << false << false;
    }

    void closeAsksAboutUnsavedEdits() {
        QFETCH(bool, edited);
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(bool, saved);
        StartedMain started;
        QVERIFY(started.start(m_rom, m_table));
        frmMain& main = *started.main;
        if (edited) QTest::keyClicks(main.txtHex, QStringLiteral("00"));
        if (answer >= 0) started.dialogs.questionAnswers.push_back(static_cast<Answer>(answer));
        const QByteArray before = readFile(m_rom);
        QCOMPARE(main.cmdClose_Click(), closes);
        QCOMPARE(main.closed(), closes);
        QCOMPARE(started.dialogs.asked.filter(QStringLiteral("yesnocancel:Save changes to game.smc?")).size(),
                 edited ? 1 : 0);
        QCOMPARE(static_cast<unsigned char>(readFile(m_rom)[0]), saved ? 0x00 : static_cast<unsigned char>(before[0]));
    }

    void desktopCloseRunsClose() {
        StartedMain started;
        QVERIFY(started.start(m_rom, m_table));
        QTest::keyClicks(started.main->txtHex, QStringLiteral("00"));
        started.dialogs.questionAnswers.push_back(Answer::Cancel);
        QVERIFY(!started.main->close());
        QVERIFY(started.main->isVisible());
        started.dialogs.questionAnswers.push_back(Answer::No);
        QVERIFY(started.main->close());
        QVERIFY(started.main->closed());
    }

    void aboutKeepsTheFocus() {
        StartedMain started;
        QVERIFY(started.start(m_rom, m_table));
        frmMain& main = *started.main;
        main.cmdAbout_Click();
        FrmAbout* about = main.aboutWindow();
        QVERIFY(about);
        QCOMPARE(about->windowTitle(), QStringLiteral("About"));
        QVERIFY(QTest::qWaitForWindowActive(about));
        QTRY_VERIFY(about->cmdOK->hasFocus());
        main.activateWindow();
        main.txtHex->setFocus();
        QTRY_COMPARE(started.dialogs.beeps, 1);
        QTRY_VERIFY(about->cmdOK->hasFocus());
        QTest::mouseClick(about->cmdOK, Qt::LeftButton);
        QTRY_VERIFY(main.aboutWindow() == nullptr);
    }

    // Two windows that keep the focus leave it to each other instead of fighting over it.
    void aboutAndTableEditorDoNotFightForTheFocus() {
        StartedMain started;
        QVERIFY(started.start(m_rom, m_table));
        frmMain& main = *started.main;
        main.cmdTable_Click();
        QVERIFY(main.tableWindow());
        main.cmdAbout_Click();
        FrmAbout* about = main.aboutWindow();
        QVERIFY(about);
        QVERIFY(QTest::qWaitForWindowActive(about));
        QTest::qWait(200);
        QCOMPARE(started.dialogs.beeps, 0);
        QVERIFY(about->cmdOK->hasFocus());
        // The About window still keeps it from the main window.
        main.activateWindow();
        main.txtHex->setFocus();
        QTRY_COMPARE(started.dialogs.beeps, 1);
        QTRY_VERIFY(about->cmdOK->hasFocus());
        QTest::qWait(100);
        QCOMPARE(started.dialogs.beeps, 1);
    }
};

QTEST_MAIN(FrmMainTest)
#include "frm_main_qtest.moc"
