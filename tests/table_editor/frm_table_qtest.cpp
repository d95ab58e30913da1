// The table editor window: what it shows, what it writes on close, and its focus rule.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include "support/window_test_support.h"
#include "table_editor/frm_table.h"
#include "ui/qt_units.h"

using namespace tessary;
using namespace tessary::testing;

namespace {

// A started main window on a small document and the given table file.
struct Session {
    QTemporaryDir dir;
    StartedMain app;
    QString tablePath;

    bool start(const QByteArray& tableBytes) {
        if (!dir.isValid() || !QDir(dir.path()).mkdir(QStringLiteral("tables"))) return false;
        const QString rom = writeFile(dir, QStringLiteral("game.bin"), QByteArray("ABCDEFGH"));
        tablePath = writeFile(dir, QStringLiteral("tables/game.tbl"), tableBytes);
        if (rom.isEmpty() || tablePath.isEmpty()) return false;
        if (!app.start(rom, tablePath)) return false;
        app.dialogs.asked.clear();  // the start-up's two file dialogs
        return true;
    }

    FrmTable* open() {
        app.main->cmdTable_Click();
        return app.main->tableWindow();
    }

    // Closes the editor by its close box, answering the save question.
    bool closeAnswering(FrmTable* window, Answer answer) {
        app.dialogs.questionAnswers.push_back(answer);
        return window->close();
    }

    std::u32string keptText() { return app.main->editor().table()->txtTempTable(); }
};

// The box's text with '\n' line breaks; unlike toPlainText it keeps non-breaking spaces.
QString shownText(const QPlainTextEdit* box) {
    return box->document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

void typeAtEnd(QPlainTextEdit* box, const QString& text) {
    box->moveCursor(QTextCursor::End);
    QTest::keyClicks(box, text);
}

}  // namespace

class FrmTableTest : public QObject {
    Q_OBJECT

private slots:
    void opensWithKeptText_data();
    void opensWithKeptText();
    void yesWritesTheFileInItsFormat_data();
    void yesWritesTheFileInItsFormat();
    void noWritesNothingAndNextOpeningShowsKeptText();
    void secondSaveInOneRunLosesNothing();
    void openingWhileOpenRefillsTheBox();
    void ctrlSSavesTheTableAndNotTheRom();
    void failedSaveKeepsTheEditorOpen_data();
    void failedSaveKeepsTheEditorOpen();
    void tableThatWouldReadOtherwiseIsAsked_data();
    void tableThatWouldReadOtherwiseIsAsked();
    void closeOfMainWindowAsksAfterItsOwnQuestion();
    void asksOnlyWhenTheTextDiffersFromTheFile_data();
    void asksOnlyWhenTheTextDiffersFromTheFile();
    void closeOfMainWindowStopsWhenTheTableSaveFails();
    void withoutTableNothingOpens();
    void boxFillsTheClientArea_data();
    void boxFillsTheClientArea();
    void focusComesBackWithABeep();
};

void FrmTableTest::opensWithKeptText_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("shown");
    QTest::newRow("CR LF, final line end") << QByteArray("41=A\r\n42=B\r\n") << QStringLiteral("41=A\n42=B\n");
    QTest::newRow("CR LF, no final line end") << QByteArray("41=A\r\n42=B") << QStringLiteral("41=A\n42=B\n");
    QTest::newRow("LF only") << QByteArray("41=A\n42=B\n") << QStringLiteral("41=A\n42=B\n");
    QTest::newRow("lone CR") << QByteArray("41=A\r42=B\r") << QStringLiteral("41=A\n42=B\n");
    // Line and paragraph separators in an entry stay in their line (shown as stand-ins).
    QTest::newRow("separators in entries")
        << QByteArray("E2=\xE2\x80\xA8\r\nE3=\xE2\x80\xA9\r\n") << QStringLiteral("E2=\uE000\nE3=\uE001\n");
}

