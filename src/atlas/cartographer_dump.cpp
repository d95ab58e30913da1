#include "atlas/cartographer_dump.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "atlas/command_text.h"
#include "core/number_text.h"
#include "core/text_codec.h"
#include "tables/standard_table.h"

namespace tessary {
namespace {

using command_text::dollarHex;
using command_text::upperAscii;

std::string signedHex(std::int64_t value) {
    return value < 0 ? "$-" + dollarHex(static_cast<std::uint64_t>(-value)).substr(1)
                     : dollarHex(static_cast<std::uint64_t>(value));
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// "$1F", "$-10", "-$10" or decimal digits.
std::optional<std::int64_t> cartographerNumber(std::string_view text) {
    bool negative = false;
    if (text.starts_with('-')) {
        negative = true;
        text.remove_prefix(1);
    }
    const bool hexNumber = text.starts_with('$');
    if (hexNumber) text.remove_prefix(1);
    if (!negative && text.starts_with('-')) {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 15) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (hexNumber && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (hexNumber && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit < 0) return std::nullopt;
        value = value * (hexNumber ? 16 : 10) + digit;
    }
    return negative ? -value : value;
}

enum class Method { Pointer, Relative, RelativePc, Raw };

struct Block {
    std::size_t line = 0;  // where it began
    std::string name;
    std::optional<Method> method;
    bool fixedString = false;
    std::int64_t stringLength = 0;
    bool bigEndian = false;
    std::optional<std::int64_t> tableStart, tableStop, pointerSize, scriptStart, scriptStop, base;
    std::int64_t pointerSpace = 0;
    std::int64_t stringsPerPointer = 1;
    std::string table;
    bool comments = false;
    bool atlasPointers = false;
};

// One piece of a string: the text a table gives its bytes, or nothing for bytes no entry
// covers (written "<$XX>").
struct Piece {
    std::size_t start = 0;
    std::size_t size = 0;
    std::u32string text;
    bool raw = false;
    bool breaksLine = false;  // an end or line break: the script goes on at a new line
};

std::u32string rawText(std::span<const std::uint8_t> bytes) {
    static constexpr char32_t kDigits[] = U"0123456789ABCDEF";
    std::u32string text;
    for (const std::uint8_t byte : bytes) text += {U'<', U'$', kDigits[byte >> 4], kDigits[byte & 15], U'>'};
    return text;
}

// The bytes an Atlas run writes for these script lines, as runAtlas reads them: nothing when
// a line would be read as a command or comment, or a character has no entry.
std::optional<std::vector<std::uint8_t>> atlasBytes(const CharTable& table, std::u32string_view text) {
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find(U'\n', at), text.size());
        std::u32string_view line = text.substr(at, end - at);
        if (line.ends_with(U'\r')) line.remove_suffix(1);
        const std::size_t first = line.find_first_not_of(U" \t");
        if (first != std::u32string_view::npos) {
            if (line[first] == U'#' || line.substr(first).starts_with(U"//")) return std::nullopt;
            const auto encoded = encodeAtlasLine(table, line);
            if (!std::holds_alternative<EncodedLine>(encoded)) return std::nullopt;
            const auto& lineBytes = std::get<EncodedLine>(encoded).bytes;
            bytes.insert(bytes.end(), lineBytes.begin(), lineBytes.end());
        } else if (!line.empty()) {
            return std::nullopt;  // a line of blanks is skipped
        }
        if (end == text.size()) break;
        at = end + 1;
    }
    return bytes;
}

class Dumper {
public:
    Dumper(std::span<const std::uint8_t> rom, const std::string& file, const TableLoader& loadTable,
           const TableNameInOutput& tableName)
        : m_rom(rom), m_file(file), m_loadTable(loadTable), m_tableName(tableName) {}

