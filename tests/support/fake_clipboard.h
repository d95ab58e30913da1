#pragma once
// A clipboard in memory for window tests.
#include <QString>

#include "ui/clipboard.h"

namespace tessary {

class FakeClipboard : public Clipboard {
public:
    QString text() const override { return held; }
    void setText(const QString& text) override { held = text; }
    QString held;
};

}  // namespace tessary
