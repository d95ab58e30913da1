#pragma once
#include "script/qt_script_window.h"

namespace tessary {

// "Script Dump": writes a byte range as a script text file through the table.
class FrmDump : public QtScriptWindow {
    Q_OBJECT
public:
    explicit FrmDump(WindowHost& host);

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
};

}  // namespace tessary