    CartographerDump dump(std::u32string_view commands, bool perBlock) {
        read(commands);
        if (!m_result.errors.empty()) return std::move(m_result);
        std::string whole = head();
        std::string declared;
        for (std::size_t i = 0; i < m_blocks.size() && m_result.errors.empty(); ++i) {
            std::string text = perBlock ? head() : std::string();
            if (perBlock) declared.clear();
            text += dumpBlock(m_blocks[i], i + 1, declared);
            if (perBlock)
                m_result.scripts.push_back(std::move(text));
            else
                whole += text;
        }
        if (!m_result.errors.empty()) {
            m_result.scripts.clear();
        } else if (!perBlock) {
            m_result.scripts.push_back(std::move(whole));
        }
        return std::move(m_result);
    }

private:
    void error(std::size_t line, std::string text) { m_result.errors.push_back({m_file, line, 0, std::move(text)}); }

    std::string head() const {
        std::string text = "// Dumped by Cartographer commands from " + m_file + "\n";
        if (!m_game.empty()) text += "//GAME NAME: " + m_game + "\n";
        return text;
    }

    void read(std::u32string_view commands) {
        std::size_t at = commands.starts_with(U'\uFEFF') ? 1 : 0;
        std::size_t lineNumber = 0;
        std::optional<Block> open;
        while (at <= commands.size() && m_result.errors.empty()) {
            const std::size_t end = std::min(commands.find(U'\n', at), commands.size());
            std::string line = toUtf8(commands.substr(at, end - at));
            ++lineNumber;
            if (const auto comment = line.find("//"); comment != std::string::npos) line.resize(comment);
            line = trimmed(line);
            if (line.ends_with('\r')) line = trimmed(line.substr(0, line.size() - 1));
            if (!line.empty()) readLine(line, lineNumber, open);
            if (end == commands.size()) break;
            at = end + 1;
        }
        if (m_result.errors.empty() && open) error(open->line, "this block has no #END BLOCK");
        if (m_result.errors.empty() && m_blocks.empty())
            error(0, "the file holds no block (#BLOCK NAME ... #END BLOCK)");
    }

