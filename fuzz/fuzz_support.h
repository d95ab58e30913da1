#pragma once
// What the fuzz targets share: a broken invariant that names itself, reading an input from
// its front, and writing table text in each encoding a table file may have.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tessary::fuzz {

// Says which invariant broke, then aborts so that libFuzzer keeps the input as a crash.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "broken invariant: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

inline void check(bool holds, const char* what) {
    if (!holds) fail(what);
}

// Keeps a value the compiler would otherwise drop, with the reads that made it (so that
// AddressSanitizer sees them).
inline void keep(std::size_t value) { asm volatile("" : : "r"(value) : "memory"); }

// Reads an input from its front. Past its end every number reads as 0 and every piece as
// empty, so any input is a whole one.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : m_rest(reinterpret_cast<const char*>(data), size) {}

    bool empty() const { return m_rest.empty(); }

    std::uint8_t byte() {
        if (m_rest.empty()) return 0;
        const auto value = static_cast<std::uint8_t>(m_rest.front());
        m_rest.remove_prefix(1);
        return value;
    }

    // Little-endian, as the seed maker writes it.
    std::uint16_t u16() {
        const std::uint8_t low = byte();
        const std::uint8_t high = byte();
        return static_cast<std::uint16_t>(low | high << 8);
    }

    // Up to count bytes: fewer when the input ends first.
    std::string_view take(std::size_t count) {
        const std::string_view piece = m_rest.substr(0, count);
        m_rest.remove_prefix(piece.size());
        return piece;
    }

    std::string_view rest() { return take(m_rest.size()); }

private:
    std::string_view m_rest;
};

// Table files as a user's editor stores them. A UTF-16 file carries its byte-order mark;
// Latin-1 holds only characters up to 0xFF (the caller makes sure).
enum class FileEncoding { Utf8, Utf8WithMark, Utf16Le, Utf16Be, Latin1 };

inline void appendUtf8(std::string& out, char32_t c) {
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

inline void appendUtf16(std::string& out, char32_t c, bool bigEndian) {
    auto unit = [&](char32_t u) {
        const auto high = static_cast<char>(u >> 8);
        const auto low = static_cast<char>(u & 0xFF);
        out.push_back(bigEndian ? high : low);
        out.push_back(bigEndian ? low : high);
    };
    if (c < 0x10000) {
        unit(c);
    } else {
        unit(0xD800 + ((c - 0x10000) >> 10));
        unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
}

inline std::string encodeFile(std::u32string_view text, FileEncoding encoding) {
    std::string out;
    switch (encoding) {
        case FileEncoding::Utf8WithMark: out = "\xEF\xBB\xBF"; [[fallthrough]];
        case FileEncoding::Utf8:
            for (char32_t c : text) appendUtf8(out, c);
            break;
        case FileEncoding::Utf16Le:
        case FileEncoding::Utf16Be: {
            const bool bigEndian = encoding == FileEncoding::Utf16Be;
            appendUtf16(out, 0xFEFF, bigEndian);
            for (char32_t c : text) appendUtf16(out, c, bigEndian);
            break;
        }
        case FileEncoding::Latin1:
            for (char32_t c : text) out.push_back(static_cast<char>(c));
            break;
    }
    return out;
}

}  // namespace tessary::fuzz
