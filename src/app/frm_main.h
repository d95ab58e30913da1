#pragma once
// The main window: the document's one window. It owns the rules (Editor), the two panes,
// the scroll bar and every other window of the program, which it creates when first needed.
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/editor.h"
#include "core/recent_files.h"
#include "core/table_save.h"
#include "pointers/project_file.h"
#include "ui/clipboard.h"
#include "ui/dialog_service.h"
#include "ui/qt_clipboard.h"
#include "ui/qt_pane.h"
#include "ui/qt_row_offsets.h"
#include "ui/qt_text_box.h"
#include "ui/window_host.h"

namespace tessary {

class FrmAbout;
class FrmTable;
class frmGoto;
class frmSearch;
class frmPointers;
class FrmRelative;
class FrmDump;
class frmInsert;

class frmMain : public QWidget, public WindowHost {
    Q_OBJECT
public:
    explicit frmMain(DialogService& dialogs, QWidget* parent = nullptr);
    ~frmMain() override;

    // The start-up: shows the window, asks for the image and the table, draws the first
    // page. Returns false when the user cancelled the image dialog (the program ends).
    // A path given (from the command line) is opened without its dialog; when it cannot be
    // read the user is told and, for the image, asked with the dialog as usual.
    bool startUp(const std::string& romPath = {}, const std::string& tablePath = {});

    // Open ROM... (Ctrl+O): another ROM in place of the open one, after the question about
    // unsaved edits that Close asks; one that cannot be opened leaves the open one as it is.
    void openRom();
    // Open Table... (Ctrl+Shift+O): another table, read as Reload Table reads one; its dialog
    // starts in the ROM's folder until it has a folder of its own. Several files chosen are
    // read as one table, the first of them (in the dialog's file name box) the start file.
    void openTable();
    // File > Recent: a ROM and the table it was used with, opened together.
    void openRecent(const RecentPair& pair);
    // The pairs File > Recent offers, newest first; the menu itself, filled as it opens.
    std::vector<RecentPair> recentPairs();
    QMenu* recentMenu() const { return m_recentMenu; }

    // Reads the table's files again (F5), or asks for one when there is none; when they
    // cannot be read the user is told and the table in use stays. The start table chosen
    // stays when the table still has it.
    void reloadTable();
    // The table's logical tables as the Start Table menu lists them, in file order: the
    // first ID, or "(no ID)" and the file; the one reading starts in checked.
    struct StartTableChoice {
        QString text;
        bool current = false;
    };
    std::vector<StartTableChoice> startTableChoices() const;
    // Reads from the start of each string in another of the table's logical tables (its
    // place in the files): the page, caret, search, dump and insert.
    void chooseStartTable(std::size_t order);
    // The start table a reopen recalls (Recent, the project), when the table still has it.
    void applyStartTable(std::size_t order);
    // Ctrl+Z, Ctrl+Y: undo or redo one edit; a beep when there is none.
    void undo();
    void redo();
    // F3: the Search window's next match, when it has found one.
    void searchAgain();
    // Create Patch... (Ctrl+Shift+P): a BPS or IPS patch from the original ROM the user
    // chooses to the document as shown. Apply Patch... (Ctrl+Shift+A): a patch applied to
    // the document as one step of the history.
    void createPatch();
    void applyPatch();
    // Edit > Copy (Ctrl+C), Paste (Ctrl+V), Select Page (Ctrl+A), on the byte selection in the
    // pane that has (or last had) the focus: copy gives the bytes as that pane shows them,
    // paste writes clipboard text over the bytes from the selection or the caret, as typing
    // in that pane would, never past the file's end, as one undo step.
    void copySelection();
    void pasteClipboard();
    void selectPage();
    // View > Zoom In (Ctrl++, Ctrl+=), Zoom Out (Ctrl+-), Actual Size (Ctrl+0): the whole
    // window, fonts and places together, from 100 % to 300 %, kept for the next run.
    void zoomIn();
    void zoomOut();
    void zoomReset();
    int zoom() const { return m_zoom; }

