#include "pointers/frm_pointers.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>

#include "atlas/atlas_script.h"
#include "core/editor.h"
#include "core/file_io.h"
#include "core/messages.h"
#include "core/number_text.h"
#include "core/page_view.h"
#include "core/text_codec.h"
#include "pointers/pointer_script.h"
#include "ui/dialog_service.h"
#include "ui/qt_convert.h"
#include "ui/qt_units.h"
#include "ui/window_host.h"

namespace tessary {

namespace {

QString hexText(std::uint64_t value, int digits = 0) {
    return QStringLiteral("%1").arg(static_cast<qulonglong>(value), digits, 16, QLatin1Char('0')).toUpper();
}

// A whole number of at most 2^53 from a box: hex, or decimal when asked.
std::optional<std::uint64_t> boxNumber(const QLineEdit* box, bool hex) {
    const std::u32string text = coreText(box->text());
    const auto number = hex ? parseHexNumberText(text) : parseNumber(text);
    if (!number || *number < 0 || *number > 9007199254740992.0 || std::floor(*number) != *number) return std::nullopt;
    return static_cast<std::uint64_t>(*number);
}

QString foundRow(const FoundPointer& found) {
    const PointerTableDefinition& table = found.table;
    return QStringLiteral("%1: %2, %3 byte(s) %4; table %5 to %6, %7 pointer(s)")
        .arg(hexText(found.place), qtText(pointerMappingName(table.mapping)))
        .arg(table.width)
        .arg(table.bigEndian ? QStringLiteral("big-endian") : QStringLiteral("little-endian"), hexText(table.first),
             hexText(table.placeOf(table.count - 1)))
        .arg(static_cast<qulonglong>(table.count));
}

}  // namespace

PointerListModel::PointerListModel(const Editor& editor, QObject* parent)
    : QAbstractTableModel(parent), m_editor(editor) {}

void PointerListModel::setTable(const std::optional<PointerTableDefinition>& table) {
    beginResetModel();
    m_table = table;
    m_shared.clear();
    endResetModel();
}

void PointerListModel::setShared(const std::vector<PointerEntry>& entries) {
    if (entries.size() != size()) return;
    m_shared.assign(entries.size(), false);
    for (std::size_t i = 0; i < entries.size(); ++i) m_shared[i] = entries[i].shared;
    if (!entries.empty()) emit dataChanged(index(0, Target), index(rowCount() - 1, Target));
}

std::optional<PointerEntry> PointerListModel::entry(std::size_t row) const {
    if (row >= size()) return std::nullopt;
    PointerEntry read = pointerAt(m_editor.HexFile(), *m_table, row);
    read.shared = !m_shared.empty() && m_shared[row];
    return read;
}

int PointerListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(std::min<std::size_t>(size(), INT_MAX));
}

int PointerListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant PointerListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ForegroundRole)) return {};
    const auto read = entry(static_cast<std::size_t>(index.row()));
    if (!read) return {};
    const PointerEntry& entry = *read;
    if (role == Qt::ForegroundRole) return entry.target ? QVariant() : QColor(Qt::darkRed);
    switch (index.column()) {
        case Number: return QString::number(static_cast<qulonglong>(entry.number));
        case Place: return hexText(entry.place);
        case Value: return hexText(entry.value, 2 * m_table->width);
        case Target:
            if (!entry.target) return QStringLiteral("outside the file");
            return entry.shared ? QStringLiteral("%1 (shared)").arg(hexText(*entry.target)) : hexText(*entry.target);
        case Text:
            if (!entry.target) return QString();
            return qtText(stringPreview(m_editor.HexFile(), *entry.target, m_editor.table()));
        default: return {};
    }
}

QVariant PointerListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
        case Number: return QStringLiteral("No.");
        case Place: return QStringLiteral("Place");
        case Value: return QStringLiteral("Value");
        case Target: return QStringLiteral("Points to");
        case Text: return QStringLiteral("Text");
        default: return {};
    }
}

