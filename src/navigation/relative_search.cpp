#include "navigation/relative_search.h"

static_assert(tessary::kRelativeMinLetters == 3, "the message below says 3");

#include <algorithm>

#include "core/text_codec.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessary {
namespace {

constexpr std::u32string_view kUpper = U"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::u32string_view kLower = U"abcdefghijklmnopqrstuvwxyz";
constexpr std::u32string_view kMixed = U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::u32string_view kDigits = U"0123456789";
// A-Z, six values that are no letter, a-z: a is 32 after A, as in ASCII.
constexpr std::u32string_view kAscii{U"ABCDEFGHIJKLMNOPQRSTUVWXYZ\0\0\0\0\0\0abcdefghijklmnopqrstuvwxyz", 58};
constexpr char32_t kNoLetter = U'\0';
constexpr std::u32string_view kHiragana =
    U"\u3042\u3044\u3046\u3048\u304A\u304B\u304D\u304F\u3051\u3053\u3055\u3057\u3059\u305B\u305D\u305F"
    U"\u3061\u3064\u3066\u3068\u306A\u306B\u306C\u306D\u306E\u306F\u3072\u3075\u3078\u307B\u307E\u307F"
    U"\u3080\u3081\u3082\u3084\u3086\u3088\u3089\u308A\u308B\u308C\u308D\u308F\u3092\u3093";
constexpr std::u32string_view kKatakana =
    U"\u30A2\u30A4\u30A6\u30A8\u30AA\u30AB\u30AD\u30AF\u30B1\u30B3\u30B5\u30B7\u30B9\u30BB\u30BD\u30BF"
    U"\u30C1\u30C4\u30C6\u30C8\u30CA\u30CB\u30CC\u30CD\u30CE\u30CF\u30D2\u30D5\u30D8\u30DB\u30DE\u30DF"
    U"\u30E0\u30E1\u30E2\u30E4\u30E6\u30E8\u30E9\u30EA\u30EB\u30EC\u30ED\u30EF\u30F2\u30F3";
static_assert(kHiragana.size() == 46 && kKatakana.size() == 46);

std::u32string hexText(std::size_t value, std::size_t minDigits) {
    constexpr std::u32string_view kDigitsHex = U"0123456789ABCDEF";
    std::u32string text;
    do {
        text.insert(text.begin(), kDigitsHex[value % 16]);
        value /= 16;
    } while (value != 0);
    while (text.size() < minDigits) text.insert(text.begin(), U'0');
    return text;
}

// Where the fast filter looks: two successive differences of the word, chosen so that one
// of them is not 0 and a run of one byte value never passes it.
std::size_t filterPosition(const std::vector<int>& indices) {
    const std::size_t lastPair = indices.size() - 3;
    for (std::size_t k = 0; k <= lastPair; ++k)
        if (indices[k + 1] != indices[k]) return k;
    return lastPair;  // then the pair's second difference is the one that is not 0
}

}  // namespace

std::u32string_view relativeLetters(RelativeAlphabet alphabet) {
    switch (alphabet) {
        case RelativeAlphabet::Upper: return kUpper;
        case RelativeAlphabet::Lower: return kLower;
        case RelativeAlphabet::Mixed: return kMixed;
        case RelativeAlphabet::Digits: return kDigits;
        case RelativeAlphabet::Hiragana: return kHiragana;
        case RelativeAlphabet::Katakana: return kKatakana;
        case RelativeAlphabet::Ascii: return kAscii;
    }
    return kUpper;
}

std::u32string_view relativeAlphabetName(RelativeAlphabet alphabet) {
    switch (alphabet) {
        case RelativeAlphabet::Upper: return U"upper case (A-Z)";
        case RelativeAlphabet::Lower: return U"lower case (a-z)";
        case RelativeAlphabet::Mixed: return U"mixed case (A-Z then a-z)";
        case RelativeAlphabet::Digits: return U"digits (0-9)";
        case RelativeAlphabet::Hiragana: return U"hiragana (\u3042-\u3093)";
        case RelativeAlphabet::Katakana: return U"katakana (\u30A2-\u30F3)";
        case RelativeAlphabet::Ascii: return U"ASCII order (A-Z, a-z 32 after A)";
    }
    return U"";
}

