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
    std::u32string text;           // what the box shows afterwards
    std::optional<double> number;  // its value, or nothing when it is not a number
};

// With Hex selected the text is read as "&h" followed by the text as typed ("&h10" thus
// reads as "&h&h10", not a number); a number is written back in decimal digits (a fraction
// keeps its fraction part) and anything else empties the box. With Decimal selected the
// text is read as it stands and `decimal` says what the box shows.
OffsetBoxReading readOffsetBox(std::u32string_view text, bool hexSelected, DecimalBox decimal = DecimalBox::Rewrite);

// The start and end boxes of Script Dump and Script Insert, read together under one pair of
// Hex and Decimal options. The option shown always tells the base of every text in the
// boxes, so that no later press reads a box in another base than its text was written in:
// - Decimal: both boxes keep their text as typed.
// - Hex, both boxes numbers: both are rewritten in decimal and Decimal is selected.
// - Hex, either box no number: that box is emptied, a box holding a number keeps its hex
//   text as typed, and Hex stays selected for the box to be retyped.
struct OffsetPairReading {
    OffsetBoxReading start;
    OffsetBoxReading end;
    bool selectDecimal = false;  // the boxes now hold decimal text
};

OffsetPairReading readOffsetBoxPair(std::u32string_view startText, std::u32string_view endText, bool hexSelected);

}  // namespace tessary
