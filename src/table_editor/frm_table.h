#pragma once
#include <QPlainTextEdit>
#include <QWidget>
#include <string>

namespace tessary {

class frmMain;

// The table editor: shows the kept table text and saves it to the table file on close.
// It keeps the focus while open: when the box loses it to another part of the program,
// the focus comes back and the system beeps.
class FrmTable : public QWidget {
    Q_OBJECT
public:
    explicit FrmTable(frmMain& main);
    ~FrmTable() override;

    // Fills the box from the kept table text and shows the window (EditTable := True).
    // Does nothing without a table.
    void openForEditing();

    // The box's text with CR LF line breaks, as the table rules want it.
    std::u32string boxText() const;

    QPlainTextEdit* txtTblFile;
    // True while the editor is open for editing; the close asks about saving only then.
    bool EditTable = false;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setBoxText(const std::u32string& text);
    void onFocusChanged(QWidget* old, QWidget* now);

    frmMain& m_main;
    // The box would show U+2028 and U+2029 as line breaks and give them back as such; in
    // the box they stand as two private-use characters that the text does not hold.
    char32_t m_lineSeparatorStandIn = 0xE000;
    char32_t m_paragraphSeparatorStandIn = 0xE001;
    // While the save question is up, its box has the focus by right.
    bool m_asking = false;
};

}  // namespace tessary
