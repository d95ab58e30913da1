#pragma once
// How the table editor's box holds the kept table text. The table text ends its lines with
// CR LF and may hold U+2028 and U+2029 as an entry's text; the box breaks lines at LF and at
// both of those alike, and gives its lines back separated by U+2029.
#include <string>
#include <string_view>

namespace tessary {

class TableBoxText {
public:
    // The text as the box is filled with it: CR LF, and any lone CR, become LF; U+2028 and
    // U+2029 stand as two private-use characters that the text does not hold, chosen anew
    // for each text.
    std::u32string toBox(std::u32string_view tableText);

    // The box's raw text back as table text: every line break in it (LF, CR, U+2028,
    // U+2029, and CR followed by any of them but CR as one) becomes CR LF, and the
    // stand-ins the characters they stand for.
    std::u32string fromBox(std::u32string_view boxText) const;

    char32_t lineSeparatorStandIn() const { return m_lineSeparatorStandIn; }
    char32_t paragraphSeparatorStandIn() const { return m_paragraphSeparatorStandIn; }

private:
    char32_t m_lineSeparatorStandIn = 0xE000;
    char32_t m_paragraphSeparatorStandIn = 0xE001;
};

}  // namespace tessary
