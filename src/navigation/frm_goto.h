#pragma once
#include <QWidget>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tessary {

class WindowHost;

// "Go to Offset...": jumps to an offset typed in hex or decimal. Closing the window discards
// it; the next one starts with Hex selected and an empty box.
class frmGoto : public QWidget {
    Q_OBJECT
public:
    explicit frmGoto(WindowHost& host);

    // Shows the page holding the box's offset with both carets on that byte, moves the focus
    // to the text pane and closes the window; returns true then. A box that is not a number
    // is emptied; an offset outside the document moves nothing and beeps. The window stays
    // open in both cases.
    bool cmdGo_Click();

    QGroupBox* FraOffset = nullptr;
    QRadioButton* OptHex = nullptr;
    QRadioButton* OptDec = nullptr;
    QLineEdit* txtOffset = nullptr;
    QPushButton* cmdGo = nullptr;

private:
    WindowHost& m_host;
};

}  // namespace tessary
