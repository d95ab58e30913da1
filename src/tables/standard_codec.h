#pragma once
// The standard form behind the table codec.
#include <memory>

#include "tables/standard_table.h"
#include "tables/table_codec.h"

namespace tessary {

std::unique_ptr<TableCodec> makeStandardCodec(std::shared_ptr<const StandardTable> table);

}  // namespace tessary
