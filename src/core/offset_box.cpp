/*
 * Reads one offset box, or the start and end pair, for dialogs that offer a Hex and a Decimal
 * option. The typed text gets "&h" in front when Hex is selected and is parsed with parseNumber.
 * The box's new text is then chosen from the result. readOffsetBoxPair reads both boxes AsTyped,
 * then in Hex mode decides their texts and whether Decimal becomes selected.
 */
#include "core/offset_box.h"

#include "core/number_text.h"

namespace tessary {

OffsetBoxReading readOffsetBox(std::u32string_view text, bool hexSelected, DecimalBox decimal) {
    std::u32string read;
    if (hexSelected) read = U"&h";
    read.append(text);

    OffsetBoxReading reading;
    reading.number = parseNumber(read);
    // Decimal with AsTyped keeps the text even when it is no number. Otherwise a number is
    // rewritten, so "1A" read as hex shows "26", and a text that is no number leaves the box
    // empty.
    if (!hexSelected && decimal == DecimalBox::AsTyped)
        reading.text = std::u32string(text);
    else if (reading.number)
        reading.text = formatDecimal(*reading.number);
    return reading;
}

OffsetPairReading readOffsetBoxPair(std::u32string_view startText, std::u32string_view endText, bool hexSelected) {
    OffsetPairReading pair{readOffsetBox(startText, hexSelected, DecimalBox::AsTyped),
                           readOffsetBox(endText, hexSelected, DecimalBox::AsTyped), false};
    // Decimal mode: both texts are already as typed.
    if (!hexSelected) return pair;
    if (pair.start.number && pair.end.number) {
        pair.selectDecimal = true;
        return pair;
    }
    // Hex stays selected: a decimal text beside it would be read as hex by the next press.
    if (pair.start.number) pair.start.text = std::u32string(startText);
    if (pair.end.number) pair.end.text = std::u32string(endText);
    return pair;
}

}  // namespace tessary
