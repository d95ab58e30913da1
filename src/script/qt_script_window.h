#pragma once
// What the Script Dump and Script Insert windows share: the Offset Format frame with its Hex
// and Decimal options, the start and end boxes with their labels, the command button and the
// progress bar; the command's start (busy, table, range) and a close that waits for it.
// Each window keeps its own caption, places and control names.
#include <QScopedValueRollback>
#include <QString>
#include <QWidget>
#include <optional>

#include "script/script_dump.h"
#include "script/script_range.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace tessary {

class CharTable;
class WindowHost;

// A control's place in twips.
struct TwipsPlace {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct ScriptWindowLayout {
    QString title;
    QString command;  // the command button's caption
    TwipsPlace startLabel;
    TwipsPlace startBox;
    TwipsPlace endLabel;
    TwipsPlace endBox;
    TwipsPlace commandButton;
    int width = 0;  // the window's outer size
    int height = 0;
};

class QtScriptWindow : public QWidget {
    Q_OBJECT
protected:
    QtScriptWindow(WindowHost& host, const ScriptWindowLayout& layout);

    // The table, when the command may start; nothing (after a beep) while another command
    // runs or without a table.
    const CharTable* tableForCommand();
    // The range of the offset boxes, read by the option buttons' state (readOffsetBoxPair):
    // with Hex, boxes that both hold numbers are rewritten in decimal and Decimal is
    // selected; otherwise a box that is no number is emptied and the other keeps its hex
    // text under Hex. Nothing when a box is empty or no number (silently) or the range
    // cannot be taken (the user is told).
    std::optional<ScriptRange> readRange();
    // Shows a long step's progress on the bar.
    ScriptProgress progress();

    // Runs a step that reads the document and the boxes; the window does not close meanwhile.
    template <typename Step>
    auto whileRunning(Step&& step) {
        const QScopedValueRollback<bool> running(m_running, true);
        return step();
    }

    void closeEvent(QCloseEvent* event) override;

    WindowHost& m_host;
    QGroupBox* m_frame = nullptr;
    QRadioButton* m_optHex = nullptr;
    QRadioButton* m_optDec = nullptr;
    QLabel* m_lblStart = nullptr;
    QLineEdit* m_txtStart = nullptr;
    QLabel* m_lblEnd = nullptr;
    QLineEdit* m_txtEnd = nullptr;
    QPushButton* m_command = nullptr;
    QProgressBar* m_progress = nullptr;

private:
    bool m_running = false;
};

}  // namespace tessary
