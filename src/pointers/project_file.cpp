/*
 * Saves and loads a ROM's project as JSON. encodeProject writes the text directly by joining
 * strings, in a fixed order of fields. decodeProject parses the text with JsonReader into a tree
 * of Json values, then reads that tree with small getters that throw Damage when a value has the
 * wrong type or range. One catch turns any Damage into a message, so a read either succeeds whole
 * or returns only a reason. Paths are written relative to the ROM's folder where possible and made
 * full again on reading, and each named file is checked with the caller's exists, so files that
 * are gone are listed instead of kept.
 */
#include "pointers/project_file.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "core/table_load.h"
#include "core/text_codec.h"

namespace tessary {

// Compares every field of the definition one by one, and then the free ranges. A field added to
// PointerTableDefinition must also be added here, or two tables that differ only in that field
// compare equal.
bool KeptPointerTable::operator==(const KeptPointerTable& other) const {
    const PointerTableDefinition& a = definition;
    const PointerTableDefinition& b = other.definition;
    return a.first == b.first && a.count == b.count && a.width == b.width && a.bigEndian == b.bigEndian &&
           a.gap == b.gap && a.highBytes == b.highBytes && a.mapping == b.mapping && a.base == b.base &&
           a.copierHeader == b.copierHeader && freeRanges == other.freeRanges;
}

namespace {

// The JSON the project file uses: objects, arrays, strings, whole numbers, true, false, null.
struct Json;
using JsonObject = std::map<std::string, Json>;
using JsonArray = std::vector<Json>;
// Arrays and objects are held through shared_ptr because Json cannot hold containers of its own
// still-incomplete type directly; copying a Json shares them. Every number is a double, and the
// reader only ever makes whole ones.
struct Json {
    std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<JsonArray>, std::shared_ptr<JsonObject>>
        value;

    // Gives nullptr when the value is not an object, so callers test the result instead of
    // catching an exception; array() works the same way.
    const JsonObject* object() const {
        const auto* held = std::get_if<std::shared_ptr<JsonObject>>(&value);
        return held ? held->get() : nullptr;
    }
    const JsonArray* array() const {
        const auto* held = std::get_if<std::shared_ptr<JsonArray>>(&value);
        return held ? held->get() : nullptr;
    }
};

// Why the text is not the JSON it should be.
struct Damage {
    std::string text;
};

// A recursive-descent parser with m_at as its cursor into m_text. The text it views must outlive
// the reader, and every error throws Damage.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : m_text(text) {}

    // Reads one value and then allows only blanks; for example "{} x" fails with "text after the
    // end".
    Json document() {
        Json value = read(0);
        skipBlanks();
        if (m_at != m_text.size()) fail("text after the end");
        return value;
    }

private:
    // Bounds the recursion, so deeply nested text throws instead of overflowing the stack. The
    // root is read at depth 0, so a value nested more than 32 levels below it fails.
    static constexpr int kDeepest = 32;

    [[noreturn]] void fail(const std::string& what) const {
        std::size_t line = 1;
        for (std::size_t i = 0; i < m_at && i < m_text.size(); ++i)
            if (m_text[i] == '\n') ++line;
        throw Damage{"line " + std::to_string(line) + ": " + what};
    }

