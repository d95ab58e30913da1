#include "ui/qt_dialog_service.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace tessary {

QStringList qtFilterList(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // "*.*" means every file; Qt's pattern would need a dot in the name.
        if (patterns.trimmed() == QLatin1String("*.*")) patterns = QStringLiteral("*");
        // Qt reads the patterns from the last parentheses of each entry.
        const int open = description.lastIndexOf(QLatin1Char('('));
        if (open >= 0) description = description.left(open).trimmed();
        filters << QStringLiteral("%1 (%2)").arg(description, patterns.trimmed());
    }
    return filters;
}

namespace {

QWidget* dialogParent() { return QApplication::activeWindow(); }

QString folderKey(const QString& dialogTitle) {
    // Titles hold blanks and colons; keep the key to plain characters.
    return QStringLiteral("folders/") + QString::fromLatin1(dialogTitle.toUtf8().toHex());
}

}  // namespace

QString DialogFolders::folderFor(const QString& dialogTitle) const {
    const QString folder = m_settings.value(folderKey(dialogTitle)).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void DialogFolders::remember(const QString& dialogTitle, const QString& chosenPath) {
    m_settings.setValue(folderKey(dialogTitle), QFileInfo(chosenPath).absolutePath());
}

QtDialogService::QtDialogService()
    : m_settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tessary"), QStringLiteral("Tessary")),
      m_folders(m_settings) {}

std::optional<QString> QtDialogService::runFileDialog(bool save, const QString& title, const QString& filter,
                                                      const QString& presetName, const QString& startFolder) {
    const QStringList chosen =
        runDialog(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile, title, filter, presetName, startFolder);
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.constFirst();
}

QStringList QtDialogService::runDialog(QFileDialog::FileMode mode, const QString& title, const QString& filter,
                                       const QString& presetName, const QString& startFolder) {
    QFileDialog dialog(dialogParent(), title);
    dialog.setAcceptMode(mode == QFileDialog::AnyFile ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(mode);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setNameFilters(qtFilterList(filter));
    if (const QString folder = m_folders.folderFor(title); !folder.isEmpty())
        dialog.setDirectory(folder);
    else if (!startFolder.isEmpty())
        dialog.setDirectory(startFolder);
    if (!presetName.isEmpty()) dialog.selectFile(presetName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    QStringList chosen = dialog.selectedFiles();
    m_folders.remember(title, chosen.constFirst());
    return chosen;
}

std::optional<QString> QtDialogService::openFile(const QString& title, const QString& filter,
                                                 const QString& presetName) {
    return runFileDialog(false, title, filter, presetName);
}

std::optional<QString> QtDialogService::openFileFrom(const QString& title, const QString& filter,
                                                     const QString& folder) {
    return runFileDialog(false, title, filter, QString(), folder);
}

QStringList QtDialogService::openFilesFrom(const QString& title, const QString& filter, const QString& folder) {
    return runDialog(QFileDialog::ExistingFiles, title, filter, QString(), folder);
}

std::optional<QString> QtDialogService::saveFile(const QString& title, const QString& filter,
                                                 const QString& presetName) {
    return runFileDialog(true, title, filter, presetName);
}

QString QtDialogService::remembered(const QString& key) {
    return m_settings.value(QStringLiteral("remembered/") + QString::fromLatin1(key.toUtf8().toHex())).toString();
}

void QtDialogService::remember(const QString& key, const QString& value) {
    m_settings.setValue(QStringLiteral("remembered/") + QString::fromLatin1(key.toUtf8().toHex()), value);
}

void QtDialogService::message(const QString& text) {
    QMessageBox::information(dialogParent(), QStringLiteral("Tessary"), text);
}

Answer QtDialogService::askYesNo(const QString& text) {
    return QMessageBox::question(dialogParent(), QStringLiteral("Tessary"), text, QMessageBox::Yes | QMessageBox::No) ==
                   QMessageBox::Yes
               ? Answer::Yes
               : Answer::No;
}

std::optional<QString> QtDialogService::askText(const QString& question, const QString& preset) {
    bool accepted = false;
    const QString text = QInputDialog::getText(dialogParent(), QStringLiteral("Tessary"), question, QLineEdit::Normal,
                                               preset, &accepted);
    if (!accepted) return std::nullopt;
    return text;
}

Answer QtDialogService::askYesNoCancel(const QString& text) {
    const auto button = QMessageBox::question(dialogParent(), QStringLiteral("Tessary"), text,
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (button == QMessageBox::Yes) return Answer::Yes;
    if (button == QMessageBox::No) return Answer::No;
    return Answer::Cancel;
}

void QtDialogService::beep() { QApplication::beep(); }

}  // namespace tessary
