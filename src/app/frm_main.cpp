#include "app/frm_main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QSessionManager>

#include "app/frm_about.h"
#include "app/qt_units.h"
#include "core/file_io.h"
#include "core/table_save.h"
#include "core/text_codec.h"
#include "navigation/frm_goto.h"
#include "navigation/frm_search.h"
#include "script/frm_dump.h"
#include "script/frm_insert.h"
#include "table_editor/frm_table.h"

namespace tessary {
namespace {

const QString kRomFilter = QStringLiteral(
    "All Rom Files (*.?)|*.smc;*.sfc;*.swc;*.fig;*.smd;*.bin;*.32x;*.nes;*.sms;*.gg;*.gb;*.gbc;*.gba|"
    "SNES (*.smc;*.sfc;*.swc;*.fig)|*.smc;*.sfc;*.swc;*.fig|"
    "Genesis/Megadrive/32x (*.smd;*.bin;*.32x)|*.smd;*.bin;*.32x|NES (*.nes)|*.nes|"
    "Master System/Game Gear (*.sms;*.gg)|*sms;*.gg|Gameboy (*.gb;*.gbc;*.gba)|*.gb;*.gbc;*.gba|"
    "All Files (*.*)|*.*");
const QString kTableFilter = QStringLiteral("Table Files (*.tbl)|*.tbl|");

QString toQString(const std::u32string& text) {
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

QPushButton* makeButton(const QString& caption, QWidget* parent, int left, int top, int width) {
    auto* button = new QPushButton(caption, parent);
    placeTwips(button, left, top, width, 255);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QIcon makeWindowIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(QColor(40, 70, 120));
    QPainter painter(&pixmap);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(22);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("T"));
    return QIcon(pixmap);
}

}  // namespace

frmMain::frmMain(DialogService& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      txtHex(new QtPane(QtPane::Kind::Hex, this)),
      txtTable(new QtPane(QtPane::Kind::Text, this)),
      vScrHex(new QScrollBar(Qt::Vertical, this)),
      lblBytes(new QLabel(QStringLiteral("Offset:"), this)),
      cmdSave(makeButton(QStringLiteral("Save"), this, 120, 3600, 735)),
      cmdTable(makeButton(QStringLiteral("Edit Table File"), this, 960, 3600, 1215)),
      cmdFonts(makeButton(QStringLiteral("Load Font..."), this, 2280, 3600, 1095)),
      cmdDump(makeButton(QStringLiteral("Script Dump..."), this, 5520, 3600, 1335)),
      cmdInsert(makeButton(QStringLiteral("Script Insert..."), this, 6960, 3600, 1215)),
      cmdClose(makeButton(QStringLiteral("Close"), this, 120, 3960, 735)),
      cmdGoTo(makeButton(QStringLiteral("Go to Offset..."), this, 960, 3960, 1215)),
      cmdSearch(makeButton(QStringLiteral("Search..."), this, 2280, 3960, 1095)),
      cmdAbout(makeButton(QStringLiteral("About"), this, 3480, 3960, 855)),
      m_dialogs(dialogs),
      m_hexBox(*txtHex, true),
      m_textBox(*txtTable, false),
      m_editor(m_hexBox, m_textBox) {
    setWindowTitle(QStringLiteral("Tessary - No File Loaded"));
    setWindowIcon(makeWindowIcon());

    placeTwips(txtHex, 0, 0, 5055, 3495);
    placeTwips(vScrHex, 5040, 0, 255, 3495);
    placeTwips(txtTable, 5280, 0, 3975, 3495);
    placeTwips(lblBytes, 3480, 3600, 2295, 255);
    lblBytes->setAttribute(Qt::WA_TranslucentBackground);
    vScrHex->raise();
    cmdFonts->setEnabled(false);
    cmdDump->setEnabled(false);
    cmdInsert->setEnabled(false);
    sizeWindowTwips(this, 9240, 4290);

    // The view follows the scroll bar when a drag ends, not while it moves.
    vScrHex->setTracking(false);
    vScrHex->setRange(0, 0);
    vScrHex->setSingleStep(16);
    vScrHex->setPageStep(32);
    connect(vScrHex, &QScrollBar::valueChanged, this, [this](int value) { m_editor.setScrollValue(value); });

    m_editor.setViewObserver([this] { syncView(); });

    connect(txtHex, &QtPane::clicked, this, [this] { m_editor.txtHex_Click(); });
    connect(txtHex, &QtPane::keyUp, this, [this](int code) { m_editor.txtHex_KeyUp(code); });
    connect(txtHex, &QtPane::keyPress, this, [this](char32_t c) { m_editor.txtHex_KeyPress(c); });
    connect(txtTable, &QtPane::clicked, this, [this] { m_editor.txtTable_Click(); });
    connect(txtTable, &QtPane::keyDown, this, [this](int code) { m_editor.txtTable_KeyDown(code); });
    connect(txtTable, &QtPane::keyUp, this, [this](int code) { m_editor.txtTable_KeyUp(code); });
    connect(txtTable, &QtPane::keyPress, this, [this](char32_t c) { m_editor.txtTable_KeyPress(c); });
    for (QtPane* pane : {txtHex, txtTable}) {
        connect(pane, &QtPane::pageRequested, this, &frmMain::pageBy);
        connect(pane, &QtPane::wheelRows, this, &frmMain::scrollRows);
    }

    // Logging out runs the same Close: unsaved edits and the table editor are asked about,
    // and a Cancel keeps the session.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (m_closing || !manager.allowsInteraction()) return;
        const bool close = prepareClose();
        manager.release();
        if (!close) {
            manager.cancel();
            return;
        }
        m_closing = true;
        m_closed = true;
        this->close();
    });

