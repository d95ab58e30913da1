#pragma once
// Search: finds a byte string in the document forward from the last match and shows each
// match through Go to Offset. The window only turns its events into these calls.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

class CharTable;
class Editor;

enum class SearchMode { Text, Hex };

struct HexSearchBytes {
    std::vector<std::uint8_t> bytes;
    std::optional<std::u32string> badPiece;  // the first piece that is not a hex number
};

// The box read two characters at a time from the first, each piece a hex number text; an
// odd last piece is one digit, so "ABC" gives AB 0C.
HexSearchBytes searchBytesFromHex(std::u32string_view text);

// The bytes the table's codec gives the box's text. The simple form: for each character, one
// byte for every table entry whose text is exactly that character, in table order; a
// character without an entry adds nothing, nor does an entry whose key does not name one byte
// ("*", "8140"). The standard form: the longest entry text at each place, as a script is
// read. Empty without a table.
std::vector<std::uint8_t> searchBytesFromText(std::u32string_view text, const CharTable* table);

// The first occurrence of needle at or after `from` (0-based); nothing for an empty needle.
std::optional<std::size_t> findBytes(std::span<const std::uint8_t> haystack, std::span<const std::uint8_t> needle,
                                     std::size_t from);

// Whether a released key passes the search box's key check: in Hex mode the digits and the
// upper-case letters A to F, in Text mode a character some table entry has as its text.
// keyCode is the rule key code (a letter key gives its upper-case letter).
bool searchKeyAllowed(int keyCode, SearchMode mode, const CharTable* table);

// Key codes of the search box's rules, besides the arrows (core/editor.h).
inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyEnter = 13;

// What a key going down in the search box does, before the box itself handles it.
enum class SearchBoxKeyDown {
    Nothing,         // an arrow: the caret moves and the search goes on from the last match
    Reset,           // any other key: the next search starts afresh from the first byte
    ResetAndSearch,  // Enter: a fresh search, run at once (so Enter always starts at the first byte)
};
SearchBoxKeyDown searchBoxKeyDown(int keyCode);

// What a released key does once the box has handled it. keyCode is the rule key code;
// typedCharacter says the key typed a character (not a modifier, not a chord such as
// Ctrl+A, not a key without text such as Home).
struct SearchBoxKeyUp {
    // The character typed fails the key check (searchKeyAllowed): a selection the typing
    // left in the box is collapsed to its start, removing nothing.
    bool refuseTyped = false;
    // Hex mode: the offset label follows the carets.
    bool updateOffset = false;
};
SearchBoxKeyUp searchBoxKeyUp(int keyCode, bool typedCharacter, SearchMode mode, const CharTable* table);

// Selects a match of `length` bytes whose first byte has both carets on it: the digit
// pairs with the blanks between them in the hex pane, and the bytes' texts with the row
// breaks between them in the text pane.
void selectMatch(Editor& editor, std::size_t length);

inline constexpr std::u32string_view kSearchCaption = U"Search...";
inline constexpr std::u32string_view kAgainCaption = U"Again...";
inline constexpr std::u32string_view kNoMoreMatches = U"No matches found beyond this point...";
inline constexpr std::u32string_view kNotFound = U"String Not found!";

// The state of the Search window between searches.
class Search {
public:
    // Shows a match of `length` bytes at the 0-based `offset` (moves the page, selects it in
    // both panes, moves the focus); returns false when it could not.
    using ShowMatch = std::function<bool(std::size_t offset, std::size_t length)>;

    enum class Result {
        Nothing,   // the box is empty
        Shown,     // a match was shown
        NotFound,  // nothing (more) to show; message says which
        BadPiece,  // Hex mode: a piece is not a hex number; message names it, state unchanged
    };
    struct Outcome {
        Result result = Result::Nothing;
        std::u32string message;  // for the OK message box; empty when there is none
    };

    // The search operation (the button, or Enter in the box).
    Outcome run(Editor& editor, std::u32string_view box, SearchMode mode, const ShowMatch& show);

    // Back to a fresh search from the first byte.
    void reset();

    // 1-based position at which the next search begins.
    long long LastScreen() const { return m_lastScreen; }
    bool FoundOnce() const { return m_foundOnce; }
    const std::u32string& caption() const { return m_caption; }

private:
    Outcome notFound();

    long long m_lastScreen = 1;
    bool m_foundOnce = false;
    std::u32string m_caption{kSearchCaption};
};

}  // namespace tessary
