#include "pointers/frm_pointers.h"

#include <QColor>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>

#include "core/editor.h"
#include "core/number_text.h"
#include "core/page_view.h"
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

void PointerListModel::setPointers(std::vector<PointerEntry> entries, int width) {
    beginResetModel();
    m_entries = std::move(entries);
    m_width = width;
    endResetModel();
}

int PointerListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(std::min<std::size_t>(m_entries.size(), INT_MAX));
}

int PointerListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant PointerListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= m_entries.size()) return {};
    const PointerEntry& entry = m_entries[static_cast<std::size_t>(index.row())];
    if (role == Qt::ForegroundRole && !entry.target) return QColor(Qt::darkRed);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case Number: return QString::number(static_cast<qulonglong>(entry.number));
        case Place: return hexText(entry.place);
        case Value: return hexText(entry.value, 2 * m_width);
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

frmPointers::frmPointers(WindowHost& host) : QWidget(&host.hostWindow(), kToolWindowFlags), m_host(host) {
    setAttribute(Qt::WA_DeleteOnClose);
    closeOnEscape(this);
    setWindowTitle(QStringLiteral("Pointer Tables"));

    auto* fields = new QFormLayout;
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

    auto* grid = new QGridLayout(this);
    grid->addLayout(fields, 0, 0);
    auto* found = new QVBoxLayout;
    found->addWidget(cmdFind);
    found->addWidget(lstFound);
    grid->addLayout(found, 0, 1);
    grid->addWidget(cmdRead, 1, 0, Qt::AlignLeft);
    grid->addWidget(tblPointers, 2, 0, 1, 2);
    grid->addWidget(lblStatus, 3, 0, 1, 2);
    grid->setRowStretch(2, 1);
    resize(720, 560);

    connect(cmdRead, &QPushButton::clicked, this, [this] { cmdRead_Click(); });
    connect(txtFirst, &QLineEdit::returnPressed, this, [this] { cmdRead_Click(); });
    connect(txtEnd, &QLineEdit::returnPressed, this, [this] { cmdRead_Click(); });
    connect(cmdFind, &QPushButton::clicked, this, &frmPointers::cmdFind_Click);
    connect(tblPointers, &QTableView::clicked, this, [this](const QModelIndex& index) { showPointer(index.row()); });
    connect(tblPointers, &QTableView::activated, this, [this](const QModelIndex& index) { showPointer(index.row()); });
    connect(lstFound, &QListWidget::itemActivated, this, [this] { useFound(lstFound->currentRow()); });
    connect(cboMapping, &QComboBox::currentIndexChanged, this, [this] { updateFields(); });
    updateFields();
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
    if (const QString* problem = std::get_if<QString>(&parsed)) {
        m_model->setPointers({}, 2);
        lblStatus->setText(*problem);
        return false;
    }
    const PointerTableDefinition& table = std::get<PointerTableDefinition>(parsed);
    if (const auto problem = definitionProblem(table, editor.HexFile().size())) {
        m_model->setPointers({}, table.width);
        lblStatus->setText(qtText(*problem));
        return false;
    }
    std::vector<PointerEntry> entries = readPointerTable(editor.HexFile(), table);
    const auto outside = std::count_if(entries.begin(), entries.end(), [](const PointerEntry& e) { return !e.target; });
    const auto shared = std::count_if(entries.begin(), entries.end(), [](const PointerEntry& e) { return e.shared; });
    lblStatus->setText(QStringLiteral("%1 pointer(s); %2 point outside the file; %3 share a target with another.")
                           .arg(entries.size())
                           .arg(outside)
                           .arg(shared));
    m_model->setPointers(std::move(entries), table.width);
    return true;
}

bool frmPointers::showPointer(int row) {
    const auto& entries = m_model->pointers();
    if (row < 0 || static_cast<std::size_t>(row) >= entries.size() || !entries[static_cast<std::size_t>(row)].target ||
        m_host.busy()) {
        m_host.dialogs().beep();
        return false;
    }
    const auto target = *entries[static_cast<std::size_t>(row)].target;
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
    m_found = findPointersTo(editor.HexFile(), target);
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
    if (!m_found.empty()) lstFound->setCurrentRow(0);
}

bool frmPointers::useFound(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= m_found.size()) {
        m_host.dialogs().beep();
        return false;
    }
    setDefinition(m_found[static_cast<std::size_t>(row)].table);
    return cmdRead_Click();
}

}  // namespace tessary
