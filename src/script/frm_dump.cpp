/*
 * A window that dumps a range of the open file as script text, either as a plain dump through
 * ScriptDump or, with its checkbox on, as an Atlas command file with each string at its own place
 * and an optional fill byte. Both paths check what they can before asking for a file: the plain
 * path through ScriptDump::check, the other through the fill byte, the start table and the table
 * paths. Each then builds the text under a busy scope inside whileRunning, writes it with
 * writeFileSafely and hides the window on success. The constructor adds the checkbox and fill
 * field, and a connection keeps the fill field enabled only while the checkbox is on.
 */
#include "script/frm_dump.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <variant>

#include "atlas/places_dump.h"
#include "core/editor.h"
#include "core/file_io.h"
#include "script/script_dump.h"
#include "script/script_messages.h"
#include "ui/dialog_service.h"
#include "ui/qt_convert.h"
#include "ui/qt_units.h"
#include "ui/window_host.h"

namespace tessary {

// FraDump, OptHex2 and the other named members are bound to the widgets the QtScriptWindow base
// builds from this layout, so the rest of the class reaches them by these names.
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
    chkPlaces = new QCheckBox(QStringLiteral("Each string at its own place (Atlas command file)"), this);
    placeTwips(chkPlaces, 120, 2520, 2760, 255);
    lblFill = new QLabel(QStringLiteral("Pad shorter strings with (hex):"), this);
    placeTwips(lblFill, 360, 2895, 2040, 255);
    txtFill = new QLineEdit(this);
    txtFill->setPlaceholderText(QStringLiteral("end byte"));
    txtFill->setToolTip(
        QStringLiteral("The byte that fills what a shorter string leaves of its place; empty: the string's end byte"));
    placeTwips(txtFill, 2040, 2835, 735, 375);
    // Both start disabled to match the unchecked checkbox; after that the toggled connection keeps
    // them in step.
    lblFill->setEnabled(false);
    txtFill->setEnabled(false);
    sizeWindowTwips(this, 2880, 3660);
    connect(chkPlaces, &QCheckBox::toggled, this, [this](bool on) {
        lblFill->setEnabled(on);
        txtFill->setEnabled(on);
    });
    connect(cmdDumpIt, &QPushButton::clicked, this, [this] { cmdDumpIt_Click(); });
}

// Returns true with fill left empty when the field is blank. Otherwise it accepts one or two hex
// digits after an optional '$': "$0A" gives 10, while "100" or "$" alone returns false.
bool FrmDump::readFill(std::optional<std::uint8_t>& fill) {
    QString text = txtFill->text().trimmed();
    if (text.startsWith(QLatin1Char('$'))) text.remove(0, 1);
    fill.reset();
    if (text.isEmpty()) return txtFill->text().trimmed().isEmpty();
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    if (!ok || text.size() > 2 || value > 0xFF) return false;
    fill = static_cast<std::uint8_t>(value);
    return true;
}

bool FrmDump::dumpAtPlaces(const CharTable& table, const ScriptRange& range) {
    DialogService& dialogs = m_host.dialogs();
    std::optional<std::uint8_t> fill;
    if (!readFill(fill)) {
        dialogs.message(QStringLiteral("The fill byte \"%1\" is not one byte in hex (00 to FF). Leave it empty to pad "
                                       "each string with its own end byte.")
                            .arg(txtFill->text()));
        return false;
    }
    // Refused before a file is picked: a start table an Atlas run cannot begin at.
    if (!atlasTableCommands(table, {}, "Table")) {
        dialogs.message(qtText(startTableRefusal(table)));
        return false;
    }
    const std::optional<QString> path =
        dialogs.saveFile(QStringLiteral("Save Script Dump:"), QStringLiteral("Text Files (*.txt)|*.txt"), QString());
    if (!path) return false;
    // Each table name is formed against the dump's own path, first for the host's main table and
    // then for each of its other tables.
    std::vector<std::string> tableNames{tableNameFor(localPath(*path), m_host.tableFullPath())};
    for (const std::string& other : m_host.tableOtherPaths())
        tableNames.push_back(tableNameFor(localPath(*path), other));
    for (const std::string& tableName : tableNames)
        if (tableName.find('"') != std::string::npos) {
            // #ADDTBL's quoted name has no way to hold a quote.
            dialogs.message(QStringLiteral("The script dump was not written: the table's path %1 holds a \", which an "
                                           "Atlas command file cannot name. Move or rename the table.")
                                .arg(shownPath(tableName)));
            return false;
        }
    std::optional<std::string> dumped;
    {
        const WindowHost::BusyScope busy(m_host);
        dumped = whileRunning([&] {
            const auto document = std::span<const std::uint8_t>(m_host.editor().HexFile());
            return tessary::dumpAtPlaces(document, static_cast<std::size_t>(range.start),
                                         static_cast<std::size_t>(range.end), table, tableNames, fill);
        });
    }
    // A build that gives nothing is reported with the same start-table message as the early check.
    if (!dumped) {
        dialogs.message(qtText(startTableRefusal(table)));
        return false;
    }
    const std::string& file = *dumped;
    // Checked after building because only the finished text's size is known; a dump over
    // kScriptDumpLimit is not written.
    if (file.size() > kScriptDumpLimit) {
        dialogs.message(qtText(dumpFailureMessage(DumpFailure::TooLarge, file.size())));
        return false;
    }
    if (const std::optional<FileError> error = writeFileSafely(localPath(*path), file)) {
        dialogs.message(qtText(dumpWriteMessage(*error)));
        // When the error still left the new content on disk, the message is shown and the dump
        // counts as done, so the window hides.
        if (error->left != FileLeft::NewContent) return false;
    }
    hide();
    return true;
}

bool FrmDump::cmdDumpIt_Click() {
    const CharTable* table = tableForCommand();
    if (!table) return false;
    const std::optional<ScriptRange> range = readRange();
    if (!range) return false;
    // The checkbox picks the Atlas path, which reads the fill byte and does its own checks instead
    // of ScriptDump::check.
    if (chkPlaces->isChecked()) return dumpAtPlaces(*table, *range);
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

    // The build can still fail with a DumpFailure after the check passed, so both outcomes are
    // held until the busy scope ends.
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
