#include "app/frm_main.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QSessionManager>

#include <filesystem>
#include <system_error>

#include "app/frm_about.h"
#include "core/file_io.h"
#include "core/messages.h"
#include "core/row_offsets.h"
#include "core/save_journal.h"
#include "core/table_load.h"
#include "core/table_save.h"
#include "core/text_codec.h"
#include "navigation/frm_goto.h"
#include "navigation/frm_relative.h"
#include "navigation/frm_search.h"
#include "pointers/frm_pointers.h"
#include "script/frm_dump.h"
#include "script/frm_insert.h"
#include "table_editor/frm_table.h"
#include "ui/qt_convert.h"
#include "ui/qt_units.h"

// The resources live in the window library; a static library must register them itself.
static void registerResources() { Q_INIT_RESOURCE(tessary); }

namespace tessary {
namespace {

const QString kRomFilter = QStringLiteral(
    "All Rom Files (*.?)|*.smc;*.sfc;*.swc;*.fig;*.smd;*.bin;*.32x;*.nes;*.sms;*.gg;*.gb;*.gbc;*.gba|"
    "SNES (*.smc;*.sfc;*.swc;*.fig)|*.smc;*.sfc;*.swc;*.fig|"
    "Genesis/Megadrive/32x (*.smd;*.bin;*.32x)|*.smd;*.bin;*.32x|NES (*.nes)|*.nes|"
    "Master System/Game Gear (*.sms;*.gg)|*sms;*.gg|Gameboy (*.gb;*.gbc;*.gba)|*.gb;*.gbc;*.gba|"
    "All Files (*.*)|*.*");
const QString kTableFilter = QStringLiteral("Table Files (*.tbl)|*.tbl|");

QPushButton* makeButton(const QString& caption, QWidget* parent, int left, int top, int width) {
    auto* button = new QPushButton(caption, parent);
    placeTwips(button, left, top, width, 255);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// The question before a save overwrites a file another program changed since it was read.
bool overwriteChangedFile(DialogService& dialogs, const QString& name) {
    return dialogs.askYesNo(QStringLiteral("%1 changed on disk since it was opened. Overwrite it?").arg(name)) ==
           Answer::Yes;
}

// The question before a save makes a file again that was deleted since it was read.
bool recreateDeletedFile(DialogService& dialogs, const QString& name) {
    return dialogs.askYesNo(
               QStringLiteral("%1 changed on disk since it was opened: it was deleted. Create it again?").arg(name)) ==
           Answer::Yes;
}

// A save of the file that was interrupted (the program or the system stopped) left its
// journal: the user chooses between the file as it was before that save and the file as it
// is. A journal cut short, whose save had not yet touched the file, is only removed.
void settleInterruptedSave(DialogService& dialogs, const std::string& path, const QString& name) {
    const auto journal = findSaveJournal(path);
    if (!journal) return;
    const QString journalPath = shownPath(journal->journalPath);
    bool putBack = false;
    bool remove = true;
    switch (journal->state) {
        case SaveJournal::State::Interrupted:
            if (journal->readOnly) {
                dialogs.message(QStringLiteral("%1: a save was interrupted before it finished, so the file may hold "
                                               "part of the new bytes and part of the old ones. The file is read-only "
                                               "now, so its old bytes are not put back; they are kept in %2. Make the "
                                               "file writable and open it again to be asked about putting them back.")
                                    .arg(name, journalPath));
                return;
            }
            putBack = dialogs.askYesNo(QStringLiteral("%1: a save was interrupted before it finished, so the file "
                                                      "may hold part of the new bytes and part of the old ones. Put "
                                                      "the old bytes back, as the file was before that save?\n\nNo "
                                                      "keeps the file as it is now.")
                                           .arg(name)) == Answer::Yes;
            break;
        case SaveJournal::State::Untouched:
        case SaveJournal::State::Torn:
            dialogs.message(QStringLiteral("%1: a save was interrupted before it changed the file, which is as it "
                                           "was before that save. Its unfinished journal %2 is removed.")
                                .arg(name, journalPath));
            break;
        case SaveJournal::State::Finished:
            dialogs.message(QStringLiteral("%1: a save finished, but its journal %2 was left behind. The file holds "
                                           "the bytes that save wrote; the journal is removed.")
                                .arg(name, journalPath));
            break;
        case SaveJournal::State::Changed:
            remove =
                dialogs.askYesNo(QStringLiteral("%1: a save was interrupted, but the file was changed after it: it "
                                                "holds neither the bytes from before that save nor the ones it "
                                                "wrote, so the save's journal %2 no longer fits it and its old "
                                                "bytes are not put back.\n\nDelete the journal? No keeps it; the "
                                                "file cannot be saved while it is there.")
                                     .arg(name, journalPath)) == Answer::Yes;
            break;
        case SaveJournal::State::Unreadable:
            dialogs.message(QStringLiteral("%1: a save's journal %2 was found but cannot be read (%3), so whether "
                                           "that save finished is not known. The journal is kept; the file cannot be "
                                           "saved while it is there.")
                                .arg(name, journalPath, qtText(fileErrorReason(journal->unreadable))));
            return;
        case SaveJournal::State::Busy:
            dialogs.message(QStringLiteral("%1: another program is saving this file right now (it holds the save's "
                                           "journal %2), so what is read may be part old, part new. Open it again "
                                           "once that program is done.")
                                .arg(name, journalPath));
            return;
    }
    if (!remove) return;
    if (const auto error = putBack ? rollBackSaveJournal(path) : discardSaveJournal(path)) {
        const QString text =
            putBack ? QStringLiteral("Cannot put the old bytes back into %1:\n%2") : QStringLiteral("%1:\n%2");
        dialogs.message(text.arg(shownPath(error->path), qtText(fileErrorReason(*error))));
    }
}

QIcon makeWindowIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256}) icon.addFile(QStringLiteral(":/icons/%1.png").arg(size));
    return icon;
}

}  // namespace