frmPointers::frmPointers(WindowHost& host, Project& project)
    : QWidget(&host.hostWindow(), kToolWindowFlags), m_host(host), m_project(project) {
    setAttribute(Qt::WA_DeleteOnClose);
    closeOnEscape(this);
    setWindowTitle(QStringLiteral("Pointer Tables"));

    auto* fields = new QFormLayout;
    cboKept = new QComboBox(this);
    fields->addRow(QStringLiteral("&Kept tables:"), cboKept);
    txtFirst = new QLineEdit(this);
    fields->addRow(QStringLiteral("&First pointer at (hex):"), txtFirst);
    cboEnd = new QComboBox(this);
    cboEnd->addItem(QStringLiteral("Count of pointers"));
    cboEnd->addItem(QStringLiteral("Last pointer at (hex)"));
    txtEnd = new QLineEdit(QStringLiteral("1"), this);
    fields->addRow(cboEnd, txtEnd);
    spnWidth = new QSpinBox(this);
    spnWidth->setRange(1, 4);
    spnWidth->setValue(2);
    spnWidth->setSuffix(QStringLiteral(" byte(s)"));
    fields->addRow(QStringLiteral("&Width:"), spnWidth);
    cboOrder = new QComboBox(this);
    cboOrder->addItem(QStringLiteral("Little-endian (low byte first)"));
    cboOrder->addItem(QStringLiteral("Big-endian (high byte first)"));
    fields->addRow(QStringLiteral("Byte &order:"), cboOrder);
    spnGap = new QSpinBox(this);
    spnGap->setRange(0, 65535);
    spnGap->setSuffix(QStringLiteral(" byte(s)"));
    fields->addRow(QStringLiteral("&Gap between pointers:"), spnGap);
    txtHigh = new QLineEdit(this);
    txtHigh->setPlaceholderText(QStringLiteral("empty: each pointer's bytes together"));
    fields->addRow(QStringLiteral("&High bytes' table at (hex):"), txtHigh);
    cboMapping = new QComboBox(this);
    for (const PointerMapping mapping : kAllPointerMappings) cboMapping->addItem(qtText(pointerMappingName(mapping)));
    fields->addRow(QStringLiteral("&Mapping:"), cboMapping);
    txtBase = new QLineEdit(QStringLiteral("0"), this);
    fields->addRow(QStringLiteral("&Base (hex):"), txtBase);
    cboHeader = new QComboBox(this);
    cboHeader->addItem(QStringLiteral("Copier header from the file's size"));
    cboHeader->addItem(QStringLiteral("512-byte copier header"));
    cboHeader->addItem(QStringLiteral("No copier header"));
    fields->addRow(QStringLiteral("SNES &header:"), cboHeader);

    cmdRead = new QPushButton(QStringLiteral("&Read Table"), this);
    cmdRead->setDefault(true);
    cmdFind = new QPushButton(QStringLiteral("Find &Pointers to Here"), this);
    lstFound = new QListWidget(this);
    lblStatus = new QLabel(this);
    lblStatus->setWordWrap(true);

    m_model = new PointerListModel(host.editor(), this);
    tblPointers = new QTableView(this);
    tblPointers->setModel(m_model);
    tblPointers->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblPointers->setSelectionMode(QAbstractItemView::SingleSelection);
    tblPointers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblPointers->verticalHeader()->hide();
    tblPointers->horizontalHeader()->setStretchLastSection(true);

    chkComments = new QCheckBox(QStringLiteral("Original text as // &comments"), this);
    cmdDump = new QPushButton(QStringLiteral("&Dump by Pointers..."), this);
    cmdDump->setToolTip(QStringLiteral("Write the table's strings and pointers as an Atlas command file"));
    txtFree = new QPlainTextEdit(this);
    txtFree->setPlaceholderText(QStringLiteral("Free ranges, one a line, hex, end exclusive: 7F00-8000"));
    txtFree->setTabChangesFocus(true);
    txtFree->setMaximumHeight(QFontMetrics(txtFree->font()).lineSpacing() * 4 + 12);
    cmdInsert = new QPushButton(QStringLiteral("&Insert by Pointers..."), this);
    cmdInsert->setToolTip(
        QStringLiteral("Place a script's strings into its text area, then the free ranges, and rewrite every pointer"));

    auto* grid = new QGridLayout(this);
    grid->addLayout(fields, 0, 0);
    lstBookmarks = new QListWidget(this);
    cmdRemoveBookmark = new QPushButton(QStringLiteral("R&emove Bookmark"), this);
    auto* found = new QVBoxLayout;
    found->addWidget(cmdFind);
    found->addWidget(lstFound, 2);
    found->addWidget(new QLabel(QStringLiteral("Bookmarks (Ctrl+B in the main window adds one):"), this));
    found->addWidget(lstBookmarks, 1);
    found->addWidget(cmdRemoveBookmark, 0, Qt::AlignLeft);
    grid->addLayout(found, 0, 1);
    auto* commands = new QHBoxLayout;
    commands->addWidget(cmdRead);
    commands->addWidget(cmdDump);
    commands->addWidget(chkComments);
    commands->addStretch(1);
    commands->addWidget(cmdInsert);
    grid->addLayout(commands, 1, 0, 1, 2);
    grid->addWidget(txtFree, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Free ranges for Insert by Pointers, after the text area:"), this), 2, 0,
                    Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(tblPointers, 3, 0, 1, 2);
    grid->addWidget(lblStatus, 4, 0, 1, 2);
    grid->setRowStretch(3, 1);
    resize(760, 620);

    connect(cmdRead, &QPushButton::clicked, this, [this] { cmdRead_Click(); });
    connect(txtFirst, &QLineEdit::returnPressed, this, [this] { cmdRead_Click(); });
    connect(txtEnd, &QLineEdit::returnPressed, this, [this] { cmdRead_Click(); });
    connect(cmdFind, &QPushButton::clicked, this, &frmPointers::cmdFind_Click);
    connect(cmdDump, &QPushButton::clicked, this, [this] { cmdDump_Click(); });
    connect(cmdInsert, &QPushButton::clicked, this, [this] { cmdInsert_Click(); });
    connect(tblPointers, &QTableView::clicked, this, [this](const QModelIndex& index) { showPointer(index.row()); });
    connect(tblPointers, &QTableView::activated, this, [this](const QModelIndex& index) { showPointer(index.row()); });
    connect(lstFound, &QListWidget::itemActivated, this, [this] { useFound(lstFound->currentRow()); });
    connect(cboMapping, &QComboBox::currentIndexChanged, this, [this] { updateFields(); });
    connect(cboKept, &QComboBox::activated, this, [this](int index) { useKept(index); });
    connect(lstBookmarks, &QListWidget::itemActivated, this, [this] { showBookmark(lstBookmarks->currentRow()); });
    connect(cmdRemoveBookmark, &QPushButton::clicked, this, [this] {
        const int row = lstBookmarks->currentRow();
        if (row < 0 || static_cast<std::size_t>(row) >= m_project.bookmarks.size()) return;
        m_project.bookmarks.erase(m_project.bookmarks.begin() + row);
        showBookmarks();
    });
    updateFields();
    fillKept();
    showBookmarks();
    if (!m_project.pointerTables.empty()) useKept(0);
    txtFirst->setFocus();
}

void frmPointers::updateFields() {
    const PointerMapping mapping = kAllPointerMappings[std::max(cboMapping->currentIndex(), 0)];
    txtBase->setEnabled(mapping == PointerMapping::Linear || mapping == PointerMapping::Relative);
    cboHeader->setEnabled(mapping == PointerMapping::SnesLoRom || mapping == PointerMapping::SnesHiRom);
}

std::variant<PointerTableDefinition, QString> frmPointers::definition() const {
    PointerTableDefinition definition;
    const auto first = boxNumber(txtFirst, true);
    if (!first) return QStringLiteral("The first pointer's place is not a hex number.");
    definition.first = *first;
    definition.width = spnWidth->value();
    definition.bigEndian = cboOrder->currentIndex() == 1;
    definition.gap = static_cast<std::uint64_t>(spnGap->value());
    if (!txtHigh->text().trimmed().isEmpty()) {
        definition.highBytes = boxNumber(txtHigh, true);
        if (!definition.highBytes) return QStringLiteral("The high bytes' table's place is not a hex number.");
    }
    definition.mapping = kAllPointerMappings[std::max(cboMapping->currentIndex(), 0)];
    if (cboHeader->currentIndex() > 0) definition.copierHeader = cboHeader->currentIndex() == 1;
    QString base = txtBase->text().trimmed();
    const bool negative = base.startsWith(QLatin1Char('-'));
    if (negative) base.remove(0, 1);
    const auto baseValue = parseHexNumberText(coreText(base));
    if (!baseValue || *baseValue > 9007199254740992.0) return QStringLiteral("The base is not a hex number.");
    definition.base = static_cast<std::int64_t>(*baseValue) * (negative ? -1 : 1);
    if (cboEnd->currentIndex() == 0) {
        const auto count = boxNumber(txtEnd, false);
        if (!count || *count == 0) return QStringLiteral("The count of pointers is not a whole number above 0.");
        definition.count = static_cast<std::size_t>(*count);
    } else {
        const auto last = boxNumber(txtEnd, true);
        if (!last) return QStringLiteral("The last pointer's place is not a hex number.");
        const auto count = pointerCountThrough(definition, *last);
        if (!count)
            return QStringLiteral(
                "The last pointer's place lies before the first, or not a whole number of "
                "pointers after it.");
        definition.count = *count;
    }
    return definition;
}

void frmPointers::setDefinition(const PointerTableDefinition& definition) {
    txtFirst->setText(hexText(definition.first));
    cboEnd->setCurrentIndex(0);
    txtEnd->setText(QString::number(static_cast<qulonglong>(definition.count)));
    spnWidth->setValue(definition.width);
    cboOrder->setCurrentIndex(definition.bigEndian ? 1 : 0);
    spnGap->setValue(static_cast<int>(std::min<std::uint64_t>(definition.gap, 65535)));
    txtHigh->setText(definition.highBytes ? hexText(*definition.highBytes) : QString());
    const auto* mapping = std::find(std::begin(kAllPointerMappings), std::end(kAllPointerMappings), definition.mapping);
    cboMapping->setCurrentIndex(static_cast<int>(mapping - std::begin(kAllPointerMappings)));
    const std::uint64_t magnitude = definition.base < 0 ? static_cast<std::uint64_t>(-definition.base)
                                                        : static_cast<std::uint64_t>(definition.base);
    txtBase->setText((definition.base < 0 ? QStringLiteral("-") : QString()) + hexText(magnitude));
    cboHeader->setCurrentIndex(!definition.copierHeader ? 0 : *definition.copierHeader ? 1 : 2);
}

bool frmPointers::cmdRead_Click() {
    const Editor& editor = m_host.editor();
    auto parsed = definition();
    const auto refuse = [&](const QString& problem) {
        ++m_listing;
        m_model->setTable(std::nullopt);
        lblStatus->setText(problem);
        return false;
    };
    if (const QString* problem = std::get_if<QString>(&parsed)) return refuse(*problem);
    const PointerTableDefinition& table = std::get<PointerTableDefinition>(parsed);
    if (const auto problem = definitionProblem(table, editor.HexFile().size())) return refuse(qtText(*problem));
    listTable(table);
    keep(table);
    return true;
}

void frmPointers::listTable(const PointerTableDefinition& table, const QString& note) {
    m_model->setTable(table);
    lblStatus->setText(
        QStringLiteral("%1 pointer(s)%2").arg(table.count).arg(note.isEmpty() ? note : QStringLiteral(". ") + note));
    // The rows show first; the pass over every pointer runs once the window has drawn them.
    const std::uint64_t listing = ++m_listing;
    QTimer::singleShot(0, this, [this, table, note, listing] {
        if (listing != m_listing) return;
        const std::vector<PointerEntry> entries = readPointerTable(m_host.editor().HexFile(), table);
        const auto outside =
            std::count_if(entries.begin(), entries.end(), [](const PointerEntry& e) { return !e.target; });
        const auto shared =
            std::count_if(entries.begin(), entries.end(), [](const PointerEntry& e) { return e.shared; });
        QString status = QStringLiteral("%1 pointer(s); %2 point outside the file; %3 share a target with another.")
                             .arg(entries.size())
                             .arg(outside)
                             .arg(shared);
        if (!note.isEmpty()) status += QLatin1Char(' ') + note;
        lblStatus->setText(status);
        m_model->setShared(entries);
    });
}

bool frmPointers::showPointer(int row) {
    const auto entry = row < 0 ? std::nullopt : m_model->entry(static_cast<std::size_t>(row));
    if (!entry || !entry->target || m_host.busy()) {
        m_host.dialogs().beep();
        return false;
    }
    const auto target = *entry->target;
    if (target >= m_host.editor().HexFile().size() || !m_host.showOffset(static_cast<std::size_t>(target))) {
        m_host.dialogs().beep();
        return false;
    }
    return true;
}

std::size_t frmPointers::caretOffset() const {
    Editor& editor = m_host.editor();
    const auto caret = static_cast<long long>((editor.txtHex().selStart() + 1) / kHexCellChars);
    return static_cast<std::size_t>(std::max(0LL, editor.Offset() + caret));
}

void frmPointers::cmdFind_Click() {
    lstFound->clear();
    m_found.clear();
    const Editor& editor = m_host.editor();
    if (m_host.busy() || !editor.FileLoaded() || editor.HexFile().empty()) {
        m_host.dialogs().beep();
        return;
    }
    const std::size_t target = std::min(caretOffset(), editor.HexFile().size() - 1);
    m_found = findPointersTo(editor.HexFile(), target, editor.table());
    const std::size_t all = m_found.size();
    if (m_found.size() > kFoundLimit) m_found.resize(kFoundLimit);
    QStringList rows;
    rows.reserve(static_cast<qsizetype>(m_found.size()));
    for (const FoundPointer& found : m_found) rows << foundRow(found);
    lstFound->addItems(rows);
    if (all == 0)
        lblStatus->setText(QStringLiteral("No place points to %1.").arg(hexText(target)));
    else if (all > kFoundLimit)
        lblStatus->setText(QStringLiteral("%1 places point to %2: the first %3 are listed.")
                               .arg(all)
                               .arg(hexText(target))
                               .arg(kFoundLimit));
    else
        lblStatus->setText(QStringLiteral("%1 place(s) point to %2.").arg(all).arg(hexText(target)));
    if (!m_found.empty()) {
        // Return then uses the first place.
        lstFound->setCurrentRow(0);
        lstFound->setFocus();
    }
}

bool frmPointers::useFound(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= m_found.size()) {
        m_host.dialogs().beep();
        return false;
    }
    setDefinition(m_found[static_cast<std::size_t>(row)].table);
    return cmdRead_Click();
}

