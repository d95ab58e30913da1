#pragma once
// The row-offset column: each row's file offset in hex, drawn beside the hex pane level with
// its rows. A widget of its own, outside the pane's text, so the caret rules never see it.
#include <QStringList>
#include <QWidget>

namespace tessary {

class QtPane;

class QtRowOffsets : public QWidget {
    Q_OBJECT
public:
    QtRowOffsets(QtPane& hexPane, QWidget* parent = nullptr);

    void setRows(QStringList texts);
    const QStringList& rows() const { return m_rows; }
    // Wide enough for eight digits in the hex pane's font at 100 %.
    int naturalWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QtPane& m_hexPane;
    QStringList m_rows;
};

}  // namespace tessary
