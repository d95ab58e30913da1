#pragma once
#include <QAbstractTableModel>
#include <QWidget>
#include <optional>
#include <variant>
#include <vector>

#include "pointers/pointer_table.h"
#include "pointers/project_file.h"

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableView;

namespace tessary {

class Editor;
class WindowHost;

// The pointers of a table read from the document, one row each: number, place, value, the
// offset it points to and the first characters of the string there, through the table the
// page uses. Each row is read when shown, from the document as it is then, so a table of any
// size fills in at once; which pointers share a target comes later (setShared), from a pass
// over them all.
class PointerListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Number, Place, Value, Target, Text, ColumnCount };

    explicit PointerListModel(const Editor& editor, QObject* parent = nullptr);

    // A valid table (see definitionProblem), or none to empty the list.
    void setTable(const std::optional<PointerTableDefinition>& table);
    // Every pointer as readPointerTable read it, for the shared marks.
    void setShared(const std::vector<PointerEntry>& entries);
    std::size_t size() const { return m_table ? m_table->count : 0; }
    // The pointer of a row, read now; nothing for a row the table does not have.
    std::optional<PointerEntry> entry(std::size_t row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const Editor& m_editor;
    std::optional<PointerTableDefinition> m_table;
    std::vector<bool> m_shared;  // empty until setShared
};

// "Pointer Tables": reads a pointer table the user defines and lists its pointers;
// choosing one shows its string on the page as Go to Offset does. "Find Pointers to Here"
// lists every place that points to the caret's byte; choosing one of those fills in the
// table around it. Each table read is kept in the project with its free ranges, and the
// project's bookmarks are listed. Stays open; closing it discards it.
class frmPointers : public QWidget {
    Q_OBJECT
public:
    // The most places listed by Find Pointers to Here.
    static constexpr std::size_t kFoundLimit = 1000;

    frmPointers(WindowHost& host, Project& project);

    // Reads the table the fields define; false, with the reason shown, when they define none.
    bool cmdRead_Click();
    // Shows the string the pointer of that row points to; false (and a beep) when it points
    // outside the file or the page could not move.
    bool showPointer(int row);
    void cmdFind_Click();
    // Fills the fields from a found place's table and reads it.
    bool useFound(int row);
    // Writes the table's strings and pointers as an Atlas command file the user names.
    bool cmdDump_Click();
    // Places the strings of a script the user picks into its text area and the free ranges,
    // rewriting every pointer, as one edit; asks first, saying what each range takes.
    bool cmdInsert_Click();

    // Lists the project's bookmarks again (one was added).
    void showBookmarks();
    // Shows a bookmark's offset; false (and a beep) when it lies past the file's end.
    bool showBookmark(int row);
    // Fills the fields and free ranges from a kept table.
    void useKept(int index);

    // The fields as a definition, or why they are none.
    std::variant<PointerTableDefinition, QString> definition() const;
    void setDefinition(const PointerTableDefinition& definition);

    const std::vector<FoundPointer>& found() const { return m_found; }
    PointerListModel& model() { return *m_model; }

    QComboBox* cboKept = nullptr;  // the project's tables
    QLineEdit* txtFirst = nullptr;
    QComboBox* cboEnd = nullptr;  // a count, or the last pointer's place
    QLineEdit* txtEnd = nullptr;
    QSpinBox* spnWidth = nullptr;
    QComboBox* cboOrder = nullptr;
    QSpinBox* spnGap = nullptr;
    QLineEdit* txtHigh = nullptr;  // split tables: where the high bytes lie; empty for none
    QComboBox* cboMapping = nullptr;
    QLineEdit* txtBase = nullptr;
    QComboBox* cboHeader = nullptr;
    QPushButton* cmdRead = nullptr;
    QTableView* tblPointers = nullptr;
    QPushButton* cmdFind = nullptr;
    QListWidget* lstFound = nullptr;
    QLabel* lblStatus = nullptr;
    QCheckBox* chkComments = nullptr;  // the dump adds each string's original text as comments
    QPushButton* cmdDump = nullptr;
    QPlainTextEdit* txtFree = nullptr;  // free ranges: "start-end" a line, hex, end exclusive
    QPushButton* cmdInsert = nullptr;
    QListWidget* lstBookmarks = nullptr;
    QPushButton* cmdRemoveBookmark = nullptr;

private:
    void updateFields();
    std::size_t caretOffset() const;
    // The fields' definition of a table inside the document, or nothing with the reason shown.
    std::optional<PointerTableDefinition> checkedDefinition();
    // Lists the table at once, then reads every pointer for the shared marks and the counts;
    // note follows the counts in the status line.
    void listTable(const PointerTableDefinition& table, const QString& note = {});
    // Keeps the definition in the project (in place of one at the same place) with the free
    // ranges, when they read.
    void keep(const PointerTableDefinition& definition);
    void fillKept();

    WindowHost& m_host;
    Project& m_project;
    PointerListModel* m_model = nullptr;
    std::vector<FoundPointer> m_found;
    std::uint64_t m_listing = 0;  // the latest listTable: an earlier one's pass is dropped
};

}  // namespace tessary
