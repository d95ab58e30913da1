#include "atlas/atlas_script.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>

#include "atlas/command_text.h"
#include "core/file_io.h"
#include "core/messages.h"
#include "core/number_text.h"
#include "core/table_load.h"
#include "core/text_codec.h"
#include "tables/standard_table.h"
#include "tables/table_codec.h"

namespace tessary {
namespace {

using command_text::dollarHex;
using command_text::upperAscii;

constexpr std::uint64_t kLoRomBank = 0x8000;
constexpr std::uint64_t kGameBoyBank = 0x4000;

// "<$XX>" or "($XX)" at the start of text.
std::optional<std::uint8_t> rawByteAt(std::u32string_view text) {
    if (text.size() < 5 || text[1] != U'$') return std::nullopt;
    if (!((text[0] == U'<' && text[4] == U'>') || (text[0] == U'(' && text[4] == U')'))) return std::nullopt;
    const int high = hexDigitValue(text[2]);
    const int low = hexDigitValue(text[3]);
    if (high < 0 || low < 0) return std::nullopt;
    return static_cast<std::uint8_t>(high << 4 | low);
}

std::string count(std::uint64_t value, std::string_view one, std::string_view many) {
    return std::to_string(value) + " " + std::string(value == 1 ? one : many);
}

// A number as Atlas writes them: "$" and hex digits, or decimal digits; either may be negative
// ("$-10", "-16").
std::optional<std::int64_t> atlasNumber(std::string_view text) {
    bool hexNumber = false;
    if (text.starts_with('$')) {
        hexNumber = true;
        text.remove_prefix(1);
    }
    bool negative = false;
    if (text.starts_with('-')) {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 15) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        const int digit = hexDigitValue(static_cast<char32_t>(static_cast<unsigned char>(c)));
        if (digit < 0 || (!hexNumber && digit > 9)) return std::nullopt;
        value = value * (hexNumber ? 16 : 10) + digit;
    }
    return negative ? -value : value;
}

struct Parameter {
    std::string text;
    bool quoted = false;
};

struct Command {
    std::string name;  // upper case
    std::vector<Parameter> parameters;
};

// "#NAME(a, "b", c)": the name and its parameters; the reason when the line is no command.
std::variant<Command, std::string> parseCommand(std::string_view line) {
    Command command;
    std::size_t at = 1;
    while (at < line.size() && std::isalnum(static_cast<unsigned char>(line[at]))) command.name += line[at++];
    command.name = upperAscii(command.name);
    if (command.name.empty()) return std::string("a command's name follows \"#\"");
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at == line.size()) return command;  // #ENDIANSWAP alone
    if (line[at] != '(')
        return "#" + command.name + " is followed by \"" + std::string(line.substr(at)) + "\", not \"(\"";
    ++at;
    Parameter parameter;
    bool inQuotes = false;
    bool closed = false;
    for (; at < line.size(); ++at) {
        const char c = line[at];
        if (inQuotes) {
            if (c == '"')
                inQuotes = false;
            else
                parameter.text += c;
        } else if (c == '"') {
            // The blanks after a comma are no part of a quoted parameter.
            if (!parameter.quoted && parameter.text.find_first_not_of(" \t") == std::string::npos)
                parameter.text.clear();
            inQuotes = true;
            parameter.quoted = true;
        } else if (c == ',' || c == ')') {
            const auto first = parameter.text.find_first_not_of(" \t");
            const auto last = parameter.text.find_last_not_of(" \t");
            if (!parameter.quoted)
                parameter.text = first == std::string::npos ? "" : parameter.text.substr(first, last - first + 1);
            if (!parameter.text.empty() || parameter.quoted || c == ',' || !command.parameters.empty())
                command.parameters.push_back(parameter);
            parameter = {};
            if (c == ')') {
                closed = true;
                ++at;
                break;
            }
        } else if (!parameter.quoted) {
            parameter.text += c;
        }
    }
    if (!closed) return "#" + command.name + "( has no closing \")\"";
    const std::string_view rest = line.substr(std::min(at, line.size()));
    const auto restStart = rest.find_first_not_of(" \t");
    if (restStart != std::string_view::npos && !rest.substr(restStart).starts_with("//"))
        return "text follows #" + command.name + "(...): \"" + std::string(rest.substr(restStart)) + "\"";
    return command;
}

// Commands Atlas knows that this insert does not carry out.
bool isOtherAtlasCommand(std::string_view name) {
    static constexpr std::string_view kNames[] = {"WHW",     "EMBPTRTBL", "BREAK", "LOADEXT",     "EXECEXT",
                                                  "DISABLE", "AUTOEXEC",  "FILL",  "INSERTBINARY"};
    return std::ranges::find(kNames, name) != std::end(kNames);
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Decodes UTF-8 known to be valid into text, reusing its room: a line at a time, a large
// script is run without a fresh allocation for each line.
void decodeCheckedUtf8(std::string_view bytes, std::u32string& text) {
    text.clear();
    for (std::size_t at = 0; at < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        const std::size_t extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        auto code = static_cast<char32_t>(extra == 0 ? lead : lead & (0x3F >> extra));
        for (std::size_t k = 1; k <= extra && at + k < bytes.size(); ++k)
            code = static_cast<char32_t>(code << 6 | (static_cast<unsigned char>(bytes[at + k]) & 0x3F));
        text.push_back(code);
        at += extra + 1;
    }
}

// The bits of a pointer's bytes (at, bytes long, the first lowest) within [first, end).
std::uint32_t byteMask(std::uint64_t at, std::uint8_t bytes, std::uint64_t first, std::uint64_t end) {
    std::uint32_t mask = 0;
    for (std::uint8_t i = 0; i < bytes; ++i)
        if (at + i >= first && at + i < end) mask |= std::uint32_t{0xFF} << (8 * i);
    return mask;
}

// Up to four bytes of file from at, the first lowest; those past the end count as zeros.
std::uint32_t bytesAt(std::span<const std::uint8_t> file, std::uint64_t at, std::uint8_t bytes) {
    std::uint32_t value = 0;
    for (std::uint64_t i = 0; i < bytes && at < file.size() && i < file.size() - at; ++i)
        value |= static_cast<std::uint32_t>(file[at + i]) << (8 * i);
    return value;
}

// A line number as a pointer keeps it; past the largest, the largest.
std::uint32_t lineOf(std::size_t line) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(line, std::numeric_limits<std::uint32_t>::max()));
}

// What text and pointers took, in the file each went to, to find one over the other: over one
// command file, or over every file of one call. Files by their place in files, command files by
// theirs in scripts (in the order they ran).
struct TextChecks {
    struct TextArea {
        std::size_t file = 0;
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        std::uint64_t textEnd = 0;  // one past the text written
        std::size_t script = 0;
        std::size_t line = 0;     // the #JMP's
        std::size_t endLine = 0;  // the line that ended the block
    };
    // A pointer written, as the check reads it.
    struct PointerBytes {
        std::uint64_t first = 0;
        std::uint32_t value = 0;    // the bytes written, the first lowest
        std::uint32_t changed = 0;  // the bits of the bytes that writing it changed
        std::uint32_t line = 0;
        std::size_t file = 0;
        std::size_t script = 0;
        std::uint8_t bytes = 0;
        bool overText = false;  // changed text its block had written
    };
    // The same as kept, one for each pointer of a large script: 16 bytes. The file and the
    // command file are those of sources from the pointer's index on.
    struct KeptPointer {
        std::uint32_t firstLow;
        std::uint16_t firstHigh;  // offsets below 2^48
        std::uint8_t bytes;
        std::uint8_t flags;  // bits 0 to 3: that byte changed; bit 4: over text
        std::uint32_t value;
        std::uint32_t line;
    };
    static_assert(sizeof(KeptPointer) == 16 && std::is_trivially_default_constructible_v<KeptPointer>);
    // In chunks neither moved nor cleared first, so that only the pages written take memory.
    class KeptPointers {
    public:
        void push_back(const KeptPointer& pointer) {
            if (m_size % kChunk == 0) m_chunks.push_back(std::make_unique_for_overwrite<KeptPointer[]>(kChunk));
            m_chunks.back()[m_size++ % kChunk] = pointer;
        }
        const KeptPointer& operator[](std::size_t index) const { return m_chunks[index / kChunk][index % kChunk]; }
        std::size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }

