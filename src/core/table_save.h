#pragma once
// How the table editor's text becomes the table file's bytes.
#include <optional>
#include <string>
#include <variant>

#include "core/file_io.h"
#include "core/text_codec.h"

namespace tessary {

struct TableSaveResult {
    std::u32string shownText;   // the editor's text after the save: one final CR LF removed
    std::string fileBytes;      // what the file receives: shownText and one CR LF, encoded
};

// Removes one final CR LF when there is one (so a second save loses nothing), then adds
// one CR LF, and encodes the result in the file's format. Nothing when the text holds a
// character the file's encoding cannot store.
std::optional<TableSaveResult> prepareTableSave(const std::u32string& editorText, const TextFormat& format);

// prepareTableSave and a safe write of the bytes to path. On success returns the shown text.
std::variant<std::u32string, FileError> saveTableFile(const std::string& path,
                                                      const std::u32string& editorText,
                                                      const TextFormat& format);

}  // namespace tessary
