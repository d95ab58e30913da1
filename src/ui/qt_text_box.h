#pragma once
// The TextBox contract over a QTextEdit. The rules count a line break as two characters
// (CR LF) and every byte as one character; the widget has one paragraph separator per
// break and shows characters that would draw as nothing (controls, blanks at a line's end)
// as one-cell stand-ins. This class alone maps between the two kinds of positions.
#include <QString>
#include <vector>

#include "core/text_box.h"

class QTextEdit;

namespace tessary {

class QtTextBox : public TextBox {
public:
    // keepBlanks: blanks stay real blanks (the hex pane wraps at them); otherwise they show
    // as no-break spaces, which never hang past the end of a wrapped line.
    QtTextBox(QTextEdit& edit, bool keepBlanks);

    const std::u32string& text() const override { return m_text; }
    void setText(std::u32string text) override;
    int selStart() const override;
    void setSelStart(int start) override;
    int selLength() const override;
    void setSelLength(int length) override;
    void replaceSelection(const std::u32string& replacement) override;

    // Draws a run of characters (rule positions) as selected, beside the box's own selection,
    // which the caret rules keep collapsing; a length of 0 draws nothing.
    void showMark(int start, int length);

    // The widget's text for a rule text, and the widget position of every rule position
    // (size text.size() + 1). Exposed for tests of the mapping.
    static QString widgetText(const std::u32string& text, std::vector<int>* widgetPositions, bool keepBlanks);

private:
    int toWidget(int rulePosition) const;
    int toRule(int widgetPosition) const;
    void rebuild();
    void remember();
    bool widgetUnchanged() const;
    void selectRule(int start, int length);

    QTextEdit& m_edit;
    bool m_keepBlanks;
    std::u32string m_text;
    std::vector<int> m_widgetPos;  // widget position of each rule position
    // A rule position that has no widget position of its own (between CR and LF) is
    // remembered while the widget's caret stays where it was put.
    int m_ruleStart = 0;
    int m_ruleLength = 0;
    int m_widgetAnchorSet = -1;
    int m_widgetCursorSet = -1;
};

}  // namespace tessary
