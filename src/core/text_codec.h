#pragma once
// Table and script files are text. A byte-order mark decides (UTF-8, UTF-16 LE or BE);
// otherwise UTF-8 when the bytes are valid UTF-8; otherwise Shift-JIS (code page 932) when
// they are valid Shift-JIS holding a character of two bytes, write back to the same bytes
// and read as likelier text than in Windows-1252 (kana and kanji against accented letters);
// otherwise Windows-1252, one character per byte, its five unassigned bytes read as the
// control characters of the same code. So every file reads and writes back byte for byte.
#include <optional>
#include <string>
#include <string_view>

namespace tessary {

enum class TextEncoding { Utf8, Windows1252, ShiftJis, Utf16Le, Utf16Be };
enum class LineEnd { CrLf, Lf, Cr };

// How a text file was stored, so it can be written back the same way.
struct TextFormat {
    TextEncoding encoding = TextEncoding::Utf8;
    bool byteOrderMark = false;  // UTF-16 is always written with its mark
    LineEnd lineEnd = LineEnd::CrLf;
};

struct DecodedText {
    std::u32string text;  // the file's characters, line ends as stored, byte-order mark dropped
    TextFormat format;    // lineEnd: the first line end met (CR LF when there is none)
    // Some character was stored in more than one byte (UTF-8 or UTF-16 beyond ASCII).
    bool multiByte = false;
};

// Reads the bytes in one pass over them: the mark, or the UTF-8 check while decoding.
DecodedText decodeText(std::string_view bytes);

// The encoding a byte-order mark at the start of bytes names, if any.
std::optional<TextEncoding> byteOrderMarkOf(std::string_view bytes);

// Encodes text in format.encoding, with format's byte-order mark. Every CR LF of the text
// is written as format.lineEnd. Returns nothing when a character cannot be stored in the
// encoding (firstUnencodable names it).
std::optional<std::string> encodeText(std::u32string_view text, const TextFormat& format);

// The first character of text that encoding cannot store, if any.
std::optional<char32_t> firstUnencodable(std::u32string_view text, TextEncoding encoding);

// Decodes bytes in one given encoding (no byte-order mark expected); nothing when they are
// not valid in it. Windows-1252 always succeeds.
std::optional<std::u32string> decodeAs(std::string_view bytes, TextEncoding encoding);

// "UTF-8", "Shift-JIS", "Windows-1252", "UTF-16 LE", "UTF-16 BE".
std::u32string encodingName(TextEncoding encoding);
// The name and, for UTF-8, whether the file begins with its byte-order mark.
std::u32string formatName(const TextFormat& format);

// "U+00E9 é": a character as messages name it.
std::u32string characterName(char32_t c);

// One character of strict UTF-8 (no overlongs, no surrogates) at p, before end: its code and
// its length in bytes, or length 0 when the bytes there are not UTF-8. Inline, for loops that
// read a file's bytes without decoding the whole text first.
struct Utf8Character {
    char32_t code = 0;
    unsigned length = 0;
};
inline Utf8Character utf8CharacterAt(const unsigned char* p, const unsigned char* end) {
    const unsigned b0 = *p;
    if (b0 < 0x80) return {b0, 1};
    const auto left = end - p;
    if ((b0 & 0xE0) == 0xC0) {
        if (left < 2 || (p[1] & 0xC0) != 0x80) return {};
        const char32_t c = (b0 & 0x1Fu) << 6 | (p[1] & 0x3Fu);
        return c < 0x80 ? Utf8Character{} : Utf8Character{c, 2};
    }
    if ((b0 & 0xF0) == 0xE0) {
        if (left < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return {};
        const char32_t c = (b0 & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
        return c < 0x800 || (c >= 0xD800 && c <= 0xDFFF) ? Utf8Character{} : Utf8Character{c, 3};
    }
    if ((b0 & 0xF8) == 0xF0) {
        if (left < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) return {};
        const char32_t c = (b0 & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
        return c < 0x10000 || c > 0x10FFFF ? Utf8Character{} : Utf8Character{c, 4};
    }
    return {};
}

// Whether the bytes are strict UTF-8 as decodeText reads it; stops at the first that is not.
bool isUtf8(std::string_view bytes);

// Convenience for messages and tests.
std::u32string fromUtf8(std::string_view utf8);  // invalid UTF-8 reads as Latin-1
std::string toUtf8(std::u32string_view text);

}  // namespace tessary
