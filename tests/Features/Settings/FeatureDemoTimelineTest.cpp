/*
 * Checks the timing of the looping feature demos as pure functions of elapsed seconds, so no timer
 * or clock is involved. One function gives a progress between 0 and 1, and MissionControlDemoFrame
 * turns a time into a whole picture state: pointer, window opacity, key and caption. In both,
 * times past the loop wrap round, and negative or non-finite times act as zero.
 */
#include "Features/Settings/FeatureDemoTimeline.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Vorazar;

namespace {

constexpr double demoNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double demoInf = std::numeric_limits<double>::infinity();

// The rise runs from 0.6 to 1.4 s and the fall from 2.6 to 3.4 s, eased as 3t² - 2t³. At 0.8 s, t
// is 0.2 / 0.8 = 0.25, which gives 0.1875 - 0.03125 = 0.15625. At 401 s the loop is 1 s into a new
// round, so the result is 0.5 again.
TEST(FeatureDemoTimeline, ProgressEasesThroughTheFourSecondLoop)
{
    const struct {
        double elapsed;
        double expected;
    } cases[] = {
        {-1, 0},        {demoNaN, 0}, {demoInf, 0},   {-demoInf, 0}, {0, 0},     {0.6, 0},
        {0.8, 0.15625}, {1.0, 0.5},   {1.2, 0.84375}, {1.4, 1},      {2.0, 1},   {2.6, 1},
        {3.0, 0.5},     {3.4, 0},     {3.9, 0},       {4.0, 0},      {5.0, 0.5}, {401.0, 0.5},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(FeatureDemoTimeline::progress(c.elapsed), c.expected, 1e-9) << "elapsed " << c.elapsed;
}

// The script lasts 12 s: six for closing a window, then six for quitting the app with the same
// timing. So 11.25 s matches 5.25 s apart from quitsApp, and 14 s is back at 2 s in the first
// half.
TEST(MissionControlDemoFrame, ScriptValuesByTime)
{
    const QString hover = MissionControlDemoFrame::hoverCaption();
    const QString close = MissionControlDemoFrame::closeCaption();
    const QString quit = MissionControlDemoFrame::quitCaption();
    const QString reset = MissionControlDemoFrame::resetCaption();
    const struct {
        double elapsed;
        bool quitsApp;
        double pointer;
        double opacity;
        bool keyDown;
        QString caption;
    } cases[] = {
        {0, false, 0, 1, false, hover},      {0.4, false, 0, 1, false, hover},    {0.85, false, 0.5, 1, false, hover},
        {1.8, false, 1, 1, false, hover},    {2.0, false, 1, 1, true, close},     {2.5, false, 1, 0.5, true, close},
        {2.8, false, 1, 0, false, close},    {4.99, false, 1, 0, false, close},   {5.0, false, 1, 0, false, reset},
        {5.25, false, 1, 0.5, false, reset}, {5.5, false, 1, 1, false, reset},    {6.0, true, 0, 1, false, hover},
        {8.0, true, 1, 1, true, quit},       {11.25, true, 1, 0.5, false, reset}, {12.0, false, 0, 1, false, hover},
        {14.0, false, 1, 1, true, close},
    };
    for (const auto &c : cases) {
        const MissionControlDemoFrame frame(c.elapsed);
        SCOPED_TRACE(testing::Message() << "elapsed " << c.elapsed);
        EXPECT_EQ(frame.quitsApp, c.quitsApp);
        EXPECT_NEAR(frame.pointerProgress, c.pointer, 1e-9);
        EXPECT_NEAR(frame.windowOpacity, c.opacity, 1e-9);
        EXPECT_EQ(frame.keyIsPressed, c.keyDown);
        EXPECT_EQ(frame.caption, c.caption);
    }
}

TEST(MissionControlDemoFrame, ArrivalIsExactAndBadTimesActAsZero)
{
    // The hover border is drawn only at exactly 1.
    EXPECT_EQ(MissionControlDemoFrame(1.3).pointerProgress, 1.0);
    // Paired with the line above, this shows that 1 is reached at 1.3 s and not before. Rounding
    // that left the pointer a hair below 1 on arrival would lose the border.
    EXPECT_LT(MissionControlDemoFrame(1.29).pointerProgress, 1.0);
    for (double bad : {-0.5, demoNaN, demoInf, -demoInf})
        EXPECT_EQ(MissionControlDemoFrame(bad), MissionControlDemoFrame(0)) << bad;
}

TEST(MissionControlDemoFrame, CaptionsNameTheFileManager)
{
    EXPECT_EQ(MissionControlDemoFrame::closeCaption(),
              "Close Project notes: Shopping list and the file manager stay open");
    EXPECT_EQ(MissionControlDemoFrame::quitCaption(),
              "Quit Notes: both Notes windows close; the file manager stays open");
}

} // namespace
