// The application object keeps the program alive when a command runs out of memory.
#include <QPushButton>
#include <QtTest>
#include <new>

#include "app/qt_application.h"

using namespace tessary;

namespace {

// An object whose event handling fails the way a too-large allocation does.
class Exhausted : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) throw std::bad_alloc();
        return QObject::event(event);
    }
};

}  // namespace

class TessaryApplicationTest : public QObject {
    Q_OBJECT

private slots:
    void anEventThatRunsOutOfMemoryIsReportedAndTheProgramGoesOn() {
        auto& app = static_cast<TessaryApplication&>(*QCoreApplication::instance());
        int reports = 0;
        app.setOutOfMemoryHandler([&reports] { ++reports; });

        Exhausted object;
        QEvent event(QEvent::User);
        QCOMPARE(QCoreApplication::sendEvent(&object, &event), false);
        QCOMPARE(reports, 1);

        // A button whose command fails: the click's handler unwinds through the button.
        QPushButton button(QStringLiteral("Insert..."));
        bool reached = false;
        connect(&button, &QPushButton::clicked, &button, [&reached] {
            reached = true;
            throw std::bad_alloc();
        });
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(reached);
        QCOMPARE(reports, 2);

        // Events after the failure are handled as usual.
        bool clickedAgain = false;
        button.disconnect();
        connect(&button, &QPushButton::clicked, &button, [&clickedAgain] { clickedAgain = true; });
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(clickedAgain);
        QCOMPARE(reports, 2);
        app.setOutOfMemoryHandler({});
    }
};

int main(int argc, char** argv) {
    TessaryApplication app(argc, argv);
    TessaryApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "qt_application_qtest.moc"