    connect(cmdSave, &QPushButton::clicked, this, &frmMain::cmdSave_Click);
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    connect(cmdTable, &QPushButton::clicked, this, &frmMain::cmdTable_Click);
    connect(cmdGoTo, &QPushButton::clicked, this, &frmMain::cmdGoTo_Click);
    connect(cmdSearch, &QPushButton::clicked, this, &frmMain::cmdSearch_Click);
    connect(cmdDump, &QPushButton::clicked, this, &frmMain::cmdDump_Click);
    connect(cmdInsert, &QPushButton::clicked, this, &frmMain::cmdInsert_Click);
    connect(cmdAbout, &QPushButton::clicked, this, &frmMain::cmdAbout_Click);
}

frmMain::~frmMain() = default;

// ----- start-up

std::optional<QString> frmMain::askForDocument() {
    for (;;) {
        const auto path = m_dialogs.openFile(QStringLiteral("Open ROM"), kRomFilter, QString());
        if (!path) return std::nullopt;
        auto loaded = Document::load(path->toStdString());
        if (auto* document = std::get_if<Document>(&loaded)) {
            m_editor.openDocument(std::move(*document));
            return path;
        }
        const FileError& error = std::get<FileError>(loaded);
        m_dialogs.message(QStringLiteral("Cannot open the file %1:\n%2")
                              .arg(QString::fromStdString(error.path), QString::fromStdString(error.reason)));
    }
}

void frmMain::readTable(const QString& path) {
    auto read = readWholeFile(path.toStdString());
    if (const auto* error = std::get_if<FileError>(&read)) {
        m_dialogs.message(QStringLiteral("Cannot read the table file %1:\n%2")
                              .arg(QString::fromStdString(error->path), QString::fromStdString(error->reason)));
        m_editor.setNoTable();
        return;
    }
    const std::string& bytes = std::get<std::string>(read);
    m_editor.setTable(CharTable::fromFileBytes(bytes));
    m_tableFile = TableFileText::fromFileBytes(bytes);
    m_tableFullPath = path;
    m_tablePath = fileNameOf(path);
    cmdDump->setEnabled(true);
    cmdInsert->setEnabled(true);
}

bool frmMain::startUp() {
    setWindowTitle(QStringLiteral("Tessary - No File Loaded"));
    show();
    const auto romPath = askForDocument();
    if (!romPath) {
        m_closing = true;
        close();
        return false;
    }
    m_romPath = *romPath;
    setWindowTitle(QStringLiteral("Tessary - ") + fileNameOf(m_romPath));
    {
        const QSignalBlocker blocker(vScrHex);
        vScrHex->setRange(0, static_cast<int>(m_editor.scrollMaximum()));
        vScrHex->setValue(0);
    }

    const auto tablePath = m_dialogs.openFile(QStringLiteral("Open Table"), kTableFilter, QString());
    if (tablePath)
        readTable(*tablePath);
    else
        m_editor.setNoTable();

    m_editor.finishStartUp();
    return true;
}

// ----- view

void frmMain::syncView() {
    lblBytes->setText(toQString(m_editor.lblBytes()));
    if (vScrHex->value() != m_editor.scrollValue()) {
        const QSignalBlocker blocker(vScrHex);
        vScrHex->setValue(static_cast<int>(m_editor.scrollValue()));
    }
}

void frmMain::vScrHex_Change() { m_editor.vScrHex_Change(); }

void frmMain::UpdateOffset() { m_editor.UpdateOffset(); }

void frmMain::pageBy(int pages) { scrollRows(pages * 16); }

void frmMain::scrollRows(int rows) { m_editor.setScrollValue(m_editor.scrollValue() + rows); }

// ----- commands

