#include "core/table_load.h"

#include <map>
#include <new>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/number_text.h"
#include "core/text_codec.h"

namespace tessary {
namespace {

bool isHexDigit(char32_t c) { return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'F') || (c >= U'a' && c <= U'f'); }

// "A=$41", "0-9=$D0", "==$FE": the text first and the bytes after "=$", a form of table this
// program does not read.
bool writtenCharacterFirst(std::u32string_view line) {
    const std::size_t equals = line.rfind(U'=');
    if (equals == std::u32string_view::npos || equals == 0 || equals + 2 >= line.size()) return false;
    if (line[equals + 1] != U'$') return false;
    for (std::size_t i = equals + 2; i < line.size(); ++i)
        if (!isHexDigit(line[i])) return false;
    return true;
}

std::string keyName(const StandardEntry& entry) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string name;
    switch (entry.kind) {
        case StandardKind::End: name = "/"; break;
        case StandardKind::LineBreak: name = "*"; break;
        case StandardKind::Linked: name = "$"; break;
        case StandardKind::Switch: name = "!"; break;
        case StandardKind::Text: break;
    }
    for (const std::uint8_t byte : entry.bytes) {
        name += kDigits[byte >> 4];
        name += kDigits[byte & 15];
    }
    return name;
}

class UnusedParts {
public:
    void unread(std::u32string_view line, std::size_t number) {
        if (m_warnings.unreadLines++ == 0) m_warnings.firstUnreadLine = number;
        if (writtenCharacterFirst(line)) ++m_warnings.characterFirstLines;
    }
    template <typename Key>
    void keyed(std::map<Key, std::size_t>& seen, const Key& key, const std::string& name, std::size_t number) {
        const auto [at, added] = seen.emplace(key, number);
        if (added) return;
        if (m_warnings.duplicateKeys++ == 0) {
            m_warnings.firstDuplicateKey = name;
            m_warnings.firstDuplicateEarlierLine = at->second;
            m_warnings.firstDuplicateLaterLine = number;
        }
        at->second = number;  // a third line repeats the second
    }
    TableLoadWarnings& warnings() { return m_warnings; }

private:
    TableLoadWarnings m_warnings;
};

}  // namespace

TableLoadWarnings unusedTableParts(const CharTable& table, const TableFileText& file) {
    UnusedParts parts;
    bool anyLine = false;
    bool anyText = false;
    if (const StandardTable* standard = table.standard()) {
        std::set<std::size_t> entryLines;
        // A key is given twice when one logical table has it twice.
        std::map<std::tuple<int, StandardKind, std::vector<std::uint8_t>>, std::size_t> seen;
        for (const StandardEntry& entry : standard->entries()) {
            entryLines.insert(entry.line);
            anyText = anyText || entry.kind == StandardKind::Text || entry.kind == StandardKind::Linked;
            parts.keyed(seen, std::tuple{entry.table, entry.kind, entry.bytes}, keyName(entry), entry.line);
        }
        TableLoadWarnings& warnings = parts.warnings();
        warnings.unknownTargets = standard->unknownTargets();
        warnings.firstUnknownTargetLine = standard->firstUnknownTargetLine();
        warnings.firstUnknownTarget = toUtf8(standard->firstUnknownTarget());
        for (std::size_t i = 0; i < file.lines.size(); ++i) {
            const std::u32string& line = file.lines[i].text;
            if (line.empty()) continue;
            anyLine = true;
            if (line[0] == U'#' || line[0] == U';' || line[0] == U'@' || entryLines.count(i + 1) > 0) continue;
            parts.unread(line, i + 1);
        }
    } else {
        // The simple form: a line without "=" is a note; an entry names a byte in hex, or is
        // the "*" (line break) or "/" (end) entry.
        std::map<std::u32string, std::size_t> seen;
        for (std::size_t i = 0; i < file.lines.size(); ++i) {
            const std::u32string_view line = file.lines[i].text;
            if (line.empty()) continue;
            anyLine = true;
            const std::size_t equals = line.find(U'=');
            if (equals == std::u32string_view::npos) continue;
            const std::u32string_view key = line.substr(0, equals);
            const bool special = key == U"*" || key == U"/";
            if (!special && !parseByteKey(key)) {
                parts.unread(line, i + 1);
                continue;
            }
            anyText = anyText || !special;
            parts.keyed(seen, std::u32string(key), toUtf8(key), i + 1);
        }
    }
    parts.warnings().noText = anyLine && !anyText;
    return parts.warnings();
}

std::variant<LoadedTable, TableLoadError> loadTableFile(const std::string& path, std::int64_t limit,
                                                        const FileSystemCalls& calls) {
    if (const auto stamp = stampOf(path, calls); stamp && stamp->size > limit)
        return TableLoadError{TableLoadError::Kind::TooLarge, path, {}, limit};
    FileStamp stamp;
    auto read = readWholeFile(path, &stamp, calls);
    if (auto* error = std::get_if<FileError>(&read))
        return TableLoadError{TableLoadError::Kind::Unreadable, path, std::move(*error), limit};
    const std::string& bytes = std::get<std::string>(read);
    try {
        LoadedTable loaded{CharTable::fromFileBytes(bytes), TableFileText::fromFileBytes(bytes), stamp, {}};
        loaded.warnings = unusedTableParts(loaded.table, loaded.file);
        loaded.warnings.shortenedTexts = loaded.table.shortenedDisplayCount();
        return loaded;
    } catch (const std::bad_alloc&) {
        return TableLoadError{TableLoadError::Kind::OutOfMemory, path, {}, limit};
    }
}

}  // namespace tessary