frmMain::frmMain(DialogService& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      clientArea(new QWidget(this)),
      txtHex(new QtPane(QtPane::Kind::Hex, clientArea)),
      txtTable(new QtPane(QtPane::Kind::Text, clientArea)),
      vScrHex(new QScrollBar(Qt::Vertical, clientArea)),
      lblBytes(new QLabel(QStringLiteral("Offset:"), clientArea)),
      cmdSave(makeButton(QStringLiteral("Save"), clientArea, 120, 3600, 735)),
      cmdTable(makeButton(QStringLiteral("Edit Table File"), clientArea, 960, 3600, 1215)),
      cmdFonts(makeButton(QStringLiteral("Load Font..."), clientArea, 2280, 3600, 1095)),
      cmdDump(makeButton(QStringLiteral("Script Dump..."), clientArea, 5520, 3600, 1335)),
      cmdInsert(makeButton(QStringLiteral("Script Insert..."), clientArea, 6960, 3600, 1215)),
      cmdClose(makeButton(QStringLiteral("Close"), clientArea, 120, 3960, 735)),
      cmdGoTo(makeButton(QStringLiteral("Go to Offset..."), clientArea, 960, 3960, 1215)),
      cmdSearch(makeButton(QStringLiteral("Search..."), clientArea, 2280, 3960, 1095)),
      cmdAbout(makeButton(QStringLiteral("About"), clientArea, 3480, 3960, 855)),
      cmdRelative(makeButton(QStringLiteral("Relative Search..."), clientArea, 4440, 3960, 1335)),
      m_dialogs(dialogs),
      m_hexBox(*txtHex, true),
      m_textBox(*txtTable, false),
      m_editor(m_hexBox, m_textBox) {
    setWindowTitle(QStringLiteral("Tessary - No File Loaded"));
    registerResources();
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
    // The controls keep their given places inside the client area, below the menu bar.
    sizeWindowTwips(clientArea, 9240, 4290);

    // The view follows the scroll bar when a drag ends, not while it moves.
    vScrHex->setTracking(false);
    vScrHex->setRange(0, 0);
    vScrHex->setSingleStep(16);
    vScrHex->setPageStep(32);
    connect(vScrHex, &QScrollBar::valueChanged, this, [this](int value) { m_editor.setScrollValue(value); });

    m_editor.setViewObserver([this] { syncView(); });

    // The byte selection: a drag is read before the click rule collapses the box's selection,
    // Shift with a caret key around the caret rules.
    connect(txtHex, &QtPane::clicked, this, [this] {
        selectDragged(m_editor, SelectionPane::Hex, m_hexBox.selStart(), m_hexBox.selLength());
        m_editor.txtHex_Click();
    });
    connect(txtHex, &QtPane::keyDown, this, [this](int code) {
        selectionKeyDown(m_editor, code, txtHex->shiftHeld());
        showSelection();
    });
    connect(txtHex, &QtPane::keyUp, this, [this](int code) {
        m_editor.txtHex_KeyUp(code);
        selectionKeyUp(m_editor, code, txtHex->shiftHeld());
        showSelection();
    });
    connect(txtHex, &QtPane::keyPress, this, [this](char32_t c) { m_editor.txtHex_KeyPress(c); });
    connect(txtTable, &QtPane::clicked, this, [this] {
        selectDragged(m_editor, SelectionPane::Text, m_textBox.selStart(), m_textBox.selLength());
        m_editor.txtTable_Click();
    });
    connect(txtTable, &QtPane::keyDown, this, [this](int code) {
        selectionKeyDown(m_editor, code, txtTable->shiftHeld());
        m_editor.txtTable_KeyDown(code);
        showSelection();
    });
    connect(txtTable, &QtPane::keyUp, this, [this](int code) {
        m_editor.txtTable_KeyUp(code);
        selectionKeyUp(m_editor, code, txtTable->shiftHeld());
        showSelection();
    });
    connect(txtTable, &QtPane::keyPress, this, [this](char32_t c) {
        if (!m_editor.txtTable_KeyPress(c)) m_dialogs.beep();
    });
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
    connect(cmdRelative, &QPushButton::clicked, this, &frmMain::cmdRelative_Click);
    addMenus();
}

QMenu* frmMain::textPaneMenu(const QPoint& /*position*/) {
    // The byte selection's commands in place of the box's own Copy and Select All.
    auto* menu = new QMenu(this);
    // How the table was read, where the text it explains is: no dialog needed to see it.
    const QString reading =
        m_editor.TableLoaded()
            ? QStringLiteral("Table %1: %2").arg(TablePath(), qtText(tableReadingText(*m_editor.table())))
            : QStringLiteral("No table");
    menu->addAction(reading)->setEnabled(false);
    menu->addSeparator();
    menu->addAction(m_copyAction);
    menu->addAction(m_pasteAction);
    menu->addAction(m_selectPageAction);
    menu->addSeparator();
    menu->addAction(m_createPatchAction);
    menu->addAction(m_applyPatchAction);
    menu->addSeparator();
    menu->addAction(m_reloadAction);
    // Where each string's reading starts, for a table of several logical tables.
    if (const std::vector<StartTableChoice> choices = startTableChoices(); choices.size() > 1) {
        QMenu* start = menu->addMenu(QStringLiteral("Start Table"));
        auto* group = new QActionGroup(start);
        for (std::size_t i = 0; i < choices.size(); ++i) {
            QAction* entry = start->addAction(choices[i].text);
            entry->setCheckable(true);
            entry->setChecked(choices[i].current);
            entry->setEnabled(!m_busy);
            group->addAction(entry);
            connect(entry, &QAction::triggered, this, [this, i] { chooseStartTable(i); });
        }
    }
    return menu;
}

frmMain::~frmMain() = default;

// ----- start-up

std::optional<std::string> frmMain::openDocument(const std::string& path) {
    settleInterruptedSave(m_dialogs, path, shownPath(fileNameOf(path)));
    auto loaded = Document::load(path);
    if (auto* document = std::get_if<Document>(&loaded)) {
        m_editor.openDocument(std::move(*document));
        return path;
    }
    const FileError& error = std::get<FileError>(loaded);
    m_dialogs.message(
        QStringLiteral("Cannot open the file %1:\n%2").arg(shownPath(error.path), qtText(fileErrorReason(error))));
    return std::nullopt;
}

std::optional<std::string> frmMain::askForDocument(const std::string& givenPath) {
    if (!givenPath.empty())
        if (auto opened = openDocument(givenPath)) return opened;
    for (;;) {
        const auto path = m_dialogs.openFile(QStringLiteral("Open ROM"), kRomFilter, QString());
        if (!path) return std::nullopt;
        if (auto opened = openDocument(localPath(*path))) return opened;
    }
}

bool frmMain::readTable(const std::string& paths) {
    const std::vector<std::string> files = tableSetPaths(paths);
    if (files.empty()) return false;
    // Only the first file is ever saved, so only its save can have been cut short.
    settleInterruptedSave(m_dialogs, files.front(), shownPath(fileNameOf(files.front())));
    auto loaded = loadTableFiles(files);
    if (const auto* error = std::get_if<TableLoadError>(&loaded)) {
        m_dialogs.message(qtText(tableLoadErrorMessage(*error)));
        return false;
    }
    LoadedTable& table = std::get<LoadedTable>(loaded);
    m_editor.setTable(std::move(table.table));
    m_tableFile = std::move(table.file);
    m_tableStamp = table.stamp;
    m_tableFullPath = files.front();
    m_tableSet = tableSetText(files);
    cmdDump->setEnabled(!m_busy);
    cmdInsert->setEnabled(!m_busy);
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const std::string& file : files) names.push_back(fileNameOf(file));
    for (const std::string& warning : tableLoadWarningMessages(table.warnings, names))
        m_dialogs.message(qtText(warning));
    return true;
}

