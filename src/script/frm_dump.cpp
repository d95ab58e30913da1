#include "script/frm_dump.h"

#include "app/frm_main.h"

namespace tessary {

FrmDump::FrmDump(frmMain& main) : QWidget(&main, Qt::Tool), m_main(main) {
    setAttribute(Qt::WA_DeleteOnClose);
}

}  // namespace tessary
