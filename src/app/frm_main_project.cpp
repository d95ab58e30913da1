// The open ROM's project file: read as the ROM opens, written when it is saved or left.
#include <filesystem>
#include <system_error>
#include <variant>

#include "app/frm_main.h"
#include "core/file_io.h"
#include "core/hex_format.h"
#include "core/messages.h"
#include "core/page_view.h"
#include "core/text_codec.h"
#include "pointers/frm_pointers.h"
#include "ui/qt_convert.h"

namespace tessary {

namespace {

bool fileExists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

}  // namespace

std::optional<std::string> frmMain::readProject() {
    m_project = Project{};
    m_projectText.clear();
    m_projectIgnored = false;
    const std::string path = projectPathFor(m_romPath);
    if (!fileExists(path)) return std::nullopt;
    const QString name = shownPath(fileNameOf(path));
    // Whatever is wrong with it, the ROM opens; a file that was not read is never written over.
    m_projectIgnored = true;
    const auto bytes = readWholeFile(path);
    if (const auto* error = std::get_if<FileError>(&bytes)) {
        m_dialogs.message(QStringLiteral("The project file %1 could not be read, so the ROM opens without it:\n%2")
                              .arg(name, qtText(fileErrorReason(*error))));
        return std::nullopt;
    }
    auto read = decodeProject(std::get<std::string>(bytes), m_romPath, fileExists);
    if (const auto* reason = std::get_if<std::string>(&read)) {
        m_dialogs.message(QStringLiteral("The project file %1 is not used: %2. The ROM opens without it, and the "
                                         "file is left as it is.")
                              .arg(name, qtText(fromUtf8(*reason))));
        return std::nullopt;
    }
    m_projectIgnored = false;
    ProjectRead& project = std::get<ProjectRead>(read);
    if (!project.missing.empty()) {
        QString gone;
        for (const std::string& missing : project.missing) gone += QStringLiteral("\n  ") + shownPath(missing);
        m_dialogs.message(QStringLiteral("The project file %1 names files that are not there:%2\nThe rest of the "
                                         "project is opened.")
                              .arg(name, gone));
    }
    m_project = std::move(project.project);
    m_projectText = encodeProject(m_project, m_romPath);
    if (!m_project.originalRom.empty()) rememberOriginal(m_project.originalRom);
    if (m_project.tables.empty()) return std::nullopt;
    return m_project.tables.front();
}

void frmMain::showProjectOffset() {
    if (m_project.lastOffset != 0 && m_project.lastOffset < m_editor.HexFile().size())
        showOffset(static_cast<std::size_t>(m_project.lastOffset));
}

std::size_t frmMain::caretOffset() {
    const auto caret = static_cast<long long>((m_editor.txtHex().selStart() + 1) / kHexCellChars);
    return static_cast<std::size_t>(std::max(0LL, m_editor.Offset() + caret));
}

void frmMain::keepProject() {
    if (m_romPath.empty() || m_projectIgnored || !m_editor.FileLoaded()) return;
    // The table in use first (all its files); the others the project named stay after it.
    if (!m_tableSet.empty()) {
        std::erase(m_project.tables, m_tableSet);
        m_project.tables.insert(m_project.tables.begin(), m_tableSet);
        m_project.startTable = m_editor.table() ? m_editor.table()->startTable() : 0;
    }
    m_project.lastOffset = caretOffset();
    const std::string path = projectPathFor(m_romPath);
    const bool exists = fileExists(path);
    if (!projectWorthWriting(m_project, exists)) return;
    std::string text = encodeProject(m_project, m_romPath);
    if (text == m_projectText) return;
    // A project file made read-only is the user's to keep as it is.
    std::error_code ignored;
    const auto permissions = std::filesystem::status(path, ignored).permissions();
    if (exists && (permissions & std::filesystem::perms::owner_write) == std::filesystem::perms::none) return;
    if (const auto error = writeFileSafely(path, text)) {
        if (error->kind == FileError::Kind::ReadOnly) return;
        m_dialogs.message(QStringLiteral("The project file %1 was not written:\n%2")
                              .arg(shownPath(fileNameOf(path)), qtText(fileErrorReason(*error))));
        if (error->left != FileLeft::NewContent) return;
    }
    m_projectText = std::move(text);
}

void frmMain::addBookmark() {
    if (m_busy || !m_editor.FileLoaded()) {
        m_dialogs.beep();
        return;
    }
    const std::size_t offset = caretOffset();
    const auto name = m_dialogs.askText(QStringLiteral("Name of the bookmark at %1:").arg(qtText(hexUpper(offset))),
                                        QStringLiteral("Bookmark %1").arg(m_project.bookmarks.size() + 1));
    if (!name) return;
    m_project.bookmarks.push_back({name->toStdString(), offset});
    if (m_pointers) m_pointers->showBookmarks();
}

}  // namespace tessary
