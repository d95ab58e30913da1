// The main window's menu bar. Each command is one QAction: the menu entry, its key, the
// button's tooltip and the text pane's menu all use it, so they never disagree.
#include <QAction>
#include <QEvent>
#include <QMenuBar>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/frm_main.h"
#include "core/table_load.h"
#include "core/zoom.h"
#include "ui/qt_convert.h"

namespace tessary {
namespace {

// Keeps an action enabled exactly while its button is: a command whose button is greyed
// out (busy, no table) does nothing from its menu entry or key either.
class EnabledLikeButton : public QObject {
public:
    EnabledLikeButton(QAction* action, QPushButton* button) : QObject(action), m_action(action), m_button(button) {
        button->installEventFilter(this);
        action->setEnabled(button->isEnabled());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_button && event->type() == QEvent::EnabledChange) m_action->setEnabled(m_button->isEnabled());
        return false;
    }

private:
    QAction* m_action;
    QPushButton* m_button;
};

// The pairs are kept in the settings as text of hex digits: any path's bytes survive.
const QString kRecentKey = QStringLiteral("recent-rom-and-table");
const QString kZoomKey = QStringLiteral("zoom-percent");
const QString kRowOffsetsKey = QStringLiteral("row-offsets");

QFont scaledFont(QFont font, double factor) {
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0)
        font.setPixelSize(static_cast<int>(std::lround(font.pixelSize() * factor)));
    return font;
}

QRect scaledRect(const QRect& rect, double factor) {
    const auto scale = [factor](int value) { return static_cast<int>(std::lround(value * factor)); };
    return {scale(rect.x()), scale(rect.y()), scale(rect.width()), scale(rect.height())};
}

}  // namespace

std::vector<RecentPair> frmMain::recentPairs() {
    return decodeRecentPairs(m_dialogs.remembered(kRecentKey).toStdString());
}

void frmMain::rememberRecent() {
    if (m_romPath.empty()) return;
    const auto list = withRecent(
        recentPairs(), RecentPair{m_romPath, m_tableSet, m_editor.table() ? m_editor.table()->startTable() : 0});
    m_dialogs.remember(kRecentKey, QString::fromStdString(encodeRecentPairs(list)));
}

void frmMain::zoomIn() { setZoom(zoomedIn(m_zoom)); }

void frmMain::zoomOut() { setZoom(zoomedOut(m_zoom)); }

void frmMain::zoomReset() { setZoom(kZoomSmallest); }

QMenu* frmMain::hexPaneMenu() {
    auto* menu = new QMenu(this);
    menu->addAction(m_copyAction);
    menu->addAction(m_pasteAction);
    menu->addAction(m_selectPageAction);
    menu->addSeparator();
    menu->addAction(m_rowOffsetsAction);
    return menu;
}

void frmMain::setRowOffsetsShown(bool shown) {
    m_rowOffsetsAction->setChecked(shown);
    if (shown == m_rowOffsetsShown) return;
    m_rowOffsetsShown = shown;
    m_dialogs.remember(kRowOffsetsKey, shown ? QStringLiteral("1") : QStringLiteral("0"));
    applyZoom();
}

void frmMain::setZoom(int percent) {
    if (percent == m_zoom) return;
    m_zoom = percent;
    m_dialogs.remember(kZoomKey, QString::fromStdString(zoomText(percent)));
    applyZoom();
}

// Places and fonts scale together, so the window keeps its proportions: the hex pane still
// holds 16 cells to a row and the text pane's rows stay beside them. The zoom is on top of
// the desktop's own scale, which Qt applies to every pixel here.
void frmMain::applyZoom() {
    const double factor = m_zoom / 100.0;
    // The row-offset column takes room at the left: the panes and the scroll bar move right
    // and the window grows by its width; the buttons keep their places.
    const int column = m_rowOffsetsShown ? m_rowOffsetsWidth : 0;
    for (const ZoomBase& base : m_zoomBase) {
        if (auto* pane = qobject_cast<QtPane*>(base.widget))
            pane->setScale(factor);
        else
            base.widget->setFont(scaledFont(base.font, factor));
        const bool besideColumn = base.widget == txtHex || base.widget == txtTable || base.widget == vScrHex;
        base.widget->setGeometry(scaledRect(base.geometry.translated(besideColumn ? column : 0, 0), factor));
    }
    const QRect hexBase = std::find_if(m_zoomBase.begin(), m_zoomBase.end(), [this](const ZoomBase& base) {
                              return base.widget == txtHex;
                          })->geometry;
    m_rowOffsets->setGeometry(scaledRect(QRect(0, hexBase.y(), column, hexBase.height()), factor));
    m_rowOffsets->setVisible(m_rowOffsetsShown);
    const QSize client(static_cast<int>(std::lround((m_clientBase.width() + column) * factor)),
                       static_cast<int>(std::lround(m_clientBase.height() * factor)));
    clientArea->setFixedSize(client);
    // The window grows by the bar's height; the client area keeps its size below it.
    menuBar->setFont(scaledFont(m_menuFontBase, factor));
    const int barHeight = menuBar->sizeHint().height();
    menuBar->setGeometry(0, 0, client.width(), barHeight);
    clientArea->move(0, barHeight);
    setFixedSize(client.width(), client.height() + barHeight);
    showSelection();
}