bool frmMain::startUp(const std::string& romPath, const std::string& tablePath) {
    setWindowTitle(QStringLiteral("Tessary - No File Loaded"));
    show();
    const auto openedRom = askForDocument(romPath);
    if (!openedRom) {
        m_closing = true;
        close();
        return false;
    }
    m_romPath = *openedRom;
    updateTitle();
    const std::optional<std::string> projectTable = readProject();
    {
        const QSignalBlocker blocker(vScrHex);
        vScrHex->setRange(0, static_cast<int>(m_editor.scrollMaximum()));
        vScrHex->setValue(0);
    }

    std::optional<std::string> table;
    if (!tablePath.empty())
        table = tablePath;
    else if (projectTable)
        table = projectTable;
    else if (const std::string chosen = askForTables(); !chosen.empty())
        table = chosen;
    if (!table || !readTable(*table)) m_editor.setNoTable();

    m_editor.finishStartUp();
    if (projectTable && *projectTable == m_tableSet) applyStartTable(m_project.startTable);
    showProjectOffset();
    rememberRecent();
    return true;
}

void frmMain::reloadTable() {
    if (m_busy || !m_editor.FileLoaded()) {
        m_dialogs.beep();
        return;
    }
    // Without a table yet, the table is asked for as at the start.
    if (m_tableSet.empty()) {
        openTable();
        return;
    }
    const std::size_t start = m_editor.table() ? m_editor.table()->startTable() : 0;
    // When it cannot be read, the table in use stays.
    if (!loadTable(m_tableSet)) return;
    if (start > 0) chooseStartTable(start);
    rememberRecent();
}

