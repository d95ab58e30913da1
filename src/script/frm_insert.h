#pragma once
#include <string>
#include <string_view>

#include "script/qt_script_window.h"

class QCheckBox;

namespace tessary {

// "Script Insert": writes the bytes of a script file over a range of the document.
class frmInsert : public QtScriptWindow {
    Q_OBJECT
public:
    explicit frmInsert(WindowHost& host);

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
    // Off: each place takes the longest entry text there, as a dump's texts read back.
    QCheckBox* chkFewestBytes = nullptr;
    QProgressBar* pbDump = nullptr;

private:
    // An Atlas command file is never inserted as text: its block summary is shown and, when
    // it runs without an error, running it over the document is offered.
    bool runAtlasFile(const std::string& path, std::string_view bytes);
};

}  // namespace tessary
