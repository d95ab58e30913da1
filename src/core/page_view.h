#pragma once
// One page of the document as the two panes show it.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessary {

class CharTable;

inline constexpr int kBytesPerRow = 16;
inline constexpr int kRowsPerPage = 16;
inline constexpr int kPageBytes = kBytesPerRow * kRowsPerPage;
inline constexpr int kHexCellChars = 3;                            // two digits and a blank
inline constexpr int kHexRowChars = kBytesPerRow * kHexCellChars;  // 48
inline constexpr int kLineBreakChars = 2;                          // CR LF

// Highest scroll value (row of the page's first byte) that still shows a byte:
// max(0, ceil(length / 16) - 16), so the last page reaches the last byte.
long long scrollMaximumFor(std::size_t documentLength);

// "Offset:  " then the offset in upper-case hex, then "(" the decimal ")".
std::u32string offsetLabelText(long long offset);

// A byte shown without a table: the character with the same code; 0, 9 and 13 show ".".
char32_t rawDisplayCharacter(std::uint8_t value);

// One entry the page shows, or one byte no entry covers (the simple form: each byte). An
// entry's text stands at its first byte; the bytes it covers after the first show nothing.
struct PageToken {
    int firstByte = 0;  // from the page's first byte
    int byteCount = 1;  // may run past the page's end
    int textStart = 0;  // in the text pane, row breaks counted
    int textLength = 0;
    int table = 0;  // the logical table it was read in (standard form)
};

struct PageTexts {
    std::u32string hex;             // "41 42 ..." with no line break
    std::u32string text;            // display texts, CR LF after every 16th but the last row
    std::vector<PageToken> tokens;  // in byte order
};

// The page of up to 256 bytes from offset; an empty page at or past the end.
PageTexts buildPage(std::span<const std::uint8_t> document, long long offset, const CharTable* table);

// Characters of the text pane, row breaks counted.
struct TextSpan {
    int start = 0;
    int length = 0;
};

// The text pane's characters that show byteCount bytes from the page's byte firstByte:
// their texts and the row breaks between them, cut at the page's end. With the page's
// tokens (not empty) the span runs over whole entries.
TextSpan textSpanOfBytes(std::span<const std::uint8_t> document, long long offset, const CharTable* table,
                         std::span<const PageToken> tokens, int firstByte, std::size_t byteCount);

}  // namespace tessary
