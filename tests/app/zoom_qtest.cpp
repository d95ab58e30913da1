// The main window's zoom: every control's place and font scale together, the panes keep
// their rows (16 cells to a hex row, each text row beside its hex row), and the zoom is
// kept for the next run.
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

#include "support/window_test_support.h"

using namespace tessary;
using namespace tessary::testing;

namespace {

int hexRows(const QtPane* pane) { return pane->document()->firstBlock().layout()->lineCount(); }

// The top of the row that holds a position, in the pane's viewport.
int rowTop(QtPane* pane, int position) {
    QTextCursor cursor(pane->document());
    cursor.setPosition(position);
    return pane->cursorRect(cursor).top();
}

}  // namespace

class ZoomTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void scalesPlacesAndFontsTogether_data() {
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("percent");
        QTest::newRow("125") << 1 << 125;
        QTest::newRow("200") << 4 << 200;
        QTest::newRow("300") << 8 << 300;  // held at the largest step
    }
    void scalesPlacesAndFontsTogether() {
        QFETCH(int, steps);
        QFETCH(int, percent);
        StartedMain started;
        QVERIFY(started.startOn(m_dir, QByteArray(512, 'A'), "41=A\r\n"));
        frmMain& main = *started.main;
        const QRect hex = main.txtHex->geometry();
        const QRect button = main.cmdSave->geometry();
        const QSize client = main.clientArea->size();
        const qreal hexPoints = main.txtHex->font().pointSizeF();
        const qreal buttonPoints = main.cmdSave->font().pointSizeF();
        for (int i = 0; i < steps; ++i) main.zoomIn();
        QCOMPARE(main.zoom(), percent);
        const double factor = percent / 100.0;
        QCOMPARE(main.txtHex->width(), qRound(hex.width() * factor));
        QCOMPARE(main.cmdSave->geometry().topLeft(), QPoint(qRound(button.x() * factor), qRound(button.y() * factor)));
        QCOMPARE(main.clientArea->size(), QSize(qRound(client.width() * factor), qRound(client.height() * factor)));
        QCOMPARE(main.txtHex->font().pointSizeF(), hexPoints * factor);
        QCOMPARE(main.cmdSave->font().pointSizeF(), buttonPoints * factor);
        QCOMPARE(main.height(), main.clientArea->geometry().bottom() + 1);
        // The panes keep their rows: 16 cells to a hex row, each text row beside its hex row.
        QCOMPARE(hexRows(main.txtHex), 16);
        QVERIFY(qAbs(rowTop(main.txtHex, 5 * 48) - rowTop(main.txtTable, 5 * 17)) <= 1);

        main.zoomReset();
        QCOMPARE(main.txtHex->geometry(), hex);
        QCOMPARE(main.clientArea->size(), client);
        main.zoomOut();
        QCOMPARE(main.zoom(), 100);  // held at the smallest step
    }

    void isKeptForTheNextRun() {
        StartedMain first;
        QVERIFY(first.startOn(m_dir, QByteArray(64, '\0'), QByteArray()));
        const QSize normal = first.main->size();
        first.main->zoomIn();
        first.main->zoomIn();
        QCOMPARE(first.main->zoom(), 150);

        StartedMain second;
        second.dialogs.memory = first.dialogs.memory;
        QVERIFY(second.startOn(m_dir, QByteArray(64, '\0'), QByteArray()));
        QCOMPARE(second.main->zoom(), 150);
        QCOMPARE(second.main->size(), first.main->size());
        QVERIFY(second.main->width() > normal.width() * 1.4);
    }
};

QTEST_MAIN(ZoomTest)
#include "zoom_qtest.moc"
