#pragma once
// Writing a byte range as script text through the character table.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/char_table.h"

namespace tessary {

// Called a few dozen times during a long conversion with the share done, 0 to 100.
using ScriptProgress = std::function<void(double percent)>;

inline constexpr int kScriptProgressSteps = 40;

class ScriptDump {
public:
    // Decides the form of every byte value once: the table never changes during a dump.
    explicit ScriptDump(const CharTable& table);

    // The text written for one byte: CR LF, "<End>", an entry's text or "<$XX>".
    const std::u32string& form(std::uint8_t value) const { return m_forms[value]; }

    // "Start: <start> End: <end>" and an empty line.
    static std::u32string header(std::u32string_view startText, std::u32string_view endText);

    // The header and then one form per byte, in one string.
    std::u32string script(std::u32string_view startText, std::u32string_view endText,
                          std::span<const std::uint8_t> bytes,
                          const ScriptProgress& progress = {}) const;

    void appendBody(std::u32string& out, std::span<const std::uint8_t> bytes,
                    const ScriptProgress& progress = {}) const;

    // The script file's bytes, in the table file's encoding (no byte-order mark, CR LF kept):
    // each byte value's form is encoded once and the body is put together from those.
    // Nothing when a form or a box text cannot be stored in that encoding.
    std::optional<std::string> file(std::u32string_view startText, std::u32string_view endText,
                                    std::span<const std::uint8_t> bytes, const CharTable& table,
                                    const ScriptProgress& progress = {}) const;

private:
    std::array<std::u32string, 256> m_forms;
};

// The document's bytes from start (included) to end (excluded), cut short at its end;
// empty when start lies at or past the end. Expects 0 <= start <= end.
std::span<const std::uint8_t> dumpRange(std::span<const std::uint8_t> document, long long start,
                                        long long end);

// The script's file bytes: the table file's encoding, no byte-order mark, CR LF kept.
// Nothing when a character cannot be stored in that encoding.
std::optional<std::string> encodeScript(std::u32string_view script, const CharTable& table);

}  // namespace tessary
