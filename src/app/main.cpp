#include <QApplication>

#include "app/frm_main.h"
#include "app/qt_dialog_service.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessary"));
    tessary::QtDialogService dialogs;
    tessary::frmMain window(dialogs);
    if (!window.startUp()) return 0;
    return QApplication::exec();
}