void FrmTableTest::opensWithKeptText() {
    QFETCH(QByteArray, file);
    QFETCH(QString, shown);
    Session s;
    QVERIFY(s.start(file));
    FrmTable* window = s.open();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->EditTable);
    QCOMPARE(window->windowTitle(), s.tablePath + QStringLiteral("  \u2014  simple form, UTF-8"));
    QCOMPARE(window->txtTblFile->toPlainText(), shown);
    QCOMPARE(window->boxText(), s.keptText());
    QVERIFY(!window->txtTblFile->isReadOnly());
    QCOMPARE(window->txtTblFile->lineWrapMode(), QPlainTextEdit::NoWrap);
}

void FrmTableTest::yesWritesTheFileInItsFormat_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("shownAfter");
    QTest::newRow("CR LF, final line end") << QByteArray("41=A\r\n42=B\r\n") << QString()
                                           << QByteArray("41=A\r\n42=B\r\n") << QStringLiteral("41=A\n42=B");
    // Unedited, the file gets its own bytes back.
    QTest::newRow("CR LF, no final line end")
        << QByteArray("41=A\r\n42=B") << QString() << QByteArray("41=A\r\n42=B") << QStringLiteral("41=A\n42=B");
    QTest::newRow("mixed line ends") << QByteArray("41=A\n42=B\r\n43=C\r44=D\n") << QString()
                                     << QByteArray("41=A\n42=B\r\n43=C\r44=D\n")
                                     << QStringLiteral("41=A\n42=B\n43=C\n44=D");
    QTest::newRow("mixed line ends, typed line")
        << QByteArray("41=A\n42=B\r\n") << QStringLiteral("43=C") << QByteArray("41=A\n42=B\r\n43=C\r\n")
        << QStringLiteral("41=A\n42=B\n43=C");
    QTest::newRow("separators in entries")
        << QByteArray("E2=\xE2\x80\xA8\r\nE3=\xE2\x80\xA9\r\n") << QString()
        << QByteArray("E2=\xE2\x80\xA8\r\nE3=\xE2\x80\xA9\r\n") << QStringLiteral("E2=\uE000\nE3=\uE001");
    // A stand-in already in the text is not taken again.
    QTest::newRow("private-use character in an entry")
        << QByteArray("E0=\xEE\x80\x80\r\nE2=\xE2\x80\xA8\r\n") << QString()
        << QByteArray("E0=\xEE\x80\x80\r\nE2=\xE2\x80\xA8\r\n") << QStringLiteral("E0=\uE000\nE2=\uE001");
    QTest::newRow("LF only keeps LF") << QByteArray("41=A\n42=B\n") << QStringLiteral("43=C")
                                      << QByteArray("41=A\n42=B\n43=C\n") << QStringLiteral("41=A\n42=B\n43=C");
    QTest::newRow("typed line, CR LF") << QByteArray("41=A\r\n") << QStringLiteral("42=B")
                                       << QByteArray("41=A\r\n42=B\r\n") << QStringLiteral("41=A\n42=B");
    // A0 is a non-breaking space in Latin-1; a plain-text round trip through the box must keep it.
    QTest::newRow("Latin-1 with A0") << QByteArray("A0=\xA0\r\nE9=\xE9\r\n") << QString()
                                     << QByteArray("A0=\xA0\r\nE9=\xE9\r\n") << QStringLiteral("A0=\u00A0\nE9=\u00E9");
    QTest::newRow("UTF-8 with byte-order mark") << QByteArray(
                                                       "\xEF\xBB\xBF"
                                                       "82A0=\xE3\x81\x82\r\n")
                                                << QString()
                                                << QByteArray(
                                                       "\xEF\xBB\xBF"
                                                       "82A0=\xE3\x81\x82\r\n")
                                                << QStringLiteral("82A0=\u3042");
}

