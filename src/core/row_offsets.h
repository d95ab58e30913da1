#pragma once
// The row-offset column beside the hex pane: each row's file offset in hex.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessary {

// Digits every offset of a document is written with: enough for its last byte, at least 6.
int rowOffsetDigits(std::size_t documentSize);

// The offset of each row of the page from pageOffset (one a row of 16 bytes, the last row
// shown included), upper-case hex padded to the document's digits: "000100".
std::vector<std::u32string> rowOffsetTexts(long long pageOffset, std::size_t documentSize);

}  // namespace tessary
