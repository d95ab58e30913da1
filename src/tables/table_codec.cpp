#include "tables/table_codec.h"

#include "core/char_table.h"
#include "tables/simple_codec.h"
#include "tables/standard_codec.h"

namespace tessary {

std::u32string ScriptWriter::text(std::span<const std::uint8_t> bytes, const ScriptProgress& progress) const {
    std::u32string out;
    const std::vector<std::u32string>& texts = pieces();
    write(bytes, [&](std::span<const std::uint32_t> batch, std::size_t done) {
        for (const std::uint32_t piece : batch) out += texts[piece];
        if (progress)
            progress(bytes.empty() ? 100.0 : static_cast<double>(done) / static_cast<double>(bytes.size()) * 100.0);
    });
    return out;
}

std::unique_ptr<TableCodec> makeCodec(const CharTable* table) {
    if (table && table->standard()) return makeStandardCodec(table->sharedStandard());
    return makeSimpleCodec(table);
}

}  // namespace tessary