std::optional<PointerTableDefinition> frmPointers::checkedDefinition() {
    auto parsed = definition();
    if (const QString* problem = std::get_if<QString>(&parsed)) {
        lblStatus->setText(*problem);
        m_host.dialogs().message(*problem);
        return std::nullopt;
    }
    const PointerTableDefinition& table = std::get<PointerTableDefinition>(parsed);
    if (const auto problem = definitionProblem(table, m_host.editor().HexFile().size())) {
        lblStatus->setText(qtText(*problem));
        m_host.dialogs().message(qtText(*problem));
        return std::nullopt;
    }
    keep(table);
    return table;
}

void frmPointers::keep(const PointerTableDefinition& definition) {
    KeptPointerTable kept{definition, {}};
    const auto ranges = parseFreeRanges(coreText(txtFree->toPlainText()), m_host.editor().HexFile().size());
    if (const auto* read = std::get_if<std::vector<ByteSpan>>(&ranges)) kept.freeRanges = *read;
    auto& tables = m_project.pointerTables;
    const auto same = std::find_if(tables.begin(), tables.end(), [&](const KeptPointerTable& other) {
        return other.definition.first == definition.first;
    });
    if (same != tables.end())
        *same = std::move(kept);
    else
        tables.push_back(std::move(kept));
    fillKept();
    cboKept->setCurrentIndex(static_cast<int>(
        std::find_if(tables.begin(), tables.end(),
                     [&](const KeptPointerTable& other) { return other.definition.first == definition.first; }) -
        tables.begin()));
}

