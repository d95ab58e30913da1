// The main window's patch commands: Create Patch... and Apply Patch... (the rules are in
// src/patches; here only the questions and the document).
#include <filesystem>
#include <variant>

#include "app/frm_main.h"
#include "core/file_io.h"
#include "core/messages.h"
#include "patches/patch_format.h"
#include "ui/qt_convert.h"

namespace tessary {
namespace {

const QString kPatchFilter = QStringLiteral("BPS Patch (*.bps)|*.bps|IPS Patch (*.ips)|*.ips");
const QString kOpenPatchFilter = QStringLiteral(
    "Patches (*.bps;*.ips)|*.bps;*.ips|BPS Patch (*.bps)|*.bps|IPS Patch (*.ips)|*.ips|"
    "All Files (*.*)|*.*");

// The original chosen last for a ROM is remembered under the ROM's path.
QString originalKey(const std::string& romPath) {
    return QStringLiteral("patch-original:") + QString::fromLatin1(QByteArray::fromStdString(romPath).toHex());
}

bool sameFile(const std::string& a, const std::string& b) {
    const auto first = stampOf(a);
    const auto second = stampOf(b);
    return first && second && first->device == second->device && first->inode == second->inode;
}

QString sizeText(std::uint64_t bytes) { return qtText(groupDigits(bytes) + (bytes == 1 ? " byte" : " bytes")); }

}  // namespace

void frmMain::createPatch() {
    if (m_busy || !m_editor.FileLoaded()) {
        m_dialogs.beep();
        return;
    }
    const QString romName = shownPath(fileNameOf(m_romPath));
    if (m_editor.document().modified()) {
        const Answer answer = m_dialogs.askYesNoCancel(
            QStringLiteral("%1 has unsaved edits. Save them before making the patch?\n\n"
                           "No makes the patch from the bytes on screen and leaves the edits unsaved.")
                .arg(romName));
        if (answer == Answer::Cancel) return;
        if (answer == Answer::Yes && !saveDocument()) return;
    }
    // The original is offered among files of the open ROM's kind first.
    const QString extension = QString::fromStdString(std::filesystem::path(fileNameOf(m_romPath)).extension().string());
    const QString romFilter = (extension.size() > 1 ? QStringLiteral("ROM (*%1)|*%1|").arg(extension) : QString()) +
                              QStringLiteral("All Files (*.*)|*.*");
    const auto original = m_dialogs.openFile(QStringLiteral("Original ROM (before the translation)"), romFilter,
                                             m_dialogs.remembered(originalKey(m_romPath)));
    if (!original) return;
    const std::string originalPath = localPath(*original);
    if (sameFile(originalPath, m_romPath)) {
        m_dialogs.message(QStringLiteral("%1 is the open ROM itself. Choose the ROM as it was before the "
                                         "translation; the patch turns it into the open one.")
                              .arg(shownPath(fileNameOf(originalPath))));
        return;
    }
    auto read = readWholeFileBytes(originalPath);
    if (auto* error = std::get_if<FileError>(&read)) {
        m_dialogs.message(QStringLiteral("Cannot read the original ROM %1:\n%2")
                              .arg(shownPath(error->path), qtText(fileErrorReason(*error))));
        return;
    }
    m_dialogs.remember(originalKey(m_romPath), *original);
    m_project.originalRom = originalPath;
    const QString presetName =
        QString::fromStdString(std::filesystem::path(fileNameOf(m_romPath)).stem().string()) + QStringLiteral(".bps");
    const auto chosen = m_dialogs.saveFile(QStringLiteral("Save Patch"), kPatchFilter, presetName);
    if (!chosen) return;
    std::string patchPath = localPath(*chosen);
    // A name without either extension is a BPS patch, the format that checks the ROM.
    if (formatForPath(patchPath) == nullptr) patchPath += ".bps";
    const PatchFormat& format = *formatForPath(patchPath);

    const ByteBuffer& originalBytes = std::get<ByteBuffer>(read);
    const ByteBuffer& shown = m_editor.HexFile();
    auto patch = format.create(originalBytes, shown);
    if (auto* problem = std::get_if<PatchProblem>(&patch)) {
        m_dialogs.message(QStringLiteral("Cannot make the patch %1:\n%2")
                              .arg(shownPath(fileNameOf(patchPath)), qtText(problem->message)));
        return;
    }
    const auto& bytes = std::get<std::vector<std::uint8_t>>(patch);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto error = writeFileSafely(patchPath, text); error && error->left != FileLeft::NewContent) {
        m_dialogs.message(QStringLiteral("Cannot write the patch %1:\n%2")
                              .arg(shownPath(error->path), qtText(fileErrorReason(*error))));
        return;
    }
    m_dialogs.message(QStringLiteral("Wrote the %1 patch %2 (%3): %4.")
                          .arg(qtText(format.name()), shownPath(fileNameOf(patchPath)), sizeText(bytes.size()),
                               qtText(describeChanges(countChanges(originalBytes, shown)))));
}

