#pragma once
// What the Script Dump and Script Insert windows share: reading their offset boxes into a
// range and showing a long conversion's progress.
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QString>
#include <optional>
#include <string>

#include "app/dialog_service.h"
#include "navigation/offset_box.h"
#include "script/script_dump.h"
#include "script/script_range.h"

namespace tessary {

inline QString qtText(const std::u32string& text) { return QString::fromStdU32String(text); }

// The offset boxes read by the option buttons' state. With Hex both boxes are rewritten in
// decimal, and when both held numbers Decimal is selected so that a second press reads them
// the same way.
// Nothing when a box is empty or no number (silently) or the range cannot be taken (the
// user is told).
inline std::optional<ScriptRange> readRangeBoxes(QRadioButton* optHex, QRadioButton* optDec,
                                                 QLineEdit* txtStart, QLineEdit* txtEnd,
                                                 DialogService& dialogs) {
    const bool hex = optHex->isChecked();
    const OffsetBoxReading start = readOffsetBox(txtStart->text().toStdU32String(), hex, DecimalBox::AsTyped);
    const OffsetBoxReading end = readOffsetBox(txtEnd->text().toStdU32String(), hex, DecimalBox::AsTyped);
    if (hex) {
        txtStart->setText(qtText(start.text));
        txtEnd->setText(qtText(end.text));
        // A box emptied as no number is retyped as hex, so the option stays.
        if (start.number && end.number) optDec->setChecked(true);
    }
    if (!start.number || !end.number) return std::nullopt;
    const ScriptRange range = scriptRange(*start.number, *end.number);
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

inline std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace tessary
