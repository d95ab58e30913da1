/*
 * Builds what the two panes show for one page of the document. The hex pane is made here, straight
 * from the bytes; the text pane and its tokens come from the codec for the table, given the same
 * offset and byte count. All functions work in 16-byte rows of a 256-byte page. textSpanOfBytes
 * maps a byte range to text-pane characters by searching the tokens that buildPage produces,
 * building the page again when it is given none.
 */
#include "core/page_view.h"

#include <algorithm>

#include "core/char_table.h"
#include "core/hex_format.h"
#include "tables/table_codec.h"

namespace tessary {

long long scrollMaximumFor(std::size_t documentLength) {
    // Rows are rounded up, so a 257-byte document has 17 rows and a scroll maximum of 1.
    const long long rows = static_cast<long long>((documentLength + kBytesPerRow - 1) / kBytesPerRow);
    return rows > kRowsPerPage ? rows - kRowsPerPage : 0;
}

std::u32string offsetLabelText(long long offset) {
    // A negative offset is shown as 0.
    const auto value = static_cast<std::uint64_t>(offset < 0 ? 0 : offset);
    return U"Offset:  " + hexUpper(value) + U"(" + decimal(static_cast<long long>(value)) + U")";
}

char32_t rawDisplayCharacter(std::uint8_t value) {
    return value == 0 || value == 9 || value == 13 ? U'.' : static_cast<char32_t>(value);
}

PageTexts buildPage(std::span<const std::uint8_t> document, long long offset, const CharTable* table) {
    PageTexts page;
    if (offset < 0 || static_cast<std::size_t>(offset) >= document.size()) return page;
    // The last page may be short: a 300-byte document at offset 256 gives 44 bytes.
    const std::size_t count = std::min<std::size_t>(kPageBytes, document.size() - static_cast<std::size_t>(offset));
    const auto bytes = document.subspan(static_cast<std::size_t>(offset), count);
    static constexpr char32_t kDigits[] = U"0123456789ABCDEF";

    page.hex.reserve(count * kHexCellChars);
    // One character for each byte plus CR LF for each row is only a first estimate for the codec's
    // text.
    page.text.reserve(count + 2 * kRowsPerPage);
    for (const std::uint8_t b : bytes) {
        page.hex.push_back(kDigits[b >> 4]);
        page.hex.push_back(kDigits[b & 0xF]);
        page.hex.push_back(U' ');
    }
    makeCodec(table)->page(document, static_cast<std::size_t>(offset), count, page);
    return page;
}

TextSpan textSpanOfBytes(std::span<const std::uint8_t> document, long long offset, const CharTable* table,
                         std::span<const PageToken> tokens, int firstByte, std::size_t byteCount) {
    // Out-of-range input gives an empty span at 0.
    if (offset < 0 || static_cast<std::size_t>(offset) >= document.size() || firstByte < 0 || byteCount == 0) return {};
    const auto start = static_cast<std::size_t>(offset);
    const int pageCount = static_cast<int>(std::min<std::size_t>(kPageBytes, document.size() - start));
    if (firstByte >= pageCount) return {};
    // The last byte is clamped to the page: firstByte 250 with byteCount 20 on a full page gives
    // 255.
    const int lastByte = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(firstByte) + byteCount,
                                                                static_cast<std::size_t>(pageCount))) -
                         1;

    // Without the page's tokens, the page is read again for them.
    PageTexts page;
    // tokens then points into the local page, which lives until the function returns.
    if (tokens.empty()) {
        page = buildPage(document, offset, table);
        tokens = page.tokens;
    }
    // Entries are in byte order; the one holding a byte is the last that starts at or before it.
    const auto holding = [&](int byte) {
        // upper_bound finds the first token starting after the byte, so the one before it holds
        // the byte. A byte before every token maps to the first token.
        const auto after = std::upper_bound(tokens.begin(), tokens.end(), byte,
                                            [](int b, const PageToken& t) { return b < t.firstByte; });
        return after == tokens.begin() ? tokens.begin() : after - 1;
    };
    const auto first = holding(firstByte);
    const auto last = holding(lastByte);
    // Runs from the first token's text to the end of the last token's text, with the row breaks
    // between them counted.
    return {first->textStart, last->textStart + last->textLength - first->textStart};
}

}  // namespace tessary
