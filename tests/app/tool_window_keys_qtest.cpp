// The main window's shortcuts act only in the main window: a key typed in a tool window
// (Go to Offset, Search, Relative Search, Script Dump and Insert, the table editor, About,
// Pointer Tables)
// never saves, closes, undoes, redoes, reloads, opens a file or a window of the main window's.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QtTest>
#include <functional>

#include "app/frm_about.h"
#include "navigation/frm_goto.h"
#include "navigation/frm_relative.h"
#include "navigation/frm_search.h"
#include "pointers/frm_pointers.h"
#include "script/frm_dump.h"
#include "script/frm_insert.h"
#include "support/fake_clipboard.h"
#include "support/window_test_support.h"
#include "table_editor/frm_table.h"

using namespace tessary;
using namespace tessary::testing;

namespace {

// Two entries, A and B, as the table is first read; start() later rewrites the file with a third
// entry so that F5 has a change to show.
const QByteArray kTable = "41=A\r\n42=B\r\n";
// A line typed into the table editor's text; the check after each key looks for it at the end of
// that text, so a reload from the table or a save would make it vanish.
const QString kTyped = QStringLiteral("43=typed");

// Everything of the main window's a shortcut could change.
struct MainState {
    // Both files are read back from disk, so a save or table write caused by any key shows up here
    // even when the window's own state is unchanged.
    QByteArray romOnDisk;
    QByteArray tableOnDisk;
    QByteArray firstBytes;  // the document's, in memory
    bool modified = false;
    // Empty when no table is loaded; after F5 it holds the rewritten file, including 43=C.
    std::u32string tableText;
    bool closed = false;
    bool visible = false;
    QStringList asked;
    QStringList openWindows;
    int zoom = 0;
    // Zooming resizes the window, so the pane test compares widths here alongside the zoom
    // percentage.
    QSize size;
    QString clipboard;                                             // the main window's
    // Left empty when the editor has no selection, so a selection that is cleared differs from one
    // that merely moves.
    std::optional<std::pair<std::size_t, std::size_t>> selection;  // anchor, end

    // The defaulted comparison checks every member, so a change in any one of them, including
    // visible, size and tableOnDisk, fails the test.
    bool operator==(const MainState&) const = default;
};

// Builds the failure message; only the first two ROM bytes on disk are shown, and visible, size,
// tableOnDisk and tableText are not printed, so a difference in those can leave the two lines
// looking identical.
QString describe(const MainState& state) {
    const QString selection = state.selection
                                  ? QStringLiteral("%1-%2").arg(state.selection->first).arg(state.selection->second)
                                  : QStringLiteral("none");
    return QStringLiteral(
               "disk %1, memory %2, modified %3, closed %4, windows [%5], asked [%6], zoom %7, clipboard %8, "
               "selection %9")
        .arg(QString::fromLatin1(state.romOnDisk.left(2).toHex()), QString::fromLatin1(state.firstBytes.toHex()))
        .arg(state.modified)
        .arg(state.closed)
        .arg(state.openWindows.join(QStringLiteral(", ")), state.asked.join(QStringLiteral(", ")))
        .arg(state.zoom)
        .arg(state.clipboard, selection);
}

// Members are destroyed in reverse order, so the started application goes before the temporary
// directory holding its files is removed.
struct Session {
    QTemporaryDir dir;
    StartedMain app;
    QString rom;
    QString table;
    FakeClipboard clipboard;

    frmMain& main() { return *app.main; }

