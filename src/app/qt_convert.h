#pragma once
// The one place text and paths cross between the windows (QString) and the rules: the rules
// hold text as UTF-32 and paths as the system's bytes, messages as UTF-8.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>
#include <string_view>

namespace tessary {

// The rules' text shown in a window.
inline QString qtText(std::u32string_view text) {
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

// A message the rules wrote in UTF-8 (a file error's reason, say).
inline QString qtText(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// A window's text handed to the rules.
inline std::u32string coreText(const QString& text) { return text.toStdU32String(); }

// A path from a dialog or the command line as the system names the file, and back.
inline std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
inline QString qtPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

}  // namespace tessary
