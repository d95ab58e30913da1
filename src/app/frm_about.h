#pragma once
#include <QPushButton>
#include <QWidget>

namespace tessary {

class DialogService;

// The About window. It keeps the focus on its OK button while it is open: when the button
// loses it to another part of the program, the focus goes back and the system beeps.
class FrmAbout : public QWidget {
    Q_OBJECT
public:
    FrmAbout(DialogService& dialogs, QWidget* owner);
    ~FrmAbout() override;

    QPushButton* cmdOK;

private:
    void onFocusChanged(QWidget* old, QWidget* now);

    DialogService& m_dialogs;
};

}  // namespace tessary