    // A document with an unsaved edit (byte 0 = 41) and an undone one (byte 1 = 42 may be
    // redone), and a table changed on disk since it was read (so F5 would show a change).
    bool start() {
        // The paths below assume startOn named the files rom.bin and rom.tbl in the directory; a
        // 64-byte zero document is used.
        if (!dir.isValid() || !app.startOn(dir, QByteArray(64, '\0'), kTable)) return false;
        rom = dir.filePath(QStringLiteral("rom.bin"));
        table = dir.filePath(QStringLiteral("rom.tbl"));
        frmMain& m = main();
        m.txtHex->setFocus();
        // Typing on at the next byte would make 41 42 one undo step: Ctrl+Home ends it, and
        // 41 42 typed again over bytes 0 and 1 is the step undone.
        QTest::keyClicks(m.txtHex, QStringLiteral("41"));
        // Ctrl+Home returns to byte 0, ending the typing step, so the next typing becomes an undo
        // step of its own.
        QTest::keyClick(m.txtHex, Qt::Key_Home, Qt::ControlModifier);
        // Typing 4142 over bytes 0 and 1 gives 41 42; undoing it restores 41 00, which the check
        // below insists on, leaving 41 42 to be redone.
        QTest::keyClicks(m.txtHex, QStringLiteral("4142"));
        if (!m.editor().undo() || m.editor().HexFile()[0] != 0x41 || m.editor().HexFile()[1] != 0) return false;
        // Written after the table was read, so memory still holds two entries while disk holds
        // three; F5 is detected by finding 43=C in the table text.
        if (writeFile(dir, QStringLiteral("rom.tbl"), kTable + "43=C\r\n").isEmpty()) return false;
        // Bytes 0 and 1 selected, "BA" to paste (a byte in the hex pane, two in the text
        // pane); the desktop's clipboard, which the tool windows' boxes use, empty.
        m.editor().setSelection(ByteSelection{0, 2});
        // With table entries A=41 and B=42, pasting in the text pane gives bytes 42 41, while the
        // hex pane takes only BA as one byte, giving ba 00.
        clipboard.held = QStringLiteral("BA");
        m.setClipboard(clipboard);
        QGuiApplication::clipboard()->clear();
        // Clears the dialogs recorded during setup, so the list starts with whatever the keys
        // cause.
        app.dialogs.asked.clear();
        // A question or a file dialog, should one come, is cancelled and recorded.
        for (int i = 0; i < 4; ++i) {
            app.dialogs.questionAnswers.push_back(Answer::Cancel);
            app.dialogs.fileAnswers.push_back(std::nullopt);
            app.dialogs.textAnswers.push_back(std::nullopt);
        }
        return true;
    }

