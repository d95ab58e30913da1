#include "core/table_load.h"

#include <new>
#include <utility>

namespace tessary {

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
        if (const CodedTable* coded = loaded.table.coded()) {
            loaded.warnings.unreadLines = coded->unreadLines();
            loaded.warnings.firstUnreadLine = coded->firstUnreadLine();
        }
        loaded.warnings.shortenedTexts = loaded.table.shortenedDisplayCount();
        return loaded;
    } catch (const std::bad_alloc&) {
        return TableLoadError{TableLoadError::Kind::OutOfMemory, path, {}, limit};
    }
}

}  // namespace tessary