    private:
        static constexpr std::size_t kChunk = 16384;
        std::vector<std::unique_ptr<KeptPointer[]>> m_chunks;
        std::size_t m_size = 0;
    };
    static constexpr std::uint8_t kOverText = 0x10;
    struct Source {
        std::size_t from = 0;  // the first kept pointer's index
        std::size_t file = 0;
        std::size_t script = 0;
    };

    std::vector<std::string> scripts;
    std::vector<std::span<const std::uint8_t>> files;
    std::vector<TextArea> textAreas;
    KeptPointers keptPointers;
    // Each #JMP's start and the furthest last offset of those starting at or before it.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> jumps;
    std::vector<Source> sources;

    // Every place a #JMP of a command file may give its text, in any file: [start, last], or
    // from start on without a last offset, read before the run. A pointer outside them all meets
    // no text and is not kept, as the pointer tables of most scripts.
    template <typename Char>
    void noteJumps(std::basic_string_view<Char> text) {
        // A byte is compared as unsigned, so that one past ASCII is replaced as a decoded character is.
        using Unit = std::make_unsigned_t<Char>;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find(Char('\n'), at), text.size());
            std::basic_string_view<Char> line = text.substr(at, end - at);
            at = end + 1;
            if (!line.empty() && line.back() == Char('\r')) line.remove_suffix(1);
            const Char blanks[] = {Char(' '), Char('\t')};
            const std::size_t first = line.find_first_not_of(blanks, 0, 2);
            if (first == line.npos || line.size() - first < 4 || line[first] != Char('#')) continue;
            line.remove_prefix(first);
            std::string name;
            for (std::size_t i = 1; i < 4; ++i)
                name += static_cast<char>(static_cast<Unit>(line[i]) < 0x80 ? line[i] : 0);
            if (upperAscii(name) != "JMP") continue;
            std::string command;
            for (const Char c : line)
                command += static_cast<char>(static_cast<Unit>(c) < 0x80 ? c : '?');  // the numbers are ASCII
            const auto parsed = parseCommand(command);
            const Command* jump = std::get_if<Command>(&parsed);
            if (!jump || jump->name != "JMP" || jump->parameters.empty() || jump->parameters.size() > 2) continue;
            const auto start = atlasNumber(jump->parameters[0].text);
            const auto last =
                jump->parameters.size() > 1 ? atlasNumber(jump->parameters[1].text) : std::optional<std::int64_t>(-1);
            if (!start || !last || *start < 0) continue;
            jumps.emplace_back(static_cast<std::uint64_t>(*start), *last < 0 ? std::numeric_limits<std::uint64_t>::max()
                                                                             : static_cast<std::uint64_t>(*last));
        }
        std::ranges::sort(jumps);
        for (std::size_t i = 1; i < jumps.size(); ++i) jumps[i].second = std::max(jumps[i].second, jumps[i - 1].second);
    }

    // The #JMP blocks of a command file's bytes, read as runAtlas reads them.
    void noteJumpsOf(std::string_view scriptBytes) {
        if (isUtf8(scriptBytes)) {
            for (int mark = 0; mark < 2 && scriptBytes.starts_with(kUtf8Mark); ++mark)
                scriptBytes.remove_prefix(kUtf8Mark.size());
            noteJumps(scriptBytes);
        } else {
            const std::u32string text = decodeText(scriptBytes).text;
            std::u32string_view view = text;
            if (view.starts_with(U'\uFEFF')) view.remove_prefix(1);
            noteJumps(view);
        }
    }

    bool mayMeetText(std::uint64_t at, std::uint8_t bytes) const {
        // The jumps starting at or before the pointer's last byte; the furthest of them reaches.
        const auto after = std::ranges::upper_bound(jumps, at + bytes - 1, std::less{},
                                                    &std::pair<std::uint64_t, std::uint64_t>::first);
        return after != jumps.begin() && std::prev(after)->second >= at;
    }

    std::size_t scriptIndex(const std::string& name) {
        scripts.push_back(name);
        return scripts.size() - 1;
    }

    void keepPointer(std::span<const std::uint8_t> file, std::size_t script, std::size_t line, std::uint64_t at,
                     std::uint8_t bytes, std::uint32_t value, std::uint32_t before, bool overText) {
        if (at >> 48 != 0 || !mayMeetText(at, bytes)) return;  // no file in memory is that large
        const std::size_t index = fileIndex(file);
        if (sources.empty() || sources.back().file != index || sources.back().script != script)
            sources.push_back({keptPointers.size(), index, script});
        std::uint8_t flags = overText ? kOverText : 0;
        for (std::uint8_t i = 0; i < bytes; ++i)
            if (((value ^ before) >> (8 * i) & 0xFF) != 0) flags = static_cast<std::uint8_t>(flags | 1U << i);
        keptPointers.push_back(
            {static_cast<std::uint32_t>(at), static_cast<std::uint16_t>(at >> 32), bytes, flags, value, lineOf(line)});
    }

    PointerBytes keptPointer(std::size_t index) const {
        const KeptPointer& kept = keptPointers[index];
        PointerBytes pointer;
        pointer.first = std::uint64_t{kept.firstHigh} << 32 | kept.firstLow;
        pointer.value = kept.value;
        for (std::uint8_t i = 0; i < kept.bytes; ++i)
            if ((kept.flags >> i & 1) != 0) pointer.changed |= std::uint32_t{0xFF} << (8 * i);
        pointer.line = kept.line;
        const Source& source = *std::prev(std::ranges::upper_bound(sources, index, std::less{}, &Source::from));
        pointer.file = source.file;
        pointer.script = source.script;
        pointer.bytes = kept.bytes;
        pointer.overText = (kept.flags & kOverText) != 0;
        return pointer;
    }

    std::uint16_t fileIndex(std::span<const std::uint8_t> file) {
        const auto found = std::ranges::find_if(
            files, [&](std::span<const std::uint8_t> known) { return known.data() == file.data(); });
        if (found != files.end()) return static_cast<std::uint16_t>(found - files.begin());
        files.push_back(file);
        return static_cast<std::uint16_t>(files.size() - 1);
    }

    // The bits of the pointer's bytes in the area.
    static std::uint32_t inArea(const PointerBytes& pointer, const TextArea& area) {
        return byteMask(pointer.first, pointer.bytes, area.first, area.last + 1);
    }
    // Whether writing the pointer changed text written before it.
    static bool overwritesText(const PointerBytes& pointer, const TextArea& area) {
        const bool after = pointer.script != area.script ? pointer.script > area.script : pointer.line > area.endLine;
        return pointer.overText || ((pointer.changed & inArea(pointer, area)) != 0 && after);
    }

    // A pointer written in a #JMP block's area breaks the text there, or the text written over
    // it the pointer: the run is refused. Unless the bytes already held the pointer and the text
    // left them so, as when a dump is put back unchanged. Embedded pointers belong in the text.
    void pointersInTextAreas(std::vector<AtlasMessage>& errors) {
        if (textAreas.empty() || keptPointers.empty()) return;
        const auto place = [](const TextArea& area) { return std::pair(area.file, area.first); };
        std::ranges::sort(textAreas, std::less{}, place);
        // Each area's index, or that of one before it in the same file reaching further.
        std::vector<std::size_t> furthest(textAreas.size());
        for (std::size_t i = 0; i < textAreas.size(); ++i) {
            furthest[i] = i;
            if (i > 0 && textAreas[i - 1].file == textAreas[i].file &&
                textAreas[furthest[i - 1]].last > textAreas[i].last)
                furthest[i] = furthest[i - 1];
        }
        struct Found {
            PointerBytes pointer;
            const TextArea* area;
            std::string_view why;
        };
        std::vector<Found> found;
        for (std::size_t kept = 0; kept < keptPointers.size(); ++kept) {
            const PointerBytes pointer = keptPointer(kept);
            const std::uint64_t last = pointer.first + static_cast<std::uint64_t>(pointer.bytes) - 1;
            // The last area that starts at or before the pointer's last byte, in its file.
            const auto after = std::ranges::upper_bound(
                textAreas, std::pair<std::size_t, std::uint64_t>(pointer.file, last), std::less{}, place);
            if (after == textAreas.begin()) continue;
            const std::size_t index = static_cast<std::size_t>(after - textAreas.begin()) - 1;
            const TextArea& area = textAreas[furthest[index]];
            if (area.file != pointer.file || area.last < pointer.first) continue;
            const std::uint32_t now = bytesAt(files[pointer.file], pointer.first, pointer.bytes);
            if (overwritesText(pointer, area))
                found.push_back({pointer, &area, "it would overwrite the text there"});
            else if (((now ^ pointer.value) & inArea(pointer, area)) != 0)
                found.push_back({pointer, &area, "the text would overwrite it"});
            else if (std::min(last, area.last) >= area.textEnd)  // text stopped short of it, this time
                found.push_back({pointer, &area, "the block keeps those bytes for text"});
        }
        constexpr std::size_t kShown = 10;
        for (std::size_t i = 0; i < std::min(found.size(), kShown); ++i) {
            const auto& [pointer, area, why] = found[i];
            const std::uint64_t last = pointer.first + static_cast<std::uint64_t>(pointer.bytes) - 1;
            const std::string jump = area->script == pointer.script
                                         ? "line " + std::to_string(area->line)
                                         : scripts[area->script] + ":" + std::to_string(area->line);
            errors.push_back({scripts[pointer.script], pointer.line, 0,
                              "the pointer written here at " + dollarHex(pointer.first) +
                                  (last > pointer.first ? " to " + dollarHex(last) : std::string()) +
                                  " lies in the text area " + dollarHex(area->first) + " to " + dollarHex(area->last) +
                                  " of #JMP at " + jump + ": " + std::string(why)});
        }
        if (found.size() > kShown)
            errors.push_back({scripts[found[kShown].pointer.script], 0, 0,
                              count(found.size() - kShown, "more pointer lies", "more pointers lie") +
                                  " in the text of a #JMP block"});
    }
};

class Run {
public:
    Run(std::span<std::uint8_t> rom, const std::string& file, const TableLoader& loadTable, const TextLoader& loadText,
        const AtlasProgress& progress, const TargetOpener& openTarget, TextChecks* shared)
        : m_rom(rom),
          m_pointers(rom),
          m_file(file),
          m_loadTable(loadTable),
          m_loadText(loadText),
          m_progress(progress),
          m_openTarget(openTarget),
          m_checks(shared ? *shared : m_ownChecks),
          m_shared(shared != nullptr),
          m_script(m_checks.scriptIndex(file)) {}

