#include "core/text_codec.h"

#include <algorithm>

namespace tessary {
namespace {

// Decodes strict UTF-8 (no overlongs, no surrogates) into out, which holds at least one
// character per byte; returns the count of characters, or nothing when the bytes are not
// UTF-8. multiByte tells whether any character took more than one byte.
std::optional<std::size_t> decodeUtf8(std::string_view bytes, char32_t* out, bool& multiByte) {
    char32_t* write = out;
    const auto* read = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const stop = read + bytes.size();
    multiByte = false;
    while (read < stop) {
        const unsigned char b0 = *read;
        if (b0 < 0x80) {
            *write++ = b0;
            ++read;
            continue;
        }
        multiByte = true;
        int extra = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        if ((b0 & 0xE0) == 0xC0) {
            extra = 1;
            code = b0 & 0x1F;
            minimum = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2;
            code = b0 & 0x0F;
            minimum = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            extra = 3;
            code = b0 & 0x07;
            minimum = 0x10000;
        } else
            return std::nullopt;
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
    return static_cast<std::size_t>(write - out);
}

void widenInto(std::string_view bytes, char32_t* out) {
    std::transform(bytes.begin(), bytes.end(), out,
                   [](char b) { return static_cast<char32_t>(static_cast<unsigned char>(b)); });
}

// Decodes UTF-16 in the given byte order; nothing for an odd length or an unpaired surrogate.
std::optional<std::u32string> decodeUtf16(std::string_view bytes, bool bigEndian, bool& multiByte) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    const auto* read = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t i) -> char32_t {
        const unsigned char a = read[2 * i];
        const unsigned char b = read[2 * i + 1];
        return bigEndian ? static_cast<char32_t>(a << 8 | b) : static_cast<char32_t>(b << 8 | a);
    };
    std::u32string out;
    out.reserve(units);
    multiByte = false;
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t u = unit(i);
        if (u >= 0x80) multiByte = true;
        if (u >= 0xDC00 && u <= 0xDFFF) return std::nullopt;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= units) return std::nullopt;
            const char32_t low = unit(i + 1);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            out.push_back(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
            ++i;
        } else {
            out.push_back(u);
        }
    }
    return out;
}

void appendUtf16(std::string& out, char32_t c, bool bigEndian) {
    auto unit = [&](char32_t u) {
        const char high = static_cast<char>(u >> 8);
        const char low = static_cast<char>(u & 0xFF);
        if (bigEndian) {
            out.push_back(high);
            out.push_back(low);
        } else {
            out.push_back(low);
            out.push_back(high);
        }
    };
    if (c < 0x10000) {
        unit(c);
    } else {
        unit(0xD800 + ((c - 0x10000) >> 10));
        unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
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

std::optional<TextEncoding> byteOrderMarkOf(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return TextEncoding::Utf8;
    if (bytes.substr(0, 2) == "\xFF\xFE") return TextEncoding::Utf16Le;
    if (bytes.substr(0, 2) == "\xFE\xFF") return TextEncoding::Utf16Be;
    return std::nullopt;
}

DecodedText decodeText(std::string_view bytes) {
    DecodedText result;
    const std::optional<TextEncoding> mark = byteOrderMarkOf(bytes);
    bool decoded = false;
    if (mark == TextEncoding::Utf16Le || mark == TextEncoding::Utf16Be) {
        if (auto text = decodeUtf16(bytes.substr(2), mark == TextEncoding::Utf16Be, result.multiByte)) {
            result.text = std::move(*text);
            result.format.encoding = *mark;
            decoded = true;
        }
    } else {
        // One buffer for both readings: UTF-8 never has more characters than bytes, and
        // Latin-1 has exactly as many, so a failed UTF-8 pass is simply overwritten.
        result.text.resize(bytes.size());
        if (auto count = decodeUtf8(mark ? bytes.substr(3) : bytes, result.text.data(), result.multiByte)) {
            result.text.resize(*count);
            result.format.encoding = TextEncoding::Utf8;
            decoded = true;
        }
    }
    if (decoded) {
        result.format.byteOrderMark = mark.has_value();
    } else {
        // Not what its mark says, or not UTF-8: one character per byte, the mark's bytes too.
        result.text.resize(bytes.size());
        widenInto(bytes, result.text.data());
        result.format = TextFormat{TextEncoding::Latin1, false, LineEnd::CrLf};
        result.multiByte = false;
    }
    result.format.lineEnd = firstLineEnd(result.text);
    return result;
}

std::optional<std::string> encodeText(std::u32string_view text, const TextFormat& format) {
    std::string out;
    out.reserve(text.size() + 3);
    const bool utf16 = format.encoding == TextEncoding::Utf16Le || format.encoding == TextEncoding::Utf16Be;
    const bool bigEndian = format.encoding == TextEncoding::Utf16Be;
    // Without its mark a UTF-16 file would not read back as UTF-16.
    if (utf16) appendUtf16(out, 0xFEFF, bigEndian);
    if (format.byteOrderMark && format.encoding == TextEncoding::Utf8) out += "\xEF\xBB\xBF";
    auto put = [&](char32_t c) {
        if (utf16)
            appendUtf16(out, c, bigEndian);
        else if (format.encoding == TextEncoding::Utf8)
            appendUtf8(out, c);
        else
            out.push_back(static_cast<char>(c));
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') {
            switch (format.lineEnd) {
                case LineEnd::CrLf:
                    put(U'\r');
                    put(U'\n');
                    break;
                case LineEnd::Lf: put(U'\n'); break;
                case LineEnd::Cr: put(U'\r'); break;
            }
            ++i;
            continue;
        }
        if (format.encoding == TextEncoding::Latin1 && c > 0xFF) return std::nullopt;
        put(c);
    }
    return out;
}

std::u32string fromUtf8(std::string_view utf8) {
    std::u32string text(utf8.size(), U'\0');
    bool multiByte = false;
    if (auto count = decodeUtf8(utf8, text.data(), multiByte))
        text.resize(*count);
    else
        widenInto(utf8, text.data());
    return text;
}

std::string toUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) appendUtf8(out, c);
    return out;
}

}  // namespace tessary
