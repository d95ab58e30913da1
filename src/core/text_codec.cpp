#include "core/text_codec.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/hex_format.h"

namespace tessary {
namespace {

// glibc's iconv does the legacy code pages; one converter per call, closed on every path.
class Converter {
public:
    Converter(const char* to, const char* from) : m_handle(iconv_open(to, from)) {}
    ~Converter() {
        if (m_handle != invalid()) iconv_close(m_handle);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // The whole input converted, or nothing at the first sequence that does not convert.
    std::optional<std::string> convert(std::string_view in, std::size_t outPerIn) {
        if (m_handle == invalid()) return std::nullopt;
        iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
        std::string out(in.size() * outPerIn + 16, '\0');
        char* read = const_cast<char*>(in.data());  // iconv's signature; it never writes there
        std::size_t readLeft = in.size();
        char* write = out.data();
        std::size_t writeLeft = out.size();
        if (iconv(m_handle, &read, &readLeft, &write, &writeLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
        if (iconv(m_handle, nullptr, nullptr, &write, &writeLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
        out.resize(out.size() - writeLeft);
        return out;
    }

private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }  // NOLINT(performance-no-int-to-ptr)
    iconv_t m_handle;
};

constexpr const char* kShiftJisName = "CP932";
constexpr const char* kUtf32Name = "UTF-32LE";

std::u32string fromUtf32Le(std::string_view bytes) {
    std::u32string text(bytes.size() / 4, U'\0');
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char32_t>(b[4 * i] | b[4 * i + 1] << 8 | b[4 * i + 2] << 16 | b[4 * i + 3] << 24);
    return text;
}

std::string toUtf32Le(std::u32string_view text) {
    std::string bytes(text.size() * 4, '\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        for (int k = 0; k < 4; ++k) bytes[4 * i + static_cast<std::size_t>(k)] = static_cast<char>(text[i] >> (8 * k));
    return bytes;
}

// Windows-1252 both ways, built once from iconv's tables. Its five unassigned bytes (81,
// 8D, 8F, 90, 9D) stand for the control characters of the same code, as Windows reads them,
// so every byte has a character and writes back as itself.
struct Windows1252 {
    std::array<char32_t, 256> toCharacter{};
    std::unordered_map<char32_t, unsigned char> toByte;
    Windows1252() {
        Converter converter(kUtf32Name, "WINDOWS-1252");
        for (int b = 0; b < 256; ++b) {
            const std::string in(1, static_cast<char>(b));
            const std::optional<std::string> out = converter.convert(in, 4);
            const char32_t c = out && out->size() == 4 ? fromUtf32Le(*out)[0] : static_cast<char32_t>(b);
            toCharacter[static_cast<std::size_t>(b)] = c;
            toByte.emplace(c, static_cast<unsigned char>(b));
        }
    }
};

const Windows1252& windows1252() {
    static const Windows1252 table;  // immutable once built
    return table;
}

// Code page 932 both ways, as tables built once from iconv's own conversions: every single
// byte and every lead and trail pair asked of iconv, and each character's code as iconv
// writes it. A file then converts at table speed, not at one library call per character.
struct ShiftJis {
    static constexpr char32_t kInvalid = 0xFFFFFFFF;
    std::array<char32_t, 256> single{};
    std::array<bool, 256> lead{};
    std::vector<char32_t> pair;                        // (lead << 8 | trail) -> character
    std::unordered_map<char32_t, std::uint16_t> code;  // character -> one byte, or lead << 8 | trail
    std::vector<bool> ownCode;                         // (lead << 8 | trail) -> the character writes back as this pair

    ShiftJis() : pair(0x10000, kInvalid) {
        Converter decoder(kUtf32Name, kShiftJisName);
        Converter encoder(kShiftJisName, kUtf32Name);
        auto decodeOne = [&](const std::string& in) -> char32_t {
            const std::optional<std::string> out = decoder.convert(in, 4);
            return out && out->size() == 4 ? fromUtf32Le(*out)[0] : kInvalid;
        };
        for (int b = 0; b < 256; ++b)
            single[static_cast<std::size_t>(b)] = decodeOne(std::string(1, static_cast<char>(b)));
        // A lead byte is one that is nothing alone but begins some pair.
        for (int l = 0x80; l < 256; ++l) {
            if (single[static_cast<std::size_t>(l)] != kInvalid) continue;
            for (int t = 0x40; t < 0x100; ++t) {
                const char32_t c = decodeOne(std::string{static_cast<char>(l), static_cast<char>(t)});
                pair[static_cast<std::size_t>(l << 8 | t)] = c;
                if (c != kInvalid) lead[static_cast<std::size_t>(l)] = true;
            }
        }
        auto learn = [&](char32_t c) {
            if (c == kInvalid || code.contains(c)) return;
            const std::optional<std::string> out = encoder.convert(toUtf32Le(std::u32string_view(&c, 1)), 1);
            if (!out || out->empty() || out->size() > 2) return;
            const auto* b = reinterpret_cast<const unsigned char*>(out->data());
            code.emplace(c, static_cast<std::uint16_t>(out->size() == 1 ? b[0] : (b[0] << 8 | b[1])));
        };
        for (char32_t c : single) learn(c);
        for (char32_t c : pair) learn(c);
        ownCode.assign(pair.size(), false);
        for (std::size_t at = 0; at < pair.size(); ++at) {
            if (pair[at] == kInvalid) continue;
            const auto own = code.find(pair[at]);
            ownCode[at] = own != code.end() && own->second == at;
        }
    }
};

const ShiftJis& shiftJis() {
    static const ShiftJis table;  // immutable once built
    return table;
}

// How typical of a table in its encoding each character of a reading is, in quarter points:
// kana, kanji and full-width punctuation in a Japanese table, accented letters in a European
// one. A control, private-use or unassigned character is no text anyone typed.
constexpr int kStrange = -40;

// The row of JIS X 0208 a pair of bytes stands for (code page 932's extensions above 94).
constexpr unsigned jisRow(unsigned lead, unsigned trail) {
    return (lead <= 0x9F ? lead - 0x81 : lead - 0xC1) * 2 + (trail >= 0x9F ? 2u : 1u);
}

// A character of two bytes, by its row.
int shiftJisPairWeight(unsigned lead, unsigned trail) {
    const unsigned row = jisRow(lead, trail);
    if (row == 1 || (row >= 3 && row <= 5)) return 12;   // full-width punctuation, digits, letters; kana
    if (row == 2 || (row >= 16 && row <= 47)) return 8;  // symbols (※ ◆ →); first-level kanji
    if (row <= 8) return 4;                              // Greek, Cyrillic, box drawing
    if (row >= 95 && row <= 114) return kStrange;        // user-defined: private use
    if (row >= 48 && row <= 84) return 2;                // second-level kanji, the rare ones
    return 1;                                            // circled numbers, extension kanji
}

// A byte beyond ASCII read as Windows-1252.
constexpr int windows1252Weight(unsigned char b) {
    switch (b) {
        case 0x81:
        case 0x8D:
        case 0x8F:
        case 0x90:
        case 0x9D: return kStrange;  // unassigned: read as control characters
        case 0x8C:
        case 0x9C: return 2;  // Œ œ
        case 0x83:
        case 0x8A:
        case 0x8E:
        case 0x9A:
        case 0x9E:
        case 0x9F:
        case 0xD0:
        case 0xDD:
        case 0xDE:
        case 0xF0:
        case 0xFD:
        case 0xFE:
        case 0xD7:
        case 0xF7: return 1;  // ƒ Š Ž š ž Ÿ Ð Ý Þ ð ý þ, letters of other languages; × ÷
        default: break;
    }
    if (b >= 0xDF) return 4;  // ß and the small accented letters of Western Europe
    if (b >= 0xC0) return 2;  // capitals, which many games' fonts leave out
    if (b >= 0x80) return 1;  // punctuation and signs: € … « » ¿ ¡ °
    return 0;                 // ASCII reads the same either way
}

constexpr std::array<std::int8_t, 256> kWindows1252Weights = [] {
    std::array<std::int8_t, 256> weights{};
    for (int b = 0; b < 256; ++b)
        weights[static_cast<std::size_t>(b)] =
            static_cast<std::int8_t>(windows1252Weight(static_cast<unsigned char>(b)));
    return weights;
}();

// A small letter in Windows-1252: a to z, š œ ž and the small accented letters.
constexpr bool isWindows1252SmallLetter(unsigned b) {
    return (b >= 0x61 && b <= 0x7A) || b == 0x9A || b == 0x9C || b == 0x9E || (b >= 0xDF && b != 0xF7);
}

// How much likelier a pair reads as its character of two bytes than as two Windows-1252 bytes.
// A kanji (first or second level) outweighs its bytes' reading unless they read as a small
// letter before a letter a to z, as the accented letters of a European table's dual-tile
// entries do (éa, ño); a rare kanji's bytes are as often an accented letter before a sign,
// a capital or another accented letter, which no European word spells.
int shiftJisPairLikelier(unsigned lead, unsigned trail) {
    const int weight = shiftJisPairWeight(lead, trail);
    const int bytes = kWindows1252Weights[lead] + kWindows1252Weights[trail];
    const unsigned row = jisRow(lead, trail);
    const bool kanji = row >= 16 && row <= 84;
    const bool inWord = isWindows1252SmallLetter(lead) && trail >= 0x61 && trail <= 0x7A;
    if (kanji && !inWord) return weight - std::min(bytes, 0);
    return weight - bytes;
}

// What a Shift-JIS reading found besides its text.
struct ShiftJisReading {
    bool writesBack = true;     // every character's own code is the one it was read from (some have two)
    bool multiByte = false;     // some character took two bytes
    std::int64_t likelier = 0;  // how much likelier the reading is than Windows-1252's, in weights
};

// The text, or nothing when the bytes are not code page 932. A table is mostly ASCII, which
// takes each loop's first branch, with no wait on a table lookup.
std::optional<std::u32string> decodeShiftJis(std::string_view bytes, ShiftJisReading* reading = nullptr) {
    const ShiftJis& table = shiftJis();
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t pairs = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (b[i] >= 0x80 && table.lead[b[i]]) {
            ++pairs;
            ++i;
        }
    }
    std::u32string text(size - pairs, U'\0');
    char32_t* out = text.data();
    ShiftJisReading found;
    for (std::size_t i = 0; i < size;) {
        const unsigned char first = b[i];
        if (first < 0x80) {
            *out++ = first;
            ++i;
            continue;
        }
        if (table.lead[first]) {
            if (i + 1 >= size) return std::nullopt;
            const unsigned char second = b[i + 1];
            const auto code = static_cast<std::uint16_t>(first << 8 | second);
            const char32_t c = table.pair[code];
            if (c == ShiftJis::kInvalid) return std::nullopt;
            found.writesBack = found.writesBack && table.ownCode[code];
            found.likelier += shiftJisPairLikelier(first, second);
            *out++ = c;
            i += 2;
            continue;
        }
        const char32_t c = table.single[first];
        if (c == ShiftJis::kInvalid) return std::nullopt;
        // Half-width katakana count little: their bytes are Latin capitals in Windows-1252.
        found.likelier += (c >= 0xFF61 && c <= 0xFF9F ? 2 : kStrange) - kWindows1252Weights[first];
        *out++ = c;
        ++i;
    }
    found.multiByte = pairs > 0;
    if (reading) *reading = found;
    return text;
}

std::optional<std::string> encodeShiftJis(std::u32string_view text) {
    const ShiftJis& table = shiftJis();
    std::string out;
    out.reserve(text.size() * 2);
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        const auto found = table.code.find(c);
        if (found == table.code.end()) return std::nullopt;
        if (found->second > 0xFF) out.push_back(static_cast<char>(found->second >> 8));
        out.push_back(static_cast<char>(found->second & 0xFF));
    }
    return out;
}

// Shift-JIS only when some character takes two bytes (otherwise the bytes are as likely
// Windows-1252 text), the text writes back to the very same bytes (code page 932 has a few
// characters with two codes, and a table must save unedited as it was read), and it reads
// as what a table more likely holds than its Windows-1252 reading does: `80=éa` is valid
// Shift-JIS too, as a rare kanji, but it is a French table.
std::optional<std::u32string> detectShiftJis(std::string_view bytes) {
    ShiftJisReading reading;
    std::optional<std::u32string> text = decodeShiftJis(bytes, &reading);
    if (!text || !reading.multiByte || !reading.writesBack || reading.likelier <= 0) return std::nullopt;
    return text;
}

// Decodes strict UTF-8 (no overlongs, no surrogates) into out, which holds at least one
// character per byte that is no continuation byte (each character written consumed one);
// returns the count of characters, or nothing when the bytes are not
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

// Whether the first few kilobytes could begin UTF-8 text (a sequence cut at the end counts):
// a file that fails here is not UTF-8, and no buffer need be made for trying.
bool utf8Prefix(std::string_view bytes) {
    constexpr std::size_t kLook = 4096;
    const std::string_view head = bytes.substr(0, kLook);
    std::size_t end = head.size();
    // Step back over a sequence the cut may have split.
    for (std::size_t back = 0; back < 4 && end > 0; ++back) {
        const auto b = static_cast<unsigned char>(head[end - 1]);
        if (b < 0x80) break;
        --end;
        if (b >= 0xC0) break;
    }
    if (head.size() < kLook || bytes.size() == head.size()) end = head.size();
    std::u32string scratch(end, U'\0');
    bool multiByte = false;
    return decodeUtf8(head.substr(0, end), scratch.data(), multiByte).has_value();
}

void widenInto(std::string_view bytes, char32_t* out) {
    std::transform(bytes.begin(), bytes.end(), out,
                   [](char b) { return static_cast<char32_t>(static_cast<unsigned char>(b)); });
}

void decodeWindows1252Into(std::string_view bytes, char32_t* out) {
    const Windows1252& table = windows1252();
    std::transform(bytes.begin(), bytes.end(), out,
                   [&](char b) { return table.toCharacter[static_cast<unsigned char>(b)]; });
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
        const std::string_view body = mark ? bytes.substr(3) : bytes;
        // Sized to the characters, not the bytes: every character begins with one byte that
        // is no continuation byte, and a large script's buffer is a fresh page per 1,024.
        auto characters = [&] {
            return static_cast<std::size_t>(std::count_if(
                body.begin(), body.end(), [](char b) { return (static_cast<unsigned char>(b) & 0xC0) != 0x80; }));
        };
        if (auto count = utf8Prefix(body) ? (result.text.resize(characters()),
                                             decodeUtf8(body, result.text.data(), result.multiByte))
                                          : std::nullopt) {
            result.text.resize(*count);
            result.format.encoding = TextEncoding::Utf8;
            decoded = true;
        }
    }
    if (decoded) {
        result.format.byteOrderMark = mark.has_value();
    } else if (auto shiftJis = mark ? std::nullopt : detectShiftJis(bytes)) {
        result.text = std::move(*shiftJis);
        result.format = TextFormat{TextEncoding::ShiftJis, false, LineEnd::CrLf};
        result.multiByte = true;
    } else {
        // Not what its mark says, or no multi-byte encoding: one character per byte, the
        // mark's bytes too.
        result.text.resize(bytes.size());
        decodeWindows1252Into(bytes, result.text.data());
        result.format = TextFormat{TextEncoding::Windows1252, false, LineEnd::CrLf};
        result.multiByte = false;
    }
    result.format.lineEnd = firstLineEnd(result.text);
    return result;
}

std::optional<std::string> encodeText(std::u32string_view text, const TextFormat& format) {
    if (format.encoding == TextEncoding::ShiftJis) {
        // iconv works on the whole text; line ends first, as every other encoding has them.
        std::u32string withEnds;
        withEnds.reserve(text.size());
        const std::u32string_view end = format.lineEnd == LineEnd::Lf   ? U"\n"
                                        : format.lineEnd == LineEnd::Cr ? U"\r"
                                                                        : U"\r\n";
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') {
                withEnds += end;
                ++i;
            } else {
                withEnds += text[i];
            }
        }
        return encodeShiftJis(withEnds);
    }
    const Windows1252& single = windows1252();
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
            out.push_back(static_cast<char>(single.toByte.at(c)));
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
        if (format.encoding == TextEncoding::Windows1252 && !single.toByte.contains(c)) return std::nullopt;
        put(c);
    }
    return out;
}

std::optional<char32_t> firstUnencodable(std::u32string_view text, TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf8:
        case TextEncoding::Utf16Le:
        case TextEncoding::Utf16Be: return std::nullopt;
        case TextEncoding::Windows1252: {
            const Windows1252& single = windows1252();
            for (char32_t c : text)
                if (!single.toByte.contains(c)) return c;
            return std::nullopt;
        }
        case TextEncoding::ShiftJis: break;
    }
    if (encodeShiftJis(text)) return std::nullopt;
    // Rare: only a failed text is searched character by character.
    for (char32_t c : text)
        if (!encodeShiftJis(std::u32string_view(&c, 1))) return c;
    return std::nullopt;
}

