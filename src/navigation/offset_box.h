#pragma once
// How an offset box with a Hex and a Decimal option is read. Go to Offset, Script Dump and
// Script Insert all read their boxes this way.
#include <optional>
#include <string>
#include <string_view>

namespace tessary {

// What a box with Decimal selected shows after it is read.
enum class DecimalBox {
    Rewrite,  // a number is rewritten in decimal digits ("  1e3 " -> "1000"); other text empties it
    AsTyped,  // the box keeps its text whatever it holds (Script Dump and Insert)
};

struct OffsetBoxReading {
    std::u32string text;            // what the box shows afterwards
    std::optional<double> number;   // its value, or nothing when it is not a number
};

// With Hex selected the text is read as "&h" followed by the text as typed ("&h10" thus
// reads as "&h&h10", not a number); a number is written back in decimal digits (a fraction
// keeps its fraction part) and anything else empties the box. With Decimal selected the
// text is read as it stands and `decimal` says what the box shows.
OffsetBoxReading readOffsetBox(std::u32string_view text, bool hexSelected,
                               DecimalBox decimal = DecimalBox::Rewrite);

}  // namespace tessary