void frmMain::fillRecentMenu() {
    m_recentMenu->clear();
    const std::vector<RecentPair> pairs = recentPairs();
    if (pairs.empty()) m_recentMenu->addAction(QStringLiteral("No recent files"))->setEnabled(false);
    int number = 0;
    for (const RecentPair& pair : pairs) {
        // A '&' in a name is shown, not taken for the entry's key.
        auto shown = [](const std::string& path) {
            return shownPath(path).replace(QLatin1Char('&'), QStringLiteral("&&"));
        };
        QString text = QStringLiteral("&%1 %2").arg(++number).arg(shown(pair.rom));
        QString tables;
        for (const std::string& table : tableSetPaths(pair.table))
            tables += (tables.isEmpty() ? QString() : QStringLiteral(" + ")) + shown(fileNameOf(table));
        if (!tables.isEmpty()) text += QStringLiteral(" with %1").arg(tables);
        QAction* entry = m_recentMenu->addAction(text);
        connect(entry, &QAction::triggered, this, [this, pair] { openRecent(pair); });
    }
}

QAction* frmMain::addCommand(QMenu* menu, const QString& text, const QList<QKeySequence>& keys,
                             std::function<void()> run, QPushButton* button) {
    auto* action = new QAction(text, this);
    action->setShortcuts(keys);
    // The keys act only while the focus is in the main window itself (a pane, a button): a
    // tool window is a window of its own, and a key typed there must never save, close,
    // undo or reload anything here. Qt's WindowShortcut would also fire from a tool window
    // whose parent this is. No key is one a pane types or moves with.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Another command ends the word being typed: the next typed byte is an undo step of its own.
    connect(action, &QAction::triggered, this, [this, run = std::move(run)] {
        m_editor.endTyping();
        run();
    });
    addAction(action);  // the keys belong to the window, not only to the menu
    if (menu) menu->addAction(action);
    if (button) {
        QStringList names;
        for (const QKeySequence& key : keys) names << key.toString(QKeySequence::NativeText);
        if (!names.isEmpty())
            button->setToolTip(QStringLiteral("%1 (%2)").arg(button->text(), names.join(QStringLiteral(", "))));
        new EnabledLikeButton(action, button);
        connect(button, &QPushButton::clicked, this, [this] { m_editor.endTyping(); });
    }
    return action;
}