void FrmTableTest::yesWritesTheFileInItsFormat() {
    QFETCH(QByteArray, file);
    QFETCH(QString, typed);
    QFETCH(QByteArray, written);
    QFETCH(QString, shownAfter);
    Session s;
    QVERIFY(s.start(file));
    const QString textPane = s.app.main->txtTable->toPlainText();
    QPointer<FrmTable> window = s.open();
    QVERIFY(window);
    if (typed.isEmpty()) {
        // Unedited, the close asks nothing; Ctrl+S writes the file's own bytes back.
        window->saveNow();
        QVERIFY(window->close());
        QCOMPARE(s.app.dialogs.asked, QStringList());
    } else {
        typeAtEnd(window->txtTblFile, typed);
        QVERIFY(s.closeAnswering(window, Answer::Yes));
        QCOMPARE(s.app.dialogs.asked, QStringList{QStringLiteral("yesno:Save Table File?")});
    }
    QCOMPARE(readFile(s.tablePath), written);
    QCOMPARE(shownText(window->txtTblFile), shownAfter);
    QCOMPARE(s.keptText(), window->boxText());
    QVERIFY(!window->EditTable);
    // The parsed table is the one the start-up read.
    QCOMPARE(s.app.main->txtTable->toPlainText(), textPane);
    QTRY_VERIFY(window.isNull());
}

void FrmTableTest::noWritesNothingAndNextOpeningShowsKeptText() {
    const QByteArray file("41=A\r\n42=B");
    Session s;
    QVERIFY(s.start(file));
    const std::u32string kept = s.keptText();
    QPointer<FrmTable> window = s.open();
    typeAtEnd(window->txtTblFile, QStringLiteral("43=C"));

    QVERIFY(s.closeAnswering(window, Answer::No));
    QCOMPARE(readFile(s.tablePath), file);
    QCOMPARE(s.keptText(), kept);
    QTRY_VERIFY(window.isNull());

    window = s.open();
    QCOMPARE(window->txtTblFile->toPlainText(), QStringLiteral("41=A\n42=B\n"));
    QVERIFY(window->EditTable);
}

void FrmTableTest::secondSaveInOneRunLosesNothing() {
    Session s;
    QVERIFY(s.start("41=A\r\n42=B\r\n"));
    QPointer<FrmTable> window = s.open();
    window->saveNow();
    QVERIFY(window->close());
    QTRY_VERIFY(window.isNull());

    // The kept text now lacks its final line end; saving it again must keep the last line.
    window = s.open();
    QCOMPARE(window->txtTblFile->toPlainText(), QStringLiteral("41=A\n42=B"));
    window->saveNow();
    QVERIFY(window->close());
    QCOMPARE(readFile(s.tablePath), QByteArray("41=A\r\n42=B\r\n"));
    QVERIFY(s.app.dialogs.asked.isEmpty());  // unedited: no question

    // Text typed after a final line break the user removed is kept as well.
    QTRY_VERIFY(window.isNull());
    window = s.open();
    typeAtEnd(window->txtTblFile, QStringLiteral("C"));
    QVERIFY(s.closeAnswering(window, Answer::Yes));
    QCOMPARE(readFile(s.tablePath), QByteArray("41=A\r\n42=BC\r\n"));
    QCOMPARE(s.app.dialogs.questionAnswers.size(), std::size_t{0});
}

void FrmTableTest::openingWhileOpenRefillsTheBox() {
    Session s;
    QVERIFY(s.start("41=A\r\n"));
    FrmTable* window = s.open();
    typeAtEnd(window->txtTblFile, QStringLiteral("42=B"));
    QCOMPARE(s.open(), window);
    QCOMPARE(window->txtTblFile->toPlainText(), QStringLiteral("41=A\n"));
    QVERIFY(s.app.dialogs.asked.isEmpty());
}

// Ctrl+S in the editor writes the table at once, asks nothing and leaves the window open; the
// ROM's unsaved edit stays unsaved.
void FrmTableTest::ctrlSSavesTheTableAndNotTheRom() {
    Session s;
    QVERIFY(s.start("41=A\r\n"));
    frmMain& main = *s.app.main;
    QTest::keyClicks(main.txtHex, QStringLiteral("00"));
    QVERIFY(main.editor().document().modified());
    QPointer<FrmTable> window = s.open();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTRY_VERIFY(window->txtTblFile->hasFocus());
    typeAtEnd(window->txtTblFile, QStringLiteral("42=B"));

    QTest::keyClick(window->txtTblFile, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(readFile(s.tablePath), QByteArray("41=A\r\n42=B\r\n"));
    QCOMPARE(readFile(s.dir.filePath(QStringLiteral("game.bin"))), QByteArray("ABCDEFGH"));
    QVERIFY(main.editor().document().modified());
    QVERIFY(s.app.dialogs.asked.isEmpty());
    QVERIFY(s.keptText().find(U"42=B") != std::u32string::npos);
    QTest::qWait(10);
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->txtTblFile->toPlainText(), QStringLiteral("41=A\n42=B"));
}

