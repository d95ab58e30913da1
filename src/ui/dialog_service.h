#pragma once
// Every question the program asks the user goes through this interface: file dialogs,
// message boxes and the beep. Tests replace it with a fake that answers from a queue.
#include <QString>
#include <QStringList>
#include <optional>

namespace tessary {

enum class Answer { Yes, No, Cancel };

class DialogService {
public:
    virtual ~DialogService() = default;

    // filter: "description|pattern|description|pattern..." as the windows write it.
    // Returns the chosen file's full path, or nothing when the user cancelled.
    virtual std::optional<QString> openFile(const QString& title, const QString& filter, const QString& presetName) = 0;
    virtual std::optional<QString> saveFile(const QString& title, const QString& filter, const QString& presetName) = 0;
    // An open dialog that starts in `folder` while it has no folder of its own remembered
    // (the table dialog starts beside the ROM).
    virtual std::optional<QString> openFileFrom(const QString& title, const QString& filter, const QString& folder) {
        (void)folder;
        return openFile(title, filter, QString());
    }
    // As openFileFrom, the user choosing one file or several: their full paths in the order
    // of the dialog's file name box; empty when the user cancelled.
    virtual QStringList openFilesFrom(const QString& title, const QString& filter, const QString& folder) {
        const std::optional<QString> chosen = openFileFrom(title, filter, folder);
        return chosen ? QStringList{*chosen} : QStringList();
    }

    virtual void message(const QString& text) = 0;           // OK button
    virtual Answer askYesNo(const QString& text) = 0;        // Yes or No
    virtual Answer askYesNoCancel(const QString& text) = 0;  // Yes, No or Cancel
    // A line of text, the box holding preset first; nothing when the user cancelled.
    virtual std::optional<QString> askText(const QString& question, const QString& preset) = 0;
    virtual void beep() = 0;

    // A value kept between runs (the settings) under a key; empty when none was kept.
    virtual QString remembered(const QString& /*key*/) { return {}; }
    virtual void remember(const QString& /*key*/, const QString& /*value*/) {}
};

}  // namespace tessary
