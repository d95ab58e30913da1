#pragma once
// The application object. It stops a command that runs out of memory instead of letting the
// process die with the user's unsaved edits: the event that failed is dropped, the user is
// told, and the program goes on so the work can be saved.
#include <QApplication>
#include <functional>

namespace tessary {

class TessaryApplication : public QApplication {
public:
    TessaryApplication(int& argc, char** argv);

    // Called after an event's handling ran out of memory; the handler gave up part-way.
    void setOutOfMemoryHandler(std::function<void()> handler) { m_outOfMemory = std::move(handler); }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    std::function<void()> m_outOfMemory;
    bool m_reporting = false;
};

}  // namespace tessary
