#include <QApplication>

#include "app/frm_main.h"
#include "app/qt_dialog_service.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessary"));
    // Controls are placed in twips for an 8-point face; a larger one clips their captions.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8);
    QApplication::setFont(font);
    tessary::QtDialogService dialogs;
    tessary::frmMain window(dialogs);
    if (!window.startUp()) return 0;
    return QApplication::exec();
}