    void readLine(const std::string& line, std::size_t lineNumber, std::optional<Block>& open) {
        if (!line.starts_with('#')) {
            error(lineNumber, "\"" + line + "\" is not a command (#NAME: value)");
            return;
        }
        const auto colon = line.find(':');
        const std::string name =
            upperAscii(trimmed(line.substr(1, colon == std::string::npos ? std::string::npos : colon - 1)));
        const std::string value = colon == std::string::npos ? std::string() : trimmed(line.substr(colon + 1));
        if (name == "GAME NAME") {
            m_game = value;
            return;
        }
        if (name == "END BLOCK") {
            if (!open) {
                error(lineNumber, "#END BLOCK ends no block");
                return;
            }
            if (finished(*open, lineNumber)) m_blocks.push_back(std::move(*open));
            open.reset();
            return;
        }
        if (!open) {
            open = Block{};
            open->line = lineNumber;
        }
        Block& block = *open;
        const auto number = [&](std::int64_t lowest) -> std::optional<std::int64_t> {
            const auto parsed = cartographerNumber(value);
            if (!parsed || *parsed < lowest) {
                error(lineNumber, "#" + name + ": \"" + value + "\" is not " +
                                      (lowest < 0    ? "a number"
                                       : lowest == 0 ? "a number of 0 or more"
                                                     : "a number above 0") +
                                      " (write hex as $1F, decimal as plain digits)");
                return std::nullopt;
            }
            return parsed;
        };
        const auto yesNo = [&](bool& flag) {
            const std::string answer = upperAscii(value);
            if (answer != "YES" && answer != "NO")
                error(lineNumber, "#" + name + " takes Yes or No, not \"" + value + "\"");
            flag = answer == "YES";
        };
        if (name == "BLOCK NAME") {
            block.name = value;
        } else if (name == "TYPE") {
            const std::string type = upperAscii(value);
            if (type != "NORMAL" && type != "FIXED_STRING")
                error(lineNumber, "#TYPE: \"" + value + "\" is not a type Tessary dumps (NORMAL or FIXED_STRING)");
            block.fixedString = type == "FIXED_STRING";
        } else if (name == "STRING LENGTH") {
            if (const auto n = number(1)) block.stringLength = *n;
        } else if (name == "METHOD") {
            const std::string method = upperAscii(value);
            if (method == "POINTER")
                block.method = Method::Pointer;
            else if (method == "POINTER_RELATIVE")
                block.method = Method::Relative;
            else if (method == "POINTER_RELATIVE_PC")
                block.method = Method::RelativePc;
            else if (method == "RAW")
                block.method = Method::Raw;
            else
                error(lineNumber, "#METHOD: \"" + value +
                                      "\" is not a method (POINTER, POINTER_RELATIVE, POINTER_RELATIVE_PC or RAW)");
        } else if (name == "POINTER ENDIAN") {
            const std::string endian = upperAscii(value);
            if (endian != "BIG" && endian != "LITTLE")
                error(lineNumber, "#POINTER ENDIAN takes BIG or LITTLE, not \"" + value + "\"");
            block.bigEndian = endian == "BIG";
        } else if (name == "POINTER TABLE START") {
            block.tableStart = number(0);
        } else if (name == "POINTER TABLE STOP") {
            block.tableStop = number(0);
        } else if (name == "POINTER SIZE") {
            block.pointerSize = number(1);
            if (block.pointerSize && *block.pointerSize > 4)
                error(lineNumber, "#POINTER SIZE: pointers of 1 to 4 bytes are read, not " + value);
        } else if (name == "POINTER SPACE") {
            if (const auto n = number(0)) block.pointerSpace = *n;
        } else if (name == "BASE POINTER") {
            block.base = number(-(std::int64_t{1} << 40));
        } else if (name == "STRINGS PER POINTER") {
            if (const auto n = number(1)) block.stringsPerPointer = *n;
        } else if (name == "SCRIPT START") {
            block.scriptStart = number(0);
        } else if (name == "SCRIPT STOP") {
            block.scriptStop = number(0);
        } else if (name == "TABLE") {
            if (value.find('"') != std::string::npos)
                error(lineNumber, "#TABLE: a table name with '\"' cannot be written in an Atlas script's #ADDTBL");
            block.table = value;
        } else if (name == "COMMENTS") {
            yesNo(block.comments);
        } else if (name == "ATLAS PTRS") {
            yesNo(block.atlasPointers);
        } else if (name == "STRING END" || name == "END CTRL" || name == "LINE LENGTH" || name == "LINE END" ||
                   name == "LINE CTRL" || name == "RELATIVE PC" || name == "SUB TABLE") {
            error(lineNumber, "#" + name + " is a Cartographer command Tessary does not carry out");
        } else {
            error(lineNumber, "#" + name + " is not a Cartographer command");
        }
    }

    // Whether the block has what its method needs, each problem reported at #END BLOCK.
    bool finished(const Block& block, std::size_t line) {
        const auto need = [&](bool given, const char* what) {
            if (!given) error(line, "the block that begins at line " + std::to_string(block.line) + " needs " + what);
            return given;
        };
        if (!need(block.method.has_value(), "#METHOD") || !need(!block.table.empty(), "#TABLE")) return false;
        if (block.fixedString && !need(block.stringLength > 0, "#STRING LENGTH for FIXED_STRING")) return false;
        const auto size = static_cast<std::int64_t>(m_rom.size());
        if (*block.method == Method::Raw) {
            if (!need(block.scriptStart && block.scriptStop, "#SCRIPT START and #SCRIPT STOP")) return false;
            if (*block.scriptStop < *block.scriptStart || *block.scriptStop >= size) {
                error(line, "the script range " + dollarHex(static_cast<std::uint64_t>(*block.scriptStart)) + " to " +
                                dollarHex(static_cast<std::uint64_t>(*block.scriptStop)) + " is not inside the file (" +
                                std::to_string(size) + " bytes)");
                return false;
            }
            return true;
        }
        if (!need(block.tableStart && block.tableStop && block.pointerSize,
                  "#POINTER TABLE START, #POINTER TABLE STOP and #POINTER SIZE"))
            return false;
        if (*block.method == Method::Relative && !need(block.base.has_value(), "#BASE POINTER")) return false;
        if (*block.tableStop < *block.tableStart || *block.tableStop >= size) {
            error(line, "the pointer table " + dollarHex(static_cast<std::uint64_t>(*block.tableStart)) + " to " +
                            dollarHex(static_cast<std::uint64_t>(*block.tableStop)) + " is not inside the file (" +
                            std::to_string(size) + " bytes)");
            return false;
        }
        if (block.atlasPointers && *block.pointerSize == 1) {
            error(line, "#ATLAS PTRS: Atlas writes pointers of 2, 3 or 4 bytes, not 1");
            return false;
        }
        return true;
    }

