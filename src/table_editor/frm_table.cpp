#include "table_editor/frm_table.h"

#include <QApplication>
#include <QCloseEvent>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QShortcut>
#include <algorithm>

#include "core/editor.h"
#include "ui/dialog_service.h"
#include "ui/qt_convert.h"
#include "ui/qt_focus.h"
#include "ui/qt_units.h"
#include "ui/window_host.h"

namespace tessary {

FrmTable::FrmTable(WindowHost& host)
    : QWidget(&host.hostWindow(), kToolWindowFlags), txtTblFile(new QPlainTextEdit(this)), m_host(host) {
    setAttribute(Qt::WA_DeleteOnClose);
    closeOnEscape(this);
    setWindowTitle(QStringLiteral("Table File"));
    txtTblFile->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtTblFile->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtTblFile->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The frame is not known before the window is shown, so the outer size is given to
    // the client area; without window decorations the two are the same.
    resize(twipsToPixels(5100, this), twipsToPixels(3855, this));
    txtTblFile->setGeometry(rect());
    connect(qApp, &QApplication::focusChanged, this, &FrmTable::onFocusChanged);
    markKeepsFocus(this);
    // Ctrl+S here saves the table, the file this window edits, never the ROM.
    auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    save->setContext(Qt::WidgetWithChildrenShortcut);
    connect(save, &QShortcut::activated, this, &FrmTable::saveNow);
}

// The base destructor hides the window, which moves the focus: by then this part is gone.
FrmTable::~FrmTable() { disconnect(qApp, nullptr, this, nullptr); }

void FrmTable::openForEditing() {
    if (!m_host.editor().TableLoaded()) return;
    EditTable = true;
    const std::string& path = m_host.tableFullPath();
    // The caption also says how the file was read, so a wrong guess is seen at once, and
    // which files the table was read with, which this window does not edit.
    QString others;
    for (const std::string& other : m_host.tableOtherPaths())
        others += QStringLiteral(", ") + shownPath(fileNameOf(other));
    setWindowTitle((path.empty() ? QStringLiteral("Table File") : shownPath(path)) + QStringLiteral("  \u2014  ") +
                   qtText(tableReadingText(*m_host.editor().table())) +
                   (others.isEmpty() ? QString() : QStringLiteral(", read with ") + others.mid(2)));
    setBoxText(m_host.editor().table()->txtTempTable());
    show();
    raise();
    activateWindow();
    txtTblFile->setFocus();
}

void FrmTable::setBoxText(const std::u32string& text) { txtTblFile->setPlainText(qtText(m_boxText.toBox(text))); }

std::u32string FrmTable::boxText() const {
    // The raw text keeps non-breaking spaces (toPlainText turns them into blanks, which
    // would change a table's A0 entry) and gives the blocks back separated by U+2029.
    return m_boxText.fromBox(coreText(txtTblFile->document()->toRawText()));
}

void FrmTable::saveNow() {
    if (!EditTable) return;
    const std::u32string text = boxText();
    const auto shown = m_host.SaveTable(text);
    // On failure the message has named the file and the reason; the text stays to be saved again.
    if (!shown || *shown == text) return;
    // The saved text reads differently (line ends, say): show it, the caret kept in place.
    const int caret = txtTblFile->textCursor().position();
    setBoxText(*shown);
    QTextCursor cursor = txtTblFile->textCursor();
    cursor.setPosition(std::min(caret, txtTblFile->document()->characterCount() - 1));
    txtTblFile->setTextCursor(cursor);
}

void FrmTable::closeEvent(QCloseEvent* event) {
    // Only a text that differs from the file as read or last saved is asked about.
    if (EditTable && m_host.editor().table() && boxText() != m_host.editor().table()->txtTempTable()) {
        Answer answer = Answer::No;
        {
            const QScopedValueRollback<bool> asking(m_asking, true);
            answer = m_host.dialogs().askYesNo(QStringLiteral("Save Table File?"));
        }
        if (answer == Answer::Yes) {
            const auto shown = m_host.SaveTable(boxText());
            if (!shown) {
                // Refused with a message, or declined: the text stays to be saved again.
                event->ignore();
                return;
            }
            setBoxText(*shown);
        }
    }
    EditTable = false;
    event->accept();
}

void FrmTable::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    txtTblFile->setGeometry(rect());
}

void FrmTable::onFocusChanged(QWidget* old, QWidget* now) {
    // Only a move to another part of this program; leaving for another program is allowed,
    // and a modal box (the save question, a file dialog) keeps the focus it needs.
    if (old != txtTblFile || now == nullptr || !isVisible() || m_asking) return;
    if (now->window() == this || leaveFocusTo(now)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A question may have come up since (the main window's Close, say).
            if (!isVisible() || m_asking || QApplication::activeModalWidget() != nullptr) return;
            activateWindow();
            txtTblFile->setFocus();
            m_host.dialogs().beep();
        },
        Qt::QueuedConnection);
}

}  // namespace tessary