    MainState state() {
        frmMain& m = main();
        MainState s;
        s.romOnDisk = readFile(rom);
        s.tableOnDisk = readFile(table);
        // Only bytes 0 and 1 are copied: they are the bytes the setup edits, undoes, saves and
        // pastes over.
        for (std::size_t i = 0; i < 2; ++i) s.firstBytes.append(static_cast<char>(m.editor().HexFile()[i]));
        s.modified = m.editor().document().modified();
        s.tableText = m.editor().table() ? m.editor().table()->txtTempTable() : std::u32string();
        s.closed = m.closed();
        s.visible = m.isVisible();
        s.asked = app.dialogs.asked;
        s.zoom = m.zoom();
        s.size = m.size();
        s.clipboard = clipboard.held;
        if (const auto& selection = m.editor().selection()) s.selection = {{selection->anchor, selection->end}};
        // A null getter means the window was never made and is skipped; windows are recorded by
        // title, which the Escape test uses to remove the one it closed.
        const QList<QWidget*> windows{m.aboutWindow(), m.tableWindow(),  m.searchWindow(),     m.relativeWindow(),
                                      m.dumpWindow(),  m.insertWindow(), m.gotoWindowIfOpen(), m.pointersWindow()};
        for (QWidget* window : windows)
            if (window && window->isVisible()) s.openWindows << window->windowTitle();
        return s;
    }
};

// Opens a tool window the way its button does and returns it; the table editor gets a line
// typed into it.
using Opener = std::function<QWidget*(frmMain&)>;

// Any name not matched below, including "table", falls through to the table editor.
Opener opener(const QString& name) {
    if (name == QLatin1String("goto"))
        return [](frmMain& m) -> QWidget* {
            m.cmdGoTo_Click();
            return m.gotoWindowIfOpen();
        };
    if (name == QLatin1String("search"))
        return [](frmMain& m) -> QWidget* {
            m.cmdSearch_Click();
            return m.searchWindow();
        };
    if (name == QLatin1String("relative"))
        return [](frmMain& m) -> QWidget* {
            m.cmdRelative_Click();
            return m.relativeWindow();
        };
    if (name == QLatin1String("dump"))
        return [](frmMain& m) -> QWidget* {
            m.cmdDump_Click();
            return m.dumpWindow();
        };
    if (name == QLatin1String("insert"))
        return [](frmMain& m) -> QWidget* {
            m.cmdInsert_Click();
            return m.insertWindow();
        };
    if (name == QLatin1String("pointers"))
        return [](frmMain& m) -> QWidget* {
            m.showPointerTables();
            return m.pointersWindow();
        };
    if (name == QLatin1String("about"))
        return [](frmMain& m) -> QWidget* {
            m.cmdAbout_Click();
            return m.aboutWindow();
        };
    return [](frmMain& m) -> QWidget* {
        m.cmdTable_Click();
        FrmTable* editor = m.tableWindow();
        if (editor) {
            // Appending a new line with kTyped leaves the editor with unsaved text, which is why
            // Escape there first asks Save Table File?.
            editor->txtTblFile->moveCursor(QTextCursor::End);
            QTest::keyClick(editor->txtTblFile, Qt::Key_Return);
            QTest::keyClicks(editor->txtTblFile, kTyped);
        }
        return editor;
    };
}

// One shortcut to press: its row label, key and modifiers.
struct Key {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// Twenty-eight shortcuts; Ctrl+Plus and Ctrl+= are both listed, as they lead to the same zoom
// check in the pane test.
const Key kMainKeys[] = {
    {"Ctrl+S", Qt::Key_S, Qt::ControlModifier},
    {"Ctrl+W", Qt::Key_W, Qt::ControlModifier},
    {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier},
    {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier},
    {"Ctrl+Y", Qt::Key_Y, Qt::ControlModifier},
    {"Ctrl+Shift+Z", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
    {"Ctrl+G", Qt::Key_G, Qt::ControlModifier},
    {"Ctrl+F", Qt::Key_F, Qt::ControlModifier},
    {"Ctrl+R", Qt::Key_R, Qt::ControlModifier},
    {"Ctrl+D", Qt::Key_D, Qt::ControlModifier},
    {"Ctrl+I", Qt::Key_I, Qt::ControlModifier},
    {"Ctrl+T", Qt::Key_T, Qt::ControlModifier},
    {"F1", Qt::Key_F1, Qt::NoModifier},
    {"F3", Qt::Key_F3, Qt::NoModifier},
    {"F5", Qt::Key_F5, Qt::NoModifier},
    {"Ctrl+Shift+P", Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier},
    {"Ctrl+Shift+A", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier},
    {"Ctrl+O", Qt::Key_O, Qt::ControlModifier},
    {"Ctrl+Shift+O", Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier},
    {"Ctrl+P", Qt::Key_P, Qt::ControlModifier},
    {"Ctrl+Plus", Qt::Key_Plus, Qt::ControlModifier},
    {"Ctrl+=", Qt::Key_Equal, Qt::ControlModifier},
    {"Ctrl+Minus", Qt::Key_Minus, Qt::ControlModifier},
    {"Ctrl+0", Qt::Key_0, Qt::ControlModifier},
    {"Ctrl+B", Qt::Key_B, Qt::ControlModifier},
    {"Ctrl+A", Qt::Key_A, Qt::ControlModifier},
    {"Ctrl+C", Qt::Key_C, Qt::ControlModifier},
    {"Ctrl+V", Qt::Key_V, Qt::ControlModifier},
};

// Key and modifiers are stored as ints and cast back to Qt::Key and Qt::KeyboardModifiers when
// fetched.
void addKeyColumns() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
}

}  // namespace

class ToolWindowKeysTest : public QObject {
    Q_OBJECT

private slots:
    // Eight windows times twenty-eight keys, less the one skipped row, gives 223 rows.
    void mainWindowKeysDoNothingInAToolWindow_data() {
        addKeyColumns();
        for (const char* window : {"goto", "search", "relative", "dump", "insert", "table", "about", "pointers"})
            for (const Key& key : kMainKeys) {
                // The table editor's own Ctrl+S saves the table (its own test).
                if (QByteArray(window) == "table" && QByteArray(key.name) == "Ctrl+S") continue;
                QTest::addRow("%s %s", window, key.name)
                    << QString::fromLatin1(window) << int(key.key) << int(key.modifiers);
            }
    }

