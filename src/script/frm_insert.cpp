#include "script/frm_insert.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <new>
#include <variant>

#include "app/frm_main.h"
#include "app/qt_units.h"
#include "core/file_io.h"
#include "core/text_codec.h"
#include "script/qt_script_boxes.h"
#include "script/script_insert.h"

namespace tessary {

frmInsert::frmInsert(frmMain& main)
    : QWidget(&main, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_main(main) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Script Insert"));

    FraInsert = new QGroupBox(QStringLiteral("Offset Format:  "), this);
    placeTwips(FraInsert, 0, 0, 2175, 615);
    OptHex3 = new QRadioButton(QStringLiteral("Hex"), FraInsert);
    placeTwips(OptHex3, 120, 240, 615, 255);
    OptDec3 = new QRadioButton(QStringLiteral("Decimal"), FraInsert);
    placeTwips(OptDec3, 840, 240, 975, 255);
    OptHex3->setChecked(true);

    lblStart = new QLabel(QStringLiteral("Starting offset:"), this);
    placeTwips(lblStart, 15, 780, 1095, 255);
    txtStart2 = new QLineEdit(this);
    placeTwips(txtStart2, 1200, 720, 1455, 375);
    lblEnd = new QLabel(QStringLiteral("Ending Offset:"), this);
    placeTwips(lblEnd, 0, 1260, 1095, 255);
    txtEnd2 = new QLineEdit(this);
    placeTwips(txtEnd2, 1200, 1200, 1455, 375);
    cmdInsertIt = new QPushButton(QStringLiteral("Insert..."), this);
    placeTwips(cmdInsertIt, 1560, 1680, 1095, 375);
    pbDump = new QProgressBar(this);
    pbDump->setRange(0, 100);
    pbDump->setValue(0);
    pbDump->setTextVisible(false);
    placeTwips(pbDump, 0, 2160, 2895, 255);
    sizeWindowTwips(this, 2910, 2430);

    connect(cmdInsertIt, &QPushButton::clicked, this, [this] { cmdInsertIt_Click(); });
}

bool frmInsert::cmdInsertIt_Click() {
    const CharTable* table = m_main.editor().table();
    if (m_main.busy() || !table) {
        m_main.dialogs().beep();
        return false;
    }
    DialogService& dialogs = m_main.dialogs();
    const std::optional<ScriptRange> range = readRangeBoxes(OptHex3, OptDec3, txtStart2, txtEnd2, dialogs);
    if (!range) return false;
    const std::optional<QString> path = dialogs.openFile(
        QStringLiteral("Load Script Dump:"), QStringLiteral("Text Files (*.txt)|*.txt"), QString());
    if (!path) return false;
    const auto file = readWholeFile(localPath(*path));
    if (const auto* error = std::get_if<FileError>(&file)) {
        dialogs.message(QStringLiteral("The script could not be read.\n%1").arg(QString::fromStdString(error->message())));
        return false;
    }

    Editor& editor = m_main.editor();
    // What the document can take from the start on: the range, cut at the document's end.
    const auto rangeBytes = static_cast<unsigned long long>(range->end - range->start);
    const std::size_t documentBytes = editor.HexFile().size();
    const std::size_t fromStart =
        static_cast<unsigned long long>(range->start) < documentBytes ? documentBytes - static_cast<std::size_t>(range->start) : 0;
    InsertRoom room;
    room.bytes = static_cast<std::size_t>(std::min<unsigned long long>(rangeBytes, fromStart));
    room.documentEnd = fromStart < rangeBytes;

    std::variant<ScriptBytes, ScriptProblem> result;
    try {
        const frmMain::BusyScope busy(m_main);
        m_running = true;
        auto text = decodeScript(std::get<std::string>(file), *table);
        if (const auto* refusal = std::get_if<ScriptRefusal>(&text)) {
            m_running = false;
            dialogs.message(qtText(refusal->message));
            return false;
        }
        result = ScriptInsert(*table).read(std::get<std::u32string>(text), room, progressOn(pbDump));
        m_running = false;
    } catch (const std::bad_alloc&) {
        // The document and its unsaved edits are untouched; only this insert is given up.
        m_running = false;
        dialogs.message(QStringLiteral("The script was not inserted: there is not enough memory to read it."));
        return false;
    }
    if (const auto* problem = std::get_if<ScriptProblem>(&result)) {
        dialogs.message(qtText(problem->message()));
        return false;
    }

    const ScriptBytes& read = std::get<ScriptBytes>(result);
    if (read.loss.any() && dialogs.askYesNo(qtText(read.loss.message())) != Answer::Yes) return false;
    editor.overwrite(static_cast<std::size_t>(range->start), read.bytes);
    editor.setScrollValue(insertRow(*range));
    m_main.vScrHex_Change();
    hide();
    return true;
}

void frmInsert::closeEvent(QCloseEvent* event) {
    // The insert still reads this window's boxes.
    if (m_running)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

}  // namespace tessary
