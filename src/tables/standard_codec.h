#pragma once
// The standard form behind the table codec.
#include <cstddef>
#include <memory>

#include "tables/standard_table.h"
#include "tables/table_codec.h"

namespace tessary {

// Without shortcuts, every character of an insert and every entry of a dump goes through the
// full reading: the same results, slower (tests compare the two).
std::unique_ptr<TableCodec> makeStandardCodec(std::shared_ptr<const StandardTable> table, bool shortcuts = true);

// The codec's dump, which decides and writes about `window` entries at a time; every window
// gives the same text, so a small one puts window edges everywhere (tests compare it with
// a window as large as the range).
std::unique_ptr<ScriptWriter> makeStandardWriter(std::shared_ptr<const StandardTable> table, std::size_t window);

}  // namespace tessary
