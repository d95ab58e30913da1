#include "script/frm_insert.h"

#include "app/frm_main.h"

namespace tessary {

frmInsert::frmInsert(frmMain& main) : QWidget(&main, Qt::Tool), m_main(main) {
    setAttribute(Qt::WA_DeleteOnClose);
}

}  // namespace tessary
