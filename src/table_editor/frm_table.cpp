#include "table_editor/frm_table.h"

#include <QApplication>
#include <QCloseEvent>
#include <QResizeEvent>
#include <QScopedValueRollback>

#include "app/frm_main.h"
#include "app/qt_focus.h"
#include "app/qt_units.h"

namespace tessary {
namespace {

bool isBreak(char32_t c) { return c == U'\n' || c == U'\r' || c == 0x2028 || c == 0x2029; }

}  // namespace

FrmTable::FrmTable(frmMain& main)
    : QWidget(&main, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      txtTblFile(new QPlainTextEdit(this)),
      m_main(main) {
    setAttribute(Qt::WA_DeleteOnClose);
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
}

// The base destructor hides the window, which moves the focus: by then this part is gone.
FrmTable::~FrmTable() { disconnect(qApp, nullptr, this, nullptr); }

void FrmTable::openForEditing() {
    if (!m_main.editor().TableLoaded()) return;
    EditTable = true;
    const QString& path = m_main.tableFullPath();
    setWindowTitle(path.isEmpty() ? QStringLiteral("Table File") : path);
    setBoxText(m_main.editor().table()->txtTempTable());
    show();
    raise();
    activateWindow();
    txtTblFile->setFocus();
}

void FrmTable::setBoxText(const std::u32string& text) {
    std::u32string standIns;
    for (char32_t c = 0xE000; standIns.size() < 2; ++c)
        if (text.find(c) == std::u32string::npos) standIns.push_back(c);
    m_lineSeparatorStandIn = standIns[0];
    m_paragraphSeparatorStandIn = standIns[1];

    // The rules' CR LF (and any lone CR or LF) is one line break in the box.
    std::u32string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
        const char32_t c = text[i];
        shown.push_back(c == U'\r'   ? U'\n'
                        : c == 0x2028 ? m_lineSeparatorStandIn
                        : c == 0x2029 ? m_paragraphSeparatorStandIn
                                      : c);
    }
    txtTblFile->setPlainText(QString::fromUcs4(shown.data(), static_cast<qsizetype>(shown.size())));
}

std::u32string FrmTable::boxText() const {
    // The raw text keeps non-breaking spaces (toPlainText turns them into blanks, which
    // would change a table's A0 entry); its block separators, and a line separator the
    // user typed, become CR LF.
    const QList<uint> raw = txtTblFile->document()->toRawText().toUcs4();
    std::u32string text;
    text.reserve(static_cast<std::size_t>(raw.size()) + static_cast<std::size_t>(txtTblFile->blockCount()));
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const auto c = static_cast<char32_t>(raw[i]);
        if (c == m_lineSeparatorStandIn || c == m_paragraphSeparatorStandIn) {
            text.push_back(c == m_lineSeparatorStandIn ? char32_t{0x2028} : char32_t{0x2029});
            continue;
        }
        if (!isBreak(c)) {
            text.push_back(c);
            continue;
        }
        if (c == U'\r' && i + 1 < raw.size() && isBreak(static_cast<char32_t>(raw[i + 1])) &&
            raw[i + 1] != U'\r')
            ++i;
        text += U"\r\n";
    }
    return text;
}

void FrmTable::closeEvent(QCloseEvent* event) {
    if (EditTable) {
        Answer answer = Answer::No;
        {
            const QScopedValueRollback<bool> asking(m_asking, true);
            answer = m_main.dialogs().askYesNo(QStringLiteral("Save Table File?"));
        }
        if (answer == Answer::Yes) {
            const auto shown = m_main.SaveTable(boxText());
            if (!shown) {
                // The message has named the file and the reason; the text stays to be saved again.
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
            m_main.dialogs().beep();
        },
        Qt::QueuedConnection);
}

}  // namespace tessary