void frmMain::writePatchedFile(const ByteBuffer& patched, const QString& patchName, const QString& question) {
    if (m_dialogs.askYesNo(question) != Answer::Yes) return;
    const auto chosen =
        m_dialogs.saveFile(QStringLiteral("Save Patched ROM"), QStringLiteral("All Files (*.*)|*.*"), QString());
    if (!chosen) return;
    const std::string path = localPath(*chosen);
    // The open ROM is written only by Save, from the document.
    if (sameFile(path, m_romPath)) {
        m_dialogs.message(QStringLiteral("%1 is the open ROM. Choose another file for the patched ROM; nothing was "
                                         "written.")
                              .arg(shownPath(fileNameOf(path))));
        return;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(patched.data()), patched.size());
    if (auto error = writeFileSafely(path, bytes); error && error->left != FileLeft::NewContent) {
        m_dialogs.message(
            QStringLiteral("Cannot write %1:\n%2").arg(shownPath(error->path), qtText(fileErrorReason(*error))));
        return;
    }
    m_dialogs.message(QStringLiteral("Wrote %1 (%2): the patch %3 applied to the open ROM.")
                          .arg(shownPath(fileNameOf(path)), sizeText(patched.size()), patchName));
}

void frmMain::applyPatch() {
    if (m_busy || !m_editor.FileLoaded()) {
        m_dialogs.beep();
        return;
    }
    const auto chosen = m_dialogs.openFile(QStringLiteral("Apply Patch"), kOpenPatchFilter, QString());
    if (!chosen) return;
    const std::string patchPath = localPath(*chosen);
    const QString patchName = shownPath(fileNameOf(patchPath));
    const QString romName = shownPath(fileNameOf(m_romPath));
    auto read = readWholeFileBytes(patchPath);
    if (auto* error = std::get_if<FileError>(&read)) {
        m_dialogs.message(QStringLiteral("Cannot read the patch %1:\n%2")
                              .arg(shownPath(error->path), qtText(fileErrorReason(*error))));
        return;
    }
    const ByteBuffer& patch = std::get<ByteBuffer>(read);
    const PatchFormat* format = formatOfPatch(patch);
    if (format == nullptr) {
        m_dialogs.message(QStringLiteral("%1 is neither a BPS patch (which starts with \"BPS1\") nor an IPS patch "
                                         "(\"PATCH\"). Nothing was changed.")
                              .arg(patchName));
        return;
    }
    const ByteBuffer& current = m_editor.HexFile();
    auto patched = format->apply(patch, current);
    if (auto* problem = std::get_if<PatchProblem>(&patched)) {
        m_dialogs.message(QStringLiteral("Cannot apply the patch %1 to %2:\n%3\n\nNothing was changed.")
                              .arg(patchName, romName, qtText(problem->message)));
        return;
    }
    const ByteBuffer& result = std::get<ByteBuffer>(patched);
    if (result.size() != current.size()) {
        writePatchedFile(result, patchName,
                         QStringLiteral("The patch %1 makes a file of %2, and %3 has %4. The open ROM keeps its "
                                        "length, so the patch cannot be applied to it; nothing was changed.\n\n"
                                        "Write the patched ROM to a new file instead?")
                             .arg(patchName, sizeText(result.size()), romName, sizeText(current.size())));
        return;
    }
    const auto stretch = changedStretch(current, result);
    if (!stretch) {
        m_dialogs.message(
            QStringLiteral("The patch %1 changes nothing in %2: its bytes are there already.").arg(patchName, romName));
        return;
    }
    const QString changes = qtText(describeChanges(countChanges(current, result)));
    // One write, so the whole patch is one step of the history (one Undo takes it back).
    m_editor.overwrite(stretch->start,
                       std::span<const std::uint8_t>(result).subspan(stretch->start, stretch->end - stretch->start));
    m_editor.setScrollValue(static_cast<long long>(stretch->start / 16));
    m_editor.vScrHex_Change();
    m_dialogs.message(
        QStringLiteral("Applied the %1 patch %2 to %3: %4. Undo takes it back; Save writes it to the file.")
            .arg(qtText(format->name()), patchName, romName, changes));
}

void frmMain::rememberOriginal(const std::string& path) {
    m_dialogs.remember(originalKey(m_romPath), QFile::decodeName(QByteArray::fromStdString(path)));
}

}  // namespace tessary
