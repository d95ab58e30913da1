/*
 * A base widget that builds the controls shared by the dump and insert windows from a
 * ScriptWindowLayout. It gives each derived command its opening steps: tableForCommand, readRange
 * and progress. whileRunning sets m_running for the length of a step, and closeEvent refuses to
 * close while it is set. The derived windows hold aliases of the protected control pointers.
 */
#include "script/qt_script_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "core/editor.h"
#include "core/offset_box.h"
#include "script/script_messages.h"
#include "ui/dialog_service.h"
#include "ui/qt_convert.h"
#include "ui/qt_units.h"
#include "ui/window_host.h"

namespace tessary {
namespace {

// Places a widget from a TwipsPlace.
void place(QWidget* child, const TwipsPlace& at) { placeTwips(child, at.left, at.top, at.width, at.height); }

}  // namespace

// The window is a child of the host window with tool-window flags. Every control below is parented
// to it or to the frame, so all are deleted with it.
QtScriptWindow::QtScriptWindow(WindowHost& host, const ScriptWindowLayout& layout)
    : QWidget(&host.hostWindow(), kToolWindowFlags), m_host(host) {
    // Closing deletes the window, which is why closeEvent must refuse a close while a step still
    // uses its boxes.
    setAttribute(Qt::WA_DeleteOnClose);
    closeOnEscape(this);
    setWindowTitle(layout.title);

    // Made in this order, which is also the order Tab goes through them.
    m_frame = new QGroupBox(QStringLiteral("Offset Format:  "), this);
    // The frame and its option buttons sit at fixed places, the same in both windows; only the
    // boxes, labels and button come from the layout.
    placeTwips(m_frame, 0, 0, 2175, 615);
    m_optHex = new QRadioButton(QStringLiteral("Hex"), m_frame);
    placeTwips(m_optHex, 120, 240, 615, 255);
    m_optDec = new QRadioButton(QStringLiteral("Decimal"), m_frame);
    placeTwips(m_optDec, 840, 240, 975, 255);
    // Hex is the reading a new window starts with.
    m_optHex->setChecked(true);

    m_lblStart = new QLabel(QStringLiteral("Starting offset:"), this);
    place(m_lblStart, layout.startLabel);
    m_txtStart = new QLineEdit(this);
    place(m_txtStart, layout.startBox);
    m_lblEnd = new QLabel(QStringLiteral("Ending Offset:"), this);
    place(m_lblEnd, layout.endLabel);
    m_txtEnd = new QLineEdit(this);
    place(m_txtEnd, layout.endBox);
    m_command = new QPushButton(layout.command, this);
    place(m_command, layout.commandButton);
    m_progress = new QProgressBar(this);
    // The 0 to 100 range matches the percent the progress callback passes on.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    placeTwips(m_progress, 0, 2160, 2895, 255);
    sizeWindowTwips(this, layout.width, layout.height);
}

const CharTable* QtScriptWindow::tableForCommand() {
    const CharTable* table = m_host.editor().table();
    // Both refusals only beep and show no message.
    if (m_host.busy() || !table) {
        m_host.dialogs().beep();
        return nullptr;
    }
    return table;
}

// Same steps as readRangeBoxes in qt_script_boxes.h, applied to this window's own controls.
std::optional<ScriptRange> QtScriptWindow::readRange() {
    const bool hex = m_optHex->isChecked();
    const OffsetPairReading boxes = readOffsetBoxPair(coreText(m_txtStart->text()), coreText(m_txtEnd->text()), hex);
    // Only a hex reading rewrites the boxes. A decimal reading leaves the user's text as typed.
    if (hex) {
        m_txtStart->setText(qtText(boxes.start.text));
        m_txtEnd->setText(qtText(boxes.end.text));
        if (boxes.selectDecimal) m_optDec->setChecked(true);
    }
    const std::optional<double>& start = boxes.start.number;
    const std::optional<double>& end = boxes.end.number;
    // An empty or non-numeric box ends the command with no message.
    if (!start || !end) return std::nullopt;
    const ScriptRange range = scriptRange(*start, *end);
    if (range.status != RangeStatus::Ok) {
        m_host.dialogs().message(qtText(rangeMessage(range.status)));
        return std::nullopt;
    }
    return range;
}

ScriptProgress QtScriptWindow::progress() {
    // User input waits until the command is over; the windows still paint.
    return [bar = m_progress](double percent) {
        bar->setValue(static_cast<int>(percent));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
}

void QtScriptWindow::closeEvent(QCloseEvent* event) {
    // A dump or an insert still reads the document and this window's boxes.
    if (m_running)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

}  // namespace tessary
