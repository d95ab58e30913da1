#pragma once
#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace tessary {

class frmMain;

// "Script Insert": writes the bytes of a script file over a range of the document.
class frmInsert : public QWidget {
    Q_OBJECT
public:
    explicit frmInsert(frmMain& main);

    // Runs the insert. Returns true when the script's bytes were written; the page then
    // shows the range's row and the window is hidden, keeping its boxes.
    bool cmdInsertIt_Click();

    QGroupBox* FraInsert = nullptr;
    QRadioButton* OptHex3 = nullptr;
    QRadioButton* OptDec3 = nullptr;
    QLabel* lblStart = nullptr;
    QLineEdit* txtStart2 = nullptr;
    QLabel* lblEnd = nullptr;
    QLineEdit* txtEnd2 = nullptr;
    QPushButton* cmdInsertIt = nullptr;
    QProgressBar* pbDump = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    frmMain& m_main;
    bool m_running = false;
};

}  // namespace tessary
