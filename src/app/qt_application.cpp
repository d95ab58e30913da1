#include "app/qt_application.h"

#include <new>
#include <stdexcept>

namespace tessary {

TessaryApplication::TessaryApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TessaryApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {}
    // The report itself runs events (a message box); a second failure inside it only drops
    // that event.
    if (m_outOfMemory && !m_reporting) {
        m_reporting = true;
        try {
            m_outOfMemory();
        } catch (const std::bad_alloc&) {}
        m_reporting = false;
    }
    return false;
}

}  // namespace tessary
