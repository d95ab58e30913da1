/*
 * Makes the hex labels beside each row of the page. Each label is the offset of the row's first
 * byte, padded with zeros to a width set by the document's last offset, so every label of one
 * document has the same width.
 */
#include "core/row_offsets.h"

#include <algorithm>

#include "core/hex_format.h"
#include "core/page_view.h"

namespace tessary {

int rowOffsetDigits(std::size_t documentSize) {
    const std::size_t last = documentSize == 0 ? 0 : documentSize - 1;
    // At least six digits. A document of 0x1000001 bytes has last offset 1000000, and so seven.
    return std::max(6, static_cast<int>(hexUpper(last).size()));
}

std::vector<std::u32string> rowOffsetTexts(long long pageOffset, std::size_t documentSize) {
    std::vector<std::u32string> texts;
    if (pageOffset < 0 || static_cast<std::size_t>(pageOffset) >= documentSize) return texts;
    const auto first = static_cast<std::size_t>(pageOffset);
    const std::size_t shown = std::min<std::size_t>(kPageBytes, documentSize - first);
    const auto digits = static_cast<std::size_t>(rowOffsetDigits(documentSize));
    // One label for each row holding a shown byte: 20 shown bytes give rows 0 and 1.
    for (std::size_t row = 0; row * kBytesPerRow < shown; ++row) {
        std::u32string text = hexUpper(first + row * kBytesPerRow);
        texts.push_back(std::u32string(digits - std::min(digits, text.size()), U'0') + text);
    }
    return texts;
}

}  // namespace tessary