void FrmTableTest::failedSaveKeepsTheEditorOpen_data() {
    QTest::addColumn<bool>("removeFolder");
    QTest::newRow("a folder stands at the table's path") << false;
    QTest::newRow("the table's folder is gone") << true;
}

void FrmTableTest::failedSaveKeepsTheEditorOpen() {
    QFETCH(bool, removeFolder);
    Session s;
    QVERIFY(s.start("41=A\r\n"));
    QPointer<FrmTable> window = s.open();
    typeAtEnd(window->txtTblFile, QStringLiteral("42=B"));
    const QString typed = window->txtTblFile->toPlainText();

    const QString folder = QFileInfo(s.tablePath).absolutePath();
    if (removeFolder) {
        QVERIFY(QDir(folder).removeRecursively());
    } else {
        QVERIFY(QFile::remove(s.tablePath));
        QVERIFY(QDir().mkdir(s.tablePath));
    }

    // With nothing left at the table's path, making it again is asked first.
    if (removeFolder) s.app.dialogs.questionAnswers.push_back(Answer::Yes);
    QVERIFY(!s.closeAnswering(window, Answer::Yes));
    QCOMPARE(s.app.dialogs.messages.size(), 1);
    QVERIFY2(s.app.dialogs.messages.front().contains(s.tablePath), qPrintable(s.app.dialogs.messages.front()));
    QTest::qWait(10);
    QVERIFY(!window.isNull());
    QVERIFY(window->isVisible());
    QVERIFY(window->EditTable);
    QCOMPARE(window->txtTblFile->toPlainText(), typed);
    QCOMPARE(s.keptText(), std::u32string(U"41=A\r\n"));

    // Once the path is writable again, the same text is saved.
    if (removeFolder)
        QVERIFY(QDir().mkpath(folder));
    else
        QVERIFY(QDir().rmdir(s.tablePath));
    s.app.dialogs.questionAnswers.push_back(Answer::Yes);
    QVERIFY(s.closeAnswering(window, Answer::Yes));
    QVERIFY(s.app.dialogs.asked.contains(
        QStringLiteral("yesno:%1 changed on disk since it was opened: it was deleted. Create it again?")
            .arg(QFileInfo(s.tablePath).fileName())));
    QCOMPARE(readFile(s.tablePath), QByteArray("41=A\r\n42=B\r\n"));
}

// Saved in its own encoding, the edited Windows-1252 table would read back as Shift-JIS. No
// writes nothing and keeps the editor open with its text; Yes writes UTF-8 with a
// byte-order mark, and later saves keep that format without asking again.
void FrmTableTest::tableThatWouldReadOtherwiseIsAsked_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("no") << false;
    QTest::newRow("yes") << true;
}

