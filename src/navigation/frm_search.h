#pragma once
#include <QWidget>

namespace tessary {

class frmMain;

// "Search...": finds hex bytes or table text forward from the last match.
class frmSearch : public QWidget {
    Q_OBJECT
public:
    explicit frmSearch(frmMain& main);

private:
    frmMain& m_main;
};

}  // namespace tessary