std::optional<std::u32string> decodeAs(std::string_view bytes, TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf8: {
            std::u32string text(bytes.size(), U'\0');
            bool multiByte = false;
            const auto count = decodeUtf8(bytes, text.data(), multiByte);
            if (!count) return std::nullopt;
            text.resize(*count);
            return text;
        }
        case TextEncoding::Utf16Le:
        case TextEncoding::Utf16Be: {
            bool multiByte = false;
            return decodeUtf16(bytes, encoding == TextEncoding::Utf16Be, multiByte);
        }
        case TextEncoding::ShiftJis: return decodeShiftJis(bytes);
        case TextEncoding::Windows1252: break;
    }
    std::u32string text(bytes.size(), U'\0');
    decodeWindows1252Into(bytes, text.data());
    return text;
}

bool isUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const Utf8Character c = utf8CharacterAt(p, end);
        if (c.length == 0) return false;
        p += c.length;
    }
    return true;
}

std::u32string encodingName(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf8: return U"UTF-8";
        case TextEncoding::ShiftJis: return U"Shift-JIS";
        case TextEncoding::Utf16Le: return U"UTF-16 LE";
        case TextEncoding::Utf16Be: return U"UTF-16 BE";
        case TextEncoding::Windows1252: break;
    }
    return U"Windows-1252";
}

std::u32string formatName(const TextFormat& format) {
    std::u32string name = encodingName(format.encoding);
    if (format.encoding == TextEncoding::Utf8 && format.byteOrderMark) name += U" with byte-order mark";
    return name;
}

std::u32string characterName(char32_t c) {
    std::u32string code = hexUpper(c);
    while (code.size() < 4) code.insert(code.begin(), U'0');
    const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
    return control ? U"U+" + code : U"\"" + std::u32string(1, c) + U"\" (U+" + code + U")";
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
