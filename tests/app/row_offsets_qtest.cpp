// The row-offset column: off until chosen, then left of the hex pane with each row's file
// offset, the panes moved right and the window wider by its width; the panes' texts (and so
// the caret rules) are as without it; kept for the next run.
#include <QAction>
#include <QMenu>
#include <QtTest>
#include <memory>

#include "support/window_test_support.h"

using namespace tessary;
using namespace tessary::testing;

class RowOffsetsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    static QAction* rowOffsetsEntry(QMenu& menu) {
        for (QAction* action : menu.actions())
            if (action->text() == QStringLiteral("Row Offsets")) return action;
        return nullptr;
    }

private slots:
    void showsEachRowsOffsetBesideTheHexPane() {
        StartedMain started;
        QVERIFY(started.startOn(m_dir, QByteArray(0x1000, 'A'), "41=A\r\n"));
        frmMain& main = *started.main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY(!main.rowOffsetsShown());
        QVERIFY(!main.rowOffsets()->isVisible());
        const QRect hex = main.txtHex->geometry();
        const QRect text = main.txtTable->geometry();
        const QRect save = main.cmdSave->geometry();
        const int width = main.width();
        const QString hexText = main.txtHex->toPlainText();
        const QString tableText = main.txtTable->toPlainText();

        std::unique_ptr<QMenu> menu(main.hexPaneMenu());
        QAction* entry = rowOffsetsEntry(*menu);
        QVERIFY(entry && entry->isCheckable() && !entry->isChecked());
        entry->trigger();
        QVERIFY(main.rowOffsetsShown());
        QVERIFY(main.rowOffsets()->isVisible());
        const int column = main.rowOffsets()->width();
        QVERIFY(column > 0);
        QCOMPARE(main.rowOffsets()->geometry().right() + 1, main.txtHex->x());
        QCOMPARE(main.txtHex->geometry(), hex.translated(column, 0));
        QCOMPARE(main.txtTable->geometry(), text.translated(column, 0));
        QCOMPARE(main.cmdSave->geometry(), save);
        QCOMPARE(main.width(), width + column);
        QCOMPARE(main.rowOffsets()->rows().size(), 16);
        QCOMPARE(main.rowOffsets()->rows().first(), QStringLiteral("000000"));
        QCOMPARE(main.rowOffsets()->rows().last(), QStringLiteral("0000F0"));
        // The panes hold what they held; the caret rules count on their texts alone.
        QCOMPARE(main.txtHex->toPlainText(), hexText);
        QCOMPARE(main.txtTable->toPlainText(), tableText);

        // The column follows the page.
        main.editor().setScrollValue(0x10);
        QCOMPARE(main.rowOffsets()->rows().first(), QStringLiteral("000100"));
        // And the zoom.
        main.zoomIn();
        main.zoomIn();
        main.zoomIn();
        main.zoomIn();
        QVERIFY(qAbs(main.rowOffsets()->width() - 2 * column) <= 1);
        main.zoomReset();

        // The View menu's entry is the same action: it hides the column again.
        QVERIFY(entry->isChecked());
        entry->trigger();
        QVERIFY(!main.rowOffsets()->isVisible());
        QCOMPARE(main.txtHex->geometry(), hex);
        QCOMPARE(main.width(), width);
    }

    void isKeptForTheNextRun() {
        StartedMain first;
        QVERIFY(first.startOn(m_dir, QByteArray(64, '\0'), QByteArray()));
        first.main->setRowOffsetsShown(true);

        StartedMain second;
        second.dialogs.memory = first.dialogs.memory;
        QVERIFY(second.startOn(m_dir, QByteArray(64, '\0'), QByteArray()));
        QVERIFY(second.main->rowOffsetsShown());
        QCOMPARE(second.main->size(), first.main->size());
        QCOMPARE(second.main->rowOffsets()->rows(), QStringList({"000000", "000010", "000020", "000030"}));
    }
};

QTEST_MAIN(RowOffsetsTest)
#include "row_offsets_qtest.moc"
