#pragma once
// The range two offset box texts give once the windows have read them (decimal, or "&h"
// hex as typed): what the windows hand the dump and the insert, without the windows.
#include <optional>
#include <string_view>

#include "core/number_text.h"
#include "script/script_range.h"

namespace tessary::testing {

inline ScriptRange readScriptRange(std::u32string_view startText, std::u32string_view endText) {
    const std::optional<double> start = parseNumber(startText);
    const std::optional<double> end = parseNumber(endText);
    if (!start || !end) return {};
    return scriptRange(*start, *end);
}

}  // namespace tessary::testing