    void mainWindowKeysDoNothingInAToolWindow() {
        QFETCH(QString, window);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Session session;
        QVERIFY(session.start());
        frmMain& main = session.main();
        main.show();
        main.activateWindow();
        // The main window is made active first, so the tool window opened next must take
        // activation and focus from it.
        QVERIFY(QTest::qWaitForWindowActive(&main));
        const QPointer<QWidget> tool = opener(window)(main);
        QVERIFY(tool);
        QVERIFY(QTest::qWaitForWindowActive(tool));
        // Polls until focus lands inside the tool window; the key is then sent to that exact
        // widget.
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == tool);
        QWidget* focused = QApplication::focusWidget();
        // Taken after the tool window opened, so its title is already in openWindows and only the
        // key's effect can differ.
        const MainState before = session.state();

        QTest::keyClick(focused, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
        QTest::qWait(20);  // anything queued by the key runs

        const MainState after = session.state();
        QVERIFY2(after == before,
                 qPrintable(QStringLiteral("before: %1\nafter:  %2").arg(describe(before), describe(after))));
        // The tool window must also survive the key; a close would be missed by the main-window
        // state alone.
        QVERIFY(tool && tool->isVisible());
        // The editor's text is not filled again from the table; only the box's own Undo
        // takes the typing back.
        QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
        // An undo key undoes the typing in the editor's own box, so the kTyped check is skipped
        // only for keys matching QKeySequence::Undo.
        if (window == QLatin1String("table") && !event.matches(QKeySequence::Undo))
            QVERIFY(main.tableWindow()->txtTblFile->toPlainText().endsWith(kTyped));
    }

    // Escape closes the tool window it is typed in, as its close box does, and nothing else.
    void escapeClosesTheToolWindow_data() {
        // One row for each of the eight tool windows.
        QTest::addColumn<QString>("window");
        for (const char* window : {"goto", "search", "relative", "dump", "insert", "table", "about", "pointers"})
            QTest::newRow(window) << QString::fromLatin1(window);
    }

    void escapeClosesTheToolWindow() {
        QFETCH(QString, window);
        Session session;
        QVERIFY(session.start());
        frmMain& main = session.main();
        main.show();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        const QPointer<QWidget> tool = opener(window)(main);
        QVERIFY(tool);
        QVERIFY(QTest::qWaitForWindowActive(tool));
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == tool);
        MainState before = session.state();
        const QString title = tool->windowTitle();

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::qWait(20);

        // QPointer turns null if the window is deleted, so a closed window passes whether it was
        // hidden or destroyed.
        QVERIFY(!tool || !tool->isVisible());
        // The table editor asks about its text first, as at its close box (answered Cancel:
        // nothing is saved).
        if (window == QLatin1String("table")) before.asked << QStringLiteral("yesno:Save Table File?");
        // Exactly one open window had that title; removing it from before gives the state expected
        // after Escape.
        QCOMPARE(before.openWindows.removeAll(title), 1);
        MainState after = session.state();
        // The dialogs are compared on their own first, so a wrong or missing prompt fails with a
        // clear message.
        QCOMPARE(after.asked, before.asked);
        QVERIFY2(after == before,
                 qPrintable(QStringLiteral("before: %1\nafter:  %2").arg(describe(before), describe(after))));
    }

    // From either pane every key still runs its command.
    void mainWindowKeysActFromThePanes_data() {
        // Two panes times twenty-eight keys gives fifty-six rows, the window column naming the
        // pane.
        addKeyColumns();
        for (const char* pane : {"hex", "text"})
            for (const Key& key : kMainKeys)
                QTest::addRow("%s pane %s", pane, key.name)
                    << QString::fromLatin1(pane) << int(key.key) << int(key.modifiers);
    }

