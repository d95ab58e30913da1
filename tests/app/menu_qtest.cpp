// The main window's menu bar: above the client area, which keeps every control at its place;
// every command with its keys, one action shared with the keys, the buttons and the text
// pane's menu.
#include <QAction>
#include <QMenuBar>
#include <QtTest>
#include <memory>

#include "navigation/frm_goto.h"
#include "support/window_test_support.h"
#include "ui/qt_units.h"

using namespace tessary;
using namespace tessary::testing;

namespace {

QAction* menuEntry(frmMain& main, const QString& menuTitle, const QString& text) {
    for (QAction* title : main.menuBar->actions()) {
        if (title->text() != menuTitle || !title->menu()) continue;
        for (QAction* entry : title->menu()->actions())
            if (entry->text() == text) return entry;
    }
    return nullptr;
}

QString keysOf(const QAction* action) {
    QStringList keys;
    for (const QKeySequence& key : action->shortcuts()) keys << key.toString(QKeySequence::PortableText);
    return keys.join(QStringLiteral(", "));
}

struct Control {
    const char* name;
    QRect twips;
};
// The main window's controls at their given places, in twips.
const Control kControls[] = {
    {"txtHex", {0, 0, 5055, 3495}},         {"vScrHex", {5040, 0, 255, 3495}},
    {"txtTable", {5280, 0, 3975, 3495}},    {"lblBytes", {3480, 3600, 2295, 255}},
    {"cmdSave", {120, 3600, 735, 255}},     {"cmdTable", {960, 3600, 1215, 255}},
    {"cmdFonts", {2280, 3600, 1095, 255}},  {"cmdDump", {5520, 3600, 1335, 255}},
    {"cmdInsert", {6960, 3600, 1215, 255}}, {"cmdClose", {120, 3960, 735, 255}},
    {"cmdGoTo", {960, 3960, 1215, 255}},    {"cmdSearch", {2280, 3960, 1095, 255}},
    {"cmdAbout", {3480, 3960, 855, 255}},   {"cmdRelative", {4440, 3960, 1335, 255}},
};

}  // namespace

class MenuTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    // Each control sits where a window without a bar has it, moved down by the bar's height
    // alone; the window is exactly that much taller.
    void controlsKeepTheirPlacesBelowTheBar_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("twips");
        for (const Control& c : kControls) QTest::newRow(c.name) << QString::fromLatin1(c.name) << c.twips;
    }

    void controlsKeepTheirPlacesBelowTheBar() {
        QFETCH(QString, control);
        QFETCH(QRect, twips);
        StartedMain started;
        QVERIFY(started.startOn(m_dir, QByteArray(64, '\0'), "41=A\r\n"));
        frmMain& main = *started.main;
        const QHash<QString, QWidget*> widgets{
            {"txtHex", main.txtHex},     {"vScrHex", main.vScrHex},        {"txtTable", main.txtTable},
            {"lblBytes", main.lblBytes}, {"cmdSave", main.cmdSave},        {"cmdTable", main.cmdTable},
            {"cmdFonts", main.cmdFonts}, {"cmdDump", main.cmdDump},        {"cmdInsert", main.cmdInsert},
            {"cmdClose", main.cmdClose}, {"cmdGoTo", main.cmdGoTo},        {"cmdSearch", main.cmdSearch},
            {"cmdAbout", main.cmdAbout}, {"cmdRelative", main.cmdRelative}};
        QWidget* widget = widgets.value(control);
        QVERIFY(widget);

        // Without a bar the window is 9240 by 4290 twips, or more where a control reaches
        // further, and the control is at its given rectangle.
        const QRect withoutBar = twipsRect(twips.x(), twips.y(), twips.width(), twips.height(), widget);
        QRect windowWithoutBar = twipsRect(0, 0, 9240, 4290, &main);
        for (const Control& c : kControls)
            windowWithoutBar |= twipsRect(c.twips.x(), c.twips.y(), c.twips.width(), c.twips.height(), &main);
        const int bar = main.menuBar->height();
        QVERIFY(bar > 0);
        QCOMPARE(main.menuBar->geometry().top(), 0);
        QCOMPARE(main.menuBar->width(), main.width());
        QCOMPARE(main.size(), windowWithoutBar.size() + QSize(0, bar));
        QCOMPARE(widget->size(), withoutBar.size());
        QCOMPARE(QRect(widget->mapTo(&main, QPoint(0, 0)), widget->size()), withoutBar.translated(0, bar));
    }

    // Every command is in its menu with its keys; the keys, the menu entry, the button's
    // tooltip and the text pane's menu are one action.
    void everyCommandIsInItsMenu_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("button");
        QTest::newRow("open rom") << "File"
                                  << "Open ROM..."
                                  << "Ctrl+O"
                                  << "";
        QTest::newRow("open table") << "File"
                                    << "Open Table..."
                                    << "Ctrl+Shift+O"
                                    << "";
        QTest::newRow("save") << "File"
                              << "Save"
                              << "Ctrl+S"
                              << "Save";
        QTest::newRow("close") << "File"
                               << "Close"
                               << "Ctrl+W, Ctrl+Q"
                               << "Close";
        QTest::newRow("undo") << "Edit"
                              << "Undo"
                              << "Ctrl+Z"
                              << "";
        QTest::newRow("redo") << "Edit"
                              << "Redo"
                              << "Ctrl+Y, Ctrl+Shift+Z"
                              << "";
        QTest::newRow("go to") << "Search"
                               << "Go to Offset..."
                               << "Ctrl+G"
                               << "Go to Offset...";
        QTest::newRow("search") << "Search"
                                << "Search..."
                                << "Ctrl+F"
                                << "Search...";
        QTest::newRow("again") << "Search"
                               << "Search Again"
                               << "F3"
                               << "";
        QTest::newRow("relative") << "Search"
                                  << "Relative Search..."
                                  << "Ctrl+R"
                                  << "Relative Search...";
        QTest::newRow("dump") << "Script"
                              << "Script Dump..."
                              << "Ctrl+D"
                              << "Script Dump...";
        QTest::newRow("insert") << "Script"
                                << "Script Insert..."
                                << "Ctrl+I"
                                << "Script Insert...";
        QTest::newRow("table") << "Tools"
                               << "Edit Table File"
                               << "Ctrl+T"
                               << "Edit Table File";
        QTest::newRow("reload") << "Tools"
                                << "Reload Table"
                                << "F5"
                                << "";
        QTest::newRow("pointer tables") << "Tools"
                                        << "Pointer Tables..."
                                        << "Ctrl+P"
                                        << "";
        QTest::newRow("bookmark") << "Tools"
                                  << "Add Bookmark..."
                                  << "Ctrl+B"
                                  << "";
        QTest::newRow("create patch") << "Tools"
                                      << "Create Patch..."
                                      << "Ctrl+Shift+P"
                                      << "";
        QTest::newRow("apply patch") << "Tools"
                                     << "Apply Patch..."
                                     << "Ctrl+Shift+A"
                                     << "";
        QTest::newRow("font") << "View"
                              << "Load Font..."
                              << ""
                              << "Load Font...";
        QTest::newRow("about") << "Help"
                               << "About"
                               << "F1"
                               << "About";
    }

    void everyCommandIsInItsMenu() {
        QFETCH(QString, menu);
        QFETCH(QString, entry);
        QFETCH(QString, keys);
        QFETCH(QString, button);
        StartedMain started;
        QVERIFY(started.startOn(m_dir, QByteArray(64, '\0'), "41=A\r\n"));
        frmMain& main = *started.main;
        QAction* action = menuEntry(main, menu, entry);
        QVERIFY(action);
        QCOMPARE(keysOf(action), keys);
        QCOMPARE(action->shortcutContext(), Qt::WidgetWithChildrenShortcut);
        QVERIFY(main.actions().contains(action));
        if (!button.isEmpty()) {
            QPushButton* pushButton = nullptr;
            for (QPushButton* b : main.clientArea->findChildren<QPushButton*>())
                if (b->text() == button) pushButton = b;
            QVERIFY(pushButton);
            QCOMPARE(action->isEnabled(), pushButton->isEnabled());
            // The button's tooltip names the action's keys.
            if (!keys.isEmpty()) QCOMPARE(pushButton->toolTip(), QStringLiteral("%1 (%2)").arg(button, keys));
        }
        // The text pane's menu holds the very same actions as the bar.
        const std::unique_ptr<QMenu> paneMenu(main.textPaneMenu(QPoint(1, 1)));
        for (QAction* shared : paneMenu->actions())
            if (shared->text() == entry) QCOMPARE(shared, action);
    }

    // The text pane's menu says, greyed out, how the table was read.
    void textPaneMenuSaysHowTheTableWasRead_data() {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QString>("says");
        QTest::newRow("simple") << QByteArray("41=A\r\n") << QStringLiteral("Table rom.tbl: simple form, UTF-8");
        QTest::newRow("standard Shift-JIS") << QByteArray("8140=\x82\xa0\r\n8141=\x82\xa2\r\n8142=\x81\x42\r\n")
                                            << QStringLiteral("Table rom.tbl: standard form, Shift-JIS");
        QTest::newRow("none") << QByteArray() << QStringLiteral("No table");
    }
    void textPaneMenuSaysHowTheTableWasRead() {
        QFETCH(QByteArray, table);
        QFETCH(QString, says);
        StartedMain started;
        QVERIFY(started.startOn(m_dir, QByteArray(64, 'A'), table));
        const std::unique_ptr<QMenu> menu(started.main->textPaneMenu(QPoint(1, 1)));
        QAction* first = menu->actions().constFirst();
        QCOMPARE(first->text(), says);
        QVERIFY(!first->isEnabled());
    }

    // An entry runs its command; one whose button is greyed out does nothing, from the menu
    // or its key, and follows the button when it comes back.
    void entriesRunTheirCommandAndFollowTheButtons() {
        StartedMain started;
        QVERIFY(started.startOn(m_dir, QByteArray(64, '\0'), QByteArray()));  // no table
        frmMain& main = *started.main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        menuEntry(main, QStringLiteral("Search"), QStringLiteral("Go to Offset..."))->trigger();
        QVERIFY(main.gotoWindowIfOpen() && main.gotoWindowIfOpen()->isVisible());

        QAction* dump = menuEntry(main, QStringLiteral("Script"), QStringLiteral("Script Dump..."));
        QVERIFY(!main.cmdDump->isEnabled());
        QVERIFY(!dump->isEnabled());
        main.txtHex->setFocus();
        QTest::keyClick(main.txtHex, Qt::Key_D, Qt::ControlModifier);
        QVERIFY(!main.dumpWindow());
        main.cmdDump->setEnabled(true);
        QVERIFY(dump->isEnabled());
    }
};

QTEST_MAIN(MenuTest)
#include "menu_qtest.moc"