    // View > Row Offsets (also in the hex pane's right-click menu): a column left of the hex
    // pane with each row's file offset; off until chosen, kept for the next run.
    void setRowOffsetsShown(bool shown);
    bool rowOffsetsShown() const { return m_rowOffsetsShown; }
    QtRowOffsets* rowOffsets() const { return m_rowOffsets; }
    // The hex pane's context menu (Copy, Paste, Select Page, Row Offsets); the caller owns it.
    QMenu* hexPaneMenu();

    // The desktop's clipboard unless a test gives another.
    void setClipboard(Clipboard& clipboard) { m_clipboard = &clipboard; }

    // The text pane's context menu (Copy, Paste, Select Page, the patches, Reload Table);
    // the caller owns it.
    QMenu* textPaneMenu(const QPoint& position);

    // What the tool windows are given (WindowHost).
    Editor& editor() override { return m_editor; }
    DialogService& dialogs() override { return m_dialogs; }
    QWidget& hostWindow() override { return *this; }
    QWidget& pane(Pane which) override;
    void UpdateOffset() override;
    // Through the Go to Offset window, as Search has always shown its matches.
    bool showOffset(std::size_t offset) override;
    std::optional<std::u32string> SaveTable(const std::u32string& editorText) override;
    const std::string& tableFullPath() const override { return m_tableFullPath; }
    std::vector<std::string> tableOtherPaths() const override;
    // path: one table file, or several as tableSetText joins them.
    bool loadTable(const std::string& path) override;
    bool busy() const override { return m_busy; }

    // Redraws the page from the scroll value.
    void vScrHex_Change();
    // Display name of the table file (bare name; "a.tbl + b.tbl" for several); empty without a table.
    QString TablePath() const;
    // The ROM's path as the system names it.
    const std::string& RomPath() const { return m_romPath; }

    // The Go to Offset window, created hidden when it does not exist (showOffset uses it).
    frmGoto& gotoWindow();

    // Controls, public for the tests. The menu bar is above the client area, which holds
    // every other control at its given place.
    QMenuBar* menuBar = nullptr;
    QWidget* clientArea;
    QtPane* txtHex;
    QtPane* txtTable;
    QScrollBar* vScrHex;
    QLabel* lblBytes;
    QPushButton* cmdSave;
    QPushButton* cmdTable;
    QPushButton* cmdFonts;
    QPushButton* cmdDump;
    QPushButton* cmdInsert;
    QPushButton* cmdClose;
    QPushButton* cmdGoTo;
    QPushButton* cmdSearch;
    QPushButton* cmdAbout;
    QPushButton* cmdRelative;

    // Button handlers.
    void cmdSave_Click();
    // Returns false when the user chose to keep working (Cancel, or a failed save).
    bool cmdClose_Click();
    void cmdTable_Click();
    void cmdGoTo_Click();
    void showPointerTables();
    void cmdSearch_Click();
    void cmdDump_Click();
    void cmdInsert_Click();
    void cmdAbout_Click();
    void cmdRelative_Click();

    // Windows that are open (null when not).
    FrmAbout* aboutWindow() const;
    FrmTable* tableWindow() const;
    frmSearch* searchWindow() const;
    frmPointers* pointersWindow() const;
    FrmRelative* relativeWindow() const;
    FrmDump* dumpWindow() const;
    frmInsert* insertWindow() const;
    frmGoto* gotoWindowIfOpen() const;

    // What is kept for the open ROM in its project file (pointer tables, bookmarks...).
    Project& project() { return m_project; }
    // Ctrl+B: a bookmark at the caret, under a name the user gives.
    void addBookmark();

