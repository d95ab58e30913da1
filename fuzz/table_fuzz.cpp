// The table reader on any file's bytes. Only CharTable::fromFileBytes and the table's
// public accessors are called, so the target keeps up as the reader learns more forms and
// encodings; what it checks holds for every table whatever its form.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/char_table.h"
#include "core/number_text.h"
#include "fuzz_support.h"

using tessary::fuzz::check;
using tessary::fuzz::keep;

namespace tessary {
namespace {

// Touches every character of every view, so a view into freed text shows under ASan.
std::size_t touch(std::u32string_view text) {
    std::size_t sum = 0;
    for (char32_t c : text) sum += c;
    return sum;
}

void checkCharacters(const CharTable& table) {
    for (const TableEntry& entry : table.entries()) {
        if (entry.text.size() != 1) continue;
        const char32_t c = entry.text[0];
        check(table.hasCharacter(c), "a one-character text is a character of the table");
        const auto found = table.entriesForCharacter(c);
        check(!found.empty(), "a one-character text has its entries");
        bool listed = false;
        for (std::size_t i = 0; i < found.size(); ++i) {
            check(found[i]->text.size() == 1 && found[i]->text[0] == c, "entries for a character have it as text");
            if (i > 0) check(found[i - 1] < found[i], "entries for a character come in table order");
            listed = listed || found[i] == &entry;
        }
        check(listed, "every entry of a character is listed for it");
        check(table.typedByte(c) == parseByteKey(found.back()->key), "the last entry of a character types it");
    }
}

void checkPage(const CharTable& table) {
    int shortened = 0;
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<std::uint8_t>(value);
        const std::u32string& shown = table.displayText(byte);
        check(shown.size() <= kShownTextLimit, "a display text is never longer than the limit");
        if (shown.size() == kShownTextLimit && shown.back() == U'\u2026') ++shortened;
        const int width = table.caretWidth(byte);
        check(width >= 0 && width <= static_cast<int>(kShownTextLimit), "a caret width lies within the page");
    }
    check(table.shortenedDisplayCount() >= 0 && table.shortenedDisplayCount() <= shortened,
          "every shortened display text ends with the ellipsis at the limit");
}

}  // namespace
}  // namespace tessary

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessary;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CharTable read = CharTable::fromFileBytes(bytes);

    // A copy outlives the table it came from: its entries must still view live text.
    const CharTable table = [&] {
        CharTable copy = read;
        read = CharTable();
        return copy;
    }();

    std::size_t sum = touch(table.nl()) + touch(table.EndStr()) + touch(table.txtTempTable());
    for (const TableEntry& entry : table.entries()) sum += touch(entry.key) + touch(entry.text);
    checkCharacters(table);
    checkPage(table);
    keep(sum);
    return 0;
}