    AtlasResult run(std::u32string_view script) {
        if (script.starts_with(U'\uFEFF')) script.remove_prefix(1);
        return runLines(script, [](std::u32string_view line) { return line; });
    }

    // A UTF-8 file's lines are decoded one at a time: the run holds no decoded copy of the file.
    AtlasResult runUtf8(std::string_view script) {
        // The mark, as decodeText drops it, and a U+FEFF after it, as run skips it.
        for (int mark = 0; mark < 2 && script.starts_with(kUtf8Mark); ++mark) script.remove_prefix(kUtf8Mark.size());
        return runLines(script, [this](std::string_view line) -> std::u32string_view {
            decodeCheckedUtf8(line, m_lineText);
            return m_lineText;
        });
    }

private:
    // Runs the lines of text (split at each line feed), each decoded by decode.
    template <typename Char, typename Decode>
    AtlasResult runLines(std::basic_string_view<Char> text, const Decode& decode) {
        if (!m_shared) m_checks.noteJumps(text);  // a call's are noted before any file runs
        std::size_t at = 0;
        while (at <= text.size() && m_result.errors.empty()) {
            const std::size_t end = std::min(text.find(Char('\n'), at), text.size());
            std::u32string_view line = decode(text.substr(at, end - at));
            if (line.ends_with(U'\r')) line.remove_suffix(1);
            ++m_line;
            doLine(line);
            if (m_progress) {
                // Once a whole percent more is done.
                const std::size_t percent = end * 100 / std::max<std::size_t>(text.size(), 1);
                if (percent != m_percent) m_progress(static_cast<double>(percent));
                m_percent = percent;
            }
            if (end == text.size()) break;
            at = end + 1;
        }
        if (m_result.errors.empty()) writeString();
        if (m_result.errors.empty()) unpairedEmbeddedPointers();
        finishBlock();
        if (m_result.errors.empty() && !m_shared) m_checks.pointersInTextAreas(m_result.errors);
        return std::move(m_result);
    }

    void error(std::string text, std::size_t column = 0) {
        m_result.errors.push_back({m_file, m_line, column, std::move(text)});
    }
    void bound(std::string text, std::size_t column = 0) {
        m_result.bounds.push_back({m_file, m_line, column, std::move(text)});
    }

    void doLine(std::u32string_view line) {
        const std::size_t first = line.find_first_not_of(U" \t");
        if (first == std::u32string_view::npos) return;
        if (line.substr(first).starts_with(U"//")) {
            doComment(toUtf8(line.substr(first + 2)));
            return;
        }
        if (line[first] == U'#') {
            const auto parsed = parseCommand(toUtf8(line.substr(first)));
            if (const auto* reason = std::get_if<std::string>(&parsed))
                error(*reason);
            else
                doCommand(std::get<Command>(parsed));
            return;
        }
        doText(line);
    }

    // "// tessary-fill: $XX": the fill of the #JMP blocks that follow. Any other comment is
    // no concern of the run.
    void doComment(std::string_view text) {
        const auto first = text.find_first_not_of(" \t");
        if (first == std::string_view::npos) return;
        text.remove_prefix(first);
        if (upperAscii(text.substr(0, kFillComment.size())) != upperAscii(kFillComment)) return;
        text.remove_prefix(kFillComment.size());
        const auto start = text.find_first_not_of(" \t");
        const auto stop = text.find_last_not_of(" \t");
        const std::string_view value = start == std::string_view::npos ? "" : text.substr(start, stop - start + 1);
        const auto number = value.size() >= 2 && value.size() <= 3 && value[0] == '$' && value[1] != '-'
                                ? atlasNumber(value)
                                : std::nullopt;
        if (!number) {
            error("// " + std::string(kFillComment) + " takes one byte in hex, as $FF, not \"" + std::string(value) +
                  "\"");
            return;
        }
        m_fill = static_cast<std::uint8_t>(*number);
    }

    bool wants(const Command& command, std::size_t lowest, std::size_t highest, std::string_view form) {
        if (command.parameters.size() >= lowest && command.parameters.size() <= highest) return true;
        error("#" + command.name + " takes " + std::string(form));
        return false;
    }

    std::optional<std::int64_t> number(const Command& command, std::size_t index) {
        const Parameter& parameter = command.parameters[index];
        const auto value = parameter.quoted ? std::nullopt : atlasNumber(parameter.text);
        if (!value)
            error("#" + command.name + ": \"" + parameter.text +
                  "\" is not a number (write hex as $1F and decimal as plain digits)");
        return value;
    }

