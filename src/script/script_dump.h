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
#include "tables/script_text.h"
#include "tables/table_codec.h"

namespace tessary {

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

class ScriptDump {
public:
    // Decides every piece's text once: the table never changes during a dump.
    explicit ScriptDump(const CharTable& table);

    // "Start: <start> End: <end>" and an empty line.
    static std::u32string header(std::u32string_view startText, std::u32string_view endText);

    // The header and then the body the table's script writer gives the bytes, in one string.
    std::u32string script(std::u32string_view startText, std::u32string_view endText,
                          std::span<const std::uint8_t> bytes, const ScriptProgress& progress = {}) const;

    void appendBody(std::u32string& out, std::span<const std::uint8_t> bytes,
                    const ScriptProgress& progress = {}) const;

    // The size of the script file and whether it can be written, without building it.
    [[nodiscard]] DumpCheck check(std::u32string_view startText, std::u32string_view endText,
                                  std::span<const std::uint8_t> bytes, const CharTable& table,
                                  std::uint64_t limit = kScriptDumpLimit) const;

    // The script file's bytes, in the table file's encoding (no byte-order mark, CR LF kept):
    // each piece of text the writer uses is encoded once and the body is put together from
    // those. Building stops as soon as the file grows past the limit.
    [[nodiscard]] std::variant<std::string, DumpFailure> build(
        std::u32string_view startText, std::u32string_view endText, std::span<const std::uint8_t> bytes,
        const CharTable& table, const ScriptProgress& progress = {}, std::uint64_t limit = kScriptDumpLimit) const;

    // The same, or nothing whatever the failure.
    [[nodiscard]] std::optional<std::string> file(std::u32string_view startText, std::u32string_view endText,
                                                  std::span<const std::uint8_t> bytes, const CharTable& table,
                                                  const ScriptProgress& progress = {}) const;

private:
    struct Encoded {
        std::string header;
        std::vector<std::string> pieces;
    };
    std::optional<Encoded> encode(std::u32string_view startText, std::u32string_view endText,
                                  const CharTable& table) const;
    std::shared_ptr<const ScriptWriter> m_writer;
};

// The document's bytes from start (included) to end (excluded), cut short at its end;
// empty when start lies at or past the end. Expects 0 <= start <= end.
std::span<const std::uint8_t> dumpRange(std::span<const std::uint8_t> document, long long start, long long end);

// The script's file bytes: the table file's encoding, no byte-order mark, CR LF kept.
// Nothing when a character cannot be stored in that encoding.
[[nodiscard]] std::optional<std::string> encodeScript(std::u32string_view script, const CharTable& table);

}  // namespace tessary
