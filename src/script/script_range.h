#pragma once
// The byte range of the dump and insert windows' offset boxes, once the boxes are read.
// Header-only: the rules are a few lines each and both commands share them.
#include <cmath>
#include <string>

#include "core/number_text.h"

namespace tessary {

// The largest offset taken: every whole number up to 2^53 - 1 is held exactly, beyond it
// neighbouring offsets read alike. A larger one is refused with a message, never cut down.
inline constexpr double kOffsetLimit = 9007199254740991.0;

enum class RangeStatus {
    Ok,
    NotANumber,      // an empty box or a text that is no number: the command ends silently
    EndBeforeStart,  // the user is told
    NegativeStart,   // the user is told
    StartTooLarge,   // above kOffsetLimit: the user is told
    EndTooLarge,     // above kOffsetLimit: the user is told
};

struct ScriptRange {
    RangeStatus status = RangeStatus::NotANumber;
    long long start = 0;  // rounded half to even
    long long end = 0;
};

// The range between two offsets read from the boxes, fractions rounded half to even.
inline ScriptRange scriptRange(double start, double end) {
    if (std::isnan(start) || std::isnan(end)) return {};
    // Compared as doubles first, so that only numbers within the limit become integers.
    if (start < -kOffsetLimit) return {RangeStatus::NegativeStart};
    if (start > kOffsetLimit) return {RangeStatus::StartTooLarge};
    ScriptRange range{RangeStatus::Ok, roundHalfEven(start), 0};
    if (range.start < 0) return {RangeStatus::NegativeStart};
    if (end < -kOffsetLimit) return {RangeStatus::EndBeforeStart};
    if (end > kOffsetLimit) return {RangeStatus::EndTooLarge};
    range.end = roundHalfEven(end);
    if (range.end < range.start) return {RangeStatus::EndBeforeStart};
    return range;
}

// The row the page is scrolled to after an insert (the caller clamps it to the scroll range).
inline long long insertRow(const ScriptRange& range) { return roundHalfEven(static_cast<double>(range.start) / 16.0); }

}  // namespace tessary
