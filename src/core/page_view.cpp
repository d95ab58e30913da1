#include "core/page_view.h"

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

PageTexts buildPage(std::span<const std::uint8_t> document, long long offset, const CharTable* table) {
    PageTexts page;
    if (offset < 0 || static_cast<std::size_t>(offset) >= document.size()) return page;
    const std::size_t count = std::min<std::size_t>(kPageBytes, document.size() - static_cast<std::size_t>(offset));
    const auto bytes = document.subspan(static_cast<std::size_t>(offset), count);
    static constexpr char32_t kDigits[] = U"0123456789ABCDEF";

    page.hex.reserve(count * kHexCellChars);
    page.text.reserve(count + 2 * kRowsPerPage);
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint8_t b = bytes[k];
        page.hex.push_back(kDigits[b >> 4]);
        page.hex.push_back(kDigits[b & 0xF]);
        page.hex.push_back(U' ');
        if (table)
            page.text += table->displayText(b);
        else
            page.text.push_back(rawDisplayCharacter(b));
        if ((k + 1) % kBytesPerRow == 0) page.text += U"\r\n";
    }
    if (page.text.ends_with(U"\r\n")) page.text.resize(page.text.size() - 2);
    return page;
}

}  // namespace tessary
