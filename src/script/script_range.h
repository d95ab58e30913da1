#pragma once
// The byte range of the dump and insert windows' offset boxes, once the boxes are read.
// Header-only: the rules are a few lines each and both commands share them.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/hex_format.h"
#include "core/number_text.h"

namespace tessary {

// Offsets far beyond any document; keeps the rounding and the arithmetic below in range.
inline constexpr double kOffsetLimit = 1e15;

enum class RangeStatus {
    Ok,
    NotANumber,      // an empty box or a text that is no number: the command ends silently
    EndBeforeStart,  // the user is told
    NegativeStart,   // the user is told
};

struct ScriptRange {
    RangeStatus status = RangeStatus::NotANumber;
    long long start = 0;  // rounded half to even
    long long end = 0;
};

inline long long roundOffset(double value) {
    return roundHalfEven(std::clamp(value, -kOffsetLimit, kOffsetLimit));
}

// The range between two offsets read from the boxes, fractions rounded half to even.
inline ScriptRange scriptRange(double start, double end) {
    if (std::isnan(start) || std::isnan(end)) return {};
    ScriptRange range{RangeStatus::Ok, roundOffset(start), roundOffset(end)};
    if (range.start < 0)
        range.status = RangeStatus::NegativeStart;
    else if (range.end < range.start)
        range.status = RangeStatus::EndBeforeStart;
    return range;
}

// Reads the two box texts as numbers (decimal or "&h" hex, as the boxes hold them now).
inline ScriptRange readScriptRange(std::u32string_view startText, std::u32string_view endText) {
    const std::optional<double> start = parseNumber(startText);
    const std::optional<double> end = parseNumber(endText);
    if (!start || !end) return {};
    return scriptRange(*start, *end);
}

inline std::u32string rangeMessage(RangeStatus status) {
    switch (status) {
        case RangeStatus::EndBeforeStart:
            return U"The ending offset lies before the starting offset.";
        case RangeStatus::NegativeStart:
            return U"The starting offset is negative.";
        case RangeStatus::Ok:
        case RangeStatus::NotANumber:
            break;
    }
    return {};
}

// How many bytes of a script's byte string an insert writes: no more than the range holds.
inline std::size_t insertCount(std::size_t scriptBytes, const ScriptRange& range) {
    const auto span = static_cast<unsigned long long>(range.end - range.start);
    return static_cast<std::size_t>(std::min<unsigned long long>(scriptBytes, span));
}

// The first bytes of a script's byte string that an insert writes over the range.
inline std::span<const std::uint8_t> insertedBytes(std::span<const std::uint8_t> scriptBytes,
                                                   const ScriptRange& range) {
    return scriptBytes.first(insertCount(scriptBytes.size(), range));
}

inline std::u32string leftOutMessage(std::size_t leftOut) {
    return decimal(static_cast<long long>(leftOut)) +
           (leftOut == 1 ? U" byte lies" : U" bytes lie") +
           U" past the end of the document and " + (leftOut == 1 ? U"was" : U"were") +
           U" left out.";
}

// The row the page is scrolled to after an insert (the caller clamps it to the scroll range).
inline long long insertRow(const ScriptRange& range) {
    return roundHalfEven(static_cast<double>(range.start) / 16.0);
}

}  // namespace tessary
