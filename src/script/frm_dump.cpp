#include "script/frm_dump.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <variant>

#include "app/frm_main.h"
#include "app/qt_units.h"
#include "core/file_io.h"
#include "script/qt_script_boxes.h"
#include "script/script_dump.h"

namespace tessary {

FrmDump::FrmDump(frmMain& main)
    : QWidget(&main, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_main(main) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Script Dump"));

    FraDump = new QGroupBox(QStringLiteral("Offset Format:  "), this);
    placeTwips(FraDump, 0, 0, 2175, 615);
    OptHex2 = new QRadioButton(QStringLiteral("Hex"), FraDump);
    placeTwips(OptHex2, 120, 240, 615, 255);
    OptDec2 = new QRadioButton(QStringLiteral("Decimal"), FraDump);
    placeTwips(OptDec2, 840, 240, 975, 255);
    OptHex2->setChecked(true);

    lblStart = new QLabel(QStringLiteral("Starting offset:"), this);
    placeTwips(lblStart, 135, 780, 1095, 255);
    txtStart = new QLineEdit(this);
    placeTwips(txtStart, 1320, 720, 1455, 375);
    lblEnd = new QLabel(QStringLiteral("Ending Offset:"), this);
    placeTwips(lblEnd, 120, 1260, 1095, 255);
    txtEnd = new QLineEdit(this);
    placeTwips(txtEnd, 1320, 1200, 1455, 375);
    cmdDumpIt = new QPushButton(QStringLiteral("Dump..."), this);
    placeTwips(cmdDumpIt, 1680, 1680, 1095, 375);
    pbDump = new QProgressBar(this);
    pbDump->setRange(0, 100);
    pbDump->setValue(0);
    pbDump->setTextVisible(false);
    placeTwips(pbDump, 0, 2160, 2895, 255);
    sizeWindowTwips(this, 2880, 2490);

    connect(cmdDumpIt, &QPushButton::clicked, this, [this] { cmdDumpIt_Click(); });
}

bool FrmDump::cmdDumpIt_Click() {
    const CharTable* table = m_main.editor().table();
    if (m_main.busy() || !table) {
        m_main.dialogs().beep();
        return false;
    }
    const std::optional<ScriptRange> range = readRangeBoxes(OptHex2, OptDec2, txtStart, txtEnd, m_main.dialogs());
    if (!range) return false;
    const ScriptDump dump(*table);
    const std::u32string startText = txtStart->text().toStdU32String();
    const std::u32string endText = txtEnd->text().toStdU32String();
    // Told before a file is picked: a script too large to build, or one the table's encoding
    // cannot store.
    const DumpCheck check =
        dump.check(startText, endText, dumpRange(m_main.editor().HexFile(), range->start, range->end), *table);
    if (check.failure) {
        m_main.dialogs().message(qtText(dumpFailureMessage(*check.failure, check.size)));
        return false;
    }
    const std::optional<QString> path = m_main.dialogs().saveFile(
        QStringLiteral("Save Script Dump:"), QStringLiteral("Text Files (*.txt)|*.txt"), QString());
    if (!path) return false;

    std::variant<std::string, DumpFailure> file;
    {
        const frmMain::BusyScope busy(m_main);
        m_running = true;
        const auto bytes = dumpRange(m_main.editor().HexFile(), range->start, range->end);
        file = dump.build(startText, endText, bytes, *table, progressOn(pbDump));
        m_running = false;
    }
    if (const DumpFailure* failure = std::get_if<DumpFailure>(&file)) {
        m_main.dialogs().message(qtText(dumpFailureMessage(*failure, check.size)));
        return false;
    }
    if (const std::optional<FileError> error = writeFileSafely(localPath(*path), std::get<std::string>(file))) {
        m_main.dialogs().message(QStringLiteral("The script dump was not written.\n%1")
                                     .arg(QString::fromStdString(error->message())));
        return false;
    }
    hide();
    return true;
}

void FrmDump::closeEvent(QCloseEvent* event) {
    // The dump still reads the document and this window's boxes.
    if (m_running)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

}  // namespace tessary
