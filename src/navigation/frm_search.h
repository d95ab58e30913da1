#pragma once
#include <QWidget>

#include "navigation/search.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QValidator;

namespace tessary {

class WindowHost;

// "Search...": finds hex bytes or table text forward from the last match and shows each
// match through the Go to Offset window. It stays open between searches; closing it
// discards it and the next one starts fresh.
class frmSearch : public QWidget {
    Q_OBJECT
public:
    explicit frmSearch(WindowHost& host);

    // The search operation: the button, or Enter in the box (whose key-down has reset the
    // search first, so Enter always starts from the first byte).
    void cmdSearch_Click();

    // 1-based position at which the next search begins.
    long long LastScreen() const { return m_search.LastScreen(); }
    bool FoundOnce() const { return m_search.FoundOnce(); }

    QGroupBox* FraSearch = nullptr;
    QRadioButton* OptText = nullptr;
    QRadioButton* OptHex = nullptr;
    QLineEdit* txtSearch = nullptr;
    QPushButton* cmdSearch = nullptr;
    QLabel* lblSorry = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SearchMode mode() const;
    void resetSearch();
    void optionClicked();
    void txtSearch_KeyDown(int keyCode);
    void txtSearch_KeyUp(int keyCode, bool typedCharacter);
    bool showMatch(std::size_t offset, std::size_t length);

    WindowHost& m_host;
    Search m_search;
    QValidator* m_hexDigits = nullptr;
};

}  // namespace tessary
