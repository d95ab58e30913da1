#pragma once
// The simple form behind the table codec: one byte to a key, read as CharTable's rules say.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tables/table_codec.h"

namespace tessary {

// The simple form's entry texts of several characters, which a script holds whole for one
// byte: regular entries whose key names a byte; of two with one text, the later decides.
// The insert reads the longest that stands at a place, before any one-character text.
class LongTexts {
public:
    struct Text {
        std::u32string text;
        std::uint8_t value = 0;
    };
    explicit LongTexts(const CharTable& table);

    bool empty() const { return m_byFirst.empty(); }
    // The texts that begin with the character, longest first; null when there is none.
    const std::vector<Text>* startingWith(char32_t c) const;
    // The longest text that stands at position; null when none does.
    const Text* longestAt(std::u32string_view script, std::size_t position) const;
    // The byte the text is read as when it stands alone.
    std::optional<std::uint8_t> valueOf(std::u32string_view text) const;

private:
    std::unordered_map<char32_t, std::vector<Text>> m_byFirst;
};

// The text a simple-form script gives a byte: CR LF, "<End>", an entry's text or "<$XX>";
// the first entry that matches the byte decides.
std::u32string simpleByteText(const CharTable& table, std::uint8_t value);

// The simple form's codec; a null table reads each byte as the character of its code.
std::unique_ptr<TableCodec> makeSimpleCodec(const CharTable* table);

}  // namespace tessary