    const CharTable* table(const Block& block) {
        auto found = m_tables.find(block.table);
        if (found == m_tables.end()) {
            auto loaded = m_loadTable(block.table);
            if (auto* reason = std::get_if<std::string>(&loaded)) {
                error(block.line, "#TABLE: " + *reason);
                return nullptr;
            }
            found = m_tables.emplace(block.table, std::move(std::get<CharTable>(loaded))).first;
            m_tableVariables[block.table] = "Table" + std::to_string(m_tableVariables.size() + 1);
        }
        return &found->second;
    }

    // The pieces of one string from start: up to an end entry (or, fixed, up to length bytes),
    // never past bound.
    std::vector<Piece> readString(const CharTable& table, std::size_t start, std::size_t bound, const Block& block) {
        std::vector<Piece> pieces;
        if (block.fixedString) bound = std::min(bound, start + static_cast<std::size_t>(block.stringLength));
        const StandardTable* coded = table.standard();
        const std::optional<std::uint8_t> simpleEnd = coded ? std::nullopt : parseByteKey(table.EndStr());
        std::size_t at = start;
        while (at < bound) {
            Piece piece{at, 1, {}, true, false};
            bool ends = false;
            if (coded) {
                const StandardMatch match = coded->matchBytes(m_rom.subspan(at, bound - at));
                if (match.entry >= 0) {
                    const StandardEntry& entry = coded->entries()[static_cast<std::size_t>(match.entry)];
                    piece = {at, match.length, entry.text, false,
                             entry.kind == StandardKind::End || entry.kind == StandardKind::LineBreak};
                    ends = entry.kind == StandardKind::End;
                }
            } else if (simpleEnd && m_rom[at] == *simpleEnd) {
                piece = {at, 1, U"<End>", false, true};
                ends = true;
            } else if (const auto& text = simpleText(table)[m_rom[at]]; !text.empty()) {
                piece = {at, 1, text, false, false};
            }
            if (piece.raw) piece.text = rawText(m_rom.subspan(at, 1));
            at += piece.size;
            pieces.push_back(std::move(piece));
            if (ends && !block.fixedString) break;
        }
        return pieces;
    }

    // The character typed for each byte of a simple-form table, when one is.
    const std::array<std::u32string, 256>& simpleText(const CharTable& table) {
        auto [found, added] = m_simpleTexts.try_emplace(&table);
        if (added) {
            for (const TableEntry& entry : table.entries()) {
                const auto byte = parseByteKey(entry.key);
                if (byte && entry.text.size() == 1 && table.typedByte(entry.text[0]) == byte &&
                    found->second[*byte].empty())
                    found->second[*byte] = std::u32string(entry.text);
            }
        }
        return found->second;
    }

    static std::u32string joined(const std::vector<Piece>& pieces) {
        std::u32string text;
        for (const Piece& piece : pieces) {
            text += piece.text;
            if (piece.breaksLine) text += U'\n';
        }
        return text;
    }

