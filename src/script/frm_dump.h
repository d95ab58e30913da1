#pragma once
#include <QWidget>

namespace tessary {

class frmMain;

// "Script Dump": writes a byte range as a script text file through the table.
class FrmDump : public QWidget {
    Q_OBJECT
public:
    explicit FrmDump(frmMain& main);

private:
    frmMain& m_main;
};

}  // namespace tessary
