#pragma once
#include <cstdint>
#include <optional>

#include "script/qt_script_window.h"

class QCheckBox;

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
    // Writes an Atlas command file instead, each string at its own place (kept while the
    // window is only hidden, as the boxes are).
    QCheckBox* chkPlaces = nullptr;
    QLabel* lblFill = nullptr;
    QLineEdit* txtFill = nullptr;  // the fill byte in hex; empty: each string's end byte

private:
    // The fill box read: nothing for empty, or the byte; false when it holds anything else.
    bool readFill(std::optional<std::uint8_t>& fill);
    bool dumpAtPlaces(const CharTable& table, const ScriptRange& range);
};

}  // namespace tessary
