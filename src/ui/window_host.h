#pragma once
// What a tool window (Go to Offset, Search, Relative Search, Script Dump, Script Insert, the
// table editor) is
// given of the main window: the rules, the dialogs and the few operations it calls. The
// tool windows never see the main window itself; it alone knows all its windows.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace tessary {

class DialogService;
class Editor;

class WindowHost {
public:
    WindowHost() = default;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    virtual Editor& editor() = 0;
    virtual DialogService& dialogs() = 0;

    // The main window: the tool windows' parent, and the window they bring back to the front.
    virtual QWidget& hostWindow() = 0;
    enum class Pane { Hex, Text };
    virtual QWidget& pane(Pane which) = 0;

    // The text pane's caret and the offset label follow the hex pane's caret.
    virtual void UpdateOffset() = 0;

    // Shows the byte at a 0-based offset as Go to Offset does for that offset typed in
    // decimal (moves the page and both carets, the focus to the text pane); false when it
    // could not.
    virtual bool showOffset(std::size_t offset) = 0;

    // Writes the table editor's text to the table file; on success the kept table text
    // becomes the shown text, which is returned. On failure a message names the file and
    // the reason and nothing is returned; so too when the user declines a question (a file
    // that would read back as another table).
    virtual std::optional<std::u32string> SaveTable(const std::u32string& editorText) = 0;
    // The table file's full path as the system's bytes; empty without a table.
    virtual const std::string& tableFullPath() const = 0;
    // The files read with it as one table, after it; empty for a table of one file.
    virtual std::vector<std::string> tableOtherPaths() const { return {}; }
    // Reads the table file at a path and shows the page through it, as the table of the
    // document from now on. False when it was not loaded: busy, the table editor kept open,
    // or the file unreadable (the user has been told); the table in use then stays.
    virtual bool loadTable(const std::string& path) = 0;

    // A long command (dump, insert) marks the program busy: the commands refuse to start
    // and Close waits until it is over.
    virtual bool busy() const = 0;
    class BusyScope {
    public:
        explicit BusyScope(WindowHost& host) : m_host(host) { m_host.setBusy(true); }
        ~BusyScope() { m_host.setBusy(false); }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        WindowHost& m_host;
    };

protected:
    ~WindowHost() = default;
    virtual void setBusy(bool busy) = 0;
};

}  // namespace tessary