QString frmMain::romFolder() const {
    const auto slash = m_romPath.rfind('/');
    return slash == std::string::npos ? QString()
                                      : QFile::decodeName(QByteArray::fromStdString(m_romPath.substr(0, slash + 1)));
}

bool frmMain::switchDocument(const std::string& path) {
    keepProject();
    const auto opened = openDocument(path);  // says why when it cannot
    if (!opened) return false;
    m_romPath = *opened;
    const std::optional<std::string> projectTable = readProject();
    // These windows hold offsets, matches and pointers of the ROM that was open: kept, they
    // would search on from an old match or show an old ROM's pointers over the new bytes.
    for (QWidget* window : std::initializer_list<QWidget*>{m_search, m_relative, m_goto, m_pointers, m_dump, m_insert})
        if (window) window->close();
    {
        const QSignalBlocker blocker(vScrHex);
        vScrHex->setRange(0, static_cast<int>(m_editor.scrollMaximum()));
        vScrHex->setValue(0);
    }
    m_editor.finishStartUp();
    updateTitle();
    if (projectTable && *projectTable != m_tableSet) loadTable(*projectTable);
    if (projectTable && *projectTable == m_tableSet) applyStartTable(m_project.startTable);
    showProjectOffset();
    return true;
}

void frmMain::openRom() {
    if (m_busy) {
        m_dialogs.beep();
        return;
    }
    if (!askToSaveEdits()) return;
    const auto chosen = m_dialogs.openFile(QStringLiteral("Open ROM"), kRomFilter, QString());
    if (chosen && switchDocument(localPath(*chosen))) rememberRecent();
}

