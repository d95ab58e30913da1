#include "script/script_dump.h"

#include <algorithm>

#include "core/hex_format.h"
#include "core/text_codec.h"

namespace tessary {

namespace {

// The first entry that matches the byte decides its form.
std::u32string formFor(const CharTable& table, std::uint8_t value) {
    const std::u32string twoDigits = hex2(value);
    const std::u32string oneDigit = value < 0x10 ? hexUpper(value) : std::u32string();
    for (const TableEntry& entry : table.entries()) {
        if (entry.key == U"*") {
            if (entry.text == twoDigits) return U"\r\n";
        } else if (entry.key == U"/") {
            if (entry.text == twoDigits) return U"<End>";
        } else if (entry.key == twoDigits || (!oneDigit.empty() && entry.key == oneDigit)) {
            return std::u32string(entry.text);
        }
    }
    return U"<$" + twoDigits + U">";
}

// Runs step for every index below total, reporting progress after each of a few dozen chunks.
template <typename Step>
void inChunks(std::size_t total, const ScriptProgress& progress, Step step) {
    const std::size_t chunk = std::max<std::size_t>(1, (total + kScriptProgressSteps - 1) / kScriptProgressSteps);
    for (std::size_t done = 0; done < total;) {
        const std::size_t stop = std::min(total, done + chunk);
        for (std::size_t i = done; i < stop; ++i) step(i);
        done = stop;
        if (progress) progress(static_cast<double>(done) / static_cast<double>(total) * 100.0);
    }
}

}  // namespace

ScriptDump::ScriptDump(const CharTable& table) {
    for (int value = 0; value < 256; ++value)
        m_forms[static_cast<std::size_t>(value)] = formFor(table, static_cast<std::uint8_t>(value));
}

std::u32string ScriptDump::header(std::u32string_view startText, std::u32string_view endText) {
    std::u32string text = U"Start: ";
    text += startText;
    text += U" End: ";
    text += endText;
    text += U"\r\n\r\n";
    return text;
}

std::u32string ScriptDump::script(std::u32string_view startText, std::u32string_view endText,
                                  std::span<const std::uint8_t> bytes,
                                  const ScriptProgress& progress) const {
    std::u32string text = header(startText, endText);
    appendBody(text, bytes, progress);
    return text;
}

void ScriptDump::appendBody(std::u32string& out, std::span<const std::uint8_t> bytes,
                            const ScriptProgress& progress) const {
    std::size_t length = 0;
    for (std::uint8_t value : bytes) length += m_forms[value].size();
    out.reserve(out.size() + length);

    inChunks(bytes.size(), progress, [&](std::size_t i) { out += m_forms[bytes[i]]; });
}

std::optional<std::string> ScriptDump::file(std::u32string_view startText, std::u32string_view endText,
                                           std::span<const std::uint8_t> bytes, const CharTable& table,
                                           const ScriptProgress& progress) const {
    std::optional<std::string> out = encodeScript(header(startText, endText), table);
    if (!out) return std::nullopt;
    std::array<std::string, 256> encoded;
    for (std::size_t value = 0; value < 256; ++value) {
        std::optional<std::string> form = encodeScript(m_forms[value], table);
        if (!form) return std::nullopt;
        encoded[value] = std::move(*form);
    }

    std::size_t length = out->size();
    for (std::uint8_t value : bytes) length += encoded[value].size();
    out->reserve(length);

    inChunks(bytes.size(), progress, [&](std::size_t i) { out->append(encoded[bytes[i]]); });
    return out;
}

std::span<const std::uint8_t> dumpRange(std::span<const std::uint8_t> document, long long start,
                                        long long end) {
    const auto size = static_cast<long long>(document.size());
    if (start < 0 || start >= size || end <= start) return {};
    const long long stop = std::min(end, size);
    return document.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(stop - start));
}

std::optional<std::string> encodeScript(std::u32string_view script, const CharTable& table) {
    return encodeText(script, TextFormat{table.fileFormat().encoding, false, LineEnd::CrLf});
}

}  // namespace tessary
