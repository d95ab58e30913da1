#pragma once
#include <QPlainTextEdit>
#include <QWidget>
#include <string>

#include "core/table_box_text.h"

namespace tessary {

class WindowHost;

// The table editor: shows the kept table text and saves it to the table file on Ctrl+S and
// on close, when the user says so; a close asks only when the text differs from the file's.
// It keeps the focus while open: when the box loses it to another part of the program,
// the focus comes back and the system beeps.
class FrmTable : public QWidget {
    Q_OBJECT
public:
    explicit FrmTable(WindowHost& host);
    ~FrmTable() override;

    // Fills the box from the kept table text and shows the window (EditTable := True).
    // Does nothing without a table.
    void openForEditing();

    // The box's text with CR LF line breaks, as the table rules want it.
    std::u32string boxText() const;

    // Ctrl+S: writes the box to the table file now, through the same save as the close's
    // Yes; the window stays open.
    void saveNow();

    QPlainTextEdit* txtTblFile;
    // True while the editor is open for editing; the close asks about saving only then.
    bool EditTable = false;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setBoxText(const std::u32string& text);
    void onFocusChanged(QWidget* old, QWidget* now);

    WindowHost& m_host;
    // The box's text and the table text's line breaks, one into the other.
    TableBoxText m_boxText;
    // While the save question is up, its box has the focus by right.
    bool m_asking = false;
};

}  // namespace tessary