void frmMain::openTable() {
    if (m_busy || !m_editor.FileLoaded()) {
        m_dialogs.beep();
        return;
    }
    const std::string chosen = askForTables();
    if (!chosen.empty() && loadTable(chosen)) rememberRecent();
}

std::string frmMain::askForTables() {
    std::vector<std::string> paths;
    for (const QString& path : m_dialogs.openFilesFrom(QStringLiteral("Open Table"), kTableFilter, romFolder()))
        paths.push_back(localPath(path));
    return tableSetText(paths);
}

void frmMain::openRecent(const RecentPair& pair) {
    if (m_busy) {
        m_dialogs.beep();
        return;
    }
    if (!askToSaveEdits()) return;
    if (!switchDocument(pair.rom)) return;
    // A table that cannot be read leaves the one in use, as Reload Table does.
    if (!pair.table.empty() && pair.table != m_tableSet) loadTable(pair.table);
    if (!pair.table.empty() && pair.table == m_tableSet) applyStartTable(pair.startTable);
    rememberRecent();
}

bool frmMain::loadTable(const std::string& path) {
    if (m_busy || !m_editor.FileLoaded()) {
        m_dialogs.beep();
        return false;
    }
    // The table editor holds the old table's text and would save it over the new file: it
    // closes first (asking about its edits), and a Cancel there keeps the table in use.
    if (m_table && !m_table->close()) return false;
    if (!readTable(path)) return false;
    m_editor.vScrHex_Change();
    m_editor.UpdateOffset();
    return true;
}

void frmMain::undo() {
    if (m_busy || !m_editor.undo()) m_dialogs.beep();
}

void frmMain::redo() {
    if (m_busy || !m_editor.redo()) m_dialogs.beep();
}

void frmMain::searchAgain() {
    if (m_busy || !m_search || !m_search->FoundOnce()) {
        m_dialogs.beep();
        return;
    }
    m_search->cmdSearch_Click();
}

// ----- view

void frmMain::updateTitle() {
    if (m_romPath.empty()) return;
    // A star before the name while there are edits a save would write.
    const QString mark = m_editor.document().modified() ? QStringLiteral("*") : QString();
    setWindowTitle(QStringLiteral("Tessary - ") + mark + shownPath(fileNameOf(m_romPath)));
}

