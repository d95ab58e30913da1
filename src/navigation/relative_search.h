#pragma once
// Relative search: finds a word in bytes whose encoding is unknown, by the differences
// between its letters. A game that stores letters in alphabet order, whatever byte stands
// for its first letter, holds "HERO" as four bytes whose successive differences are those
// of H, E, R and O in the alphabet (-3, +13, -3). A match tells which byte stands for
// every letter of the alphabet, and from that a table is written.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessary {

enum class RelativeAlphabet { Upper, Lower, Mixed, Digits, Hiragana, Katakana, Ascii };

// The alphabet's letters in the order a game is assumed to store them, one value apart:
// A-Z; a-z; A-Z followed directly by a-z (52 values, as games that keep both cases in one
// run do); 0-9; the 46 base kana in gojuon order (a i u e o ka ki ... wa wo n); A-Z and a-z
// as ASCII places them, a 32 values after A (the six values between hold no letter: U+0000
// stands there). Voiced and small kana are outside the kana alphabets: games place them in
// too many ways.
std::u32string_view relativeLetters(RelativeAlphabet alphabet);
// How the window and the messages name the alphabet, e.g. "upper case (A-Z)".
std::u32string_view relativeAlphabetName(RelativeAlphabet alphabet);

// The shortest word searched for: two letters give one difference, which nearly every
// stretch of bytes has somewhere.
inline constexpr std::size_t kRelativeMinLetters = 3;

// A word checked against its alphabet: each letter's index in the alphabet.
struct RelativeWord {
    RelativeAlphabet alphabet{};
    std::u32string text;
    std::vector<int> indices;
};

// Why a word cannot be searched for.
struct RelativeWordError {
    enum class Kind {
        TooShort,         // fewer than kRelativeMinLetters letters
        OutsideAlphabet,  // characters not in the alphabet: outside, each once, in order
        OneLetter,        // one letter only, repeated: every match would be a run of one byte value
    };
    Kind kind = Kind::TooShort;
    RelativeAlphabet alphabet{};
    std::u32string outside;
};

// The word, or why it cannot be searched for. Repeated letters in a longer word are fine:
// they match equal bytes.
[[nodiscard]] std::variant<RelativeWord, RelativeWordError> parseRelativeWord(std::u32string_view word,
                                                                              RelativeAlphabet alphabet);

// The message of a word that cannot be searched for, as UTF-8.
std::string relativeWordErrorMessage(const RelativeWordError& error);

struct RelativeMatch {
    std::size_t offset = 0;
    // The byte that stands for the alphabet's first letter (A, a, 0 or the first kana):
    // the first matched byte minus its letter's index. It may be below 0 (the alphabet's
    // first letters would have no byte); the word's own letters are always 0..255.
    int firstValue = 0;
    friend bool operator==(const RelativeMatch&, const RelativeMatch&) = default;
};

struct RelativeResult {
    std::vector<RelativeMatch> matches;  // by offset, at most the limit asked for
    bool truncated = false;              // more matches exist past the last one kept
};

// Every offset whose bytes differ from one another as the word's letters do, in exact
// arithmetic (no wrap past 0 or 255), in one pass over the bytes. Stops after `limit`
// matches.
RelativeResult findRelative(std::span<const std::uint8_t> bytes, const RelativeWord& word,
                            std::size_t limit = static_cast<std::size_t>(-1));

// A match's implied byte value shown as two upper-case hex digits, or "out of range" when
// it is outside 0..255.
std::u32string relativeValueText(int value);

// The text of a table file made from a match (UTF-8, CR LF): a comment line naming the
// word and the offset, then "XX=c" for every letter of the alphabet whose implied byte is
// within 0..255, in byte order.
std::string relativeTableFile(const RelativeWord& word, const RelativeMatch& match);

}  // namespace tessary
