#include "app/frm_main.h"
#include "app/qt_application.h"
#include "app/qt_dialog_service.h"

int main(int argc, char* argv[]) {
    tessary::TessaryApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessary"));
    // Controls are placed in twips for an 8-point face; a larger one clips their captions.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8);
    QApplication::setFont(font);
    tessary::QtDialogService dialogs;
    tessary::frmMain window(dialogs);
    app.setOutOfMemoryHandler([&dialogs] {
        dialogs.message(QStringLiteral(
            "There was not enough memory to finish the last command, so it was stopped. "
            "Your edits are kept: save them now."));
    });
    if (!window.startUp()) return 0;
    return QApplication::exec();
}
