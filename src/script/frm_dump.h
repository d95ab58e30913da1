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

// "Script Dump": writes a byte range as a script text file through the table.
class FrmDump : public QWidget {
    Q_OBJECT
public:
    explicit FrmDump(frmMain& main);

    // Runs the dump. Returns true when the file was written; the window is then hidden and
    // keeps its boxes for the next dump.
    bool cmdDumpIt_Click();

    QGroupBox* FraDump = nullptr;
    QRadioButton* OptHex2 = nullptr;
    QRadioButton* OptDec2 = nullptr;
    QLabel* lblStart = nullptr;
    QLineEdit* txtStart = nullptr;
    QLabel* lblEnd = nullptr;
    QLineEdit* txtEnd = nullptr;
    QPushButton* cmdDumpIt = nullptr;
    QProgressBar* pbDump = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    frmMain& m_main;
    bool m_running = false;
};

}  // namespace tessary