    void skipBlanks() {
        while (m_at < m_text.size() &&
               (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }

    // Skips blanks first, so punctuation may have whitespace before it. It consumes the character
    // only when it matches.
    bool take(char c) {
        skipBlanks();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    void expect(char c) {
        if (!take(c)) fail(std::string("'") + c + "' expected");
    }

    // Picks the kind of value by its first character. In an object, a repeated name keeps its last
    // value because the assignment replaces the earlier one. A trailing comma such as "[1,]" falls
    // through to number() and fails with "a value expected".
    Json read(int depth) {
        if (depth > kDeepest) fail("nested too deep");
        skipBlanks();
        if (m_at >= m_text.size()) fail("the text ends early");
        const char c = m_text[m_at];
        if (c == '{') {
            ++m_at;
            auto object = std::make_shared<JsonObject>();
            if (!take('}')) {
                do {
                    skipBlanks();
                    // Checked here because string() steps over its first character without looking
                    // at it.
                    if (m_at >= m_text.size() || m_text[m_at] != '"') fail("a name in quotes expected");
                    std::string name = string();
                    expect(':');
                    (*object)[std::move(name)] = read(depth + 1);
                } while (take(','));
                expect('}');
            }
            return {object};
        }
        if (c == '[') {
            ++m_at;
            auto array = std::make_shared<JsonArray>();
            if (!take(']')) {
                do array->push_back(read(depth + 1));
                while (take(','));
                expect(']');
            }
            return {array};
        }
        if (c == '"') return {string()};
        for (const auto& [word, value] :
             {std::pair<std::string_view, Json>{"true", {true}}, {"false", {false}}, {"null", {nullptr}}}) {
            if (m_text.substr(m_at, word.size()) == word) {
                m_at += word.size();
                return value;
            }
        }
        // Any character not matched above reaches number(), so a stray character is reported as "a
        // value expected".
        return {number()};
    }

    // Takes an optional minus and then digits. A fraction or exponent fails. The 17-character
    // limit counts the minus sign too, so a negative number has at most 16 digits. Leading zeros
    // are accepted, so "007" reads as 7.
    double number() {
        const std::size_t start = m_at;
        if (m_at < m_text.size() && m_text[m_at] == '-') ++m_at;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') ++m_at;
        const std::string digits(m_text.substr(start, m_at - start));
        if (digits.empty() || digits == "-") fail("a value expected");
        if (m_at < m_text.size() && (m_text[m_at] == '.' || m_text[m_at] == 'e' || m_text[m_at] == 'E'))
            fail("a whole number expected");
        if (digits.size() > 17) fail("a number too large");
        return std::stod(digits);
    }

    // Reads exactly four hex digits in either case; "00e9" gives 233. The size test cannot wrap,
    // because m_at never passes the end of the text.
    unsigned hex4() {
        if (m_text.size() - m_at < 4) fail("\\u needs four hex digits");
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_at++];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) fail("\\u needs four hex digits");
            value = value * 16 + static_cast<unsigned>(digit);
        }
        return value;
    }

