/*
 * Runs the Script Insert command: it reads the offset range, asks for a script file, and either
 * writes the script's bytes over that range or, when the file is an Atlas command file, runs that
 * file over a copy of the document. A script goes through readScriptFile for its bytes and
 * readFileForInsert for the encoded bytes and any loss. Both reads run inside whileRunning, so the
 * window cannot close meanwhile. A Yes/No question follows when anything would be lost, and
 * applyInsert does the write. Each failure shows a message and returns false. The window is hidden
 * only after a write or an accepted run.
 */
#include "script/frm_insert.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <new>
#include <variant>
#include <vector>

#include "atlas/atlas_script.h"
#include "core/editor.h"
#include "core/file_io.h"
#include "core/text_codec.h"
#include "script/insert_apply.h"
#include "script/script_insert.h"
#include "script/script_messages.h"
#include "ui/dialog_service.h"
#include "ui/qt_convert.h"
#include "ui/qt_units.h"
#include "ui/window_host.h"

namespace tessary {

namespace {
// substr shortens a file smaller than this to its whole length, so short files are tested in full.
constexpr std::size_t kAtlasSniffBytes = 4096;
}  // namespace

// The public control members are set to the base class's protected pointers. This works because
// the base constructor has already created the widgets, so both names refer to the same controls.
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
    // This is the one control the shared layout lacks. It is parented to the window, so it is
    // deleted with it, and it is placed in twips like the shared controls.
    chkFewestBytes = new QCheckBox(QStringLiteral("Fewest bytes"), this);
    chkFewestBytes->setToolTip(
        QStringLiteral("Where entry texts overlap, choose the entries that give the fewest bytes rather than the "
                       "longest text at each place."));
    placeTwips(chkFewestBytes, 0, 1740, 1455, 255);
    // After the offsets, before the command, in Tab order.
    setTabOrder(txtEnd2, chkFewestBytes);
    // Qt's Tab chain otherwise follows creation order, which would put the box after the command
    // button.
    setTabOrder(chkFewestBytes, cmdInsertIt);
    // The click's bool result is dropped here; code that needs it calls cmdInsertIt_Click
    // directly.
    connect(cmdInsertIt, &QPushButton::clicked, this, [this] { cmdInsertIt_Click(); });
}

// The order of steps matters. A busy host or a missing table only beeps, before the boxes are read
// or rewritten. A bad range is reported before any file dialog opens. Nothing is written until
// every check and question has passed.
bool frmInsert::cmdInsertIt_Click() {
    const CharTable* table = tableForCommand();
    if (!table) return false;
    DialogService& dialogs = m_host.dialogs();
    const std::optional<ScriptRange> range = readRange();
    if (!range) return false;
    const std::optional<QString> path =
        dialogs.openFile(QStringLiteral("Load Script Dump:"), QStringLiteral("Text Files (*.txt)|*.txt"), QString());
    if (!path) return false;
    // The variant holds the file's bytes, a refusal (for example, a size over the limit, checked
    // before reading) or a read error. The two get_if checks below leave only the bytes.
    const auto file = readScriptFile(localPath(*path));
    if (const auto* error = std::get_if<FileError>(&file)) {
        dialogs.message(qtText(scriptUnreadableMessage(*error)));
        return false;
    }
    if (const auto* refusal = std::get_if<ScriptRefusal>(&file)) {
        dialogs.message(qtText(scriptRefusalMessage(*refusal)));
        return false;
    }
    // The first line that is not blank lies near the start: a prefix tells, without a copy
    // of a large script.
    const std::string_view bytes = std::get<std::string>(file);
    // The Atlas test runs before any table-based read. An Atlas file goes to runAtlasFile with its
    // full bytes, and the range boxes and Fewest bytes do not affect it.
    if (isAtlasCommandFile(decodeText(bytes.substr(0, kAtlasSniffBytes)).text))
        return runAtlasFile(localPath(*path), bytes);

    Editor& editor = m_host.editor();
    const bool fewest = chkFewestBytes->isChecked();
    // Unchecked means LongestMatch, which reads a dump's texts back as they were written.
    const InsertEncoding encoding = fewest ? InsertEncoding::FewestBytes : InsertEncoding::LongestMatch;
    std::variant<ScriptBytes, ScriptProblem, ScriptRefusal> result;
    try {
        // The busy mark covers only the read. It is released before any question is asked, so a
        // dialog never waits under it.
        const WindowHost::BusyScope busy(m_host);
        result = whileRunning([&] {
            // Only the document is read here, through a span of its bytes. Nothing changes until
            // applyInsert.
            return readFileForInsert(ScriptInsert(*table, encoding), std::get<std::string>(file), *table, *range,
                                     editor.HexFile(), progress());
        });
    } catch (const std::bad_alloc&) {
        // The document and its unsaved edits are untouched; only this insert is given up.
        dialogs.message(qtText(kInsertOutOfMemory));
        return false;
    }
    if (const auto* refusal = std::get_if<ScriptRefusal>(&result)) {
        dialogs.message(qtText(scriptRefusalMessage(*refusal)));
        return false;
    }
    if (const auto* problem = std::get_if<ScriptProblem>(&result)) {
        dialogs.message(qtText(scriptProblemMessage(*problem)));
        return false;
    }

    const ScriptBytes& read = std::get<ScriptBytes>(result);
    // With Fewest bytes, what the choice saved is told in the question, or once written.
    const std::string saving = fewest ? fewestBytesMessage(read) : std::string();
    if (read.loss.any()) {
        const std::string question =
            saving.empty() ? scriptLossMessage(read.loss) : saving + "\n\n" + scriptLossMessage(read.loss);
        // Any answer other than Yes leaves the document as it was.
        if (dialogs.askYesNo(qtText(question)) != Answer::Yes) return false;
    }
    // read.bytes may be shorter than the range. The range's bytes past it then keep their values,
    // as the question said.
    applyInsert(editor, *range, read.bytes);
    if (!saving.empty() && !read.loss.any()) dialogs.message(qtText(saving));
    hide();
    return true;
}

