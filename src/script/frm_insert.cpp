#include "script/frm_insert.h"

#include <QPushButton>
#include <new>
#include <variant>

#include "core/editor.h"
#include "core/file_io.h"
#include "script/insert_apply.h"
#include "script/script_insert.h"
#include "script/script_messages.h"
#include "ui/dialog_service.h"
#include "ui/qt_convert.h"
#include "ui/window_host.h"

namespace tessary {

frmInsert::frmInsert(WindowHost& host)
    : QtScriptWindow(host, ScriptWindowLayout{QStringLiteral("Script Insert"),
                                              QStringLiteral("Insert..."),
                                              {15, 780, 1095, 255},
                                              {1200, 720, 1455, 375},
                                              {0, 1260, 1095, 255},
                                              {1200, 1200, 1455, 375},
                                              {1560, 1680, 1095, 375},
                                              2910,
                                              2430}),
      FraInsert(m_frame),
      OptHex3(m_optHex),
      OptDec3(m_optDec),
      lblStart(m_lblStart),
      txtStart2(m_txtStart),
      lblEnd(m_lblEnd),
      txtEnd2(m_txtEnd),
      cmdInsertIt(m_command),
      pbDump(m_progress) {
    connect(cmdInsertIt, &QPushButton::clicked, this, [this] { cmdInsertIt_Click(); });
}

bool frmInsert::cmdInsertIt_Click() {
    const CharTable* table = tableForCommand();
    if (!table) return false;
    DialogService& dialogs = m_host.dialogs();
    const std::optional<ScriptRange> range = readRange();
    if (!range) return false;
    const std::optional<QString> path =
        dialogs.openFile(QStringLiteral("Load Script Dump:"), QStringLiteral("Text Files (*.txt)|*.txt"), QString());
    if (!path) return false;
    const auto file = readScriptFile(localPath(*path));
    if (const auto* error = std::get_if<FileError>(&file)) {
        dialogs.message(qtText(scriptUnreadableMessage(*error)));
        return false;
    }
    if (const auto* refusal = std::get_if<ScriptRefusal>(&file)) {
        dialogs.message(qtText(scriptRefusalMessage(*refusal)));
        return false;
    }

    Editor& editor = m_host.editor();
    std::variant<ScriptBytes, ScriptProblem> result;
    try {
        const WindowHost::BusyScope busy(m_host);
        auto text = whileRunning([&] { return decodeScript(std::get<std::string>(file), *table); });
        if (const auto* refusal = std::get_if<ScriptRefusal>(&text)) {
            dialogs.message(qtText(scriptRefusalMessage(*refusal)));
            return false;
        }
        result = whileRunning([&] {
            return readForInsert(ScriptInsert(*table), std::get<std::u32string>(text), *range, editor.HexFile(),
                                 progress());
        });
    } catch (const std::bad_alloc&) {
        // The document and its unsaved edits are untouched; only this insert is given up.
        dialogs.message(qtText(kInsertOutOfMemory));
        return false;
    }
    if (const auto* problem = std::get_if<ScriptProblem>(&result)) {
        dialogs.message(qtText(scriptProblemMessage(*problem)));
        return false;
    }

    const ScriptBytes& read = std::get<ScriptBytes>(result);
    if (read.loss.any() && dialogs.askYesNo(qtText(read.loss.message())) != Answer::Yes) return false;
    applyInsert(editor, *range, read.bytes);
    hide();
    return true;
}

}  // namespace tessary
