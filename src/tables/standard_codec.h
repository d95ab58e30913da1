#pragma once
// The standard form behind the table codec.
#include <memory>

#include "tables/standard_table.h"
#include "tables/table_codec.h"

namespace tessary {

// Without shortcuts, every character of an insert and every entry of a dump goes through the
// full reading: the same results, slower (tests compare the two).
std::unique_ptr<TableCodec> makeStandardCodec(std::shared_ptr<const StandardTable> table, bool shortcuts = true);

}  // namespace tessary