    // True once Close has run to its end (the program is ending).
    bool closed() const { return m_closed; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setBusy(bool busy) override;
    void syncView();
    void showSelection();
    void setZoom(int percent);
    void applyZoom();
    // The pane with the focus, if either has it.
    std::optional<SelectionPane> focusedPane() const;
    void updateTitle();
    bool saveDocument();
    bool prepareClose();
    // The question about unsaved edits; false when the user chose to keep working.
    bool askToSaveEdits();
    // Opens another ROM in place of the open one; false (after a message) when it cannot.
    bool switchDocument(const std::string& path);
    void rememberRecent();
    // The open ROM's project file (frm_main_project.cpp): read as the ROM opens, the table it
    // names returned; written when the ROM is saved or left.
    std::optional<std::string> readProject();
    void showProjectOffset();
    void keepProject();
    std::size_t caretOffset();
    // The original ROM Create Patch offers first.
    void rememberOriginal(const std::string& path);
    void fillRecentMenu();
    QString romFolder() const;
    void pageBy(int pages);
    void scrollRows(int rows);
    std::optional<std::string> openDocument(const std::string& path);
    std::optional<std::string> askForDocument(const std::string& givenPath);
    // The Open Table dialog: the files chosen, as tableSetText joins them; empty on Cancel.
    std::string askForTables();
    // Reads the table (one path or a tableSetText); false (after a message) when it cannot be read.
    bool readTable(const std::string& paths);
    // The menu bar and the one action per command the menus, the keys, the buttons' tooltips
    // and the text pane's menu share (frm_main_menu.cpp).
    void addMenus();
    QAction* addCommand(QMenu* menu, const QString& text, const QList<QKeySequence>& keys, std::function<void()> run,
                        QPushButton* button = nullptr);
    // After the question, a patched ROM that cannot replace the open one's bytes (another
    // length) goes to a new file the user names.
    void writePatchedFile(const ByteBuffer& patched, const QString& patchName, const QString& question);

    DialogService& m_dialogs;
    QtClipboard m_desktopClipboard;
    Clipboard* m_clipboard = &m_desktopClipboard;
    QtTextBox m_hexBox;
    QtTextBox m_textBox;
    Editor m_editor;
    // Paths as the system's bytes, as given on the command line or chosen in a dialog.
    std::string m_romPath;
    std::string m_tableFullPath;  // the first of the table's files, the one the table editor edits
    std::string m_tableSet;       // all of them (tableSetText), as Recent and the project keep them
    // The table file's lines with their own line ends, as read or last saved.
    TableFileText m_tableFile;
    // The table file as read or last written, to tell another program's change to it.
    std::optional<FileStamp> m_tableStamp;
    Project m_project;
    std::string m_projectText;      // the project file as read or last written
    bool m_projectIgnored = false;  // damaged or newer: never written over
    bool m_busy = false;
    bool m_closed = false;
    bool m_closing = false;
    QAction* m_reloadAction = nullptr;
    // Every control's place and font at 100 %, which the zoom scales.
    struct ZoomBase {
        QWidget* widget;
        QRect geometry;
        QFont font;
    };
    std::vector<ZoomBase> m_zoomBase;
    QSize m_clientBase;
    QFont m_menuFontBase;
    int m_zoom = 100;
    QtRowOffsets* m_rowOffsets = nullptr;
    QAction* m_rowOffsetsAction = nullptr;
    bool m_rowOffsetsShown = false;
    int m_rowOffsetsWidth = 0;  // at 100 %
    QAction* m_copyAction = nullptr;
    QAction* m_pasteAction = nullptr;
    QAction* m_selectPageAction = nullptr;
    QMenu* m_recentMenu = nullptr;
    QAction* m_createPatchAction = nullptr;
    QAction* m_applyPatchAction = nullptr;

    QPointer<FrmAbout> m_about;
    QPointer<FrmTable> m_table;
    QPointer<frmGoto> m_goto;
    QPointer<frmPointers> m_pointers;
    QPointer<frmSearch> m_search;
    QPointer<FrmRelative> m_relative;
    QPointer<FrmDump> m_dump;
    QPointer<frmInsert> m_insert;
};

}  // namespace tessary
