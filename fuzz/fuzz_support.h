#pragma once
// What the fuzz targets share: a broken invariant that names itself, reading an input from
// its front, and writing table text in each encoding a table file may have.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/text_codec.h"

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
// Latin1 is stored as Windows-1252: the caller keeps to characters the two share.
enum class FileEncoding { Utf8, Utf8WithMark, Utf16Le, Utf16Be, Latin1 };

// Encoded by the program's own codec, so a fuzz input's file is what a user's editor writes.
inline std::string encodeFile(std::u32string_view text, FileEncoding encoding) {
    TextFormat format;  // CR LF kept as written: the text holds its own line ends
    switch (encoding) {
        case FileEncoding::Utf8: break;
        case FileEncoding::Utf8WithMark: format.byteOrderMark = true; break;
        case FileEncoding::Utf16Le: format.encoding = TextEncoding::Utf16Le; break;
        case FileEncoding::Utf16Be: format.encoding = TextEncoding::Utf16Be; break;
        case FileEncoding::Latin1: format.encoding = TextEncoding::Windows1252; break;
    }
    const std::optional<std::string> bytes = encodeText(text, format);
    check(bytes.has_value(), "a built table can be stored in its encoding");
    return *bytes;
}

}  // namespace tessary::fuzz