void frmMain::syncView() {
    updateTitle();
    showSelection();
    if (m_rowOffsets) {
        QStringList rows;
        for (const std::u32string& text : rowOffsetTexts(m_editor.Offset(), m_editor.HexFile().size()))
            rows << qtText(text);
        m_rowOffsets->setRows(rows);
    }
    lblBytes->setText(qtText(m_editor.lblBytes()));
    if (vScrHex->value() != m_editor.scrollValue()) {
        const QSignalBlocker blocker(vScrHex);
        vScrHex->setValue(static_cast<int>(m_editor.scrollValue()));
    }
}

void frmMain::showSelection() {
    const SelectionMarks marks = selectionMarks(m_editor);
    m_hexBox.showMark(marks.hex.start, marks.hex.length);
    m_textBox.showMark(marks.text.start, marks.text.length);
}

std::optional<SelectionPane> frmMain::focusedPane() const {
    // Copy, paste and select act on a pane only: with a button focused, a paste has no pane to
    // read the clipboard through.
    if (focusWidget() == txtTable) return SelectionPane::Text;
    if (focusWidget() == txtHex) return SelectionPane::Hex;
    return std::nullopt;
}

void frmMain::copySelection() {
    const auto pane = focusedPane();
    const std::u32string text = pane ? copyText(m_editor, *pane) : std::u32string();
    if (text.empty()) {
        m_dialogs.beep();
        return;
    }
    m_clipboard->setText(qtText(text));
}

void frmMain::pasteClipboard() {
    const QString clipboard = m_clipboard->text();
    const auto focused = focusedPane();
    if (m_busy || !m_editor.FileLoaded() || clipboard.isEmpty() || !focused) {
        m_dialogs.beep();
        return;
    }
    const SelectionPane pane = *focused;
    const PasteBytes paste = pane == SelectionPane::Hex ? hexPasteBytes(coreText(clipboard))
                                                        : tablePasteBytes(coreText(clipboard), m_editor.table());
    if (paste.bytes.empty()) {
        m_dialogs.message(qtText(pasteNothingMessage(pane)));
        return;
    }
    if (pasteOffset(m_editor) >= m_editor.HexFile().size()) {
        m_dialogs.message(
            QStringLiteral("Nothing was pasted: the caret is after the file's last byte, and a paste "
                           "never changes the file's length."));
        return;
    }
    const std::string question = pasteQuestion(pane, paste);
    if (!question.empty() && m_dialogs.askYesNo(qtText(question)) != Answer::Yes) return;
    const std::string overrun = pasteOverrunQuestion(m_editor, paste.bytes.size());
    if (!overrun.empty() && m_dialogs.askYesNo(qtText(overrun)) != Answer::Yes) return;
    pasteBytes(m_editor, paste.bytes);
    showSelection();
}

void frmMain::selectPage() {
    if (!m_editor.FileLoaded()) return;
    if (!focusedPane()) {
        m_dialogs.beep();
        return;
    }
    tessary::selectPage(m_editor);
    showSelection();
}

void frmMain::vScrHex_Change() { m_editor.vScrHex_Change(); }

void frmMain::UpdateOffset() { m_editor.UpdateOffset(); }

QWidget& frmMain::pane(Pane which) {
    if (which == Pane::Hex) return *txtHex;
    return *txtTable;
}

void frmMain::pageBy(int pages) { scrollRows(pages * 16); }

void frmMain::scrollRows(int rows) { m_editor.setScrollValue(m_editor.scrollValue() + rows); }

// ----- commands