bool frmMain::saveDocument() {
    Document& document = m_editor.document();
    // A file changed or removed behind the program's back is only overwritten or made
    // again when the user says so; No keeps the edits, unsaved.
    bool recreate = false;
    switch (document.diskChange()) {
        case DiskChange::None:
            break;
        case DiskChange::Changed:
            if (m_dialogs.askYesNo(QStringLiteral("%1 changed on disk since it was opened. Overwrite it?")
                                       .arg(fileNameOf(m_romPath))) != Answer::Yes)
                return false;
            break;
        case DiskChange::Deleted:
            if (m_dialogs.askYesNo(QStringLiteral("%1 changed on disk since it was opened: it was deleted. "
                                                  "Create it again?")
                                       .arg(fileNameOf(m_romPath))) != Answer::Yes)
                return false;
            recreate = true;
            break;
    }
    if (auto error = document.save(recreate)) {
        m_dialogs.message(QStringLiteral("Cannot save %1:\n%2")
                              .arg(QString::fromStdString(error->path), QString::fromStdString(error->reason)));
        return false;
    }
    return true;
}

void frmMain::cmdSave_Click() {
    if (m_busy || !m_editor.FileLoaded()) return;
    saveDocument();
}

bool frmMain::prepareClose() {
    if (m_busy) {
        m_dialogs.beep();
        return false;
    }
    if (m_editor.document().modified()) {
        const Answer answer =
            m_dialogs.askYesNoCancel(QStringLiteral("Save changes to %1?").arg(fileNameOf(m_romPath)));
        if (answer == Answer::Cancel) return false;
        if (answer == Answer::Yes && !saveDocument()) return false;
    }
    // The table editor asks its own question as it closes; a failed table save keeps the
    // program open with the editor's text.
    if (m_table && !m_table->close()) return false;
    for (QWidget* window : std::initializer_list<QWidget*>{m_about, m_search, m_goto, m_dump, m_insert})
        if (window) window->close();
    return true;
}

bool frmMain::cmdClose_Click() {
    if (!prepareClose()) return false;
    m_closing = true;
    m_closed = true;
    close();
    return true;
}

void frmMain::closeEvent(QCloseEvent* event) {
    // A close from the desktop runs the same Close as the button.
    if (m_closing || prepareClose()) {
        m_closing = true;
        m_closed = true;
        event->accept();
    } else {
        event->ignore();
    }
}

template <typename Window>
static Window& showWindow(QPointer<Window>& slot, frmMain& main) {
    if (!slot) slot = new Window(main);
    slot->show();
    slot->raise();
    slot->activateWindow();
    return *slot;
}

void frmMain::cmdTable_Click() {
    if (m_busy || !m_editor.TableLoaded()) return;
    if (!m_table) m_table = new FrmTable(*this);
    m_table->openForEditing();
}

void frmMain::cmdGoTo_Click() {
    if (!m_busy) showWindow(m_goto, *this);
}

frmGoto& frmMain::gotoWindow() {
    if (!m_goto) m_goto = new frmGoto(*this);
    return *m_goto;
}

void frmMain::cmdSearch_Click() {
    if (!m_busy) showWindow(m_search, *this);
}

void frmMain::cmdDump_Click() {
    if (!m_busy && m_editor.TableLoaded()) showWindow(m_dump, *this);
}

void frmMain::cmdInsert_Click() {
    if (!m_busy && m_editor.TableLoaded()) showWindow(m_insert, *this);
}

void frmMain::cmdAbout_Click() {
    if (!m_about) m_about = new FrmAbout(m_dialogs, this);
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
    m_about->cmdOK->setFocus();
}

void frmMain::setBusy(bool busy) {
    m_busy = busy;
    for (QPushButton* button : {cmdSave, cmdTable, cmdClose, cmdGoTo, cmdSearch, cmdAbout})
        button->setEnabled(!busy);
    cmdDump->setEnabled(!busy && m_editor.TableLoaded());
    cmdInsert->setEnabled(!busy && m_editor.TableLoaded());
}

std::optional<std::u32string> frmMain::SaveTable(const std::u32string& editorText) {
    auto saved = saveTableFile(m_tableFullPath.toStdString(), editorText, m_tableFile);
    if (const auto* error = std::get_if<FileError>(&saved)) {
        m_dialogs.message(QStringLiteral("Cannot save the table file %1:\n%2")
                              .arg(QString::fromStdString(error->path), QString::fromStdString(error->reason)));
        return std::nullopt;
    }
    auto& result = std::get<TableSaveResult>(saved);
    m_tableFile = std::move(result.written);
    m_editor.mutableTable().setTxtTempTable(result.shownText);
    return std::move(result.shownText);
}

FrmAbout* frmMain::aboutWindow() const { return m_about; }
FrmTable* frmMain::tableWindow() const { return m_table; }
frmSearch* frmMain::searchWindow() const { return m_search; }
FrmDump* frmMain::dumpWindow() const { return m_dump; }
frmInsert* frmMain::insertWindow() const { return m_insert; }
frmGoto* frmMain::gotoWindowIfOpen() const { return m_goto; }

}  // namespace tessary
