#pragma once
// The main window's zoom: a percentage of its size at the desktop's own scale, in steps.
#include <string>
#include <string_view>

namespace tessary {

inline constexpr int kZoomSmallest = 100;
inline constexpr int kZoomLargest = 300;
inline constexpr int kZoomStep = 25;

// The next step up or down, held at the ends.
int zoomedIn(int percent);
int zoomedOut(int percent);

// The zoom kept between runs, as text ("150"); anything else, or a value off the steps or out
// of range, reads as the nearest step that is (100 for text that is no number).
int zoomFromText(std::string_view text);
std::string zoomText(int percent);

}  // namespace tessary
