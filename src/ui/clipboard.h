#pragma once
// The system clipboard as the windows use it: plain text in and out. Tests replace it with
// one in memory, so an offscreen test never depends on the display's clipboard.
#include <QString>

namespace tessary {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
};

}  // namespace tessary
