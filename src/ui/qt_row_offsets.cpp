#include "ui/qt_row_offsets.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextCursor>
#include <cmath>

#include "ui/qt_pane.h"

namespace tessary {
namespace {
constexpr int kHexRowChars = 48;
constexpr int kWidestOffset = 8;  // digits
}  // namespace

QtRowOffsets::QtRowOffsets(QtPane& hexPane, QWidget* parent) : QWidget(parent), m_hexPane(hexPane) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QtRowOffsets::setRows(QStringList texts) {
    if (texts == m_rows) return;
    m_rows = std::move(texts);
    update();
}

int QtRowOffsets::naturalWidth() const {
    const QFontMetricsF metrics(m_hexPane.font());
    return static_cast<int>(std::ceil(metrics.horizontalAdvance(QString(kWidestOffset + 1, QLatin1Char('0')))));
}

void QtRowOffsets::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setFont(m_hexPane.font());
    painter.setPen(palette().color(QPalette::WindowText));
    const int rows = static_cast<int>(m_rows.size());
    const int textLength = m_hexPane.document()->characterCount() - 1;
    const QFontMetrics metrics(m_hexPane.font());
    for (int row = 0; row < rows; ++row) {
        // Level with the row's first digit as the pane lays it out (and scrolls it).
        QTextCursor cursor(m_hexPane.document());
        cursor.setPosition(std::min(row * kHexRowChars, std::max(0, textLength)));
        const QRect caret = m_hexPane.cursorRect(cursor);
        const QPoint top = mapFrom(window(), m_hexPane.viewport()->mapTo(window(), caret.topLeft()));
        const QRect line(0, top.y(), width() - metrics.horizontalAdvance(QLatin1Char('0')) / 2, caret.height());
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, m_rows[row]);
    }
}

}  // namespace tessary
