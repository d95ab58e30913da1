#include "core/table_save.h"

namespace tessary {

std::optional<TableSaveResult> prepareTableSave(const std::u32string& editorText, const TextFormat& format) {
    TableSaveResult result;
    result.shownText = editorText;
    if (result.shownText.ends_with(U"\r\n")) result.shownText.resize(result.shownText.size() - 2);
    auto bytes = encodeText(result.shownText + U"\r\n", format);
    if (!bytes) return std::nullopt;
    result.fileBytes = std::move(*bytes);
    return result;
}

std::variant<std::u32string, FileError> saveTableFile(const std::string& path, const std::u32string& editorText,
                                                      const TextFormat& format) {
    auto prepared = prepareTableSave(editorText, format);
    if (!prepared)
        return FileError{path, "the text holds characters that the table file's encoding (Latin-1) cannot store"};
    if (auto error = writeFileSafely(path, prepared->fileBytes)) return *error;
    return std::move(prepared->shownText);
}

}  // namespace tessary
