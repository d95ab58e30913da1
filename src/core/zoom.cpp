#include "core/zoom.h"

#include <algorithm>
#include <charconv>

namespace tessary {
namespace {

int onStep(int percent) {
    const int clamped = std::clamp(percent, kZoomSmallest, kZoomLargest);
    const int steps = (clamped - kZoomSmallest + kZoomStep / 2) / kZoomStep;
    return kZoomSmallest + steps * kZoomStep;
}

}  // namespace

int zoomedIn(int percent) { return onStep(onStep(percent) + kZoomStep); }

int zoomedOut(int percent) { return onStep(onStep(percent) - kZoomStep); }

int zoomFromText(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return kZoomSmallest;
    return onStep(value);
}

std::string zoomText(int percent) { return std::to_string(onStep(percent)); }

}  // namespace tessary
