#pragma once
// Cartographer command files: blocks of text dumped by pointer tables or byte ranges through a
// table, written as scripts; with "#ATLAS PTRS: Yes" the script is an Atlas command file that
// inserts every string and pointer back where they were.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "atlas/atlas_script.h"

namespace tessary {

struct CartographerDump {
    std::vector<AtlasMessage> errors;  // nothing is to be written
    // UTF-8 scripts: one for the whole command file, or one per block (perBlock).
    std::vector<std::string> scripts;
};

// The name an output script gives #ADDTBL for a table named in the command file (tables are
// found beside the output, which may not lie beside the command file).
using TableNameInOutput = std::function<std::string(const std::string& name)>;

// progress is told the share of the blocks dumped, 0 to 100.
CartographerDump dumpCartographer(std::span<const std::uint8_t> rom, const std::string& fileName,
                                  std::u32string_view commands, const TableLoader& loadTable, bool perBlock,
                                  const TableNameInOutput& tableNameInOutput, const AtlasProgress& progress = {});

}  // namespace tessary
