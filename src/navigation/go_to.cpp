#include "navigation/go_to.h"

#include "core/editor.h"
#include "core/number_text.h"
#include "core/offset_box.h"
#include "core/page_view.h"

namespace tessary {

GoToResult goToNumber(Editor& editor, double number) {
    GoToResult result;
    result.boxText = formatDecimal(number);
    const auto length = static_cast<long long>(editor.HexFile().size());
    // Compared as a double first, so a huge number or infinity is never turned into an
    // integer it does not fit.
    if (!(number > -1.0 && number < static_cast<double>(length) + 1.0) || roundHalfEven(number) < 0 ||
        roundHalfEven(number) >= length) {
        result.outcome = GoToOutcome::Refused;
        return result;
    }
    result.target = roundHalfEven(number);

    // Each change of the scroll value redraws the page (and puts both carets at 0).
    editor.setScrollValue(roundHalfEven(number / kBytesPerRow));
    if (editor.scrollValue() * kBytesPerRow > result.target)
        editor.setScrollValue(editor.scrollValue() - 1);  // the row was rounded up

    const long long pageStart = editor.scrollValue() * kBytesPerRow;
    result.index = result.target - pageStart;

    // On the last page the index may exceed 15; the text caret is recomputed from the hex
    // caret by UpdateOffset, so the first guess only has to be a valid position.
    editor.txtTable().setSelStart(static_cast<int>(result.index));
    editor.txtHex().setSelStart(static_cast<int>(kHexCellChars * result.index));
    editor.UpdateOffset();

    result.outcome = GoToOutcome::Moved;
    return result;
}

GoToResult goToOffsetBox(Editor& editor, std::u32string_view boxText, bool hexSelected) {
    const OffsetBoxReading reading = readOffsetBox(boxText, hexSelected, DecimalBox::Rewrite);
    if (!reading.number) {
        GoToResult result;
        result.outcome = GoToOutcome::NotANumber;
        result.boxText = reading.text;
        return result;
    }
    GoToResult result = goToNumber(editor, *reading.number);
    result.boxText = reading.text;
    return result;
}

}  // namespace tessary
