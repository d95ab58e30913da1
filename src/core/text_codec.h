#pragma once
// Table and script files are text: UTF-8 when the bytes are valid UTF-8, otherwise one
// character per byte (Latin-1), so every file reads and writes back byte for byte.
#include <optional>
#include <string>
#include <string_view>

namespace tessary {

enum class TextEncoding { Utf8, Latin1 };
enum class LineEnd { CrLf, Lf, Cr };

// How a text file was stored, so it can be written back the same way.
struct TextFormat {
    TextEncoding encoding = TextEncoding::Utf8;
    bool byteOrderMark = false;
    LineEnd lineEnd = LineEnd::CrLf;
};

struct DecodedText {
    std::u32string text;  // the file's characters, line ends as stored, byte-order mark dropped
    TextFormat format;    // lineEnd: the first line end met (CR LF when there is none)
};

DecodedText decodeText(std::string_view bytes);

// Encodes text in format.encoding, with format's byte-order mark. Every CR LF of the text
// is written as format.lineEnd. Returns nothing when a character cannot be stored in
// Latin-1 (code above 255).
std::optional<std::string> encodeText(std::u32string_view text, const TextFormat& format);

// Convenience for messages and tests.
std::u32string fromUtf8(std::string_view utf8);  // invalid UTF-8 reads as Latin-1
std::string toUtf8(std::u32string_view text);

}  // namespace tessary