    // Expects m_at on the opening quote. Unescaped bytes collect in plain and are decoded from
    // UTF-8 a run at a time by flush, before each escape and at the end, so escaped code points
    // land between the runs in order. The whole string is encoded back to UTF-8 on return.
    std::string string() {
        ++m_at;  // the opening quote
        std::u32string text;
        std::string plain;
        const auto flush = [&] {
            text += fromUtf8(plain);
            plain.clear();
        };
        for (;;) {
            if (m_at >= m_text.size()) fail("a string does not end");
            const char c = m_text[m_at++];
            if (c == '"') break;
            if (static_cast<unsigned char>(c) < 0x20) fail("a control character in a string");
            if (c != '\\') {
                plain += c;
                continue;
            }
            flush();
            if (m_at >= m_text.size()) fail("a string does not end");
            const char escaped = m_text[m_at++];
            switch (escaped) {
                case '"': text += U'"'; break;
                case '\\': text += U'\\'; break;
                case '/': text += U'/'; break;
                case 'b': text += U'\b'; break;
                case 'f': text += U'\f'; break;
                case 'n': text += U'\n'; break;
                case 'r': text += U'\r'; break;
                case 't': text += U'\t'; break;
                case 'u': {
                    unsigned unit = hex4();
                    if (unit >= 0xD800 && unit < 0xDC00 && m_text.substr(m_at, 2) == "\\u") {
                        m_at += 2;
                        const unsigned low = hex4();
                        if (low < 0xDC00 || low >= 0xE000) fail("a lone surrogate in \\u");
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    }
                    if (unit >= 0xD800 && unit < 0xE000) fail("a lone surrogate in \\u");
                    text += static_cast<char32_t>(unit);
                    break;
                }
                default: fail(std::string("\\") + escaped + " is not an escape");
            }
        }
        flush();
        return toUtf8(text);
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    static constexpr char kDigits[] = "0123456789abcdef";
                    out += "\\u00";
                    out += kDigits[(c >> 4) & 15];
                    out += kDigits[c & 15];
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// These are the keys written to the file and matched on reading, so changing one makes existing
// files fail with "is not a mapping". The empty fallback covers values outside the enum.
std::string_view mappingKey(PointerMapping mapping) {
    switch (mapping) {
        case PointerMapping::Nes8000: return "nes-8000";
        case PointerMapping::NesC000: return "nes-c000";
        case PointerMapping::SnesLoRom: return "snes-lorom";
        case PointerMapping::SnesHiRom: return "snes-hirom";
        case PointerMapping::GameBoy: return "game-boy";
        case PointerMapping::Gba: return "gba";
        case PointerMapping::Linear: return "linear";
        case PointerMapping::Relative: return "relative";
    }
    return {};
}

std::filesystem::path romFolder(const std::string& romPath) { return std::filesystem::path(romPath).parent_path(); }

// The path as the file writes it: relative to the ROM's folder when it lies under it.
std::string shownFromRom(const std::string& path, const std::string& romPath) {
    const std::filesystem::path folder = romFolder(romPath);
    const std::filesystem::path full(path);
    if (folder.empty() || !full.is_absolute()) return path;
    const std::filesystem::path relative = full.lexically_relative(folder);
    if (relative.empty() || *relative.begin() == "..") return path;
    return relative.string();
}

// Undoes shownFromRom: a relative path is joined to the ROM's folder and normalised, so
// "tbl/../a.tbl" beside /games/a.nes becomes /games/a.tbl. An absolute path is returned unchanged.
std::string fullFromRom(const std::string& path, const std::string& romPath) {
    const std::filesystem::path named(path);
    if (named.is_absolute()) return path;
    return (romFolder(romPath) / named).lexically_normal().string();
}

// Reading the parsed document: each getter throws Damage naming what is wrong.
const Json& member(const JsonObject& object, const std::string& name) {
    // A missing name and an explicit null give the same value. Each getter then decides whether
    // null is allowed: arrayOf treats it as empty, and the others throw.
    static const Json kNull{nullptr};
    const auto found = object.find(name);
    return found == object.end() ? kNull : found->second;
}

// Accepts only a number between lowest and highest. No fraction test is needed because the reader
// never makes a fraction; the bounds are cast to whole numbers just for the message.
double wholeNumber(const Json& value, const std::string& name, double lowest, double highest) {
    const auto* number = std::get_if<double>(&value.value);
    if (!number || *number < lowest || *number > highest)
        throw Damage{"\"" + name + "\" is not a whole number from " + std::to_string(static_cast<long long>(lowest)) +
                     " to " + std::to_string(static_cast<long long>(highest))};
    return *number;
}

std::uint64_t offsetOf(const Json& value, const std::string& name) {
    // Allows 0 to 2^53, the range in which a double holds every whole number exactly.
    return static_cast<std::uint64_t>(wholeNumber(value, name, 0, 9007199254740992.0));
}

std::string textOf(const Json& value, const std::string& name) {
    const auto* text = std::get_if<std::string>(&value.value);
    if (!text) throw Damage{"\"" + name + "\" is not text"};
    return *text;
}

bool flagOf(const Json& value, const std::string& name) {
    const auto* flag = std::get_if<bool>(&value.value);
    if (!flag) throw Damage{"\"" + name + "\" is not true or false"};
    return *flag;
}

const JsonArray& arrayOf(const Json& value, const std::string& name) {
    static const JsonArray kNone;
    // A missing or null list reads as empty, so a project with no "bookmarks" simply has none.
    if (std::holds_alternative<std::nullptr_t>(value.value)) return kNone;
    if (!value.array()) throw Damage{"\"" + name + "\" is not a list"};
    return *value.array();
}

const JsonObject& objectOf(const Json& value, const std::string& name) {
    if (!value.object()) throw Damage{"an entry of \"" + name + "\" is not an object"};
    return *value.object();
}

// "first", "count", "width", "bigEndian", "gap", "mapping" and "base" must be present with the
// right type. "highBytes" and "copierHeader" may be null, and "freeRanges" may be missing. The
// count starts at 1 and the width lies from 1 to 4; nothing here checks the table against a file's
// size.
KeptPointerTable pointerTableOf(const JsonObject& object) {
    KeptPointerTable kept;
    PointerTableDefinition& d = kept.definition;
    constexpr double kMostOffset = 9007199254740992.0;
    d.first = offsetOf(member(object, "first"), "first");
    d.count = static_cast<std::size_t>(wholeNumber(member(object, "count"), "count", 1, kMostOffset));
    d.width = static_cast<int>(wholeNumber(member(object, "width"), "width", 1, 4));
    d.bigEndian = flagOf(member(object, "bigEndian"), "bigEndian");
    d.gap = offsetOf(member(object, "gap"), "gap");
    if (const Json& high = member(object, "highBytes"); !std::holds_alternative<std::nullptr_t>(high.value))
        d.highBytes = offsetOf(high, "highBytes");
    const std::string mapping = textOf(member(object, "mapping"), "mapping");
    const auto* known = std::find_if(std::begin(kAllPointerMappings), std::end(kAllPointerMappings),
                                     [&](PointerMapping m) { return mappingKey(m) == mapping; });
    if (known == std::end(kAllPointerMappings)) throw Damage{"\"" + mapping + "\" is not a mapping"};
    d.mapping = *known;
    d.base = static_cast<std::int64_t>(wholeNumber(member(object, "base"), "base", -kMostOffset, kMostOffset));
    if (const Json& header = member(object, "copierHeader"); !std::holds_alternative<std::nullptr_t>(header.value))
        d.copierHeader = flagOf(header, "copierHeader");
    for (const Json& range : arrayOf(member(object, "freeRanges"), "freeRanges")) {
        const JsonObject& span = objectOf(range, "freeRanges");
        const ByteSpan free{offsetOf(member(span, "start"), "start"), offsetOf(member(span, "end"), "end")};
        // A range must end after it starts; an empty range is refused along with a reversed one.
        if (free.end <= free.start) throw Damage{"a free range ends before it starts"};
        kept.freeRanges.push_back(free);
    }
    return kept;
}

}  // namespace

// "game.nes" gives "game.nes.tessary".
std::string projectPathFor(const std::string& romPath) { return romPath + ".tessary"; }

// Once the file exists it is always worth writing, so a project whose pointer tables, bookmarks
// and original ROM have all been cleared is still written over it.
bool projectWorthWriting(const Project& project, bool fileExists) {
    return fileExists || !project.pointerTables.empty() || !project.bookmarks.empty() || !project.originalRom.empty();
}

std::string encodeProject(const Project& project, const std::string& romPath) {
    const auto number = [](auto value) { return std::to_string(value); };
    const bool sets = std::ranges::any_of(
        project.tables, [](const std::string& table) { return table.find('\0') != std::string::npos; });
    // Writes version 1 unless version 2's features are used: a table text holding '\0' (several
    // files joined) or a start table other than 0. Everything else stays readable by builds that
    // read only version 1.
    const bool newer = sets || project.startTable != 0;
    std::string text = "{\n  \"version\": " + number(newer ? kProjectVersion : 1) + ",\n  \"tables\": [";
    for (std::size_t i = 0; i < project.tables.size(); ++i) {
        // A table of several files is an array of their paths, the start file first.
        const std::vector<std::string> files = tableSetPaths(project.tables[i]);
        std::string shown;
        for (const std::string& file : files)
            shown += (shown.empty() ? "" : ", ") + jsonString(shownFromRom(file, romPath));
        // A one-file table is a plain string and several files make an array, for example
        // ["a.tbl", ["b.tbl", "c.tbl"]].
        text += (i ? ", " : "") + (files.size() == 1 ? shown : "[" + shown + "]");
    }
    text += "],\n";
    // Written only when it is not 0; decodeProject leaves it at 0 when it is absent.
    if (project.startTable != 0) text += "  \"startTable\": " + number(project.startTable) + ",\n";
    text += "  \"pointerTables\": [";
    for (std::size_t i = 0; i < project.pointerTables.size(); ++i) {
        const KeptPointerTable& kept = project.pointerTables[i];
        const PointerTableDefinition& d = kept.definition;
        text += std::string(i ? "," : "") + "\n    {\"first\": " + number(d.first) + ", \"count\": " + number(d.count) +
                ", \"width\": " + number(d.width) + ", \"bigEndian\": " + (d.bigEndian ? "true" : "false") +
                ", \"gap\": " + number(d.gap) +
                ", \"highBytes\": " + (d.highBytes ? number(*d.highBytes) : std::string("null")) +
                ", \"mapping\": " + jsonString(mappingKey(d.mapping)) + ", \"base\": " + number(d.base) +
                ", \"copierHeader\": " +
                (!d.copierHeader   ? "null"
                 : *d.copierHeader ? "true"
                                   : "false") +
                ", \"freeRanges\": [";
        for (std::size_t r = 0; r < kept.freeRanges.size(); ++r)
            text += std::string(r ? ", " : "") + "{\"start\": " + number(kept.freeRanges[r].start) +
                    ", \"end\": " + number(kept.freeRanges[r].end) + "}";
        text += "]}";
    }
    // Puts the closing bracket on its own line only when entries were written, giving "[]" for an
    // empty list.
    text += project.pointerTables.empty() ? "],\n" : "\n  ],\n";
    text +=
        "  \"originalRom\": " +
        (project.originalRom.empty() ? std::string("null") : jsonString(shownFromRom(project.originalRom, romPath))) +
        ",\n  \"bookmarks\": [";
    for (std::size_t i = 0; i < project.bookmarks.size(); ++i)
        text += std::string(i ? "," : "") + "\n    {\"name\": " + jsonString(project.bookmarks[i].name) +
                ", \"offset\": " + number(project.bookmarks[i].offset) + "}";
    text += project.bookmarks.empty() ? "],\n" : "\n  ],\n";
    // Comes last, with no comma after it, so the object closes cleanly.
    text += "  \"lastOffset\": " + number(project.lastOffset) + "\n}\n";
    return text;
}

// The version is checked before anything else, so a file from a newer build is reported as newer
// and not as damaged, even when its fields would not parse here.
std::variant<ProjectRead, std::string> decodeProject(std::string_view text, const std::string& romPath,
                                                     const std::function<bool(const std::string&)>& exists) {
    try {
        const Json document = JsonReader(text).document();
        if (!document.object()) throw Damage{"it is not a JSON object"};
        const JsonObject& root = *document.object();
        const Json& version = member(root, "version");
        const auto* number = std::get_if<double>(&version.value);
        // The version must be a whole number of at least 1; a missing or null version fails too.
        if (!number || *number < 1 || std::floor(*number) != *number) throw Damage{"it has no \"version\""};
        if (*number > kProjectVersion)
            return "it was written by a newer Tessary (version " + std::to_string(static_cast<long long>(*number)) +
                   "; this one reads version " + std::to_string(kProjectVersion) + ")";
        ProjectRead read;
        Project& project = read.project;
        // Resolves a named path. It stores the full path when the file exists, and otherwise adds
        // it to missing and leaves into untouched.
        const auto keep = [&](const std::string& named, std::string& into) {
            const std::string full = fullFromRom(named, romPath);
            if (exists(full))
                into = full;
            else
                read.missing.push_back(full);
        };
        // startTable counts into the first kept table's files. If any file goes missing before a
        // table is kept, the set has shrunk or a later table has moved to the front, so the start
        // falls back to 0. For example, [a, b, c] with b gone keeps [a, c], where a stored start
        // of 2 would point past the end.
        bool firstComplete = true;
        for (const Json& table : arrayOf(member(root, "tables"), "tables")) {
            const std::size_t missingBefore = read.missing.size();
            std::vector<std::string> files;
            const auto keepFile = [&](const Json& file) {
                std::string full;
                keep(textOf(file, "tables"), full);
                if (!full.empty()) files.push_back(std::move(full));
            };
            if (table.array())
                for (const Json& file : arrayOf(table, "tables")) keepFile(file);
            else
                keepFile(table);
            // The start table is the first table's: one with a file gone starts at its own.
            if (project.tables.empty() && read.missing.size() > missingBefore) firstComplete = false;
            // A table whose files are all gone is dropped, so later tables move up by one.
            if (!files.empty()) project.tables.push_back(tableSetText(files));
        }
        if (const Json& start = member(root, "startTable"); !std::holds_alternative<std::nullptr_t>(start.value))
            project.startTable = firstComplete ? static_cast<std::size_t>(offsetOf(start, "startTable")) : 0;
        for (const Json& table : arrayOf(member(root, "pointerTables"), "pointerTables"))
            project.pointerTables.push_back(pointerTableOf(objectOf(table, "pointerTables")));
        if (const Json& original = member(root, "originalRom"); !std::holds_alternative<std::nullptr_t>(original.value))
            keep(textOf(original, "originalRom"), project.originalRom);
        for (const Json& bookmark : arrayOf(member(root, "bookmarks"), "bookmarks")) {
            const JsonObject& object = objectOf(bookmark, "bookmarks");
            project.bookmarks.push_back(
                {textOf(member(object, "name"), "name"), offsetOf(member(object, "offset"), "offset")});
        }
        if (const Json& last = member(root, "lastOffset"); !std::holds_alternative<std::nullptr_t>(last.value))
            project.lastOffset = offsetOf(last, "lastOffset");
        return read;
    } catch (const Damage& damage) {
        return "it is damaged (" + damage.text + ")";
    }
}

}  // namespace tessary