void frmPointers::fillKept() {
    const QSignalBlocker blocker(cboKept);
    cboKept->clear();
    for (const KeptPointerTable& kept : m_project.pointerTables) {
        const PointerTableDefinition& table = kept.definition;
        cboKept->addItem(QStringLiteral("%1: %2 x %3 byte(s), %4")
                             .arg(hexText(table.first))
                             .arg(static_cast<qulonglong>(table.count))
                             .arg(table.width)
                             .arg(qtText(pointerMappingName(table.mapping))));
    }
    cboKept->setEnabled(cboKept->count() > 0);
}

void frmPointers::useKept(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_project.pointerTables.size()) return;
    const KeptPointerTable& kept = m_project.pointerTables[static_cast<std::size_t>(index)];
    setDefinition(kept.definition);
    QStringList lines;
    for (const ByteSpan& range : kept.freeRanges) lines << hexText(range.start) + QLatin1Char('-') + hexText(range.end);
    txtFree->setPlainText(lines.join(QLatin1Char('\n')));
    cboKept->setCurrentIndex(index);
}

void frmPointers::showBookmarks() {
    lstBookmarks->clear();
    for (const Bookmark& bookmark : m_project.bookmarks)
        lstBookmarks->addItem(
            QStringLiteral("%1: %2").arg(hexText(bookmark.offset), QString::fromStdString(bookmark.name)));
}