bool frmMain::saveDocument() {
    // Whatever the outcome, the title's mark follows what is left unsaved.
    struct TitleAfter {
        frmMain& main;
        ~TitleAfter() { main.updateTitle(); }
    } titleAfter{*this};
    Document& document = m_editor.document();
    // A file changed or removed behind the program's back is only overwritten or made
    // again when the user says so; No keeps the edits, unsaved.
    bool recreate = false;
    switch (document.diskChange()) {
        case DiskChange::None: break;
        case DiskChange::Changed:
            if (!overwriteChangedFile(m_dialogs, shownPath(fileNameOf(m_romPath)))) return false;
            break;
        case DiskChange::Deleted:
            if (!recreateDeletedFile(m_dialogs, shownPath(fileNameOf(m_romPath)))) return false;
            recreate = true;
            break;
    }
    if (auto error = document.save(recreate)) {
        if (error->left == FileLeft::NewContent) {
            // Saved: the message is a warning.
            m_dialogs.message(QStringLiteral("%1:\n%2").arg(shownPath(error->path), qtText(fileErrorReason(*error))));
            return true;
        }
        m_dialogs.message(
            QStringLiteral("Cannot save %1:\n%2").arg(shownPath(error->path), qtText(fileErrorReason(*error))));
        return false;
    }
    return true;
}

void frmMain::cmdSave_Click() {
    if (m_busy || !m_editor.FileLoaded()) return;
    if (saveDocument()) keepProject();
}

bool frmMain::askToSaveEdits() {
    if (!m_editor.document().modified()) return true;
    const Answer answer =
        m_dialogs.askYesNoCancel(QStringLiteral("Save changes to %1?").arg(shownPath(fileNameOf(m_romPath))));
    if (answer == Answer::Cancel) return false;
    return answer == Answer::No || saveDocument();
}