    std::optional<std::uint64_t> offset(const Command& command, std::size_t index) {
        const auto value = number(command, index);
        if (!value) return std::nullopt;
        if (*value < 0) {
            error("#" + command.name + ": offsets are not negative");
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(*value);
    }

    // A string length or alignment longer than the text's file could never be met.
    bool fitsTheFile(const Command& command, std::uint64_t value) {
        if (value <= m_rom.size()) return true;
        error("#" + command.name + ": " + command.parameters[0].text + " is more than the " +
              count(m_rom.size(), "byte", "bytes") + " of the file the text goes to");
        return false;
    }

    void doCommand(const Command& command) {
        // Text not ended by an end entry is a string of its own once a command follows.
        writeString();
        if (!m_result.errors.empty()) return;
        const std::string& name = command.name;
        if (name == "JMP") {
            if (!wants(command, 1, 2, "a starting offset and, after it, the last offset text may take")) return;
            const auto start = offset(command, 0);
            const auto last = command.parameters.size() > 1 ? offset(command, 1) : std::optional<std::uint64_t>(0);
            if (!start || !last) return;
            if (command.parameters.size() > 1 && *last < *start) {
                error("#JMP: the last offset " + dollarHex(*last) + " lies before the start " + dollarHex(*start));
                return;
            }
            finishBlock();
            if (!m_result.errors.empty()) return;
            AtlasBlock block;
            block.file = m_file;
            block.target = m_target;
            block.line = m_line;
            block.start = *start;
            block.lastGiven = command.parameters.size() > 1;
            block.last = block.lastGiven ? *last : (m_rom.empty() ? 0 : m_rom.size() - 1);
            if (block.lastGiven) block.fill = m_fill;
            m_block = block;
            m_position = *start;
        } else if (name == "HDR") {
            if (!wants(command, 1, 1, "the header's size")) return;
            if (const auto size = number(command, 0)) m_header = *size;
        } else if (name == "SMA") {
            if (!wants(command, 1, 1, "\"LINEAR\", \"LOROM00\", \"LOROM80\", \"HIROM\" or \"GB\"")) return;
            const auto mode = addressModeNamed(command.parameters[0].text);
            if (!mode) {
                error("#SMA: \"" + command.parameters[0].text +
                      "\" is not an address mode (LINEAR, LOROM00, LOROM80, HIROM or GB)");
                return;
            }
            m_mode = *mode;
        } else if (name == "VAR") {
            if (!wants(command, 2, 2, "a name and a type")) return;
            const std::string type = upperAscii(command.parameters[1].text);
            if (type != "TABLE" && type != "CUSTOMPOINTER" && type != "POINTERTABLE" && type != "POINTERLIST") {
                error("#VAR: variables of type " + command.parameters[1].text +
                      " are not supported; TABLE, CUSTOMPOINTER, POINTERTABLE and POINTERLIST are");
                return;
            }
            m_variables[command.parameters[0].text] = type;
            if (type == "TABLE") {
                // Declaring it again empties it; if it was the active table, none is active now.
                m_tables[command.parameters[0].text] = std::nullopt;
                if (m_activeName == command.parameters[0].text) {
                    m_activeName.clear();
                    m_active = nullptr;
                }
            }
        } else if (name == "ADDTBL") {
            if (!wants(command, 2, 2, "a table file in quotes and a table variable")) return;
            const auto variable = m_tables.find(command.parameters[1].text);
            if (variable == m_tables.end()) {
                error("#ADDTBL: " + command.parameters[1].text + " is not declared (#VAR(" +
                      command.parameters[1].text + ", TABLE) first)");
                return;
            }
            auto loaded = m_loadTable(command.parameters[0].text);
            if (auto* reason = std::get_if<std::string>(&loaded)) {
                error("#ADDTBL: " + *reason);
                return;
            }
            variable->second = std::move(std::get<CharTable>(loaded));
            m_tableFiles[variable->first] = command.parameters[0].text;
            if (std::ranges::find(m_addedFiles, command.parameters[0].text) == m_addedFiles.end())
                m_addedFiles.push_back(command.parameters[0].text);
            // Another file may hold a table the active one switches to.
            if (!m_activeName.empty()) activate(m_activeName, "#ADDTBL");
        } else if (name == "ACTIVETBL") {
            if (!wants(command, 1, 1, "a table variable")) return;
            const auto variable = m_tables.find(command.parameters[0].text);
            if (variable == m_tables.end() || !variable->second) {
                error("#ACTIVETBL: no table was loaded into " + command.parameters[0].text);
                return;
            }
            activate(variable->first, "#ACTIVETBL");
        } else if (name == "W16" || name == "W24" || name == "W32") {
            if (!wants(command, 1, 1, "the offset to write the pointer at")) return;
            if (const auto at = offset(command, 0))
                writePointer(name, *at, name == "W16" ? 16 : name == "W24" ? 24 : 32);
        } else if (name == "WUB" || name == "WBB" || name == "WHB" || name == "WLB") {
            doByteWrite(command);
        } else if (name == "CREATEPTR") {
            doCreatePointer(command);
        } else if (name == "PTRTBL") {
            doPointerTable(command);
        } else if (name == "WRITE") {
            doWrite(command);
        } else if (name == "AUTOWRITE") {
            doAutoWrite(command);
        } else if (name == "ENDIANSWAP") {
            if (command.parameters.empty()) {
                m_bigEndian = true;
                return;
            }
            if (!wants(command, 1, 1, "\"TRUE\" or \"FALSE\"")) return;
            const std::string value = upperAscii(command.parameters[0].text);
            if (value != "TRUE" && value != "FALSE") {
                error("#ENDIANSWAP takes \"TRUE\" or \"FALSE\"");
                return;
            }
            m_bigEndian = value == "TRUE";
        } else if (name == "PTRLIST") {
            doPointerList(command);
        } else if (name == "STRTYPE") {
            if (!wants(command, 1, 1, "\"ENDTERM\" or \"PASCAL\"")) return;
            const std::string type = upperAscii(command.parameters[0].text);
            if (type != "ENDTERM" && type != "PASCAL") {
                error("#STRTYPE: \"" + command.parameters[0].text + "\" is no string type (ENDTERM or PASCAL)");
                return;
            }
            m_pascal = type == "PASCAL";
        } else if (name == "PASCALLEN") {
            if (!wants(command, 1, 1, "the length's size in bytes, 1 to 4")) return;
            const auto size = number(command, 0);
            if (!size) return;
            if (*size < 1 || *size > 4) {
                error("#PASCALLEN: a length takes 1 to 4 bytes, not " + command.parameters[0].text);
                return;
            }
            m_pascalLength = static_cast<int>(*size);
        } else if (name == "FIXEDLENGTH") {
            if (!wants(command, 2, 2, "each string's length in bytes (0: as long as it is) and the byte to pad with"))
                return;
            const auto length = offset(command, 0);
            const auto pad = number(command, 1);
            if (!length || !pad) return;
            if (*pad < 0 || *pad > 0xFF) {
                error("#FIXEDLENGTH: the padding is one byte, 0 to 255 ($00 to $FF), not " +
                      command.parameters[1].text);
                return;
            }
            if (!fitsTheFile(command, *length)) return;
            m_fixedLength = *length;
            m_fixedPad = static_cast<std::uint8_t>(*pad);
        } else if (name == "STRINGALIGN") {
            if (!wants(command, 1, 1, "the alignment in bytes (0 or 1: none)")) return;
            if (const auto align = offset(command, 0); align && fitsTheFile(command, *align)) m_stringAlign = *align;
        } else if (name == "EMBTYPE") {
            doEmbeddedType(command);
        } else if (name == "EMBSET" || name == "EMBWRITE") {
            doEmbeddedPointer(command);
        } else if (name == "SETTARGETFILE" || name == "SETPTRFILE") {
            doSetFile(command);
        } else if (isOtherAtlasCommand(name)) {
            error("#" + name + " is an Atlas command this insert does not carry out; nothing was written");
        } else {
            error("#" + name + " is not an Atlas command");
        }
    }

    // #SETTARGETFILE("file"): text from the next #JMP on goes to that file; #SETPTRFILE("file"):
    // pointers go to it. Embedded pointers, part of the text, go with the text.
    void doSetFile(const Command& command) {
        if (!wants(command, 1, 1, "a file name in quotes")) return;
        const std::string& name = command.parameters[0].text;
        if (!m_openTarget) {
            error("#" + command.name + "(\"" + name +
                  "\") writes another file than the one open here, which Undo could not take back; run "
                  "this command file with \"tessary atlas ROM COMMANDS\" instead; nothing was written");
            return;
        }
        AtlasTarget target = m_openTarget(name);
        if (!target.error.empty()) {
            error("#" + command.name + ": " + target.error);
            return;
        }
        if (command.name == "SETPTRFILE") {
            m_pointers = target.bytes;
            return;
        }
        // As in Atlas, the text position is gone with the file: text waits for a #JMP.
        finishBlock();
        m_rom = target.bytes;
        m_target = target.bytes.data() == m_romStart ? std::string() : name;
    }

    // A pointer to the text position as a custom pointer or a pointer table maps it.
    struct CustomPointer {
        AddressMode mode = AddressMode::Linear;
        std::int64_t header = 0;      // #HDR when it was made
        std::int64_t offsetting = 0;  // taken off the address
        int bits = 16;
    };
    struct PointerTable {
        CustomPointer pointer;  // as it was when the table was made
        std::uint64_t start = 0;
        std::uint64_t increment = 0;
        std::uint64_t written = 0;  // the next entry
    };
    struct PointerList {
        CustomPointer pointer;
        std::vector<std::uint64_t> places;
        std::size_t next = 0;
    };
    // Where the text of a block may go: up to its last offset, within its file.
    struct TextBound {
        std::uint64_t last = 0;
        std::uint64_t fileSize = 0;
        bool fileEnd = false;  // the file ends first, or the block has no last offset
    };
    std::optional<TextBound> blockBound() const {
        if (!m_block) return std::nullopt;
        return TextBound{m_block->last, m_rom.size(), !m_block->lastGiven || m_block->last >= m_rom.size()};
    }

    struct Embedded {
        CustomPointer pointer;
        std::optional<std::uint64_t> at;      // its room, from #EMBSET
        std::optional<std::uint64_t> target;  // where it points, from #EMBWRITE
        std::size_t setLine = 0;
        std::span<std::uint8_t> file;          // the text's file at #EMBSET
        std::optional<TextBound> targetBound;  // the bound of the block #EMBWRITE ran in
    };

    // The value a pointer to position holds: the address, less the custom pointer's offsetting.
    struct Value {
        std::optional<std::uint64_t> address;
        std::optional<std::uint32_t> value;
    };
    Value valueAt(std::uint64_t position, const CustomPointer& pointer) const {
        Value value;
        value.address = machineAddress(position, pointer.header, pointer.mode);
        if (!value.address) return value;
        const auto offsetting = pointer.offsetting;
        if (offsetting > 0 && *value.address < static_cast<std::uint64_t>(offsetting)) return value;
        const std::uint64_t less = offsetting >= 0 ? *value.address - static_cast<std::uint64_t>(offsetting)
                                                   : *value.address + static_cast<std::uint64_t>(-offsetting);
        value.value = pointerValue(less, pointer.mode, pointer.bits);
        return value;
    }
    CustomPointer defaultPointer(int bits) const { return {m_mode, m_header, 0, bits}; }

    bool needsBlock(const std::string& name) {
        if (m_block) return true;
        error("#" + name + " comes before any #JMP: there is no text position to point to");
        return false;
    }

    // Writes a pointer to position (the text position unless given) of width bits at at.
    void putPointer(const std::string& name, std::uint64_t at, const CustomPointer& pointer,
                    std::optional<std::uint64_t> position = std::nullopt, int bytesWritten = 0, int shift = 0) {
        const auto bytes = static_cast<std::uint8_t>(bytesWritten > 0 ? 1 : pointer.bits / 8);
        const std::uint32_t before = bytesAt(m_pointers, at, bytes);
        if (!putPointerInto(m_pointers, name, at, pointer, position, blockBound(), bytesWritten, shift)) return;
        const std::uint32_t value = bytesAt(m_pointers, at, bytes);
        // Text this block wrote already that the pointer changed (that of blocks before it is
        // known by their lines).
        const bool overText = m_block && m_rom.data() == m_pointers.data() &&
                              ((value ^ before) & byteMask(at, bytes, m_block->start, m_position)) != 0;
        m_checks.keepPointer(m_pointers, m_script, m_line, at, bytes, value, before, overText);
    }

    // The same into file: the pointer file, or the text's for an embedded pointer. textBound is
    // that of the block the position lies in. Whether it was written.
    bool putPointerInto(std::span<std::uint8_t> file, const std::string& name, std::uint64_t at,
                        const CustomPointer& pointer, std::optional<std::uint64_t> position,
                        const std::optional<TextBound>& textBound, int bytesWritten = 0, int shift = 0) {
        const std::uint64_t target = position.value_or(stringStart());
        // Text stops at the bound, so a pointer to what lies past it would point to old bytes.
        if (textBound && (target > textBound->last || target >= textBound->fileSize)) {
            bound("#" + name + ": the pointer at " + dollarHex(at) + " would point to " + dollarHex(target) +
                  ", past " +
                  (textBound->fileEnd ? "the file's end" : "its block's last offset " + dollarHex(textBound->last)) +
                  ", where no text was written; it was not written");
            return false;
        }
        const Value value = valueAt(target, pointer);
        if (!value.value) {
            bound("#" + name + ": the pointer to " + dollarHex(target) + " (address " +
                  (value.address ? dollarHex(*value.address) : std::string("inside the header")) + ") does not fit " +
                  std::to_string(pointer.bits) + " bits; it was not written");
            return false;
        }
        const auto bytes = static_cast<std::uint64_t>(bytesWritten > 0 ? bytesWritten : pointer.bits / 8);
        if (at > file.size() || file.size() - at < bytes) {
            bound("#" + name + ": the pointer at " + dollarHex(at) + " would pass the file's end (" +
                  count(file.size(), "byte", "bytes") + "); it was not written");
            return false;
        }
        if (bytesWritten > 0) {  // one byte of the value
            file[at] = static_cast<std::uint8_t>(*value.value >> shift);
            return true;
        }
        for (std::uint64_t i = 0; i < bytes; ++i) {
            const std::uint64_t byteShift = 8 * (m_bigEndian ? bytes - 1 - i : i);
            file[at + i] = static_cast<std::uint8_t>(*value.value >> byteShift);
        }
        return true;
    }

    void writePointer(const std::string& name, std::uint64_t at, int bits) {
        if (needsBlock(name)) putPointer(name, at, defaultPointer(bits));
    }

    const CustomPointer* customPointer(const Command& command, const std::string& variable) {
        const auto found = m_customPointers.find(variable);
        if (found != m_customPointers.end()) return &found->second;
        error("#" + command.name + ": " + variable + " is no pointer made by #CREATEPTR");
        return nullptr;
    }

    // #WUB, #WBB, #WHB, #WLB: one byte of the address (bits 24, 16, 8, 0), of the default
    // pointer (p) or of a custom pointer (name, p).
    void doByteWrite(const Command& command) {
        if (!wants(command, 1, 2, "the offset to write at, or a custom pointer and that offset")) return;
        const int shift = command.name == "WUB" ? 24 : command.name == "WBB" ? 16 : command.name == "WHB" ? 8 : 0;
        const auto at = offset(command, command.parameters.size() - 1);
        if (!at || !needsBlock(command.name)) return;
        if (command.parameters.size() == 2) {
            if (const CustomPointer* pointer = customPointer(command, command.parameters[0].text))
                putPointer(command.name, *at, *pointer, std::nullopt, 1, shift);
            return;
        }
        // The whole address, not a 16-bit pointer's part of it.
        putPointer(command.name, *at, defaultPointer(32), std::nullopt, 1, shift);
    }

    // #CREATEPTR(name, "mode", offsetting, bits)
    void doCreatePointer(const Command& command) {
        if (!wants(command, 4, 4, "a name, an address mode, the offsetting and the size in bits")) return;
        const std::string& variable = command.parameters[0].text;
        if (m_variables[variable] != "CUSTOMPOINTER") {
            m_variables.erase(variable);
            error("#CREATEPTR: " + variable + " is not declared (#VAR(" + variable + ", CUSTOMPOINTER) first)");
            return;
        }
        const auto mode = addressModeNamed(command.parameters[1].text);
        if (!mode) {
            error("#CREATEPTR: \"" + command.parameters[1].text +
                  "\" is not an address mode (LINEAR, LOROM00, LOROM80, HIROM or GB)");
            return;
        }
        const auto offsetting = number(command, 2);
        const auto bits = number(command, 3);
        if (!offsetting || !bits) return;
        if (*bits != 8 && *bits != 16 && *bits != 24 && *bits != 32) {
            error("#CREATEPTR: pointers are 8, 16, 24 or 32 bits, not " + command.parameters[3].text);
            return;
        }
        m_customPointers[variable] = {*mode, m_header, *offsetting, static_cast<int>(*bits)};
    }

    // #PTRTBL(name, start, increment, pointer)
    void doPointerTable(const Command& command) {
        if (!wants(command, 4, 4, "a name, the table's offset, the step between entries and a custom pointer")) return;
        const std::string& variable = command.parameters[0].text;
        if (m_variables[variable] != "POINTERTABLE") {
            m_variables.erase(variable);
            error("#PTRTBL: " + variable + " is not declared (#VAR(" + variable + ", POINTERTABLE) first)");
            return;
        }
        const auto start = offset(command, 1);
        const auto increment = offset(command, 2);
        const CustomPointer* pointer = customPointer(command, command.parameters[3].text);
        if (!start || !increment || !pointer) return;
        m_pointerTables[variable] = {*pointer, *start, *increment, 0};
    }

    // #WRITE(pointer, p) with a custom pointer; #WRITE(table) at a table's next entry, or
    // #WRITE(table, n) at its entry n.
    void doWrite(const Command& command) {
        if (!wants(command, 1, 2, "a custom pointer and an offset, or a pointer table")) return;
        const std::string& variable = command.parameters[0].text;
        if (const auto table = m_pointerTables.find(variable); table != m_pointerTables.end()) {
            std::uint64_t entry = table->second.written;
            if (command.parameters.size() == 2) {
                const auto given = offset(command, 1);
                if (!given) return;
                entry = *given;
            }
            // The next entry follows the one written, as in Atlas.
            table->second.written = entry + 1;
            if (needsBlock(command.name)) writeTableEntry(command.name, table->second, entry, stringStart());
            return;
        }
        if (const auto list = m_pointerLists.find(variable); list != m_pointerLists.end()) {
            if (command.parameters.size() != 1) {
                error("#WRITE: " + variable + " is a pointer list: its pointers are written in turn, without a number");
                return;
            }
            if (needsBlock(command.name)) writeListEntry(command.name, variable, list->second, stringStart());
            return;
        }
        if (command.parameters.size() != 2) {
            error("#WRITE: " + variable + " is no pointer table made by #PTRTBL or list made by #PTRLIST");
            return;
        }
        const CustomPointer* pointer = customPointer(command, variable);
        const auto at = offset(command, 1);
        if (pointer && at && needsBlock(command.name)) putPointer(command.name, *at, *pointer);
    }

    void writeTableEntry(const std::string& name, const PointerTable& table, std::uint64_t entry,
                         std::uint64_t position) {
        // Numbers have at most 15 digits, so only the product can pass 64 bits.
        if (table.increment != 0 &&
            entry > (std::numeric_limits<std::uint64_t>::max() - table.start) / table.increment) {
            bound("#" + name + ": entry " + std::to_string(entry) + " of the pointer table at " +
                  dollarHex(table.start) + " would pass the file's end (" + count(m_pointers.size(), "byte", "bytes") +
                  "); it was not written");
            return;
        }
        putPointer(name, table.start + entry * table.increment, table.pointer, position);
    }

    // #AUTOWRITE(table or list, "end"): each string that ends with that end entry gets the
    // table's (the list's) next pointer, pointing to the string's start.
    void doAutoWrite(const Command& command) {
        if (!wants(command, 2, 2, "a pointer table or list and an end entry's text in quotes")) return;
        const std::string& variable = command.parameters[0].text;
        if (!m_pointerTables.contains(variable) && !m_pointerLists.contains(variable)) {
            error("#AUTOWRITE: " + variable + " is no pointer table made by #PTRTBL or list made by #PTRLIST");
            return;
        }
        const std::u32string end = fromUtf8(command.parameters[1].text);
        if (!m_active || !isEndText(*m_active, end)) {
            error("#AUTOWRITE: \"" + command.parameters[1].text + "\" is no end entry of the active table");
            return;
        }
        m_autoWrites[end] = variable;
    }

    // Makes the table in variable active. A switch naming a table its own file lacks reaches
    // the tables of every file added so far: its file's first (the start table), then the
    // others in #ADDTBL order. A table whose switches all find their target is used alone.
    void activate(const std::string& variable, const std::string& command) {
        const CharTable& own = *m_tables[variable];
        m_activeName = variable;
        m_active = &own;
        if (!own.standard() || own.standard()->unknownTargets() == 0 || m_addedFiles.size() < 2) return;
        const std::string& file = m_tableFiles[variable];
        std::vector<std::string> files{file};
        for (const std::string& other : m_addedFiles)
            if (other != file) files.push_back(other);
        const std::string set = tableSetText(files);
        auto found = m_tableSets.find(set);
        if (found == m_tableSets.end()) {
            auto loaded = m_loadTable(set);
            if (auto* reason = std::get_if<std::string>(&loaded)) {
                error(command + ": " + *reason);
                return;
            }
            found = m_tableSets.emplace(set, std::move(std::get<CharTable>(loaded))).first;
        }
        m_active = &found->second;
    }

    static bool isEndText(const CharTable& table, std::u32string_view text) {
        if (const StandardTable* coded = table.standard())
            return std::ranges::any_of(coded->entries(), [&](const StandardEntry& entry) {
                return entry.kind == StandardKind::End && entry.text == text;
            });
        return text == U"<End>" && parseByteKey(table.EndStr()).has_value();
    }

    // #PTRLIST(list, "file", pointer): the places listed in the file (one offset a line, "$" hex
    // or decimal; blank lines and "//" comments skipped), written in turn by #WRITE(list) and
    // #AUTOWRITE.
    void doPointerList(const Command& command) {
        if (!wants(command, 3, 3, "a name, a file of offsets in quotes and a custom pointer")) return;
        const std::string& variable = command.parameters[0].text;
        if (m_variables[variable] != "POINTERLIST") {
            m_variables.erase(variable);
            error("#PTRLIST: " + variable + " is not declared (#VAR(" + variable + ", POINTERLIST) first)");
            return;
        }
        const CustomPointer* pointer = customPointer(command, command.parameters[2].text);
        if (!pointer) return;
        const std::string& name = command.parameters[1].text;
        const LoadedText file = m_loadText ? m_loadText(name) : LoadedText{{}, name + ": lists are not read here"};
        if (!file.error.empty()) {
            error("#PTRLIST: " + file.error);
            return;
        }
        PointerList list{*pointer, {}, 0};
        const std::u32string text = decodeText(file.bytes).text;
        std::size_t lineNumber = 0;
        for (std::size_t at = 0; at <= text.size();) {
            const std::size_t end = std::min(text.find(U'\n', at), text.size());
            ++lineNumber;
            const std::string line = toUtf8(text.substr(at, end - at));
            at = end + 1;
            const auto first = line.find_first_not_of(" \t\r");
            if (first == std::string::npos || line.compare(first, 2, "//") == 0) continue;
            const auto last = line.find_last_not_of(" \t\r");
            const std::string value = line.substr(first, last - first + 1);
            const auto place = atlasNumber(value);
            if (!place || *place < 0) {
                std::string where = "#PTRLIST: " + name;
                where += ":" + std::to_string(lineNumber) + ": \"";
                error(where + value + "\" is not an offset (write hex as $1F and decimal as plain digits)");
                return;
            }
            list.places.push_back(static_cast<std::uint64_t>(*place));
        }
        m_pointerLists[variable] = std::move(list);
    }

    void writeListEntry(const std::string& name, const std::string& variable, PointerList& list,
                        std::uint64_t position) {
        if (list.next >= list.places.size()) {
            bound("#" + name + ": the pointer list " + variable + " has " +
                  count(list.places.size(), "place", "places") + ", all written; this pointer was not written");
            return;
        }
        putPointer(name, list.places[list.next++], list.pointer, position);
    }

    // #EMBTYPE("mode", bits, offsetting): the embedded pointers set or written first after it.
    void doEmbeddedType(const Command& command) {
        if (!wants(command, 3, 3, "an address mode, the size in bits and the offsetting")) return;
        const auto mode = addressModeNamed(command.parameters[0].text);
        if (!mode) {
            error("#EMBTYPE: \"" + command.parameters[0].text +
                  "\" is not an address mode (LINEAR, LOROM00, LOROM80, HIROM or GB)");
            return;
        }
        const auto bits = number(command, 1);
        const auto offsetting = number(command, 2);
        if (!bits || !offsetting) return;
        if (*bits != 8 && *bits != 16 && *bits != 24 && *bits != 32) {
            error("#EMBTYPE: pointers are 8, 16, 24 or 32 bits, not " + command.parameters[1].text);
            return;
        }
        m_embeddedType = CustomPointer{*mode, 0, *offsetting, static_cast<int>(*bits)};
    }

    // #EMBSET(n) keeps room for embedded pointer n in the text here; #EMBWRITE(n) makes it
    // point here. Whichever comes second writes the pointer.
    void doEmbeddedPointer(const Command& command) {
        if (!wants(command, 1, 1, "the embedded pointer's number")) return;
        const auto index = offset(command, 0);
        if (!index || !needsBlock(command.name)) return;
        auto found = m_embedded.find(*index);
        if (found == m_embedded.end()) {
            if (!m_embeddedType) {
                error("#" + command.name + ": give the embedded pointers' form with #EMBTYPE first");
                return;
            }
            // The form and #HDR of the pointer's first use stay its own.
            CustomPointer pointer = *m_embeddedType;
            pointer.header = m_header;
            found = m_embedded.emplace(*index, Embedded{pointer, {}, {}, 0, {}, {}}).first;
        }
        Embedded& embedded = found->second;
        const std::size_t bytes = static_cast<std::size_t>(embedded.pointer.bits / 8);
        if (command.name == "EMBWRITE") {
            embedded.target = stringStart();
            embedded.targetBound = blockBound();
            if (embedded.at)
                putPointerInto(embedded.file, "EMBWRITE", *embedded.at, embedded.pointer, std::nullopt,
                               embedded.targetBound);
            return;
        }
        embedded.setLine = m_line;
        const std::uint64_t at = m_position;
        // The room is text of the block: it counts against its bound.
        for (std::size_t i = 0; i < bytes; ++i) putText(0);
        if (m_position - at == bytes && at + bytes <= m_rom.size() && at + bytes - 1 <= m_block->last) {
            embedded.at = at;
            embedded.file = m_rom;
            if (embedded.target)
                putPointerInto(m_rom, "EMBSET", at, embedded.pointer, embedded.target, embedded.targetBound);
        } else {
            bound("#EMBSET: embedded pointer " + std::to_string(*index) + " at " + dollarHex(at) +
                  " does not fit its block; it was not written");
        }
    }

    void unpairedEmbeddedPointers() {
        for (const auto& [index, embedded] : m_embedded) {
            if (embedded.at && !embedded.target)
                m_result.bounds.push_back({m_file, embedded.setLine, 0,
                                           "#EMBSET: embedded pointer " + std::to_string(index) + " at " +
                                               dollarHex(*embedded.at) + " has no #EMBWRITE; its room holds zeros"});
        }
    }

    void doText(std::u32string_view line) {
        if (!m_block) {
            error("text comes before any #JMP: give the offset to write it at first", 1);
            return;
        }
        if (!m_active) {
            error("no table is active: load one with #ADDTBL and choose it with #ACTIVETBL first", 1);
            return;
        }
        const auto encoded = encodeAtlasLine(*m_active, line);
        if (const auto* problem = std::get_if<LineProblem>(&encoded)) {
            error(problem->text(line), problem->column);
            return;
        }
        const EncodedLine& text = std::get<EncodedLine>(encoded);
        std::pair<std::size_t, std::size_t> next{m_line, 1};
        std::size_t nextEnd = 0;
        for (std::size_t i = 0; i < text.bytes.size(); ++i) {
            if (m_pending.empty()) m_stringStart = next;
            m_pending.push_back(text.bytes[i]);
            for (; nextEnd < text.stringEnds.size() && text.stringEnds[nextEnd].first == i + 1; ++nextEnd) {
                writeString(text.endTexts[nextEnd]);
                next = {m_line, text.stringEnds[nextEnd].second};
            }
        }
    }

    // Where the next string starts: the text position, moved on to #STRINGALIGN's next multiple
    // (counted from #HDR). A pointer written before the string points there, not at the padding.
    std::uint64_t stringStart() const {
        if (m_stringAlign <= 1) return m_position;
        const std::int64_t place = static_cast<std::int64_t>(m_position) - m_header;
        const auto align = static_cast<std::int64_t>(m_stringAlign);
        const auto misalign = static_cast<std::uint64_t>(((place % align) + align) % align);
        return misalign == 0 ? m_position : m_position + (m_stringAlign - misalign);
    }

    // Writes the string gathered (ended by endText, or by a command or the file's end) as the
    // string type says: aligned, with its length before it, cut or padded to the fixed length.
    void writeString(std::u32string_view endText = {}) {
        if (m_pending.empty()) return;
        std::vector<std::uint8_t> bytes;
        bytes.swap(m_pending);
        putRepeated(0, stringStart() - m_position);
        if (const auto autoWrite = m_autoWrites.find(std::u32string(endText)); autoWrite != m_autoWrites.end()) {
            if (const auto table = m_pointerTables.find(autoWrite->second); table != m_pointerTables.end())
                writeTableEntry("AUTOWRITE", table->second, table->second.written++, m_position);
            else
                writeListEntry("AUTOWRITE", autoWrite->second, m_pointerLists.at(autoWrite->second), m_position);
        }
        const std::uint64_t prefix = m_pascal ? static_cast<std::uint64_t>(m_pascalLength) : 0;
        std::uint64_t padding = 0;
        if (m_fixedLength > 0) {
            const std::uint64_t room = m_fixedLength > prefix ? m_fixedLength - prefix : 0;
            if (bytes.size() > room) {
                m_result.bounds.push_back({m_file, m_stringStart.first, m_stringStart.second,
                                           "this string is " + count(bytes.size(), "byte", "bytes") +
                                               ", longer than #FIXEDLENGTH's " + count(room, "byte", "bytes") +
                                               (prefix > 0 ? " after its length" : "") + "; it was cut to them"});
                bytes.resize(static_cast<std::size_t>(room));
            }
            padding = room - bytes.size();
        }
        if (m_pascal) {
            const int bits = 8 * m_pascalLength;
            if (bits < 64 && bytes.size() >> bits != 0) {
                m_result.errors.push_back({m_file, m_stringStart.first, m_stringStart.second,
                                           "this string is " + count(bytes.size(), "byte", "bytes") +
                                               ", more than a length of " +
                                               count(static_cast<std::uint64_t>(m_pascalLength), "byte", "bytes") +
                                               " (#PASCALLEN) can hold"});
                return;
            }
            for (int i = 0; i < m_pascalLength; ++i) {
                const int shift = 8 * (m_bigEndian ? m_pascalLength - 1 - i : i);
                putText(static_cast<std::uint8_t>(bytes.size() >> shift));
            }
        }
        for (const std::uint8_t byte : bytes) putText(byte);
        putRepeated(m_fixedPad, padding);
    }

    // count bytes of text at the text position, as putText would write them one by one.
    void putRepeated(std::uint8_t byte, std::uint64_t count) {
        if (count == 0) return;
        const std::uint64_t end = m_rom.empty() ? 0 : std::min<std::uint64_t>(m_block->last, m_rom.size() - 1) + 1;
        const std::uint64_t fits = m_position < end ? std::min(count, end - m_position) : 0;
        if (fits > 0)
            std::fill_n(m_rom.begin() + static_cast<std::ptrdiff_t>(m_position), static_cast<std::ptrdiff_t>(fits),
                        byte);
        m_block->written += fits;
        if (fits < count) {
            if (m_block->overflow == 0) {
                m_block->firstLostLine = m_stringStart.first;
                m_block->firstLostColumn = m_stringStart.second;
            }
            m_block->overflow += count - fits;
        }
        m_position += count;
    }

    // One byte of text at the text position, unless it lies past the block's bound.
    void putText(std::uint8_t byte) {
        if (m_position > m_block->last || m_position >= m_rom.size()) {
            if (m_block->overflow == 0) {
                m_block->firstLostLine = m_stringStart.first;
                m_block->firstLostColumn = m_stringStart.second;
            }
            ++m_block->overflow;
        } else {
            m_rom[m_position] = byte;
            ++m_block->written;
        }
        ++m_position;
    }

    void finishBlock() {
        if (!m_block) return;
        const bool fileEnd = !m_block->lastGiven || m_block->last >= m_rom.size();
        // One past the last offset text may take.
        const std::uint64_t bound = m_rom.empty() ? 0 : std::min<std::uint64_t>(m_block->last, m_rom.size() - 1) + 1;
        m_block->remaining = bound > m_position ? bound - m_position : 0;
        m_block->boundIsFileEnd = fileEnd;
        if (m_block->fill && m_block->overflow > 0) {
            // A string at its own place that grew past it would move or cut what follows.
            m_result.errors.push_back({m_file, m_block->firstLostLine, m_block->firstLostColumn,
                                       "this string does not fit its place " + dollarHex(m_block->start) + " to " +
                                           dollarHex(m_block->last) + " (#JMP at line " +
                                           std::to_string(m_block->line) + "): it is " +
                                           count(m_block->overflow, "byte", "bytes") + " too long"});
        } else if (m_block->fill) {
            for (; m_position < bound; ++m_position) m_rom[m_position] = *m_block->fill;
            m_block->padded = m_block->remaining;
            m_block->remaining = 0;
        } else if (m_block->overflow > 0) {
            m_result.bounds.push_back(
                {m_file, m_block->firstLostLine, m_block->firstLostColumn,
                 "this string does not fit: the text from #JMP at line " + std::to_string(m_block->line) + " passes " +
                     (fileEnd ? "the file's end" : "its last offset " + dollarHex(m_block->last)) + " by " +
                     count(m_block->overflow, "byte", "bytes")});
        }
        // The area text may take, or, with no last offset, the bytes it took.
        const std::uint64_t textEnd = std::min<std::uint64_t>(m_position, bound);
        const std::uint64_t areaEnd = m_block->lastGiven ? bound : textEnd;
        if (areaEnd > m_block->start)
            m_checks.textAreas.push_back(
                {m_checks.fileIndex(m_rom), m_block->start, areaEnd - 1, textEnd, m_script, m_block->line, m_line});
        m_result.blocks.push_back(*m_block);
        m_block.reset();
    }

    std::span<std::uint8_t> m_rom;  // where text goes: the ROM or #SETTARGETFILE's file
    const std::uint8_t* m_romStart = m_rom.data();
    std::span<std::uint8_t> m_pointers;  // where pointers go: the ROM or #SETPTRFILE's file
    std::string m_target;                // #SETTARGETFILE's name, empty for the ROM
    const std::string& m_file;
    const TableLoader& m_loadTable;
    const TextLoader& m_loadText;
    const AtlasProgress& m_progress;
    const TargetOpener& m_openTarget;
    std::size_t m_percent = 0;
    AtlasResult m_result;
    std::size_t m_line = 0;
    std::u32string m_lineText;  // the line being run, decoded
    std::map<std::string, std::optional<CharTable>> m_tables;
    std::map<std::string, std::string> m_tableFiles;  // the file each table variable was loaded from
    std::vector<std::string> m_addedFiles;            // every file #ADDTBL named, in order
    std::map<std::string, CharTable> m_tableSets;     // tables of several files, by tableSetText
    std::string m_activeName;
    const CharTable* m_active = nullptr;
    std::optional<AtlasBlock> m_block;
    std::uint64_t m_position = 0;
    std::int64_t m_header = 0;
    AddressMode m_mode = AddressMode::Linear;
    bool m_bigEndian = false;
    // The string gathered until its end, and where it began (line, column).
    std::vector<std::uint8_t> m_pending;
    std::pair<std::size_t, std::size_t> m_stringStart{0, 0};
    bool m_pascal = false;  // #STRTYPE("PASCAL"): each string after its length
    int m_pascalLength = 1;
    std::uint64_t m_fixedLength = 0;  // 0: strings as long as they are
    std::uint8_t m_fixedPad = 0;
    std::uint64_t m_stringAlign = 0;
    std::map<std::string, std::string> m_variables;  // name -> type, upper case
    std::map<std::string, CustomPointer> m_customPointers;
    std::map<std::string, PointerTable> m_pointerTables;
    std::map<std::string, PointerList> m_pointerLists;
    std::map<std::u32string, std::string> m_autoWrites;  // end text -> pointer table or list
    std::optional<CustomPointer> m_embeddedType;
    std::map<std::uint64_t, Embedded> m_embedded;
    std::optional<std::uint8_t> m_fill;
    TextChecks m_ownChecks;  // a run on its own
    TextChecks& m_checks;    // its own, or those of every file of the call
    bool m_shared = false;
    std::size_t m_script = 0;  // this file's place in m_checks.scripts
};

}  // namespace