void FrmTableTest::tableThatWouldReadOtherwiseIsAsked() {
    QFETCH(bool, yes);
    const QByteArray file("41=A\r\nA2=\xA2\r\nA3=\xA3\r\n");
    Session s;
    QVERIFY(s.start(file));
    QPointer<FrmTable> window = s.open();
    window->txtTblFile->moveCursor(QTextCursor::End);
    window->txtTblFile->insertPlainText(QStringLiteral("83=\u0192A"));
    const QString typed = window->txtTblFile->toPlainText();

    s.app.dialogs.questionAnswers.push_back(Answer::Yes);  // Save Table File?
    QCOMPARE(s.closeAnswering(window, yes ? Answer::Yes : Answer::No), yes);
    const QStringList& asked = s.app.dialogs.asked;
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked[0], QStringLiteral("yesno:Save Table File?"));
    QVERIFY2(asked[1].startsWith(QStringLiteral("yesno:Saved as Windows-1252, this table would read back as "
                                                "Shift-JIS, and 3 lines of it would change meaning (the first is "
                                                "line 2).")),
             qPrintable(asked[1]));
    QVERIFY2(asked[1].contains(QStringLiteral("Save it as UTF-8 with a byte-order mark instead")),
             qPrintable(asked[1]));
    QVERIFY(s.app.dialogs.messages.isEmpty());
    if (!yes) {
        QCOMPARE(readFile(s.tablePath), file);
        QTest::qWait(10);
        QVERIFY(!window.isNull());
        QVERIFY(window->isVisible());
        QVERIFY(window->EditTable);
        QCOMPARE(window->txtTblFile->toPlainText(), typed);
        return;
    }
    const QByteArray utf8(
        "\xEF\xBB\xBF"
        "41=A\r\nA2=\xC2\xA2\r\nA3=\xC2\xA3\r\n83=\xC6\x92"
        "A\r\n");
    QCOMPARE(readFile(s.tablePath), utf8);
    QTRY_VERIFY(window.isNull());

    s.app.dialogs.asked.clear();
    window = s.open();
    window->saveNow();
    QVERIFY(window->close());
    QCOMPARE(s.app.dialogs.asked, QStringList());
    QCOMPARE(readFile(s.tablePath), utf8);
}

void FrmTableTest::closeOfMainWindowAsksAfterItsOwnQuestion() {
    Session s;
    QVERIFY(s.start("41=A\r\n"));
    s.app.main->editor().txtHex().setSelStart(0);
    s.app.main->editor().txtHex_KeyPress(U'4');
    s.app.main->editor().txtHex_KeyPress(U'2');
    QVERIFY(s.app.main->editor().document().modified());
    QPointer<FrmTable> window = s.open();
    typeAtEnd(window->txtTblFile, QStringLiteral("42=B"));

    s.app.dialogs.questionAnswers = {Answer::No, Answer::Yes};
    QVERIFY(s.app.main->cmdClose_Click());
    QCOMPARE(s.app.dialogs.asked, (QStringList{QStringLiteral("yesnocancel:Save changes to game.bin?"),
                                               QStringLiteral("yesno:Save Table File?")}));
    QCOMPARE(readFile(s.tablePath), QByteArray("41=A\r\n42=B\r\n"));
    QCOMPARE(readFile(s.dir.filePath(QStringLiteral("game.bin"))), QByteArray("ABCDEFGH"));
}

// Quitting with the editor open asks about its text only when it differs from the file as
// read or last saved.
void FrmTableTest::asksOnlyWhenTheTextDiffersFromTheFile_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("asked");
    QTest::newRow("unedited") << QString() << false;
    QTest::newRow("typed and taken back") << QStringLiteral("typed, backspace") << false;
    QTest::newRow("typed and saved") << QStringLiteral("typed, Ctrl+S") << false;
    QTest::newRow("typed") << QStringLiteral("typed") << true;
}

void FrmTableTest::asksOnlyWhenTheTextDiffersFromTheFile() {
    QFETCH(QString, edit);
    QFETCH(bool, asked);
    Session s;
    QVERIFY(s.start("41=A\r\n42=B"));
    QPointer<FrmTable> window = s.open();
    QVERIFY(window);
    if (edit.startsWith(QStringLiteral("typed"))) typeAtEnd(window->txtTblFile, QStringLiteral("43=C"));
    if (edit.endsWith(QStringLiteral("backspace")))
        for (int i = 0; i < 4; ++i) QTest::keyClick(window->txtTblFile, Qt::Key_Backspace);
    if (edit.endsWith(QStringLiteral("Ctrl+S"))) window->saveNow();
    const QByteArray onDisk = readFile(s.tablePath);
    if (asked) s.app.dialogs.questionAnswers.push_back(Answer::No);

    QVERIFY(s.app.main->cmdClose_Click());
    QCOMPARE(s.app.dialogs.asked, asked ? QStringList{QStringLiteral("yesno:Save Table File?")} : QStringList());
    QCOMPARE(readFile(s.tablePath), onDisk);
}