bool frmMain::prepareClose() {
    if (m_busy) {
        m_dialogs.beep();
        return false;
    }
    if (!askToSaveEdits()) return false;
    // The table editor asks its own question as it closes; a failed table save keeps the
    // program open with the editor's text.
    if (m_table && !m_table->close()) return false;
    for (QWidget* window :
         std::initializer_list<QWidget*>{m_about, m_search, m_relative, m_goto, m_pointers, m_dump, m_insert})
        if (window) window->close();
    keepProject();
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

bool frmMain::showOffset(std::size_t offset) {
    frmGoto& go = gotoWindow();
    go.txtOffset->setText(QString::number(static_cast<qulonglong>(offset)));
    go.OptDec->setChecked(true);
    return go.cmdGo_Click();
}

void frmMain::showPointerTables() {
    if (m_busy || !m_editor.FileLoaded()) return;
    if (!m_pointers) m_pointers = new frmPointers(*this, m_project);
    m_pointers->show();
    m_pointers->raise();
    m_pointers->activateWindow();
}

void frmMain::cmdSearch_Click() {
    if (!m_busy) showWindow(m_search, *this);
}

void frmMain::cmdRelative_Click() {
    if (!m_busy) showWindow(m_relative, *this);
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
    for (QPushButton* button : {cmdSave, cmdTable, cmdClose, cmdGoTo, cmdSearch, cmdAbout, cmdRelative})
        button->setEnabled(!busy);
    cmdDump->setEnabled(!busy && m_editor.TableLoaded());
    cmdInsert->setEnabled(!busy && m_editor.TableLoaded());
    m_reloadAction->setEnabled(!busy);
}

std::optional<std::u32string> frmMain::SaveTable(const std::u32string& editorText) {
    const std::string& path = m_tableFullPath;
    // Another program's change to the table since it was read or saved is overwritten only
    // when the user says so; No keeps the editor's text, unsaved. Something at the path that
    // is no file is left to the save to refuse.
    const auto now = stampOf(path);
    std::error_code ignored;
    if (m_tableStamp && now && *now != *m_tableStamp && std::filesystem::is_regular_file(path, ignored) &&
        !overwriteChangedFile(m_dialogs, shownPath(fileNameOf(path))))
        return std::nullopt;
    // Nothing left at the path: made again only when the user says so, as the ROM is.
    if (m_tableStamp && !now && !std::filesystem::exists(std::filesystem::symlink_status(path, ignored)) &&
        !recreateDeletedFile(m_dialogs, shownPath(fileNameOf(path))))
        return std::nullopt;
    // Bytes that the next start would read as another table are asked about first.
    const std::optional<TableSaveQuestion> question = tableSaveQuestion(editorText, m_tableFile);
    if (question && m_dialogs.askYesNo(qtText(question->text)) != Answer::Yes) return std::nullopt;
    const TableFileText& kept = question ? question->instead : m_tableFile;
    auto saved = saveTableFile(path, editorText, kept);
    // The program's own writes (a failure's putting back included) are no change on disk.
    m_tableStamp = stampOf(path);
    if (const auto* error = std::get_if<FileError>(&saved)) {
        auto warned = error->left == FileLeft::NewContent ? prepareTableSave(editorText, kept) : std::nullopt;
        const QString text = warned ? QStringLiteral("%1:\n%2") : QStringLiteral("Cannot save the table file %1:\n%2");
        m_dialogs.message(text.arg(shownPath(error->path), qtText(fileErrorReason(*error))));
        if (!warned) return std::nullopt;
        saved = std::move(*warned);
    }
    auto& result = std::get<TableSaveResult>(saved);
    m_tableFile = std::move(result.written);
    m_editor.mutableTable().setTxtTempTable(result.shownText);
    return std::move(result.shownText);
}

QString frmMain::TablePath() const {
    QString shown;
    for (const std::string& path : tableSetPaths(m_tableSet))
        shown += (shown.isEmpty() ? QString() : QStringLiteral(" + ")) + shownPath(fileNameOf(path));
    return shown;
}

std::vector<std::string> frmMain::tableOtherPaths() const {
    std::vector<std::string> paths = tableSetPaths(m_tableSet);
    if (!paths.empty()) paths.erase(paths.begin());
    return paths;
}

std::vector<frmMain::StartTableChoice> frmMain::startTableChoices() const {
    std::vector<StartTableChoice> choices;
    const CharTable* table = m_editor.table();
    const StandardTable* standard = table ? table->standard() : nullptr;
    if (!standard) return choices;
    const std::vector<std::string> files = tableSetPaths(m_tableSet);
    choices.resize(standard->tables().size());
    for (const LogicalTable& logical : standard->tables()) {
        StartTableChoice& choice = choices[logical.order];
        if (!logical.ids.empty()) {
            choice.text = QStringLiteral("@") + qtText(logical.ids.front());
        } else {
            const QString file = logical.file < files.size() ? shownPath(fileNameOf(files[logical.file])) : QString();
            choice.text = QStringLiteral("(no ID) in %1").arg(file);
        }
        choice.current = logical.order == table->startTable();
    }
    return choices;
}

void frmMain::chooseStartTable(std::size_t order) {
    if (m_busy || !m_editor.table()) {
        m_dialogs.beep();
        return;
    }
    m_editor.setTable(m_editor.table()->withStartTable(order));
    m_editor.vScrHex_Change();
    m_editor.UpdateOffset();
    rememberRecent();
}

void frmMain::applyStartTable(std::size_t order) {
    const CharTable* table = m_editor.table();
    if (!table || order == table->startTable()) return;
    // A table changed since has fewer tables: it starts at its own.
    if (!table->standard() || order >= table->standard()->tables().size()) return;
    chooseStartTable(order);
}

FrmAbout* frmMain::aboutWindow() const { return m_about; }
FrmTable* frmMain::tableWindow() const { return m_table; }
frmSearch* frmMain::searchWindow() const { return m_search; }
frmPointers* frmMain::pointersWindow() const { return m_pointers; }
FrmRelative* frmMain::relativeWindow() const { return m_relative; }
FrmDump* frmMain::dumpWindow() const { return m_dump; }
frmInsert* frmMain::insertWindow() const { return m_insert; }
frmGoto* frmMain::gotoWindowIfOpen() const { return m_goto; }

}  // namespace tessary