    void mainWindowKeysActFromThePanes() {
        QFETCH(QString, window);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Session session;
        QVERIFY(session.start());
        frmMain& main = session.main();
        main.show();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        // The hex pane takes Ctrl+V's text as one byte and the text pane reads it through the
        // table, so the two panes expect different results.
        QWidget* pane = window == QLatin1String("hex") ? static_cast<QWidget*>(main.txtHex) : main.txtTable;
        pane->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), pane);
        // Zooming in to 125 gives Ctrl+Plus and Ctrl+= a step to 150, and Ctrl+Minus and Ctrl+0 a
        // step down to 100, both with a width change.
        main.zoomIn();  // 125 %: the zoom keys have somewhere to go either way
        const MainState before = session.state();

        QTest::keyClick(pane, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
        QTest::qWait(20);

        const MainState after = session.state();
        // Combining the fetched modifiers and key lets each branch compare against a plain key
        // sequence.
        const QKeySequence sequence(QKeyCombination(Qt::KeyboardModifiers(modifiers), static_cast<Qt::Key>(key)));
        // Ctrl+S writes the in-memory 41 00 to disk; Ctrl+Z takes it back to 00 00; redo brings
        // back 41 42.
        if (sequence == QKeySequence(Qt::CTRL | Qt::Key_S))
            QCOMPARE(after.romOnDisk.left(2).toHex(), QByteArray("4100"));
        else if (sequence == QKeySequence(Qt::CTRL | Qt::Key_Z))
            QCOMPARE(after.firstBytes.toHex(), QByteArray("0000"));
        else if (sequence == QKeySequence(Qt::CTRL | Qt::Key_Y) ||
                 sequence == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z))
            QCOMPARE(after.firstBytes.toHex(), QByteArray("4142"));
        else if (sequence == QKeySequence(Qt::CTRL | Qt::Key_W) || sequence == QKeySequence(Qt::CTRL | Qt::Key_Q))
            QCOMPARE(after.asked.last(), QStringLiteral("yesnocancel:Save changes to rom.bin?"));
        else if (sequence == QKeySequence(Qt::Key_F3))
            QCOMPARE(after.asked.last(), QStringLiteral("beep"));  // no search yet
        else if (sequence == QKeySequence(Qt::CTRL | Qt::Key_O))
            QCOMPARE(after.asked.last(), QStringLiteral("yesnocancel:Save changes to rom.bin?"));
        else if (sequence == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O))
            QVERIFY(after.asked.last().startsWith(QStringLiteral("open:Open Table|")));
        else if (sequence == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P))
            QVERIFY(after.asked.last().startsWith(QStringLiteral("yesnocancel:rom.bin has unsaved edits.")));
        else if (sequence == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A))
            QVERIFY(after.asked.last().startsWith(QStringLiteral("open:Apply Patch|")));
        else if (sequence == QKeySequence(Qt::CTRL | Qt::Key_B))
            QCOMPARE(after.asked.last(), QStringLiteral("text:Name of the bookmark at 0:|Bookmark 1"));
        else if (sequence == QKeySequence(Qt::Key_F5))
            QVERIFY(after.tableText.find(U"43=C") != std::u32string::npos);
        else if (sequence == QKeySequence(Qt::CTRL | Qt::Key_Plus) ||
                 sequence == QKeySequence(Qt::CTRL | Qt::Key_Equal))
            QVERIFY(after.zoom == 150 && after.size.width() > before.size.width());
        else if (sequence == QKeySequence(Qt::CTRL | Qt::Key_Minus) || sequence == QKeySequence(Qt::CTRL | Qt::Key_0))
            QVERIFY(after.zoom == 100 && after.size.width() < before.size.width());
        else if (sequence == QKeySequence(Qt::CTRL | Qt::Key_A))
            QVERIFY(after.selection && after.selection->second - after.selection->first > 2);  // the page shown
        else if (sequence == QKeySequence(Qt::CTRL | Qt::Key_C))
            QCOMPARE(after.clipboard,
                     window == QLatin1String("hex") ? QStringLiteral("41 00") : QStringLiteral("A<$00>"));
        else if (sequence == QKeySequence(Qt::CTRL | Qt::Key_V))
            QCOMPARE(after.firstBytes.toHex(), QByteArray(window == QLatin1String("hex") ? "ba00" : "4241"));
        else
            QCOMPARE(after.openWindows.size(), before.openWindows.size() + 1);  // the command's window
        // Whatever the branch, every key must change some part of the main window's state.
        QVERIFY(!(after == before));
    }
};

// Supplies main(), which creates the application object the windows and clipboard need and runs
// every slot with each data row.
QTEST_MAIN(ToolWindowKeysTest)
#include "tool_window_keys_qtest.moc"
