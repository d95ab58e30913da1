#include "core/table_box_text.h"

namespace tessary {
namespace {

constexpr char32_t kLineSeparator = 0x2028;
constexpr char32_t kParagraphSeparator = 0x2029;

bool isBreak(char32_t c) { return c == U'\n' || c == U'\r' || c == kLineSeparator || c == kParagraphSeparator; }

}  // namespace

std::u32string TableBoxText::toBox(std::u32string_view tableText) {
    std::u32string standIns;
    // Tries U+E000 upward and keeps the first two code points the text does not hold: a text
    // holding U+E000 gets U+E001 and U+E002.
    for (char32_t c = 0xE000; standIns.size() < 2; ++c)
        if (tableText.find(c) == std::u32string_view::npos) standIns.push_back(c);
    m_lineSeparatorStandIn = standIns[0];
    m_paragraphSeparatorStandIn = standIns[1];

    std::u32string shown;
    shown.reserve(tableText.size());
    for (std::size_t i = 0; i < tableText.size(); ++i) {
        // Skips the CR of a CR LF so the pair yields only the LF after it: "A\r\nB" becomes
        // "A\nB".
        if (tableText[i] == U'\r' && i + 1 < tableText.size() && tableText[i + 1] == U'\n') ++i;
        const char32_t c = tableText[i];
        shown.push_back(c == U'\r'                 ? U'\n'
                        : c == kLineSeparator      ? m_lineSeparatorStandIn
                        : c == kParagraphSeparator ? m_paragraphSeparatorStandIn
                                                   : c);
    }
    return shown;
}

std::u32string TableBoxText::fromBox(std::u32string_view boxText) const {
    std::u32string text;
    text.reserve(boxText.size() + boxText.size() / 8);
    for (std::size_t i = 0; i < boxText.size(); ++i) {
        const char32_t c = boxText[i];
        if (c == m_lineSeparatorStandIn || c == m_paragraphSeparatorStandIn) {
            text.push_back(c == m_lineSeparatorStandIn ? kLineSeparator : kParagraphSeparator);
            continue;
        }
        if (!isBreak(c)) {
            text.push_back(c);
            continue;
        }
        // A CR with LF, U+2028 or U+2029 after it is one break; CR CR stays two breaks, each
        // written as CR LF.
        if (c == U'\r' && i + 1 < boxText.size() && isBreak(boxText[i + 1]) && boxText[i + 1] != U'\r') ++i;
        text += U"\r\n";
    }
    return text;
}

}  // namespace tessary