    // Script text for pieces that end a line (or the string): an Atlas run reads it back as
    // exactly their bytes. A piece whose text would read otherwise (as part of another entry's
    // text, a command, a blank line) is written as raw bytes, and the pieces before it too
    // when that is not enough.
    std::u32string lineText(const CharTable& table, std::vector<Piece> pieces) {
        const auto readsBack = [&](std::size_t count) {
            if (count == 0) return true;
            const std::vector<Piece> prefix(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(count));
            const auto bytes = m_rom.subspan(pieces.front().start,
                                             pieces[count - 1].start + pieces[count - 1].size - pieces.front().start);
            const auto read = atlasBytes(table, joined(prefix));
            return read && std::ranges::equal(*read, bytes);
        };
        const auto makeRaw = [&](Piece& piece) {
            piece.raw = true;
            piece.text = rawText(m_rom.subspan(piece.start, piece.size));
        };
        if (readsBack(pieces.size())) return joined(pieces);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (readsBack(i + 1)) continue;
            makeRaw(pieces[i]);
            for (std::size_t back = i; back > 0 && !readsBack(i + 1); --back) makeRaw(pieces[back - 1]);
        }
        if (!readsBack(pieces.size()))
            for (Piece& piece : pieces) makeRaw(piece);
        return joined(pieces);
    }

