#pragma once
#include <QWidget>

namespace tessary {

class frmMain;

// "Script Insert": writes the bytes of a script file over a range of the document.
class frmInsert : public QWidget {
    Q_OBJECT
public:
    explicit frmInsert(frmMain& main);

private:
    frmMain& m_main;
};

}  // namespace tessary
