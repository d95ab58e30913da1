#pragma once
// The desktop's clipboard (on X11 the CLIPBOARD selection, which Ctrl+V in other programs reads).
#include <QClipboard>
#include <QGuiApplication>

#include "ui/clipboard.h"

namespace tessary {

class QtClipboard : public Clipboard {
public:
    QString text() const override { return QGuiApplication::clipboard()->text(); }
    void setText(const QString& text) override { QGuiApplication::clipboard()->setText(text); }
};

}  // namespace tessary