std::optional<AddressMode> addressModeNamed(std::string_view name) {
    const std::string key = upperAscii(name);
    if (key == "LINEAR") return AddressMode::Linear;
    if (key == "LOROM00") return AddressMode::LoRom00;
    if (key == "LOROM80") return AddressMode::LoRom80;
    if (key == "HIROM") return AddressMode::HiRom;
    if (key == "GB") return AddressMode::GameBoy;
    return std::nullopt;
}

std::optional<std::uint64_t> machineAddress(std::uint64_t offset, std::int64_t header, AddressMode mode) {
    if (header > 0 && offset < static_cast<std::uint64_t>(header)) return std::nullopt;
    const std::uint64_t local =
        header >= 0 ? offset - static_cast<std::uint64_t>(header) : offset + static_cast<std::uint64_t>(-header);
    switch (mode) {
        case AddressMode::Linear: return local;
        case AddressMode::LoRom00: return local / kLoRomBank * 0x10000 + 0x8000 + local % kLoRomBank;
        case AddressMode::LoRom80: return 0x800000 + local / kLoRomBank * 0x10000 + 0x8000 + local % kLoRomBank;
        case AddressMode::HiRom: return 0xC00000 + local;
        case AddressMode::GameBoy:
            return local < kGameBoyBank ? local : local / kGameBoyBank * 0x10000 + 0x4000 + local % kGameBoyBank;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> fileOffsetOf(std::uint64_t address, std::int64_t header, AddressMode mode) {
    const std::uint64_t bank = address >> 16;
    const std::uint64_t word = address & 0xFFFF;
    std::uint64_t local = 0;
    switch (mode) {
        case AddressMode::Linear: local = address; break;
        case AddressMode::LoRom00:
        case AddressMode::LoRom80:
            if (bank > 0xFF || word < 0x8000) return std::nullopt;
            local = (bank & 0x7F) * kLoRomBank + (word - 0x8000);
            break;
        case AddressMode::HiRom:
            if (bank >= 0xC0 && bank <= 0xFF)
                local = address - 0xC00000;
            else if (bank >= 0x40 && bank < 0x7E)
                local = address - 0x400000;
            else if (bank <= 0xBF && (bank & 0x7F) < 0x40 && word >= 0x8000)
                local = (bank & 0x3F) * 0x10000 + word;
            else
                return std::nullopt;
            break;
        case AddressMode::GameBoy:
            if (address < kGameBoyBank)
                local = address;
            else if (word >= 0x4000 && word < 0x8000)
                local = std::max<std::uint64_t>(bank, 1) * kGameBoyBank + (word - 0x4000);
            else
                return std::nullopt;
            break;
    }
    if (header >= 0) return local + static_cast<std::uint64_t>(header);
    const auto less = static_cast<std::uint64_t>(-header);
    if (local < less) return std::nullopt;
    return local - less;
}

std::optional<std::uint32_t> pointerValue(std::uint64_t address, AddressMode mode, int bits) {
    const std::uint64_t limit = std::uint64_t{1} << bits;
    if (bits == 16 && mode != AddressMode::Linear) return static_cast<std::uint32_t>(address & 0xFFFF);
    if (address >= limit) return std::nullopt;
    return static_cast<std::uint32_t>(address);
}

namespace {

// Text between raw bytes, read as the script insert reads it: from the start table, a
// character only a table a switch leads to written with the switch's bytes first. Adds the
// bytes and the string ends to encoded; or gives where (the column within text) the text
// cannot be written: a character no entry covers, or bytes that would read back otherwise.
std::optional<LineProblem> encodeTableText(const StandardTable& table, const ScriptReader& reader,
                                           std::u32string_view text, std::size_t column, EncodedLine& encoded) {
    const auto bytesOf = [&](std::u32string_view part) -> std::variant<std::vector<std::uint8_t>, LineProblem> {
        auto read = reader.read(part, 0, InsertRoom{}, {});
        if (const auto* problem = std::get_if<ScriptProblem>(&read)) return LineProblem{problem->column, false};
        ScriptBytes& got = std::get<ScriptBytes>(read);
        if (got.loss.uncovered > 0) return LineProblem{got.loss.firstUncovered.column, false};
        if (got.loss.misread > 0) return LineProblem{got.loss.firstMisread.column, true};
        return std::move(got.bytes);
    };
    auto whole = bytesOf(text);
    if (const auto* problem = std::get_if<LineProblem>(&whole)) return *problem;
    const std::vector<std::uint8_t>& bytes = std::get<std::vector<std::uint8_t>>(whole);
    // Strings end after each end entry the bytes read back as; the next string begins after
    // the shortest text that gives the bytes so far.
    ReadState state = StandardTable::startState();
    for (std::size_t i = 0; i < bytes.size();) {
        const StandardMatch match = table.read(std::span(bytes).subspan(i), state);
        i += match.length;
        if (match.entry < 0) continue;
        const StandardEntry& entry = table.entries()[static_cast<std::size_t>(match.entry)];
        if (entry.kind != StandardKind::End) continue;
        // An end that gives the last bytes ends the text: its usual place, at a line's end.
        std::size_t low = i == bytes.size() ? text.size() : 1;
        std::size_t high = text.size();
        while (low < high) {
            const std::size_t mid = low + (high - low) / 2;
            const auto prefix = bytesOf(text.substr(0, mid));
            const auto* got = std::get_if<std::vector<std::uint8_t>>(&prefix);
            if (got && got->size() >= i)
                high = mid;
            else
                low = mid + 1;
        }
        encoded.stringEnds.emplace_back(encoded.bytes.size() + i, column + low + 1);
        encoded.endTexts.emplace_back(entry.text);
    }
    encoded.bytes.insert(encoded.bytes.end(), bytes.begin(), bytes.end());
    return std::nullopt;
}

}  // namespace

std::string LineProblem::text(std::u32string_view line) const {
    if (misread)
        return "the bytes of the text from here would read back as other text: a table switch keeps the reading "
               "in another table here, or the next bytes complete a longer key";
    return "no table entry covers '" + toUtf8(line.substr(column - 1, 1)) + "'";
}

std::variant<EncodedLine, LineProblem> encodeAtlasLine(const CharTable& table, std::u32string_view line) {
    EncodedLine encoded;
    if (const StandardTable* coded = table.standard()) {
        const std::unique_ptr<ScriptReader> reader = makeCodec(&table)->reader();
        std::size_t from = 0;
        for (std::size_t at = 0; at <= line.size(); ++at) {
            const std::optional<std::uint8_t> raw = at < line.size() ? rawByteAt(line.substr(at)) : std::nullopt;
            if (!raw && at < line.size()) continue;
            if (at > from)
                if (auto problem = encodeTableText(*coded, *reader, line.substr(from, at - from), from, encoded)) {
                    problem->column += from;
                    return *problem;
                }
            if (!raw) break;
            encoded.bytes.push_back(*raw);
            from = at + 5;
            at += 4;
        }
        return encoded;
    }
    const std::optional<std::uint8_t> simpleEnd = parseByteKey(table.EndStr());
    std::size_t at = 0;
    while (at < line.size()) {
        const std::u32string_view rest = line.substr(at);
        if (const auto raw = rawByteAt(rest)) {
            encoded.bytes.push_back(*raw);
            at += 5;
            continue;
        }
        if (simpleEnd && rest.starts_with(U"<End>")) {
            encoded.bytes.push_back(*simpleEnd);
            at += 5;
            encoded.stringEnds.emplace_back(encoded.bytes.size(), at + 1);
            encoded.endTexts.emplace_back(U"<End>");
            continue;
        }
        const std::optional<std::uint8_t> byte = table.typedByte(rest.front());
        if (!byte) return LineProblem{at + 1, false};
        encoded.bytes.push_back(*byte);
        ++at;
    }
    return encoded;
}

std::string AtlasMessage::message() const {
    std::string shown = file;
    if (line > 0) shown += ":" + std::to_string(line);
    if (line > 0 && column > 0) shown += ":" + std::to_string(column);
    return shown + ": " + text;
}

std::string fillText(std::uint8_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {'$', kDigits[value >> 4], kDigits[value & 15]};
}

std::string AtlasBlock::summary() const {
    std::string text = file + ":" + std::to_string(line) + ": block at " + dollarHex(start) +
                       (lastGiven ? " to " + dollarHex(last) : std::string()) +
                       (target.empty() ? std::string() : " in " + target) + ": " + count(written, "byte", "bytes") +
                       " written";
    if (overflow > 0)
        return text + ", overflowed by " + count(overflow, "byte", "bytes") + "; the first string that did not fit " +
               "begins at line " + std::to_string(firstLostLine) + ", column " + std::to_string(firstLostColumn);
    if (fill) return text + ", then " + count(padded, "byte", "bytes") + " of fill " + fillText(*fill);
    return text + ", " + count(remaining, "byte", "bytes") + " of space remaining" +
           (boundIsFileEnd ? " before the file's end" : "");
}

std::string AtlasResult::report() const {
    std::string lines;
    for (const AtlasBlock& block : blocks) lines += block.summary() + "\n";
    for (const AtlasMessage& bound : bounds) lines += bound.message() + "\n";
    for (const AtlasMessage& error : errors) lines += error.message() + "\n";
    return lines;
}

bool isAtlasCommandFile(std::u32string_view text) {
    if (text.starts_with(U'\uFEFF')) text.remove_prefix(1);
    const std::size_t first = text.find_first_not_of(U" \t\r\n");
    if (first == std::u32string_view::npos) return false;
    return text[first] == U'#' || text.substr(first).starts_with(U"//");
}

std::string fileBeside(const std::string& scriptPath, const std::string& name) {
    std::filesystem::path path(name);
    if (path.is_relative()) path = std::filesystem::path(scriptPath).parent_path() / path;
    return path.string();
}

TableLoader tablesBeside(const std::string& scriptPath) {
    return [scriptPath](const std::string& name) -> std::variant<CharTable, std::string> {
        std::vector<std::string> paths = tableSetPaths(name);
        for (std::string& path : paths) path = fileBeside(scriptPath, path);
        auto loaded = paths.size() == 1 ? loadTableFile(paths.front()) : loadTableFiles(paths);
        if (const auto* failed = std::get_if<TableLoadError>(&loaded)) {
            return failed->path + ": " + tableLoadErrorReason(*failed);
        }
        return std::move(std::get<LoadedTable>(loaded).table);
    };
}

TextLoader textsBeside(const std::string& scriptPath) {
    return [scriptPath](const std::string& name) {
        const std::string path = fileBeside(scriptPath, name);
        auto read = readWholeFile(path);
        if (auto* bytes = std::get_if<std::string>(&read)) return LoadedText{std::move(*bytes), {}};
        return LoadedText{{}, path + ": " + fileErrorReason(std::get<FileError>(read))};
    };
}

TargetPath targetBeside(const std::string& scriptPath, const std::string& romPath, const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    const fs::path given(name);
    fs::path folder = fs::path(scriptPath).parent_path();
    if (folder.empty()) folder = ".";
    const fs::path found = fs::canonical(given.is_absolute() ? given : folder / given, ignored);
    // The ROM was named on the command line: it may be written whatever the command file calls it.
    if (!found.empty() && found == fs::canonical(romPath, ignored)) return {found.string(), {}};
    const std::string quoted = "\"" + name + "\"";
    if (name.empty()) return {{}, "give a file name"};
    if (given.is_absolute())
        return {{}, quoted + " is an absolute path; name a file in the command file's folder or below it"};
    if (std::ranges::any_of(given, [](const fs::path& part) { return part == ".."; }))
        return {{},
                quoted +
                    " climbs out of the command file's folder with \"..\"; name a file in that folder or "
                    "below it"};
    if (found.empty())
        return {{},
                "there is no file " + (folder / given).string() +
                    "; files other than the ROM are written only when they exist"};
    const fs::path root = fs::canonical(folder, ignored);
    if (root.empty() || std::ranges::mismatch(root, found).in1 != root.end())
        return {{}, quoted + " leads through a link to " + found.string() + ", outside the command file's folder"};
    return {found.string(), {}};
}

AtlasResult runAtlas(std::span<std::uint8_t> rom, const std::string& fileName, std::u32string_view script,
                     const TableLoader& loadTable, const TextLoader& loadText, const AtlasProgress& progress,
                     const TargetOpener& openTarget) {
    return Run(rom, fileName, loadTable, loadText, progress, openTarget, nullptr).run(script);
}

struct AtlasRunSet::Checks : TextChecks {};

AtlasRunSet::AtlasRunSet() : m_checks(std::make_unique<Checks>()) {}
AtlasRunSet::~AtlasRunSet() = default;

void AtlasRunSet::noteJumps(std::string_view scriptBytes) { m_checks->noteJumpsOf(scriptBytes); }

std::vector<AtlasMessage> AtlasRunSet::pointersInText() {
    std::vector<AtlasMessage> errors;
    m_checks->pointersInTextAreas(errors);
    return errors;
}

AtlasResult runAtlas(std::span<std::uint8_t> rom, const std::string& fileName, std::string_view scriptBytes,
                     const TableLoader& loadTable, const TextLoader& loadText, const AtlasProgress& progress,
                     const TargetOpener& openTarget, AtlasRunSet* set) {
    Run run(rom, fileName, loadTable, loadText, progress, openTarget, set ? set->m_checks.get() : nullptr);
    if (isUtf8(scriptBytes)) return run.runUtf8(scriptBytes);
    return run.run(decodeText(scriptBytes).text);
}

}  // namespace tessary
