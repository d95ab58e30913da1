#pragma once
#include <QWidget>

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tessary {

class frmMain;

// "Go to Offset...": jumps to an offset typed in hex or decimal.
class frmGoto : public QWidget {
    Q_OBJECT
public:
    explicit frmGoto(frmMain& main);

    // Shows the page holding the box's offset with both carets on that byte. Returns true
    // when it jumped (the window then closes).
    bool cmdGo_Click();

    QRadioButton* OptHex = nullptr;
    QRadioButton* OptDec = nullptr;
    QLineEdit* txtOffset = nullptr;
    QPushButton* cmdGo = nullptr;

private:
    frmMain& m_main;
};

}  // namespace tessary