void FrmTableTest::closeOfMainWindowStopsWhenTheTableSaveFails() {
    Session s;
    QVERIFY(s.start("41=A\r\n"));
    QPointer<FrmTable> window = s.open();
    typeAtEnd(window->txtTblFile, QStringLiteral("42=B"));
    QVERIFY(QFile::remove(s.tablePath));
    QVERIFY(QDir().mkdir(s.tablePath));  // the save cannot replace a folder

    s.app.dialogs.questionAnswers = {Answer::Yes};
    QVERIFY(!s.app.main->cmdClose_Click());
    QVERIFY(!s.app.main->closed());
    QCOMPARE(s.app.dialogs.messages.size(), 1);
    QVERIFY(!window.isNull());
    QVERIFY(window->txtTblFile->toPlainText().endsWith(QStringLiteral("42=B")));
}

void FrmTableTest::withoutTableNothingOpens() {
    QTemporaryDir dir;
    StartedMain app;
    QVERIFY(app.start(writeFile(dir, QStringLiteral("game.bin"), QByteArray("AB")), QString()));
    app.main->cmdTable_Click();
    QVERIFY(!app.main->tableWindow());
    // A window created by other means stays closed as well.
    auto* window = new FrmTable(*app.main);
    window->openForEditing();
    QVERIFY(!window->isVisible());
    QVERIFY(!window->EditTable);
    QVERIFY(app.dialogs.asked.size() == 2);  // the two start-up dialogs only
}

void FrmTableTest::boxFillsTheClientArea_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("larger") << QSize(600, 450);
    QTest::newRow("smaller") << QSize(120, 90);
    QTest::newRow("wide and flat") << QSize(800, 60);
}

void FrmTableTest::boxFillsTheClientArea() {
    QFETCH(QSize, size);
    Session s;
    QVERIFY(s.start("41=A\r\n"));
    auto* created = new FrmTable(*s.app.main);
    QCOMPARE(created->size(), QSize(twipsToPixels(5100, created), twipsToPixels(3855, created)));
    QCOMPARE(created->txtTblFile->geometry(), created->rect());
    delete created;

    FrmTable* window = s.open();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->txtTblFile->geometry(), window->rect());
    window->resize(size);
    QTRY_COMPARE(window->size(), size);
    QCOMPARE(window->txtTblFile->geometry(), QRect(QPoint(0, 0), size));
    QCOMPARE(window->txtTblFile->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(window->txtTblFile->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

void FrmTableTest::focusComesBackWithABeep() {
    Session s;
    QVERIFY(s.start("41=A\r\n"));
    QPointer<FrmTable> window = s.open();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTRY_VERIFY(window->txtTblFile->hasFocus());

    // To another window of the program: the focus comes back, with one beep.
    s.app.main->activateWindow();
    s.app.main->txtHex->setFocus();
    QTRY_COMPARE(s.app.dialogs.beeps, 1);
    QTRY_COMPARE(QApplication::focusWidget(), window->txtTblFile);
    QTest::qWait(50);
    QCOMPARE(s.app.dialogs.beeps, 1);
    QCOMPARE(QApplication::focusWidget(), window->txtTblFile);

    // A modal box of the program (a file dialog, a message) keeps the focus it takes.
    {
        QDialog modal(s.app.main.get());
        auto* field = new QLineEdit(&modal);
        modal.setModal(true);
        modal.show();
        modal.activateWindow();
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTest::qWait(50);
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(s.app.dialogs.beeps, 1);
    }
    window->activateWindow();
    window->txtTblFile->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), window->txtTblFile);

    // Losing the focus to nothing (another program) is allowed.
    window->txtTblFile->clearFocus();
    QTest::qWait(20);
    QCOMPARE(s.app.dialogs.beeps, 1);

    // Once the editor has closed, the main window keeps its focus.
    window->txtTblFile->setFocus();
    QVERIFY(s.closeAnswering(window, Answer::No));
    QTRY_VERIFY(window.isNull());
    s.app.main->activateWindow();
    s.app.main->txtHex->setFocus();
    QTest::qWait(20);
    QCOMPARE(s.app.dialogs.beeps, 1);
}

QTEST_MAIN(FrmTableTest)
#include "frm_table_qtest.moc"
