#pragma once
// Table and script files are text. A byte-order mark decides (UTF-8, UTF-16 LE or BE);
// otherwise UTF-8 when the bytes are valid UTF-8, otherwise one character per byte
// (Latin-1), so every file reads and writes back byte for byte.
#include <optional>
#include <string>
#include <string_view>

namespace tessary {

enum class TextEncoding { Utf8, Latin1, Utf16Le, Utf16Be };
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
// is written as format.lineEnd. Returns nothing when a character cannot be stored in
// Latin-1 (code above 255).
std::optional<std::string> encodeText(std::u32string_view text, const TextFormat& format);

// Convenience for messages and tests.
std::u32string fromUtf8(std::string_view utf8);  // invalid UTF-8 reads as Latin-1
std::string toUtf8(std::u32string_view text);

}  // namespace tessary
