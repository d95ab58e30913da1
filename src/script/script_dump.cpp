/*
 * ScriptDump turns a byte range into script text through the table's codec writer: a "Start: …
 * End: …" header, then the writer's text. For files, encode converts the header and each of the
 * writer's pieces into bytes once. check adds up the sizes of the pieces the writer emits to
 * predict the file size without building the file. build joins the same pieces under a byte limit,
 * reports progress, then passes the result through readableBack. Failures come back as DumpFailure
 * values rather than exceptions.
 */
#include "script/script_dump.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

#include "core/text_codec.h"
#include "script/script_insert.h"

namespace tessary {

namespace {

// A script in a table's own single- or double-byte encoding can happen to be valid UTF-8
// too, and the insert may then read it as UTF-8: such a script is written as UTF-8 behind
// its byte-order mark instead, which the insert reads exactly.
std::string readableBack(std::string file, const CharTable& table) {
    // Only these two single- or double-byte encodings are tested; a file in any other encoding is
    // returned unchanged.
    const TextEncoding encoding = table.fileFormat().encoding;
    if (encoding != TextEncoding::Windows1252 && encoding != TextEncoding::ShiftJis) return file;
    // Most such scripts stop being UTF-8 within their first characters: no whole decoding then.
    if (!isUtf8(file)) return file;
    const DecodedText plain = decodeText(file);
    // A file that decodes as plain UTF-8 with no multi-byte sequence is kept as it is.
    if (plain.format.encoding != TextEncoding::Utf8 || !plain.multiByte) return file;
    std::optional<std::u32string> meant = decodeAs(file, encoding);
    if (!meant) return file;
    // The largest size_t limit keeps the size refusal out of this test. The test asks whether the
    // insert would read back exactly the text that was meant; if so, the file is kept.
    const auto read = decodeScript(file, table, std::numeric_limits<std::size_t>::max());
    if (const auto* text = std::get_if<std::u32string>(&read); text && *text == *meant) return file;
    // If the text cannot be encoded as UTF-8, the original file is kept.
    return encodeText(*meant, TextFormat{TextEncoding::Utf8, true, LineEnd::CrLf}).value_or(file);
}

// Stops a build whose file has grown past the limit.
struct PastLimit {};

}  // namespace

ScriptDump::ScriptDump(const CharTable& table) : m_writer(makeCodec(&table)->writer()) {}

// For example, the start "100" and end "1FF" give "Start: 100 End: 1FF", then two CRLFs.
std::u32string ScriptDump::header(std::u32string_view startText, std::u32string_view endText) {
    std::u32string text = U"Start: ";
    text += startText;
    text += U" End: ";
    text += endText;
    text += U"\r\n\r\n";
    return text;
}

std::u32string ScriptDump::script(std::u32string_view startText, std::u32string_view endText,
                                  std::span<const std::uint8_t> bytes, const ScriptProgress& progress) const {
    std::u32string text = header(startText, endText);
    appendBody(text, bytes, progress);
    return text;
}

void ScriptDump::appendBody(std::u32string& out, std::span<const std::uint8_t> bytes,
                            const ScriptProgress& progress) const {
    out += m_writer->text(bytes, progress);
}

std::optional<ScriptDump::Encoded> ScriptDump::encode(std::u32string_view startText, std::u32string_view endText,
                                                      const CharTable& table) const {
    Encoded encoded;
    std::optional<std::string> header = encodeScript(ScriptDump::header(startText, endText), table);
    if (!header) return std::nullopt;
    encoded.header = std::move(*header);
    // The file's byte-order mark (UTF-16) comes with the header only, not with every piece.
    const std::size_t markSize = encodeScript(U"", table).value_or(std::string()).size();
    const std::vector<std::u32string>& pieces = m_writer->pieces();
    encoded.pieces.reserve(pieces.size());
    for (const std::u32string& piece : pieces) {
        std::optional<std::string> bytes = encodeScript(piece, table);
        if (!bytes) return std::nullopt;
        bytes->erase(0, markSize);
        encoded.pieces.push_back(std::move(*bytes));
    }
    return encoded;
}

DumpCheck ScriptDump::check(std::u32string_view startText, std::u32string_view endText,
                            std::span<const std::uint8_t> bytes, const CharTable& table, std::uint64_t limit) const {
    try {
        const std::optional<Encoded> encoded = encode(startText, endText, table);
        if (!encoded) return DumpCheck{0, DumpFailure::NotEncodable};
        constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
        DumpCheck check;
        check.size = encoded->header.size();
        // The writer calls back with indexes into pieces. The sum saturates at the largest
        // uint64_t instead of wrapping, so an overflowing size still compares as over the limit.
        m_writer->write(bytes, [&](std::span<const std::uint32_t> pieces, std::size_t) {
            for (const std::uint32_t piece : pieces) {
                const std::uint64_t size = encoded->pieces[piece].size();
                check.size = size > kMost - check.size ? kMost : check.size + size;
            }
        });
        // A check marked TooLarge still carries the computed size.
        if (check.size > limit) check.failure = DumpFailure::TooLarge;
        return check;
    } catch (const std::bad_alloc&) {
        // An out-of-memory check reports size 0.
        return DumpCheck{0, DumpFailure::OutOfMemory};
    }
}

std::variant<std::string, DumpFailure> ScriptDump::build(std::u32string_view startText, std::u32string_view endText,
                                                         std::span<const std::uint8_t> bytes, const CharTable& table,
                                                         const ScriptProgress& progress, std::uint64_t limit) const {
    try {
        const std::optional<Encoded> encoded = encode(startText, endText, table);
        if (!encoded) return DumpFailure::NotEncodable;
        std::string out = encoded->header;
        // This is the first limit check, on the header alone. It keeps out.size() <= limit true
        // from here on, so limit - out.size() below cannot underflow.
        if (out.size() > limit) return DumpFailure::TooLarge;
        m_writer->write(bytes, [&](std::span<const std::uint32_t> pieces, std::size_t done) {
            for (const std::uint32_t piece : pieces) {
                const std::string& text = encoded->pieces[piece];
                if (text.size() > limit - out.size()) throw PastLimit{};
                out += text;
            }
            // The percent is the share of bytes the writer has consumed: 512 of 2048 gives 25.
            if (progress) progress(static_cast<double>(done) / static_cast<double>(bytes.size()) * 100.0);
        });
        std::string readable = readableBack(std::move(out), table);
        // readableBack can rewrite the file as UTF-8, changing its size, so the limit is checked
        // again.
        if (readable.size() > limit) return DumpFailure::TooLarge;
        return readable;
    } catch (const PastLimit&) {
        return DumpFailure::TooLarge;
    } catch (const std::bad_alloc&) {
        return DumpFailure::OutOfMemory;
    } catch (const std::length_error&) {
        return DumpFailure::OutOfMemory;
    }
}

// Uses build's default limit and drops the kind of failure.
std::optional<std::string> ScriptDump::file(std::u32string_view startText, std::u32string_view endText,
                                            std::span<const std::uint8_t> bytes, const CharTable& table,
                                            const ScriptProgress& progress) const {
    std::variant<std::string, DumpFailure> built = build(startText, endText, bytes, table, progress);
    if (auto* text = std::get_if<std::string>(&built)) return std::move(*text);
    return std::nullopt;
}

std::span<const std::uint8_t> dumpRange(std::span<const std::uint8_t> document, long long start, long long end) {
    const auto size = static_cast<long long>(document.size());
    // The range is empty when the start is negative or at or past the document's end, or when end
    // <= start.
    if (start < 0 || start >= size || end <= start) return {};
    // The end is cut to the document: with 100 bytes, a start of 90 and an end of 200 give 10
    // bytes.
    const long long stop = std::min(end, size);
    return document.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(stop - start));
}

std::optional<std::string> encodeScript(std::u32string_view script, const CharTable& table) {
    // CRLF line ends in the table's own encoding.
    return encodeText(script, TextFormat{table.fileFormat().encoding, false, LineEnd::CrLf});
}

}  // namespace tessary
