#pragma once
// Go to an offset: the page is moved so that the offset's row is its top row where the
// scroll range allows it, and both carets are put on that byte.
#include <string>
#include <string_view>

namespace tessary {

class Editor;

enum class GoToOutcome {
    NotANumber,  // the box is emptied; nothing else changes
    Refused,     // outside the document: nothing moves, the box keeps the number
    Moved,       // the page and both carets show the target
};

struct GoToResult {
    GoToOutcome outcome = GoToOutcome::NotANumber;
    std::u32string boxText;  // what the offset box shows afterwards
    long long target = 0;    // when Moved: the byte offset shown (number rounded half to even)
    long long index = 0;     // when Moved: the place on the page (above 15 on the last page)
};

// Moves the editor to the byte at `number`. The row tried first is number / 16 rounded
// half to even; when that rounds past the target the page goes one row back. A target
// beyond the last page start shows on the last page (the scroll bar stops at its maximum),
// so every byte of the document is reachable. A target outside the document moves nothing.
GoToResult goToNumber(Editor& editor, double number);

// The Go operation on an offset box: reads the box (in decimal with either option, see
// readOffsetBox) and goes there.
GoToResult goToOffsetBox(Editor& editor, std::u32string_view boxText, bool hexSelected);

}  // namespace tessary