    // A string's script text, a line at a time: lines are read apart, so each is checked
    // alone, and a long run without a line break is cut into lines of a few dozen pieces.
    std::u32string scriptText(const CharTable& table, std::vector<Piece> pieces) {
        static constexpr std::size_t kPiecesPerLine = 40;
        std::u32string text;
        std::size_t from = 0;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (i + 1 - from >= kPiecesPerLine) pieces[i].breaksLine = true;
            if (!pieces[i].breaksLine && i + 1 != pieces.size()) continue;
            text += lineText(table, std::vector<Piece>(pieces.begin() + static_cast<std::ptrdiff_t>(from),
                                                       pieces.begin() + static_cast<std::ptrdiff_t>(i + 1)));
            from = i + 1;
        }
        return text;
    }

    static std::string commented(const std::u32string& text) {
        std::string lines;
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = std::min(text.find(U'\n', at), text.size());
            lines += "//" + toUtf8(text.substr(at, end - at)) + "\n";
            at = end + 1;
        }
        return lines;
    }

    struct Pointer {
        std::size_t at = 0;
        std::int64_t header = 0;  // what Atlas's #HDR takes off the target to give the value
    };
    struct DumpedString {
        std::size_t start = 0;
        std::size_t end = 0;
        std::u32string text;
        std::vector<Pointer> pointers;
    };

    std::string dumpBlock(const Block& block, std::size_t number, std::string& declared) {
        const CharTable* blockTable = table(block);
        if (!blockTable) return {};
        const std::string variable = m_tableVariables[block.table];
        std::string text = "\n//BLOCK #" +
                           std::string(number < 10    ? "00"
                                       : number < 100 ? "0"
                                                      : "") +
                           std::to_string(number) + " NAME: " + block.name + "\n";
        std::vector<DumpedString> strings;
        const bool pointers = *block.method != Method::Raw;
        if (!pointers) {
            const auto stop = static_cast<std::size_t>(*block.scriptStop) + 1;
            for (auto at = static_cast<std::size_t>(*block.scriptStart); at < stop;) {
                DumpedString string{at, at, {}, {}};
                const auto pieces = readString(*blockTable, at, stop, block);
                string.end = pieces.empty() ? at : pieces.back().start + pieces.back().size;
                string.text = scriptText(*blockTable, pieces);
                at = string.end;
                strings.push_back(std::move(string));
            }
        } else {
            const auto size = static_cast<std::size_t>(*block.pointerSize);
            const auto step = size + static_cast<std::size_t>(block.pointerSpace);
            std::map<std::size_t, std::vector<Pointer>> targets;
            for (auto at = static_cast<std::size_t>(*block.tableStart);
                 at + size - 1 <= static_cast<std::size_t>(*block.tableStop); at += step) {
                std::int64_t value = 0;
                for (std::size_t i = 0; i < size; ++i)
                    value |= std::int64_t{m_rom[at + i]} << (8 * (block.bigEndian ? size - 1 - i : i));
                std::int64_t header = block.base.value_or(0);
                if (*block.method == Method::RelativePc) header += static_cast<std::int64_t>(at);
                const std::int64_t target = value + header;
                if (target < 0 || target >= static_cast<std::int64_t>(m_rom.size())) {
                    text += "// the pointer at " + dollarHex(at) + " holds " +
                            dollarHex(static_cast<std::uint64_t>(value)) +
                            ", which points outside the file: it is left as it is\n";
                    continue;
                }
                targets[static_cast<std::size_t>(target)].push_back({at, header});
            }
            for (auto it = targets.begin(); it != targets.end(); ++it) {
                const auto next = std::next(it);
                const std::size_t bound = next == targets.end() ? m_rom.size() : next->first;
                DumpedString string{it->first, it->first, {}, it->second};
                std::vector<Piece> pieces;
                for (std::int64_t n = 0; n < block.stringsPerPointer && string.end < bound; ++n) {
                    auto more = readString(*blockTable, string.end, bound, block);
                    if (!more.empty()) string.end = more.back().start + more.back().size;
                    pieces.insert(pieces.end(), more.begin(), more.end());
                }
                string.text = scriptText(*blockTable, pieces);
                strings.push_back(std::move(string));
            }
        }
        // Every block inserts back in place; pointers are written only when asked.
        const bool atlas = block.atlasPointers;
        if (declared.find("#VAR(" + variable + ",") == std::string::npos) {
            const std::string lines =
                "#VAR(" + variable + ", TABLE)\n#ADDTBL(\"" + m_tableName(block.table) + "\", " + variable + ")\n";
            declared += lines;
            text += lines;
        }
        text += "#ACTIVETBL(" + variable + ")\n";
        if (pointers && atlas)
            text += std::string("#SMA(\"LINEAR\")\n#ENDIANSWAP(\"") + (block.bigEndian ? "TRUE" : "FALSE") + "\")\n";
        std::optional<std::int64_t> header;
        for (std::size_t i = 0; i < strings.size(); ++i) {
            const DumpedString& string = strings[i];
            if (i == 0 || strings[i - 1].end != string.start) {
                std::size_t runEnd = i;
                while (runEnd + 1 < strings.size() && strings[runEnd + 1].start == strings[runEnd].end) ++runEnd;
                const std::size_t last = std::max(strings[runEnd].end, string.start + 1) - 1;
                text += "\n#JMP(" + dollarHex(string.start) + ", " + dollarHex(last) + ")\n";
            }
            text += "\n//STRING " + dollarHex(string.start) + "\n";
            for (const Pointer& pointer : string.pointers) {
                if (!atlas) {
                    text += "//POINTER " + dollarHex(pointer.at) + "\n";
                    continue;
                }
                if (header != pointer.header) {
                    text += "#HDR(" + signedHex(pointer.header) + ")\n";
                    header = pointer.header;
                }
                text += "#W" + std::to_string(*block.pointerSize * 8) + "(" + dollarHex(pointer.at) + ")\n";
            }
            if (block.comments) text += commented(string.text);
            text += toUtf8(string.text);
            if (!string.text.empty() && !string.text.ends_with(U'\n')) text += "\n";
        }
        return text;
    }

    std::span<const std::uint8_t> m_rom;
    const std::string& m_file;
    const TableLoader& m_loadTable;
    const TableNameInOutput& m_tableName;
    CartographerDump m_result;
    std::string m_game;
    std::vector<Block> m_blocks;
    std::map<std::string, CharTable> m_tables;
    std::map<std::string, std::string> m_tableVariables;
    std::map<const CharTable*, std::array<std::u32string, 256>> m_simpleTexts;
};

}  // namespace

CartographerDump dumpCartographer(std::span<const std::uint8_t> rom, const std::string& fileName,
                                  std::u32string_view commands, const TableLoader& loadTable, bool perBlock,
                                  const TableNameInOutput& tableNameInOutput) {
    return Dumper(rom, fileName, loadTable, tableNameInOutput).dump(commands, perBlock);
}

}  // namespace tessary
