#include "core/zoom.h"

#include <gtest/gtest.h>

#include <string>

namespace tessary {
namespace {

struct ZoomCase {
    int percent;
    int in;
    int out;
};

class ZoomStepTest : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(ZoomStepTest, StepsByAQuarterAndStopsAtTheEnds) {
    const ZoomCase& c = GetParam();
    EXPECT_EQ(zoomedIn(c.percent), c.in);
    EXPECT_EQ(zoomedOut(c.percent), c.out);
}

INSTANTIATE_TEST_SUITE_P(Steps, ZoomStepTest,
                         ::testing::Values(ZoomCase{100, 125, 100}, ZoomCase{125, 150, 100}, ZoomCase{275, 300, 250},
                                           ZoomCase{300, 300, 275},
                                           // Off the steps or out of range: from the nearest step.
                                           ZoomCase{140, 175, 125}, ZoomCase{50, 125, 100}, ZoomCase{900, 300, 275}));

TEST(ZoomText, ReadsBackWhatItWroteAndNothingElse) {
    for (int percent = kZoomSmallest; percent <= kZoomLargest; percent += kZoomStep)
        EXPECT_EQ(zoomFromText(zoomText(percent)), percent);
    EXPECT_EQ(zoomFromText(""), 100);
    EXPECT_EQ(zoomFromText("200%"), 100);
    EXPECT_EQ(zoomFromText("-50"), 100);
    EXPECT_EQ(zoomFromText("1000"), 300);
    EXPECT_EQ(zoomFromText("210"), 200);
}

}  // namespace
}  // namespace tessary