bool frmPointers::showBookmark(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= m_project.bookmarks.size() || m_host.busy()) {
        m_host.dialogs().beep();
        return false;
    }
    const std::uint64_t offset = m_project.bookmarks[static_cast<std::size_t>(row)].offset;
    if (offset >= m_host.editor().HexFile().size() || !m_host.showOffset(static_cast<std::size_t>(offset))) {
        m_host.dialogs().beep();
        return false;
    }
    return true;
}

bool frmPointers::cmdDump_Click() {
    DialogService& dialogs = m_host.dialogs();
    const Editor& editor = m_host.editor();
    if (m_host.busy() || !editor.FileLoaded()) {
        dialogs.beep();
        return false;
    }
    const auto table = checkedDefinition();
    if (!table) return false;
    if (!editor.table()) {
        dialogs.message(QStringLiteral(
            "Dump by Pointers writes the strings through the table, and no table is open: open one first "
            "(File > Open Table...)."));
        return false;
    }
    PointerDumpOptions options;
    options.romName =
        QFileInfo(QFile::decodeName(QByteArray::fromStdString(editor.document().path()))).fileName().toStdString();
    options.comments = chkComments->isChecked();
    // Refused before a file is picked: a table Atlas cannot write.
    const auto check = dumpByPointers(editor.HexFile(), *table, *editor.table(), options);
    if (const auto* refusal = std::get_if<PointerRefusal>(&check)) {
        dialogs.message(qtText(refusal->text));
        return false;
    }
    const std::optional<QString> path =
        dialogs.saveFile(QStringLiteral("Save Pointer Script:"), QStringLiteral("Text Files (*.txt)|*.txt"), QString());
    if (!path) return false;
    std::vector<std::string> tablePaths{m_host.tableFullPath()};
    for (const std::string& other : m_host.tableOtherPaths()) tablePaths.push_back(other);
    for (const std::string& tablePath : tablePaths)
        options.tableNames.push_back(QDir(QFileInfo(*path).absolutePath())
                                         .relativeFilePath(QFile::decodeName(QByteArray::fromStdString(tablePath)))
                                         .toStdString());
    const auto dumped = dumpByPointers(editor.HexFile(), *table, *editor.table(), options);
    if (const auto* refusal = std::get_if<PointerRefusal>(&dumped)) {
        dialogs.message(qtText(refusal->text));
        return false;
    }
    if (const std::optional<FileError> error = writeFileSafely(localPath(*path), std::get<std::string>(dumped))) {
        dialogs.message(QStringLiteral("The pointer script was not written: %1").arg(qtText(fileErrorMessage(*error))));
        if (error->left != FileLeft::NewContent) return false;
    }
    const auto strings = pointedStrings(editor.HexFile(), readPointerTable(editor.HexFile(), *table), *editor.table());
    lblStatus->setText(QStringLiteral("Wrote %1 string(s) of %2 pointer(s) to %3.")
                           .arg(strings.size())
                           .arg(table->count)
                           .arg(QFileInfo(*path).fileName()));
    return true;
}

