#pragma once
#include <QWidget>

namespace tessary {

class frmMain;

// The table editor: shows the kept table text and saves it to the table file on close.
class FrmTable : public QWidget {
    Q_OBJECT
public:
    explicit FrmTable(frmMain& main);

    // Fills the box from the kept table text and shows the window (EditTable := True).
    void openForEditing();

private:
    frmMain& m_main;
};

}  // namespace tessary
