#include "navigation/frm_search.h"

#include "app/frm_main.h"

namespace tessary {

frmSearch::frmSearch(frmMain& main) : QWidget(&main, Qt::Tool), m_main(main) {
    setAttribute(Qt::WA_DeleteOnClose);
}

}  // namespace tessary