std::variant<RelativeWord, RelativeWordError> parseRelativeWord(std::u32string_view word, RelativeAlphabet alphabet) {
    if (word.size() < kRelativeMinLetters) return RelativeWordError{RelativeWordError::Kind::TooShort, alphabet, {}};
    const std::u32string_view letters = relativeLetters(alphabet);
    RelativeWord parsed{alphabet, std::u32string(word), {}};
    parsed.indices.reserve(word.size());
    std::u32string outside;
    for (const char32_t c : word) {
        const std::size_t index = c == kNoLetter ? std::u32string_view::npos : letters.find(c);
        if (index == std::u32string_view::npos) {
            if (outside.find(c) == std::u32string::npos) outside += c;
            continue;
        }
        parsed.indices.push_back(static_cast<int>(index));
    }
    if (!outside.empty()) return RelativeWordError{RelativeWordError::Kind::OutsideAlphabet, alphabet, outside};
    if (std::all_of(parsed.indices.begin(), parsed.indices.end(),
                    [&](int index) { return index == parsed.indices.front(); }))
        return RelativeWordError{RelativeWordError::Kind::OneLetter, alphabet, {}};
    return parsed;
}

std::string relativeWordErrorMessage(const RelativeWordError& error) {
    switch (error.kind) {
        case RelativeWordError::Kind::TooShort:
            return "Type a word of at least " + std::to_string(kRelativeMinLetters) + " letters.";
        case RelativeWordError::Kind::OutsideAlphabet: {
            std::string message = "Not in the alphabet " + toUtf8(relativeAlphabetName(error.alphabet)) + ": ";
            for (std::size_t i = 0; i < error.outside.size(); ++i) {
                if (i > 0) message += ", ";
                message += error.outside[i] == U' ' ? "space" : "\"" + toUtf8(error.outside.substr(i, 1)) + "\"";
            }
            return message + ".";
        }
        case RelativeWordError::Kind::OneLetter:
            return "The word needs two different letters: every match of one letter repeated would be a run of one "
                   "byte value.";
    }
    return {};
}

RelativeResult findRelative(std::span<const std::uint8_t> bytes, const RelativeWord& word, std::size_t limit) {
    RelativeResult result;
    const std::vector<int>& indices = word.indices;
    const std::size_t n = indices.size();
    if (n < kRelativeMinLetters || bytes.size() < n || limit == 0) return result;

    std::vector<int> relative(n);
    for (std::size_t k = 0; k < n; ++k) relative[k] = indices[k] - indices[0];
    const std::size_t last = bytes.size() - n;
    const std::uint8_t* const p = bytes.data();

    // The exact check of one offset; true when the search is over.
    auto check = [&](std::size_t offset) {
        const int first = p[offset];
        for (std::size_t k = 1; k < n; ++k)
            if (p[offset + k] - first != relative[k]) return false;
        if (result.matches.size() == limit) {
            result.truncated = true;
            return true;
        }
        result.matches.push_back({offset, first - indices[0]});
        return false;
    };

    // The filter: two successive differences taken modulo 256, which every match has; the
    // offsets that pass are checked exactly.
    const std::size_t q = filterPosition(indices);
    const auto d0 = static_cast<std::uint8_t>(indices[q + 1] - indices[q]);
    const auto d1 = static_cast<std::uint8_t>(indices[q + 2] - indices[q + 1]);
    std::size_t start = 0;
#if defined(__SSE2__)
    const __m128i want0 = _mm_set1_epi8(static_cast<char>(d0));
    const __m128i want1 = _mm_set1_epi8(static_cast<char>(d1));
    auto load = [](const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    for (; start + q + 18 <= bytes.size(); start += 16) {
        const std::uint8_t* const at = p + start + q;
        const __m128i a = load(at);
        const __m128i b = load(at + 1);
        const __m128i c = load(at + 2);
        const __m128i pass =
            _mm_and_si128(_mm_cmpeq_epi8(_mm_sub_epi8(b, a), want0), _mm_cmpeq_epi8(_mm_sub_epi8(c, b), want1));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(pass));
        while (mask != 0) {
            const std::size_t offset = start + static_cast<std::size_t>(__builtin_ctz(mask));
            mask &= mask - 1;
            if (offset > last) return result;
            if (check(offset)) return result;
        }
    }
#endif
    for (std::size_t offset = start; offset <= last; ++offset) {
        const std::uint8_t* const at = p + offset + q;
        if (static_cast<std::uint8_t>(at[1] - at[0]) != d0 || static_cast<std::uint8_t>(at[2] - at[1]) != d1) continue;
        if (check(offset)) break;
    }
    return result;
}

std::u32string relativeValueText(int value) {
    if (value < 0 || value > 255) return U"out of range";
    return hexText(static_cast<std::size_t>(value), 2);
}

std::string relativeTableFile(const RelativeWord& word, const RelativeMatch& match) {
    std::u32string text = U"Relative search: \"" + word.text + U"\" at offset " + hexText(match.offset, 1) + U"\r\n";
    const std::u32string_view letters = relativeLetters(word.alphabet);
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const int value = match.firstValue + static_cast<int>(i);
        if (value < 0 || value > 255 || letters[i] == kNoLetter) continue;
        text += hexText(static_cast<std::size_t>(value), 2) + U"=" + letters[i] + U"\r\n";
    }
    return toUtf8(text);
}

}  // namespace tessary
