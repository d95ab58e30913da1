#include "navigation/relative_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "core/char_table.h"
#include "core/text_codec.h"

namespace tessary {
namespace {

using Bytes = std::vector<std::uint8_t>;

RelativeWord wordOf(std::u32string_view text, RelativeAlphabet alphabet) {
    auto parsed = parseRelativeWord(text, alphabet);
    if (const auto* error = std::get_if<RelativeWordError>(&parsed)) ADD_FAILURE() << relativeWordErrorMessage(*error);
    return std::get<RelativeWord>(parsed);
}

// The word stored with the alphabet's first letter at `first`.
Bytes encode(std::u32string_view text, RelativeAlphabet alphabet, int first) {
    Bytes bytes;
    for (const char32_t c : text)
        bytes.push_back(static_cast<std::uint8_t>(first + static_cast<int>(relativeLetters(alphabet).find(c))));
    return bytes;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// ----- finding words in bytes of known encodings

struct FindCase {
    const char* name;
    std::u32string word;
    RelativeAlphabet alphabet;
    Bytes bytes;
    std::vector<RelativeMatch> matches;
};

std::ostream& operator<<(std::ostream& out, const FindCase& c) { return out << c.name; }

class RelativeFindTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(RelativeFindTest, FindsEveryOffsetWithTheWordsDifferences) {
    const FindCase& c = GetParam();
    const RelativeResult result = findRelative(c.bytes, wordOf(c.word, c.alphabet));
    EXPECT_EQ(result.matches, c.matches);
    EXPECT_FALSE(result.truncated);
}

const Bytes kJunk{0x00, 0x00, 0x00, 0x00, 0xFF, 0x13, 0x37, 0x42};
constexpr auto kUpper = RelativeAlphabet::Upper;

std::vector<RelativeMatch> ascending(const char32_t firstLetterIndex) {
    std::vector<RelativeMatch> matches;
    for (int offset = 0; offset <= 253; ++offset)
        matches.push_back({std::size_t(offset), offset - int(firstLetterIndex)});
    return matches;
}

Bytes allValues() {
    Bytes bytes;
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<std::uint8_t>(value));
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, RelativeFindTest,
    ::testing::Values(
        // ASCII moved down by 0x20: A is 0x21.
        FindCase{"ShiftedAscii", U"HERO", kUpper, join({kJunk, encode(U"HERO", kUpper, 0x21), kJunk}), {{8, 0x21}}},
        // A game's own order from 0x0A; the second copy ends the document.
        FindCase{"GameAlphabetAt0A_TwiceLastAtEnd",
                 U"HERO",
                 kUpper,
                 join({encode(U"HERO", kUpper, 0x0A), kJunk, kJunk, kJunk, encode(U"HERO", kUpper, 0x0A)}),
                 {{0, 0x0A}, {28, 0x0A}}},
        // The same differences modulo 256 (01 FE 0B 08 wraps past FF) are no match.
        FindCase{"WrappedDifferencesAreNoMatch", U"HERO", kUpper, join({kJunk, {0x01, 0xFE, 0x0B, 0x08}, kJunk}), {}},
        FindCase{"Hiragana",
                 U"\u3055\u304F\u3089",
                 RelativeAlphabet::Hiragana,
                 join({kJunk, encode(U"\u3055\u304F\u3089", RelativeAlphabet::Hiragana, 0x80)}),
                 {{8, 0x80}}},
        FindCase{"Katakana",
                 U"\u30BF\u30ED\u30A6",
                 RelativeAlphabet::Katakana,
                 join({encode(U"\u30BF\u30ED\u30A6", RelativeAlphabet::Katakana, 0x01), kJunk}),
                 {{0, 0x01}}},
        FindCase{"MixedCaseCrossesFromZToA",
                 U"Zap",
                 RelativeAlphabet::Mixed,
                 join({kJunk, encode(U"Zap", RelativeAlphabet::Mixed, 0x40)}),
                 {{8, 0x40}}},
        // Hero in plain ASCII: e is 0x65, 32 after E; a mixed-case alphabet would want 26.
        FindCase{"AsciiKeepsTheCases32Apart",
                 U"Hero",
                 RelativeAlphabet::Ascii,
                 join({kJunk, {0x48, 0x65, 0x72, 0x6F}, {0x08, 0x1F, 0x2C, 0x29}}),
                 {{8, 0x41}}},
        FindCase{"MixedIsNotAscii", U"Hero", RelativeAlphabet::Mixed, join({kJunk, {0x48, 0x65, 0x72, 0x6F}}), {}},
        FindCase{"Digits", U"1999", RelativeAlphabet::Digits, join({kJunk, {0x31, 0x39, 0x39, 0x39}}), {{8, 0x30}}},
        FindCase{"NoMatch", U"HERO", kUpper, join({kJunk, kJunk, kJunk}), {}},
        // Repeated letters match equal bytes, and only equal bytes.
        FindCase{"RepeatedLetters",
                 U"BOOK",
                 kUpper,
                 join({{0x81, 0x8E, 0x8F, 0x8A}, encode(U"BOOK", kUpper, 0x80), kJunk}),
                 {{4, 0x80}}},
        // A filter that looked at the leading 0 difference alone would pass every run of zeros.
        FindCase{"RepeatedLeadingLetterInRuns", U"EEEF", kUpper, join({kJunk, kJunk, {5, 5, 5, 6}}), {{16, 1}}},
        // Every offset of an ascending run; X (index 23) stands for values below 0 at first.
        FindCase{"ManyMatchesFirstValueBelowZero", U"XYZ", kUpper, allValues(), ascending(23)},
        FindCase{"DocumentShorterThanWord", U"HERO", kUpper, {0x28, 0x25, 0x32}, {}}),
    [](const auto& row) { return std::string(row.param.name); });

// The fast pass works in blocks; a match at the last bytes of documents of every length
// around the block size is still found, and nothing past the end is read as a match.
TEST(RelativeFind, FindsTheMatchAtTheLastBytesOfAnyLength) {
    const RelativeWord word = wordOf(U"HERO", kUpper);
    std::mt19937 random(7);
    for (std::size_t size = 4; size < 80; ++size) {
        Bytes bytes(size - 4);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(0xC0 + random() % 0x20);  // never H E R O's steps
        const Bytes withMatch = join({bytes, encode(U"HERO", kUpper, 0x0A)});
        EXPECT_EQ(findRelative(withMatch, word).matches, (std::vector<RelativeMatch>{{size - 4, 0x0A}})) << size;
        // The word's first three letters at the end are no match.
        const Bytes cut = join({bytes, encode(U"HER", kUpper, 0x0A)});
        EXPECT_TRUE(findRelative(cut, word).matches.empty()) << size;
    }
}

// Random bytes hold many chance matches of a three-letter word: the fast pass finds exactly
// the offsets a plain check of every offset finds.
TEST(RelativeFind, AgreesWithCheckingEveryOffset) {
    std::mt19937 random(11);
    Bytes bytes(5000);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random() % 8);
    for (const std::u32string word : {U"ABC", U"CAB", U"AAB", U"ABB", U"BAAB"}) {
        const RelativeWord parsed = wordOf(word, kUpper);
        std::vector<RelativeMatch> expected;
        for (std::size_t offset = 0; offset + word.size() <= bytes.size(); ++offset) {
            bool same = true;
            for (std::size_t k = 1; k < word.size(); ++k)
                same = same && bytes[offset + k] - bytes[offset] == int(word[k]) - int(word[0]);
            if (same) expected.push_back({offset, bytes[offset] - int(word[0] - U'A')});
        }
        ASSERT_GT(expected.size(), 10U) << toUtf8(word);
        EXPECT_EQ(findRelative(bytes, parsed).matches, expected) << toUtf8(word);
    }
}

TEST(RelativeFind, StopsAtTheLimitAndSaysMoreExist) {
    const RelativeWord word = wordOf(U"ABC", kUpper);
    const RelativeResult limited = findRelative(allValues(), word, 5);
    EXPECT_EQ(limited.matches.size(), 5U);
    EXPECT_EQ(limited.matches.back().offset, 4U);
    EXPECT_TRUE(limited.truncated);
    const RelativeResult exact = findRelative(allValues(), word, 254);
    EXPECT_EQ(exact.matches.size(), 254U);
    EXPECT_FALSE(exact.truncated);
}

// ----- the word

struct WordErrorCase {
    const char* name;
    std::u32string word;
    RelativeAlphabet alphabet;
    std::u32string message;  // empty when the word is searched for
};

std::ostream& operator<<(std::ostream& out, const WordErrorCase& c) { return out << c.name; }

class RelativeWordTest : public ::testing::TestWithParam<WordErrorCase> {};

TEST_P(RelativeWordTest, RefusesWhatCannotBeSearched) {
    const WordErrorCase& c = GetParam();
    const auto parsed = parseRelativeWord(c.word, c.alphabet);
    if (c.message.empty()) {
        ASSERT_TRUE(std::holds_alternative<RelativeWord>(parsed));
        EXPECT_EQ(std::get<RelativeWord>(parsed).indices.size(), c.word.size());
    } else {
        ASSERT_TRUE(std::holds_alternative<RelativeWordError>(parsed));
        EXPECT_EQ(relativeWordErrorMessage(std::get<RelativeWordError>(parsed)), toUtf8(c.message));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Words, RelativeWordTest,
    ::testing::Values(
        WordErrorCase{"TooShort", U"HE", kUpper, U"Type a word of at least 3 letters."},
        WordErrorCase{"Empty", U"", kUpper, U"Type a word of at least 3 letters."},
        WordErrorCase{"LowerInUpper", U"HerO", kUpper, U"Not in the alphabet upper case (A-Z): \"e\", \"r\"."},
        WordErrorCase{"SpaceAndDigit", U"HI 2U", kUpper, U"Not in the alphabet upper case (A-Z): space, \"2\"."},
        WordErrorCase{"VoicedAndSmallKana", U"\u304C\u3063\u3053\u3046", RelativeAlphabet::Hiragana,
                      U"Not in the alphabet hiragana (\u3042-\u3093): \"\u304C\", \"\u3063\"."},
        WordErrorCase{"KatakanaInHiragana", U"\u30BF\u30ED\u30A6", RelativeAlphabet::Hiragana,
                      U"Not in the alphabet hiragana (\u3042-\u3093): \"\u30BF\", \"\u30ED\", \"\u30A6\"."},
        WordErrorCase{"OneLetterRepeated", U"ZZZZ", kUpper,
                      U"The word needs two different letters: every match of one letter repeated would be a "
                      U"run of one byte value."},
        WordErrorCase{"MixedTakesBothCases", U"Hero", RelativeAlphabet::Mixed, U""},
        WordErrorCase{"AsciiTakesBothCases", U"Hero", RelativeAlphabet::Ascii, U""},
        // The values between Z and a hold no letter; nothing typed stands for them.
        WordErrorCase{"AsciiHasNoLetterBetweenZAnda", std::u32string(U"Ze\0r", 4), RelativeAlphabet::Ascii,
                      std::u32string(U"Not in the alphabet ASCII order (A-Z, a-z 32 after A): \"") + U'\0' + U"\"."},
        WordErrorCase{"RepeatedLettersAreFine", U"BOOK", kUpper, U""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(RelativeWord, MixedPutsLowerCaseRightAfterZ) {
    EXPECT_EQ(wordOf(U"Zab", RelativeAlphabet::Mixed).indices, (std::vector<int>{25, 26, 27}));
}

TEST(RelativeWord, AsciiPutsLowerCase32AfterUpperCase) {
    EXPECT_EQ(wordOf(U"Zab", RelativeAlphabet::Ascii).indices, (std::vector<int>{25, 32, 33}));
}

TEST(RelativeValueText, TwoHexDigitsOrOutOfRange) {
    EXPECT_EQ(toUtf8(relativeValueText(0x0A)), "0A");
    EXPECT_EQ(toUtf8(relativeValueText(255)), "FF");
    EXPECT_EQ(toUtf8(relativeValueText(-23)), "out of range");
    EXPECT_EQ(toUtf8(relativeValueText(256)), "out of range");
}

// ----- the table made from a match

std::u32string readThrough(const CharTable& table, const Bytes& bytes) {
    std::u32string text;
    for (const std::uint8_t b : bytes) text += table.displayText(b);
    return text;
}

TEST(RelativeTable, WritesTheWholeAlphabetAndReadsBackTheWord) {
    const RelativeWord word = wordOf(U"HERO", kUpper);
    const Bytes rom = join({kJunk, encode(U"HERO", kUpper, 0x0A)});
    const RelativeMatch match = findRelative(rom, word).matches.at(0);
    const std::string file = relativeTableFile(word, match);

    std::string expected = "Relative search: \"HERO\" at offset 8\r\n";
    for (int i = 0; i < 26; ++i) {
        const char hex[] = "0123456789ABCDEF";
        expected += {hex[(0x0A + i) >> 4], hex[(0x0A + i) & 15], '=', char('A' + i), '\r', '\n'};
    }
    EXPECT_EQ(file, expected);

    const CharTable table = CharTable::fromFileBytes(file);
    EXPECT_EQ(toUtf8(readThrough(table, encode(U"HERO", kUpper, 0x0A))), "HERO");
    EXPECT_EQ(toUtf8(table.displayText(0x09)), "#");  // the comment line is no entry
}

// The ASCII order's table has the 52 letters at their ASCII places and nothing between Z and a.
TEST(RelativeTable, AsciiOrderLeavesTheGapBetweenTheCasesEmpty) {
    const RelativeWord word = wordOf(U"Hero", RelativeAlphabet::Ascii);
    const std::string file = relativeTableFile(word, {0x100, 0x41});
    const CharTable table = CharTable::fromFileBytes(file);
    EXPECT_EQ(toUtf8(readThrough(table, {0x41, 0x5A, 0x61, 0x7A, 0x48, 0x65, 0x72, 0x6F})), "AZazHero");
    for (int gap = 0x5B; gap < 0x61; ++gap)
        EXPECT_EQ(file.find(toUtf8(relativeValueText(gap)) + "="), std::string::npos) << gap;
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 1 + 52);
}

// Letters whose bytes would be below 0 or above FF get no line; the rest still read.
TEST(RelativeTable, LeavesOutLettersOutsideTheByteRange) {
    const RelativeWord mixed = wordOf(U"Zap", RelativeAlphabet::Mixed);
    const std::string high = relativeTableFile(mixed, {0x1A2B, 0xE0});  // A=E0 ... f=FF
    EXPECT_EQ(high.substr(0, high.find('\n') + 1), "Relative search: \"Zap\" at offset 1A2B\r\n");
    EXPECT_NE(high.find("FF=f\r\n"), std::string::npos);
    EXPECT_EQ(high.find("=g"), std::string::npos);
    EXPECT_EQ(toUtf8(readThrough(CharTable::fromFileBytes(high), {0xF9, 0xFA, 0xFF})), "Zaf");

    const RelativeWord kana = wordOf(U"\u3055\u304F\u3089", RelativeAlphabet::Hiragana);
    const std::string low = relativeTableFile(kana, {0, -10});  // sa (index 10) is 00
    EXPECT_EQ(low.find("=\u3042"), std::string::npos);
    EXPECT_NE(low.find("\r\n00=\u3055\r\n"), std::string::npos);
    EXPECT_NE(low.find("\r\n23=\u3093\r\n"), std::string::npos);
    const CharTable table = CharTable::fromFileBytes(low);
    EXPECT_EQ(readThrough(table, {0x00, 0x1C, 0x23}), U"\u3055\u3089\u3093");
    EXPECT_EQ(toUtf8(table.displayText(0x24)), "#");
}

}  // namespace
}  // namespace tessary