// The run works on a copy of the document's bytes. When it reports errors or the user declines,
// the document is never touched.
bool frmInsert::runAtlasFile(const std::string& path, std::string_view bytes) {
    DialogService& dialogs = m_host.dialogs();
    Editor& editor = m_host.editor();
    const QString intro = QStringLiteral(
                              "%1 is an Atlas command file (its first line is a # command or a // comment), not a "
                              "script, so its lines are not inserted as text.")
                              .arg(shownPath(path));
    std::vector<std::uint8_t> changed(editor.HexFile().begin(), editor.HexFile().end());
    AtlasResult result;
    try {
        const WindowHost::BusyScope busy(m_host);
        result = whileRunning(
            [&] { return runAtlas(changed, path, decodeText(bytes).text, tablesBeside(path), textsBeside(path)); });
    } catch (const std::bad_alloc&) {
        dialogs.message(qtText(kInsertOutOfMemory));
        return false;
    }
    const QString report = qtText(fromUtf8(result.report()));
    // When the run has errors, the report is shown and the copy is discarded.
    if (!result.errors.empty()) {
        dialogs.message(QStringLiteral("%1 It cannot be run, and nothing was inserted:\n\n%2").arg(intro, report));
        return false;
    }
    // The question depends on whether the run hit any bounds, which the report names.
    const QString question = result.bounds.empty() ? QStringLiteral("Run it over the document, as tessary atlas would?")
                                                   : QStringLiteral(
                                                         "Run it over the document all the same? The text stops at its "
                                                         "bounds and the pointers named are left out.");
    if (dialogs.askYesNo(QStringLiteral("%1 Running it gives:\n\n%2\n%3").arg(intro, report, question)) != Answer::Yes)
        return false;
    // One edit from the first changed byte to the last, so one undo takes the run back.
    const ByteBuffer& current = editor.HexFile();
    const auto differs = [&](std::size_t i) { return changed[i] != current.data()[i]; };
    // For example, suppose a 10-byte document where the run changed bytes 3 and 7. Then first is
    // 3, last is 7, and the range [3, 8) writes 5 bytes, with bytes 4 to 6 rewritten to the same
    // values.
    std::size_t first = 0;
    while (first < changed.size() && !differs(first)) ++first;
    // When no byte changed, nothing is written, yet the run still counts as done: the window hides
    // and true is returned.
    if (first < changed.size()) {
        std::size_t last = changed.size() - 1;
        while (!differs(last)) --last;
        // The range end is exclusive, hence last + 1.
        const ScriptRange range{RangeStatus::Ok, static_cast<long long>(first), static_cast<long long>(last + 1)};
        applyInsert(editor, range, std::span<const std::uint8_t>(changed).subspan(first, last + 1 - first));
    }
    hide();
    return true;
}

}  // namespace tessary
