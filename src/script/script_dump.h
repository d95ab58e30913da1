#pragma once
// Writing a byte range as script text through the character table.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/char_table.h"

namespace tessary {

// Called a few dozen times during a long conversion with the share done, 0 to 100.
using ScriptProgress = std::function<void(double percent)>;

inline constexpr int kScriptProgressSteps = 40;

// The largest script file a dump writes, in bytes: the whole file is built in memory and an
// insert holds it four times over as text. The same as the insert's limit.
inline constexpr std::uint64_t kScriptDumpLimit = std::uint64_t{256} << 20;

// Why a dump writes no file.
enum class DumpFailure {
    NotEncodable,  // a byte text or a box text cannot be stored in the table file's encoding
    TooLarge,      // the file would be larger than the limit
    OutOfMemory,
};

// What a dump would write, found before anything is built.
struct DumpCheck {
    std::uint64_t size = 0;  // the file's bytes (when encodable; saturates)
    std::optional<DumpFailure> failure;
};

class LongTexts;

class ScriptDump {
public:
    // Decides every byte value's text once: the table never changes during a dump.
    explicit ScriptDump(const CharTable& table);

    // The text the table gives a byte: CR LF, "<End>", an entry's text or "<$XX>". The
    // script writes the escape instead wherever the insert would not read that text back as
    // the byte (escapes).
    const std::u32string& byteText(std::uint8_t value) const { return m_byteTexts[value]; }

    // Which bytes of a range are written as their escape "<$XX>" rather than their byte text
    // (the simple form): an empty text, a text the insert reads as other bytes (one character
    // several entries share, a line-break or end entry's code that the insert takes for
    // another byte), or a text the insert would read on past into the next bytes' texts (an
    // "<" that begins "<$" or "<End>" with them, a longer entry text they complete).
    std::vector<bool> escapes(std::span<const std::uint8_t> bytes) const;

    // "Start: <start> End: <end>" and an empty line.
    static std::u32string header(std::u32string_view startText, std::u32string_view endText);

    // The header and then one byte text per byte, in one string.
    std::u32string script(std::u32string_view startText, std::u32string_view endText,
                          std::span<const std::uint8_t> bytes, const ScriptProgress& progress = {}) const;

    void appendBody(std::u32string& out, std::span<const std::uint8_t> bytes,
                    const ScriptProgress& progress = {}) const;

    // The size of the script file and whether it can be written, without building it.
    [[nodiscard]] DumpCheck check(std::u32string_view startText, std::u32string_view endText,
                                  std::span<const std::uint8_t> bytes, const CharTable& table,
                                  std::uint64_t limit = kScriptDumpLimit) const;

    // The script file's bytes, in the table file's encoding (no byte-order mark, CR LF kept):
    // each byte value's text is encoded once and the body is put together from those. The
    // size is checked first, so a file beyond the limit is never built.
    [[nodiscard]] std::variant<std::string, DumpFailure> build(
        std::u32string_view startText, std::u32string_view endText, std::span<const std::uint8_t> bytes,
        const CharTable& table, const ScriptProgress& progress = {}, std::uint64_t limit = kScriptDumpLimit) const;

    // The same, or nothing whatever the failure.
    [[nodiscard]] std::optional<std::string> file(std::u32string_view startText, std::u32string_view endText,
                                                  std::span<const std::uint8_t> bytes, const CharTable& table,
                                                  const ScriptProgress& progress = {}) const;

private:
    struct Encoded;
    // The standard form: entry by entry, each written as its text where the insert reads that
    // text back as the same bytes, otherwise as escapes; a line end after each end and line
    // break, or, when the table reads line ends as a byte ("*=XX"), for that byte alone.
    std::u32string codedBody(std::span<const std::uint8_t> bytes, const ScriptProgress& progress) const;
    [[nodiscard]] std::variant<std::string, DumpFailure> codedFile(
        std::u32string_view startText, std::u32string_view endText, std::span<const std::uint8_t> bytes,
        const CharTable& table, const ScriptProgress& progress, std::uint64_t limit) const;
    std::shared_ptr<const CodedTable> m_coded;
    std::optional<Encoded> encode(std::u32string_view startText, std::u32string_view endText,
                                  const CharTable& table) const;
    DumpCheck measure(const Encoded& encoded, std::span<const std::uint8_t> bytes, const std::vector<bool>& escaped,
                      std::uint64_t limit) const;
    // Whether bytes[i]'s text holds a "<" that the insert, reading on into what is written
    // for the next bytes (escaped, decided already), would take as the start of "<$" or "<End>".
    bool escapedAt(std::span<const std::uint8_t> bytes, std::size_t i, const std::vector<bool>& escaped) const;
    // Whether a longer entry text begins with bytes[i]'s text and goes on in what is written
    // for the bytes after it (escaped, decided already).
    bool longerTextFollows(std::span<const std::uint8_t> bytes, std::size_t i, const std::vector<bool>& escaped,
                           std::u32string& ahead) const;

    std::array<std::u32string, 256> m_byteTexts;
    std::array<std::u32string, 256> m_escapes;
    // The byte text is an entry's text holding a "<": whether it is escaped depends on what
    // follows.
    std::array<bool, 256> m_lookAhead{};
    // The insert reads the byte text back as the byte when nothing after it joins in.
    std::array<bool, 256> m_readsBack{};
    // The byte text begins a longer entry text, which the insert would read instead when
    // the next texts complete it.
    std::array<bool, 256> m_beginsLonger{};
    std::shared_ptr<const LongTexts> m_longTexts;
    std::size_t m_longestText = 0;
};

// The document's bytes from start (included) to end (excluded), cut short at its end;
// empty when start lies at or past the end. Expects 0 <= start <= end.
std::span<const std::uint8_t> dumpRange(std::span<const std::uint8_t> document, long long start, long long end);

// The script's file bytes: the table file's encoding, no byte-order mark, CR LF kept.
// Nothing when a character cannot be stored in that encoding.
[[nodiscard]] std::optional<std::string> encodeScript(std::u32string_view script, const CharTable& table);

}  // namespace tessary
