#pragma once
#include <QFileDialog>
#include <QSettings>
#include <QStringList>

#include "ui/dialog_service.h"

namespace tessary {

// Turns "description|pattern;pattern|..." into Qt's filter list ("description (pattern pattern)").
QStringList qtFilterList(const QString& filter);

// The folder each file dialog last chose a file in, kept between runs so a dialog opens
// where the user last was with it.
class DialogFolders {
public:
    explicit DialogFolders(QSettings& settings) : m_settings(settings) {}
    // Empty when the dialog never chose a file or its folder is gone.
    QString folderFor(const QString& dialogTitle) const;
    void remember(const QString& dialogTitle, const QString& chosenPath);

private:
    QSettings& m_settings;
};

// The real dialogs and message boxes; the only place that opens them.
class QtDialogService : public DialogService {
public:
    QtDialogService();

    std::optional<QString> openFile(const QString& title, const QString& filter, const QString& presetName) override;
    std::optional<QString> saveFile(const QString& title, const QString& filter, const QString& presetName) override;
    std::optional<QString> openFileFrom(const QString& title, const QString& filter, const QString& folder) override;
    QStringList openFilesFrom(const QString& title, const QString& filter, const QString& folder) override;
    void message(const QString& text) override;
    Answer askYesNo(const QString& text) override;
    Answer askYesNoCancel(const QString& text) override;
    std::optional<QString> askText(const QString& question, const QString& preset) override;
    void beep() override;
    QString remembered(const QString& key) override;
    void remember(const QString& key, const QString& value) override;

private:
    std::optional<QString> runFileDialog(bool save, const QString& title, const QString& filter,
                                         const QString& presetName, const QString& startFolder = QString());
    QStringList runDialog(QFileDialog::FileMode mode, const QString& title, const QString& filter,
                          const QString& presetName, const QString& startFolder);

    QSettings m_settings;
    DialogFolders m_folders;
};

}  // namespace tessary
