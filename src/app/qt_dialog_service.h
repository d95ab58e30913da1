#pragma once
#include <QStringList>

#include "app/dialog_service.h"

namespace tessary {

// Turns "description|pattern;pattern|..." into Qt's filter list ("description (pattern pattern)").
QStringList qtFilterList(const QString& filter);

// The real dialogs and message boxes; the only place that opens them.
class QtDialogService : public DialogService {
public:
    std::optional<QString> openFile(const QString& title, const QString& filter,
                                    const QString& presetName) override;
    std::optional<QString> saveFile(const QString& title, const QString& filter,
                                    const QString& presetName) override;
    void message(const QString& text) override;
    Answer askYesNo(const QString& text) override;
    Answer askYesNoCancel(const QString& text) override;
    void beep() override;
};

}  // namespace tessary