bool frmPointers::cmdInsert_Click() {
    DialogService& dialogs = m_host.dialogs();
    Editor& editor = m_host.editor();
    if (m_host.busy() || !editor.FileLoaded()) {
        dialogs.beep();
        return false;
    }
    const auto table = checkedDefinition();
    if (!table) return false;
    const std::uint64_t size = editor.HexFile().size();
    const auto freeRanges = parseFreeRanges(coreText(txtFree->toPlainText()), size);
    if (const auto* problem = std::get_if<std::string>(&freeRanges)) {
        dialogs.message(qtText(*problem));
        return false;
    }
    const std::optional<QString> path =
        dialogs.openFile(QStringLiteral("Load Pointer Script:"), QStringLiteral("Text Files (*.txt)|*.txt"), QString());
    if (!path) return false;
    const std::string file = localPath(*path);
    const auto bytes = readWholeFile(file);
    if (const auto* error = std::get_if<FileError>(&bytes)) {
        dialogs.message(QStringLiteral("The pointer script was not read: %1").arg(qtText(fileErrorMessage(*error))));
        return false;
    }
    const auto read =
        readPointerScript(decodeText(std::get<std::string>(bytes)).text, QFileInfo(*path).fileName().toStdString(),
                          *table, size, tablesBeside(file), editor.table());
    if (const auto* message = std::get_if<AtlasMessage>(&read)) {
        dialogs.message(QStringLiteral("The pointer script cannot be inserted, and nothing was written:\n\n%1")
                            .arg(qtText(fromUtf8(message->message()))));
        return false;
    }
    const PointerScript& script = std::get<PointerScript>(read);
    // The other kept tables' pointers are as much in the way as this one's.
    std::vector<PointerTableDefinition> tables{*table};
    for (const KeptPointerTable& kept : m_project.pointerTables)
        if (kept.definition.first != table->first && !definitionProblem(kept.definition, size))
            tables.push_back(kept.definition);
    if (const auto overlap = freeRangeOverlap(std::get<std::vector<ByteSpan>>(freeRanges), script.areas, tables)) {
        dialogs.message(QStringLiteral("The pointer script cannot be inserted, and nothing was written:\n\n%1")
                            .arg(qtText(*overlap)));
        return false;
    }
    const InsertPlan plan = planInsert(script, std::get<std::vector<ByteSpan>>(freeRanges), *table, size);

    QString report;
    for (std::size_t i = 0; i < plan.ranges.size(); ++i) {
        const InsertPlan::Use& use = plan.ranges[i];
        report += QStringLiteral("%1 %2-%3: %4 of %5 bytes\n")
                      .arg(i < script.areas.size() ? QStringLiteral("Text area") : QStringLiteral("Free range"),
                           hexText(use.range.start), hexText(use.range.end))
                      .arg(use.used)
                      .arg(use.range.size());
    }
    std::size_t count = script.strings.size();
    QString question = QStringLiteral("Write them? Undo takes the insert back; Save writes it to the file.");
    if (const auto misfit = plan.firstMisfit()) {
        QString misfits;
        int listed = 0;
        for (std::size_t i = 0; i < plan.places.size(); ++i) {
            if (plan.places[i]) continue;
            if (++listed > 10) {
                misfits += QStringLiteral("  ...\n");
                break;
            }
            misfits += QStringLiteral("  line %1 (%2 bytes)\n")
                           .arg(script.strings[i].line)
                           .arg(script.strings[i].bytes.size());
        }
        report += QStringLiteral("\nThese strings fit in no range (or no range their pointers reach):\n") + misfits;
        if (*misfit == 0) {
            dialogs.message(QStringLiteral("Inserting %1 by pointers:\n\n%2\nThe first string does not fit, so "
                                           "nothing was written.")
                                .arg(QFileInfo(*path).fileName(), report));
            return false;
        }
        count = *misfit;
        question = QStringLiteral(
                       "Write only the %1 string(s) before the first that does not fit (line %2)? The strings from "
                       "there on keep their pointers and bytes, though the new text may lie over them. No writes "
                       "nothing.")
                       .arg(count)
                       .arg(script.strings[*misfit].line);
    }
    std::size_t pointerCount = 0;
    for (std::size_t i = 0; i < count; ++i) pointerCount += script.strings[i].pointers.size();
    if (dialogs.askYesNo(QStringLiteral("Inserting %1 by pointers: %2 string(s), %3 pointer(s).\n\n%4\n%5")
                             .arg(QFileInfo(*path).fileName())
                             .arg(script.strings.size())
                             .arg(pointerCount)
                             .arg(report, question)) != Answer::Yes)
        return false;

    std::vector<std::uint8_t> changed(editor.HexFile().begin(), editor.HexFile().end());
    applyInsertPlan(changed, script, plan, *table, count);
    // One write from the first changed byte to the last: one undo takes the whole insert back.
    const ByteBuffer& current = editor.HexFile();
    std::size_t first = 0;
    while (first < changed.size() && changed[first] == current.data()[first]) ++first;
    if (first < changed.size()) {
        std::size_t last = changed.size() - 1;
        while (changed[last] == current.data()[last]) --last;
        editor.overwrite(first, std::span<const std::uint8_t>(changed).subspan(first, last + 1 - first));
        editor.vScrHex_Change();
    }
    listTable(*table, QStringLiteral("Inserted %1 string(s) and rewrote %2 pointer(s). Undo takes it back; Save "
                                     "writes it to the file.")
                          .arg(count)
                          .arg(pointerCount));
    return true;
}

}  // namespace tessary
