#include "navigation/frm_relative.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "core/editor.h"
#include "core/file_io.h"
#include "core/messages.h"
#include "navigation/search.h"
#include "ui/dialog_service.h"
#include "ui/qt_convert.h"
#include "ui/qt_units.h"
#include "ui/window_host.h"

namespace tessary {
namespace {

constexpr RelativeAlphabet kAlphabets[] = {
    RelativeAlphabet::Upper,  RelativeAlphabet::Lower,    RelativeAlphabet::Mixed,   RelativeAlphabet::Ascii,
    RelativeAlphabet::Digits, RelativeAlphabet::Hiragana, RelativeAlphabet::Katakana};

QString matchRow(const RelativeMatch& match, const RelativeWord& word) {
    const QString first = qtText(relativeLetters(word.alphabet).substr(0, 1));
    return QStringLiteral("%1 (%2)   %3 = %4")
        .arg(static_cast<qulonglong>(match.offset), 8, 16, QLatin1Char('0'))
        .toUpper()
        .arg(static_cast<qulonglong>(match.offset))
        .arg(first, qtText(relativeValueText(match.firstValue)));
}

}  // namespace

FrmRelative::FrmRelative(WindowHost& host) : QWidget(&host.hostWindow(), kToolWindowFlags), m_host(host) {
    setAttribute(Qt::WA_DeleteOnClose);
    closeOnEscape(this);
    setWindowTitle(QStringLiteral("Relative Search..."));

    lblWord = new QLabel(QStringLiteral("&Word:"), this);
    placeTwips(lblWord, 120, 150, 1095, 255);
    txtWord = new QLineEdit(this);
    placeTwips(txtWord, 1200, 120, 3255, 315);
    lblWord->setBuddy(txtWord);
    lblAlphabet = new QLabel(QStringLiteral("&Alphabet:"), this);
    placeTwips(lblAlphabet, 120, 540, 1095, 255);
    cboAlphabet = new QComboBox(this);
    for (const RelativeAlphabet alphabet : kAlphabets) cboAlphabet->addItem(qtText(relativeAlphabetName(alphabet)));
    placeTwips(cboAlphabet, 1200, 510, 2175, 315);
    lblAlphabet->setBuddy(cboAlphabet);
    cmdFind = new QPushButton(QStringLiteral("&Find"), this);
    placeTwips(cmdFind, 3480, 510, 975, 315);
    cmdFind->setDefault(true);

    lstMatches = new QListWidget(this);
    placeTwips(lstMatches, 120, 960, 4335, 2055);
    lblStatus = new QLabel(this);
    lblStatus->setWordWrap(true);
    placeTwips(lblStatus, 120, 3060, 4335, 495);

    cmdGoto = new QPushButton(QStringLiteral("&Go to"), this);
    placeTwips(cmdGoto, 1920, 3600, 975, 315);
    cmdMakeTable = new QPushButton(QStringLiteral("&Make Table..."), this);
    placeTwips(cmdMakeTable, 3000, 3600, 1455, 315);
    sizeWindowTwips(this, 4680, 4440);

    connect(cmdFind, &QPushButton::clicked, this, &FrmRelative::cmdFind_Click);
    connect(txtWord, &QLineEdit::returnPressed, this, &FrmRelative::cmdFind_Click);
    connect(cmdGoto, &QPushButton::clicked, this, &FrmRelative::cmdGoto_Click);
    connect(cmdMakeTable, &QPushButton::clicked, this, &FrmRelative::cmdMakeTable_Click);
    connect(lstMatches, &QListWidget::itemActivated, this, [this] { cmdGoto_Click(); });
    connect(lstMatches, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
    updateButtons();
    txtWord->setFocus();
}

RelativeAlphabet FrmRelative::alphabet() const {
    const int index = cboAlphabet->currentIndex();
    return index < 0 ? RelativeAlphabet::Upper : kAlphabets[index];
}

void FrmRelative::updateButtons() {
    const bool chosen = lstMatches->currentRow() >= 0;
    cmdGoto->setEnabled(chosen);
    cmdMakeTable->setEnabled(chosen);
}

void FrmRelative::cmdFind_Click() {
    if (m_host.busy() || !m_host.editor().FileLoaded()) {
        m_host.dialogs().beep();
        return;
    }
    lstMatches->clear();
    m_matches.clear();
    m_word.reset();
    auto parsed = parseRelativeWord(coreText(txtWord->text()), alphabet());
    if (const auto* error = std::get_if<RelativeWordError>(&parsed)) {
        lblStatus->setText(qtText(relativeWordErrorMessage(*error)));
        updateButtons();
        return;
    }
    m_word = std::move(std::get<RelativeWord>(parsed));
    RelativeResult result = findRelative(m_host.editor().document().bytes(), *m_word, kListLimit);
    m_matches = std::move(result.matches);
    QStringList rows;
    rows.reserve(static_cast<qsizetype>(m_matches.size()));
    for (const RelativeMatch& match : m_matches) rows << matchRow(match, *m_word);
    lstMatches->addItems(rows);
    if (m_matches.empty())
        lblStatus->setText(QStringLiteral("No matches."));
    else if (result.truncated)
        lblStatus->setText(QStringLiteral("More than %1 matches: the first %1 are listed.").arg(kListLimit));
    else
        lblStatus->setText(QStringLiteral("%1 match(es).").arg(m_matches.size()));
    if (!m_matches.empty()) lstMatches->setCurrentRow(0);
    updateButtons();
}

std::optional<RelativeMatch> FrmRelative::chosenMatch() {
    const int row = lstMatches->currentRow();
    if (!m_word || row < 0 || static_cast<std::size_t>(row) >= m_matches.size()) {
        m_host.dialogs().beep();
        return std::nullopt;
    }
    return m_matches[static_cast<std::size_t>(row)];
}

void FrmRelative::cmdGoto_Click() {
    const auto match = chosenMatch();
    if (!match || m_host.busy()) return;
    // As Search shows a match: the page moved to it, the match selected in both panes.
    if (!m_host.showOffset(match->offset)) return;
    selectMatch(m_host.editor(), m_word->indices.size());
    m_host.pane(WindowHost::Pane::Text).setFocus();
}

void FrmRelative::cmdMakeTable_Click() {
    const auto match = chosenMatch();
    if (!match || m_host.busy()) return;
    const QString preset = qtText(m_word->text) + QStringLiteral(".tbl");
    const auto path =
        m_host.dialogs().saveFile(QStringLiteral("Save Table:"), QStringLiteral("Table Files (*.tbl)|*.tbl"), preset);
    if (!path) return;
    const std::string file = localPath(*path);
    if (const auto error = writeFileSafely(file, relativeTableFile(*m_word, *match))) {
        const bool saved = error->left == FileLeft::NewContent;  // only a last step failed: a warning
        m_host.dialogs().message(
            (saved ? QStringLiteral("%1:\n%2") : QStringLiteral("Cannot save the table file %1:\n%2"))
                .arg(shownPath(error->path), qtText(fileErrorReason(*error))));
        if (!saved) return;
    }
    const QString name = QFileInfo(*path).fileName();
    if (m_host.dialogs().askYesNo(QStringLiteral("Load %1 as the table now?").arg(name)) == Answer::Yes)
        m_host.loadTable(file);
}

}  // namespace tessary
