#pragma once
// What the Script Dump and Script Insert windows share: reading their offset boxes into a
// range and showing a long conversion's progress.
#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QString>
#include <optional>
#include <string>

#include "app/dialog_service.h"
#include "app/qt_convert.h"
#include "core/offset_box.h"
#include "script/script_dump.h"
#include "script/script_range.h"

namespace tessary {

// The offset boxes read by the option buttons' state (readOffsetBoxPair): with Hex, boxes
// that both hold numbers are rewritten in decimal and Decimal is selected; otherwise a box
// that is no number is emptied and the other keeps its hex text under Hex.
// Nothing when a box is empty or no number (silently) or the range cannot be taken (the
// user is told).
inline std::optional<ScriptRange> readRangeBoxes(QRadioButton* optHex, QRadioButton* optDec, QLineEdit* txtStart,
                                                 QLineEdit* txtEnd, DialogService& dialogs) {
    const bool hex = optHex->isChecked();
    const OffsetPairReading boxes = readOffsetBoxPair(coreText(txtStart->text()), coreText(txtEnd->text()), hex);
    if (hex) {
        txtStart->setText(qtText(boxes.start.text));
        txtEnd->setText(qtText(boxes.end.text));
        if (boxes.selectDecimal) optDec->setChecked(true);
    }
    const std::optional<double>& start = boxes.start.number;
    const std::optional<double>& end = boxes.end.number;
    if (!start || !end) return std::nullopt;
    const ScriptRange range = scriptRange(*start, *end);
    if (range.status != RangeStatus::Ok) {
        dialogs.message(qtText(rangeMessage(range.status)));
        return std::nullopt;
    }
    return range;
}

// Shows each progress step on the bar and lets the windows paint; user input waits until
// the command is over.
inline ScriptProgress progressOn(QProgressBar* bar) {
    return [bar](double percent) {
        bar->setValue(static_cast<int>(percent));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
}

}  // namespace tessary
