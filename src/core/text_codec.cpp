#include "core/text_codec.h"

#include <algorithm>

namespace tessary {
namespace {

// Decodes strict UTF-8 (no overlongs, no surrogates); nothing when the bytes are not UTF-8.
std::optional<std::u32string> decodeUtf8(std::string_view bytes) {
    std::u32string out(bytes.size(), U'\0');  // never more characters than bytes
    char32_t* write = out.data();
    const auto* read = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const stop = read + bytes.size();
    while (read < stop) {
        const unsigned char b0 = *read;
        if (b0 < 0x80) {
            *write++ = b0;
            ++read;
            continue;
        }
        int extra = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        if ((b0 & 0xE0) == 0xC0) { extra = 1; code = b0 & 0x1F; minimum = 0x80; }
        else if ((b0 & 0xF0) == 0xE0) { extra = 2; code = b0 & 0x0F; minimum = 0x800; }
        else if ((b0 & 0xF8) == 0xF0) { extra = 3; code = b0 & 0x07; minimum = 0x10000; }
        else return std::nullopt;
        if (stop - read <= extra) return std::nullopt;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char b = read[k];
            if ((b & 0xC0) != 0x80) return std::nullopt;
            code = (code << 6) | (b & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
        *write++ = code;
        read += extra + 1;
    }
    out.resize(static_cast<std::size_t>(write - out.data()));
    return out;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

LineEnd firstLineEnd(std::u32string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'\r') return i + 1 < text.size() && text[i + 1] == U'\n' ? LineEnd::CrLf : LineEnd::Cr;
        if (text[i] == U'\n') return LineEnd::Lf;
    }
    return LineEnd::CrLf;
}

}  // namespace

DecodedText decodeText(std::string_view bytes) {
    DecodedText result;
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    const bool hasBom = bytes.substr(0, 3) == bom;
    if (auto utf8 = decodeUtf8(hasBom ? bytes.substr(3) : bytes)) {
        result.text = std::move(*utf8);
        result.format.encoding = TextEncoding::Utf8;
        result.format.byteOrderMark = hasBom;
    } else {
        result.text.resize(bytes.size());
        std::transform(bytes.begin(), bytes.end(), result.text.begin(),
                       [](char b) { return static_cast<char32_t>(static_cast<unsigned char>(b)); });
        result.format.encoding = TextEncoding::Latin1;
    }
    result.format.lineEnd = firstLineEnd(result.text);
    return result;
}

std::optional<std::string> encodeText(std::u32string_view text, const TextFormat& format) {
    std::string out;
    out.reserve(text.size() + 3);
    if (format.byteOrderMark && format.encoding == TextEncoding::Utf8) out += "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') {
            switch (format.lineEnd) {
                case LineEnd::CrLf: out += "\r\n"; break;
                case LineEnd::Lf: out += '\n'; break;
                case LineEnd::Cr: out += '\r'; break;
            }
            ++i;
            continue;
        }
        if (format.encoding == TextEncoding::Latin1) {
            if (c > 0xFF) return std::nullopt;
            out.push_back(static_cast<char>(c));
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

std::u32string fromUtf8(std::string_view utf8) { return decodeText(utf8).text; }

std::string toUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) appendUtf8(out, c);
    return out;
}

}  // namespace tessary
