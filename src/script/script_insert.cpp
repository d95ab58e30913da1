#include "script/script_insert.h"

#include <algorithm>

#include "core/hex_format.h"
#include "core/number_text.h"
#include "core/text_codec.h"

namespace tessary {

namespace {

// A table stored in an encoding of its own, which a script without a mark may also be in.
bool isLegacyTable(const CharTable& table) {
    const TextEncoding encoding = table.fileFormat().encoding;
    return encoding == TextEncoding::Windows1252 || encoding == TextEncoding::ShiftJis;
}

// Where a script's body begins (ScriptInsert::bodyStart), on its text or on a file's bytes in
// UTF-8 or Shift-JIS, where no byte of a longer character is a CR or an LF.
template <typename Char>
std::size_t bodyStartOf(std::basic_string_view<Char> script) {
    int lineEnds = 0;
    std::size_t i = 0;
    while (i < script.size()) {
        const Char c = script[i];
        if (c == Char('\n')) {
            if (++lineEnds == 2) return i + 1;
            ++i;
        } else if (c == Char('\r')) {
            std::size_t run = 1;
            while (i + run < script.size() && script[i + run] == Char('\r')) ++run;
            if (i + run < script.size() && script[i + run] == Char('\n')) {
                // CRs doubled before an LF (a file written twice through a text-mode stream)
                // end one line.
                if (++lineEnds == 2) return i + run + 1;
                i += run + 1;
            } else {
                for (std::size_t k = 0; k < run; ++k)
                    if (++lineEnds == 2) return i + k + 1;
                i += run;
            }
        } else {
            ++i;
        }
    }
    return 0;
}

}  // namespace

namespace {

DecodedText decodeWithTable(std::string_view bytes, const CharTable& table);

}  // namespace

std::optional<ScriptRefusal> scriptSizeRefusal(std::uint64_t size, std::size_t limit) {
    if (size <= limit) return std::nullopt;
    return ScriptRefusal{ScriptRefusal::Kind::TooLarge, size, limit};
}

std::variant<std::u32string, ScriptRefusal> decodeScript(std::string_view bytes, const CharTable& table,
                                                         std::size_t limit) {
    if (std::optional<ScriptRefusal> refusal = scriptSizeRefusal(bytes.size(), limit)) return *refusal;
    const std::optional<TextEncoding> mark = byteOrderMarkOf(bytes);
    DecodedText decoded = decodeWithTable(bytes, table);
    if (mark && decoded.format.encoding != *mark)
        return ScriptRefusal{ScriptRefusal::Kind::NotItsMark, bytes.size(), limit, *mark};
    return std::move(decoded.text);
}

namespace {

DecodedText decodeWithTable(std::string_view bytes, const CharTable& table) {
    DecodedText decoded = decodeText(bytes);
    if (decoded.format.byteOrderMark || !isLegacyTable(table)) return decoded;
    const TextEncoding tableEncoding = table.fileFormat().encoding;
    if (decoded.format.encoding == tableEncoding) return decoded;
    std::optional<std::u32string> legacy = decodeAs(bytes, tableEncoding);
    if (!legacy) return decoded;
    if (decoded.format.encoding != TextEncoding::Utf8 || decoded.multiByte) {
        // Valid UTF-8 with characters of several bytes is what an editor most likely wrote;
        // the table's own encoding wins only where it leaves fewer characters the table does
        // not know (UTF-8 on a tie). Any other reading gives way to the table's encoding.
        if (decoded.format.encoding == TextEncoding::Utf8) {
            const std::unique_ptr<TableCodec> codec = makeCodec(&table);
            auto unknown = [&](const std::u32string& text) {
                std::size_t count = 0;
                for (char32_t c : text) count += c >= 0x80 && !codec->knowsCharacter(c) ? 1u : 0u;
                return count;
            };
            if (unknown(*legacy) >= unknown(decoded.text)) return decoded;
        }
        decoded.text = std::move(*legacy);
        decoded.format.encoding = tableEncoding;
        decoded.multiByte = tableEncoding == TextEncoding::ShiftJis;
    }
    return decoded;
}

}  // namespace

ScriptInsert::ScriptInsert(const CharTable& table, InsertEncoding encoding) {
    m_legacy = isLegacyTable(table);
    const std::unique_ptr<TableCodec> codec = makeCodec(&table);
    m_reader = codec->reader(encoding);
    if (encoding == InsertEncoding::FewestBytes) m_longest = codec->reader(InsertEncoding::LongestMatch);
}

std::size_t ScriptInsert::bodyStart(std::u32string_view script) { return bodyStartOf(script); }

std::optional<ScriptBytes> ScriptInsert::quickRead(std::string_view file, InsertRoom room,
                                                   const ScriptProgress& progress) const {
    // UTF-8 is what decodeScript decides for valid UTF-8 with its byte-order mark or through a
    // table stored in UTF-8; a legacy table's encoding may win over it.
    const std::optional<TextEncoding> mark = byteOrderMarkOf(file);
    if (mark ? mark != TextEncoding::Utf8 : m_legacy) return std::nullopt;
    const std::string_view text = mark ? file.substr(3) : file;
    const std::string_view header = text.substr(0, bodyStartOf(text));
    if (!isUtf8(header)) return std::nullopt;
    const std::string_view body = text.substr(header.size());
    std::optional<ScriptBytes> result = m_reader->quickRead(body, room, progress);
    if (result && m_longest) {
        const std::optional<ScriptBytes> longest = m_longest->quickRead(body, room, {});
        if (!longest) return std::nullopt;
        result->longestMatchBytes = longest->bytes.size();
    }
    return result;
}

std::variant<ScriptBytes, ScriptProblem, ScriptRefusal> ScriptInsert::readFile(std::string_view file,
                                                                               const CharTable& table, InsertRoom room,
                                                                               const ScriptProgress& progress,
                                                                               std::size_t limit) const {
    if (std::optional<ScriptRefusal> refusal = scriptSizeRefusal(file.size(), limit)) return *refusal;
    if (std::optional<ScriptBytes> quick = quickRead(file, room, progress)) return std::move(*quick);
    auto text = decodeScript(file, table, limit);
    if (auto* refusal = std::get_if<ScriptRefusal>(&text)) return *refusal;
    auto result = read(std::get<std::u32string>(text), room, progress);
    if (auto* problem = std::get_if<ScriptProblem>(&result)) return std::move(*problem);
    return std::get<ScriptBytes>(std::move(result));
}

void ScriptInsert::compareWithCurrent(std::u32string_view script, std::span<const std::uint8_t> current,
                                      ScriptBytes& result) const {
    const std::vector<std::uint8_t>& bytes = result.bytes;
    ScriptLoss& loss = result.loss;
    if (bytes.size() >= current.size()) return;
    loss.shortBy = current.size() - bytes.size();
    // The strings of the same number, from the second on, in the new bytes and the current
    // ones; only strings that hold bytes in both are compared.
    std::size_t at = 0;
    std::size_t was = 0;
    for (;;) {
        at = m_reader->nextStringStart(bytes, at);
        was = m_reader->nextStringStart(current, was);
        const bool scriptEnds = at >= bytes.size();
        const bool roomEnds = was >= current.size();
        if (scriptEnds || roomEnds) {
            // One side has a string the other lacks: nothing both hold has moved.
            loss.fewerStrings = scriptEnds && !roomEnds;
            loss.moreStrings = roomEnds && !scriptEnds;
            return;
        }
        if (at != was) break;
    }
    loss.moved = true;
    loss.movedEarlier = at < was;
    loss.movedBy = at < was ? was - at : at - was;
    // Read again with room for exactly the bytes before it: the first byte left out is the
    // moved string's first, and the reading places it in the script.
    const auto again = m_reader->read(script, bodyStart(script), InsertRoom{at, false}, {});
    if (const auto* before = std::get_if<ScriptBytes>(&again)) loss.firstMoved = before->loss.firstOverflow;
}

std::variant<ScriptBytes, ScriptProblem> ScriptInsert::read(std::u32string_view script, InsertRoom room,
                                                            const ScriptProgress& progress) const {
    auto result = m_reader->read(script, bodyStart(script), room, progress);
    if (auto* bytes = std::get_if<ScriptBytes>(&result); bytes && m_longest) {
        // Read again the usual way, only to tell what the choice saved.
        const auto longest = m_longest->read(script, bodyStart(script), room, {});
        if (const auto* usual = std::get_if<ScriptBytes>(&longest))
            bytes->longestMatchBytes = usual->bytes.size() + usual->loss.overflow;
    }
    return result;
}

}  // namespace tessary
