#include "script/frm_dump.h"

#include <QLineEdit>
#include <QPushButton>
#include <variant>

#include "core/editor.h"
#include "core/file_io.h"
#include "script/script_dump.h"
#include "script/script_messages.h"
#include "ui/dialog_service.h"
#include "ui/qt_convert.h"
#include "ui/window_host.h"

namespace tessary {

FrmDump::FrmDump(WindowHost& host)
    : QtScriptWindow(host, ScriptWindowLayout{QStringLiteral("Script Dump"),
                                              QStringLiteral("Dump..."),
                                              {135, 780, 1095, 255},
                                              {1320, 720, 1455, 375},
                                              {120, 1260, 1095, 255},
                                              {1320, 1200, 1455, 375},
                                              {1680, 1680, 1095, 375},
                                              2880,
                                              2490}),
      FraDump(m_frame),
      OptHex2(m_optHex),
      OptDec2(m_optDec),
      lblStart(m_lblStart),
      txtStart(m_txtStart),
      lblEnd(m_lblEnd),
      txtEnd(m_txtEnd),
      cmdDumpIt(m_command),
      pbDump(m_progress) {
    connect(cmdDumpIt, &QPushButton::clicked, this, [this] { cmdDumpIt_Click(); });
}

bool FrmDump::cmdDumpIt_Click() {
    const CharTable* table = tableForCommand();
    if (!table) return false;
    const std::optional<ScriptRange> range = readRange();
    if (!range) return false;
    DialogService& dialogs = m_host.dialogs();
    const ScriptDump dump(*table);
    const std::u32string startText = coreText(txtStart->text());
    const std::u32string endText = coreText(txtEnd->text());
    // Told before a file is picked: a script too large to build, or one the table's encoding
    // cannot store.
    const DumpCheck check =
        dump.check(startText, endText, dumpRange(m_host.editor().HexFile(), range->start, range->end), *table);
    if (check.failure) {
        dialogs.message(qtText(dumpFailureMessage(*check.failure, check.size)));
        return false;
    }
    const std::optional<QString> path =
        dialogs.saveFile(QStringLiteral("Save Script Dump:"), QStringLiteral("Text Files (*.txt)|*.txt"), QString());
    if (!path) return false;

    std::variant<std::string, DumpFailure> file;
    {
        const WindowHost::BusyScope busy(m_host);
        file = whileRunning([&] {
            const auto bytes = dumpRange(m_host.editor().HexFile(), range->start, range->end);
            return dump.build(startText, endText, bytes, *table, progress());
        });
    }
    if (const DumpFailure* failure = std::get_if<DumpFailure>(&file)) {
        dialogs.message(qtText(dumpFailureMessage(*failure, check.size)));
        return false;
    }
    if (const std::optional<FileError> error = writeFileSafely(localPath(*path), std::get<std::string>(file))) {
        dialogs.message(qtText(dumpWriteMessage(*error)));
        // Every byte is on disk when only a last step (a close, the journal's removal) failed.
        if (error->left != FileLeft::NewContent) return false;
    }
    hide();
    return true;
}

}  // namespace tessary
