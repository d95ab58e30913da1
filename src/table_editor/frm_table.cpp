#include "table_editor/frm_table.h"

#include "app/frm_main.h"

namespace tessary {

FrmTable::FrmTable(frmMain& main) : QWidget(&main, Qt::Tool), m_main(main) {
    setAttribute(Qt::WA_DeleteOnClose);
}

}  // namespace tessary
namespace tessary {
void FrmTable::openForEditing() { show(); }
}  // namespace tessary
