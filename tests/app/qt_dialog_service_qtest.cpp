// The file dialogs get the windows' "description|pattern|..." filters in Qt's form.
#include <QtTest>

#include "app/qt_dialog_service.h"

using namespace tessary;

class QtDialogServiceTest : public QObject {
    Q_OBJECT

private slots:
    void filtersBecomeQtFilters_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("table, trailing bar") << QStringLiteral("Table Files (*.tbl)|*.tbl|")
                                             << QStringList{QStringLiteral("Table Files (*.tbl)")};
        QTest::newRow("text") << QStringLiteral("Text Files (*.txt)|*.txt")
                              << QStringList{QStringLiteral("Text Files (*.txt)")};
        QTest::newRow("several patterns, any file")
            << QStringLiteral("All Rom Files (*.?)|*.smc;*.sfc|NES (*.nes)|*.nes|All Files (*.*)|*.*")
            << QStringList{QStringLiteral("All Rom Files (*.smc *.sfc)"), QStringLiteral("NES (*.nes)"),
                           QStringLiteral("All Files (*)")};
    }

    void filtersBecomeQtFilters() {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        QCOMPARE(qtFilterList(filter), expected);
    }
};

QTEST_MAIN(QtDialogServiceTest)
#include "qt_dialog_service_qtest.moc"