void frmMain::addMenus() {
    menuBar = new QMenuBar(this);
    // In the window, not the desktop's global menu: the window's height must not depend on
    // the desktop.
    menuBar->setNativeMenuBar(false);
    // No mnemonics on the bar's titles: the bar would grab Alt+letter as window shortcuts,
    // which also fire while one of the tool windows is active.
    QMenu* file = menuBar->addMenu(QStringLiteral("File"));
    QMenu* edit = menuBar->addMenu(QStringLiteral("Edit"));
    QMenu* search = menuBar->addMenu(QStringLiteral("Search"));
    QMenu* script = menuBar->addMenu(QStringLiteral("Script"));
    QMenu* tools = menuBar->addMenu(QStringLiteral("Tools"));
    QMenu* view = menuBar->addMenu(QStringLiteral("View"));
    QMenu* help = menuBar->addMenu(QStringLiteral("Help"));

    addCommand(file, QStringLiteral("Open ROM..."), {QKeySequence(Qt::CTRL | Qt::Key_O)}, [this] { openRom(); });
    addCommand(file, QStringLiteral("Open Table..."), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
               [this] { openTable(); });
    m_recentMenu = file->addMenu(QStringLiteral("Recent"));
    connect(m_recentMenu, &QMenu::aboutToShow, this, &frmMain::fillRecentMenu);
    file->addSeparator();
    addCommand(
        file, QStringLiteral("Save"), {QKeySequence(Qt::CTRL | Qt::Key_S)}, [this] { cmdSave_Click(); }, cmdSave);
    file->addSeparator();
    addCommand(
        file, QStringLiteral("Close"), {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_Q)},
        [this] { cmdClose_Click(); }, cmdClose);

    addCommand(edit, QStringLiteral("Undo"), {QKeySequence(Qt::CTRL | Qt::Key_Z)}, [this] { undo(); });
    addCommand(edit, QStringLiteral("Redo"),
               {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
               [this] { redo(); });
    edit->addSeparator();
    m_copyAction =
        addCommand(edit, QStringLiteral("Copy"), {QKeySequence(Qt::CTRL | Qt::Key_C)}, [this] { copySelection(); });
    m_pasteAction =
        addCommand(edit, QStringLiteral("Paste"), {QKeySequence(Qt::CTRL | Qt::Key_V)}, [this] { pasteClipboard(); });
    m_selectPageAction =
        addCommand(edit, QStringLiteral("Select Page"), {QKeySequence(Qt::CTRL | Qt::Key_A)}, [this] { selectPage(); });

    addCommand(
        search, QStringLiteral("Go to Offset..."), {QKeySequence(Qt::CTRL | Qt::Key_G)}, [this] { cmdGoTo_Click(); },
        cmdGoTo);
    addCommand(
        search, QStringLiteral("Search..."), {QKeySequence(Qt::CTRL | Qt::Key_F)}, [this] { cmdSearch_Click(); },
        cmdSearch);
    addCommand(search, QStringLiteral("Search Again"), {QKeySequence(Qt::Key_F3)}, [this] { searchAgain(); });
    addCommand(
        search, QStringLiteral("Relative Search..."), {QKeySequence(Qt::CTRL | Qt::Key_R)},
        [this] { cmdRelative_Click(); }, cmdRelative);

    addCommand(
        script, QStringLiteral("Script Dump..."), {QKeySequence(Qt::CTRL | Qt::Key_D)}, [this] { cmdDump_Click(); },
        cmdDump);
    addCommand(
        script, QStringLiteral("Script Insert..."), {QKeySequence(Qt::CTRL | Qt::Key_I)}, [this] { cmdInsert_Click(); },
        cmdInsert);

    addCommand(
        tools, QStringLiteral("Edit Table File"), {QKeySequence(Qt::CTRL | Qt::Key_T)}, [this] { cmdTable_Click(); },
        cmdTable);
    m_reloadAction =
        addCommand(tools, QStringLiteral("Reload Table"), {QKeySequence(Qt::Key_F5)}, [this] { reloadTable(); });
    addCommand(tools, QStringLiteral("Pointer Tables..."), {QKeySequence(Qt::CTRL | Qt::Key_P)},
               [this] { showPointerTables(); });
    addCommand(tools, QStringLiteral("Add Bookmark..."), {QKeySequence(Qt::CTRL | Qt::Key_B)},
               [this] { addBookmark(); });
    tools->addSeparator();
    m_createPatchAction = addCommand(tools, QStringLiteral("Create Patch..."),
                                     {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)}, [this] { createPatch(); });
    m_applyPatchAction = addCommand(tools, QStringLiteral("Apply Patch..."),
                                    {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)}, [this] { applyPatch(); });

    addCommand(
        view, QStringLiteral("Load Font..."), {}, [] {}, cmdFonts);
    m_rowOffsetsAction = addCommand(view, QStringLiteral("Row Offsets"), {},
                                    [this] { setRowOffsetsShown(m_rowOffsetsAction->isChecked()); });
    m_rowOffsetsAction->setCheckable(true);
    view->addSeparator();
    addCommand(view, QStringLiteral("Zoom In"),
               {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}, [this] { zoomIn(); });
    addCommand(view, QStringLiteral("Zoom Out"), {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, [this] { zoomOut(); });
    addCommand(view, QStringLiteral("Actual Size"), {QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { zoomReset(); });

    addCommand(
        help, QStringLiteral("About"), {QKeySequence(Qt::Key_F1)}, [this] { cmdAbout_Click(); }, cmdAbout);

    // Every control's place and font as laid out, which the zoom scales; then the zoom kept
    // from the last run.
    m_clientBase = clientArea->size();
    m_menuFontBase = menuBar->font();
    for (QWidget* child : clientArea->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        m_zoomBase.push_back({child, child->geometry(), child->font()});
    m_rowOffsets = new QtRowOffsets(*txtHex, clientArea);
    m_rowOffsets->hide();
    m_rowOffsetsWidth = m_rowOffsets->naturalWidth();
    m_rowOffsetsShown = m_dialogs.remembered(kRowOffsetsKey) == QLatin1String("1");
    m_rowOffsetsAction->setChecked(m_rowOffsetsShown);
    m_zoom = zoomFromText(m_dialogs.remembered(kZoomKey).toStdString());
    applyZoom();

    txtHex->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(txtHex, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        std::unique_ptr<QMenu> menu(hexPaneMenu());
        menu->exec(txtHex->viewport()->mapToGlobal(position));
    });

    // The text pane's menu: the selection's commands, then the patches and the table's reload.
    txtTable->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(txtTable, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        std::unique_ptr<QMenu> menu(textPaneMenu(position));
        menu->exec(txtTable->viewport()->mapToGlobal(position));
    });
}

}  // namespace tessary
