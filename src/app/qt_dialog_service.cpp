#include "app/qt_dialog_service.h"

#include <QApplication>
#include <QFileDialog>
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

std::optional<QString> runFileDialog(QFileDialog::AcceptMode mode, const QString& title, const QString& filter,
                                     const QString& presetName) {
    QFileDialog dialog(dialogParent(), title);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setNameFilters(qtFilterList(filter));
    if (!presetName.isEmpty()) dialog.selectFile(presetName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

}  // namespace

std::optional<QString> QtDialogService::openFile(const QString& title, const QString& filter,
                                                 const QString& presetName) {
    return runFileDialog(QFileDialog::AcceptOpen, title, filter, presetName);
}

std::optional<QString> QtDialogService::saveFile(const QString& title, const QString& filter,
                                                 const QString& presetName) {
    return runFileDialog(QFileDialog::AcceptSave, title, filter, presetName);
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

Answer QtDialogService::askYesNoCancel(const QString& text) {
    const auto button = QMessageBox::question(dialogParent(), QStringLiteral("Tessary"), text,
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (button == QMessageBox::Yes) return Answer::Yes;
    if (button == QMessageBox::No) return Answer::No;
    return Answer::Cancel;
}

void QtDialogService::beep() { QApplication::beep(); }

}  // namespace tessary
