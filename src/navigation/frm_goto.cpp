#include "navigation/frm_goto.h"

#include "app/frm_main.h"

namespace tessary {

frmGoto::frmGoto(frmMain& main) : QWidget(&main, Qt::Tool), m_main(main) {
    setAttribute(Qt::WA_DeleteOnClose);
}

}  // namespace tessary
namespace tessary {
bool frmGoto::cmdGo_Click() { return false; }
}  // namespace tessary
