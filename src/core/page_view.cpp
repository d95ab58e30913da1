#include "core/page_view.h"

#include <algorithm>

#include "core/char_table.h"
#include "core/hex_format.h"

namespace tessary {

long long scrollMaximumFor(std::size_t documentLength) {
    const long long rows = static_cast<long long>((documentLength + kBytesPerRow - 1) / kBytesPerRow);
    return rows > kRowsPerPage ? rows - kRowsPerPage : 0;
}

std::u32string offsetLabelText(long long offset) {
    const auto value = static_cast<std::uint64_t>(offset < 0 ? 0 : offset);
    return U"Offset:  " + hexUpper(value) + U"(" + decimal(static_cast<long long>(value)) + U")";
}

char32_t rawDisplayCharacter(std::uint8_t value) {
    return value == 0 || value == 9 || value == 13 ? U'.' : static_cast<char32_t>(value);
}

namespace {

// The standard form reads the page entry by entry, the longest key first; an entry that
// runs past a row or the page's end is read whole, from the document.
void buildCodedText(PageTexts& page, std::span<const std::uint8_t> document, std::size_t offset, std::size_t count,
                    const CodedTable& coded) {
    page.tokens.reserve(count);
    std::size_t rowsBroken = 0;
    std::size_t k = 0;
    while (k < count) {
        for (; rowsBroken < k / kBytesPerRow; ++rowsBroken) page.text += U"\r\n";
        const CodedMatch match = coded.matchBytes(document.subspan(offset + k));
        std::u32string_view shown = match.entry >= 0 ? coded.shownText(match.entry) : U"#";
        PageToken token;
        token.firstByte = static_cast<int>(k);
        token.byteCount = static_cast<int>(match.length);
        token.textStart = static_cast<int>(page.text.size());
        if (shown.size() > kShownTextLimit) {
            page.text += shown.substr(0, kShownTextLimit - 1);
            page.text += U'\u2026';
        } else {
            page.text += shown;
        }
        token.textLength = static_cast<int>(page.text.size()) - token.textStart;
        page.tokens.push_back(token);
        k += match.length;
    }
    for (; rowsBroken < (count - 1) / kBytesPerRow; ++rowsBroken) page.text += U"\r\n";
}

}  // namespace

PageTexts buildPage(std::span<const std::uint8_t> document, long long offset, const CharTable* table) {
    PageTexts page;
    if (offset < 0 || static_cast<std::size_t>(offset) >= document.size()) return page;
    const std::size_t count = std::min<std::size_t>(kPageBytes, document.size() - static_cast<std::size_t>(offset));
    const auto bytes = document.subspan(static_cast<std::size_t>(offset), count);
    static constexpr char32_t kDigits[] = U"0123456789ABCDEF";

    page.hex.reserve(count * kHexCellChars);
    page.text.reserve(count + 2 * kRowsPerPage);
    const CodedTable* coded = table ? table->coded() : nullptr;
    if (coded) buildCodedText(page, document, static_cast<std::size_t>(offset), count, *coded);
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint8_t b = bytes[k];
        page.hex.push_back(kDigits[b >> 4]);
        page.hex.push_back(kDigits[b & 0xF]);
        page.hex.push_back(U' ');
        if (coded) continue;
        if (table)
            page.text += table->displayText(b);
        else
            page.text.push_back(rawDisplayCharacter(b));
        if ((k + 1) % kBytesPerRow == 0) page.text += U"\r\n";
    }
    if (!coded && page.text.ends_with(U"\r\n")) page.text.resize(page.text.size() - 2);
    return page;
}

TextSpan textSpanOfBytes(std::span<const std::uint8_t> document, long long offset, const CharTable* table,
                         std::span<const PageToken> tokens, int firstByte, std::size_t byteCount) {
    if (offset < 0 || static_cast<std::size_t>(offset) >= document.size() || firstByte < 0 || byteCount == 0) return {};
    const auto start = static_cast<std::size_t>(offset);
    const int pageCount = static_cast<int>(std::min<std::size_t>(kPageBytes, document.size() - start));
    if (firstByte >= pageCount) return {};
    const int lastByte = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(firstByte) + byteCount,
                                                                static_cast<std::size_t>(pageCount))) -
                         1;

    if (!tokens.empty()) {
        // Entries are in byte order; the one holding a byte is the last that starts at or before it.
        const auto holding = [&](int byte) {
            const auto after = std::upper_bound(tokens.begin(), tokens.end(), byte,
                                                [](int b, const PageToken& t) { return b < t.firstByte; });
            return after == tokens.begin() ? tokens.begin() : after - 1;
        };
        const auto first = holding(firstByte);
        const auto last = holding(lastByte);
        return {first->textStart, last->textStart + last->textLength - first->textStart};
    }

    // One byte shows its display text (one character without a table); each full row
    // before a byte adds a row break.
    const auto width = [&](int k) {
        const std::uint8_t b = document[start + static_cast<std::size_t>(k)];
        return table ? static_cast<int>(table->displayText(b).size()) : 1;
    };
    TextSpan span;
    for (int k = 0; k < firstByte; ++k) span.start += width(k);
    span.start += (firstByte / kBytesPerRow) * kLineBreakChars;
    for (int k = firstByte; k <= lastByte; ++k) {
        if (k > firstByte && k % kBytesPerRow == 0) span.length += kLineBreakChars;
        span.length += width(k);
    }
    return span;
}

}  // namespace tessary
