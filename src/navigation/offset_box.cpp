#include "navigation/offset_box.h"

#include "core/number_text.h"

namespace tessary {

OffsetBoxReading readOffsetBox(std::u32string_view text, bool hexSelected, DecimalBox decimal) {
    std::u32string read;
    if (hexSelected) read = U"&h";
    read.append(text);

    OffsetBoxReading reading;
    reading.number = parseNumber(read);
    if (!hexSelected && decimal == DecimalBox::AsTyped)
        reading.text = std::u32string(text);
    else if (reading.number)
        reading.text = formatDecimal(*reading.number);
    return reading;
}

}  // namespace tessary
