/*
 * Checks how a capture plan is worked out from plain values: a desk of windows, displays and
 * screens, and a request with a start and a target frame. captureTargets() looks up the window and
 * display first, and its result is handed to plan(), which answers with the window and backdrop
 * configurations or with a failure. The helpers build a standard desk that single tests enlarge or
 * damage to reach one rule at a time. Nothing is captured; only the numbers and sets in the plan
 * are compared.
 */
#include "Features/Animations/Proxy/WindowProxyCapturePlan.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Vorazar;

namespace {

using Reason = WindowAnimationFailureReason;

constexpr std::uint32_t windowID = 7;

Platform::ShareableDisplay display(std::uint32_t id, Rect frame, double scale = 2) { return {id, frame, scale}; }

Platform::Screen screen(std::uint32_t id, double scale = 2)
{
    Platform::Screen made;
    made.displayID = id;
    made.backingScaleFactor = scale;
    return made;
}

// The two descriptions of the displays that plan() needs. Both carry the same display ids, so a
// test can damage one side and leave the other intact.
struct Desk {
    Platform::ShareableContent content;
    QList<Platform::Screen> screens;
};

// Two 1440 x 900 displays side by side and a third far away; the window on the first.
Desk desk(Rect windowFrame, double scale = 2)
{
    Desk made;
    // The window under test must stay first, since a test changes it as windows[0]. Window 8 also
    // serves as the overlay window of a kept stage.
    made.content.windows = {{windowID, 10, QStringLiteral("Doc"), windowFrame, true, 0},
                            {8, 10, QStringLiteral("Other"), {0, 0, 300, 300}, true, 0}};
    made.content.displays = {display(1, {0, 0, 1440, 900}, scale), display(2, {1440, 0, 1440, 900}, scale),
                             display(3, {10000, 0, 1440, 900}, scale)};
    made.screens = {screen(1, scale), screen(2, scale), screen(3, scale)};
    return made;
}

WindowProxyAnimationRequest request(Rect start, Rect target, std::uint32_t displayID = 1)
{
    // Each call draws a new random id, so two requests made with the same frames still differ in
    // it.
    return WindowProxyAnimationRequest::make(windowID, displayID, start, target, 900, 0.25, std::nullopt, 64, {},
                                             {QUuid::createUuid()});
}

// Runs both steps in order for the plain case. A test with kept overlay windows and displays has
// to call the planner itself.
std::expected<WindowProxyCapturePlan, WindowProxyPlanningFailure> plan(const WindowProxyAnimationRequest &request,
                                                                       const Desk &desk)
{
    return WindowProxyCapturePlanning::plan(
        request, desk.content, WindowProxyCapturePlanning::captureTargets(desk.content, request), desk.screens);
}

// Returns a set, so the order of the captures does not matter to the tests.
QSet<std::uint32_t> displays(const QList<BackdropCapture> &captures)
{
    QSet<std::uint32_t> ids;
    for (const auto &capture : captures)
        ids.insert(capture.filter.display.displayID);
    return ids;
}

TEST(WindowProxyCapturePlanTest, TargetsNeedTheWindowOnScreenAndTheDisplay)
{
    auto made = desk({100, 100, 800, 600});
    EXPECT_TRUE(WindowProxyCapturePlanning::captureTargets(made.content, request({100, 100, 800, 600}, {0, 0, 1, 1})));
    EXPECT_FALSE(
        WindowProxyCapturePlanning::captureTargets(made.content, request({100, 100, 800, 600}, {0, 0, 1, 1}, 9)));
    // The window is still listed but no longer on screen, which is enough to lose the targets.
    made.content.windows[0].isOnScreen = false;
    EXPECT_FALSE(WindowProxyCapturePlanning::captureTargets(made.content, request({100, 100, 800, 600}, {0, 0, 1, 1})));
}

TEST(WindowProxyCapturePlanTest, ShadowMarginOnlyWithinOneDisplayAndClipJudgedWithTheFullMargin)
{
    struct Case {
        const char *name;
        Rect start;
        Rect target;
        double padding;
        bool clips;
    };
    // The margin is 64 points. In the first case the start grows to x 36 to 964 and y 36 to 764,
    // which fits 1440 x 900. In the second it begins at 10 - 64 = -54, so the shadow stays but is
    // not clipped. In the third the window ends at 1800, past 1440, and gets no margin. In the
    // last the start alone would allow the clip, but the target on another display takes the
    // margin away.
    const Case cases[] = {
        {"inside, room for the shadow", {100, 100, 800, 600}, {200, 150, 600, 400}, 64, true},
        {"inside, near the edge", {10, 100, 800, 600}, {200, 150, 600, 400}, 64, false},
        {"straddling two displays", {1000, 100, 800, 600}, {200, 150, 600, 400}, 0, false},
        {"target on the other display", {100, 100, 800, 600}, {1600, 100, 600, 400}, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto made = plan(request(c.start, c.target), desk(c.start));
        ASSERT_TRUE(made);
        EXPECT_EQ(made->shadowPadding, c.padding);
        EXPECT_EQ(made->clipsShadow, c.clips);
        EXPECT_EQ(made->windowConfiguration.includesShadow, c.padding > 0);
        // The global clip applies only where a shadow is captured and may be clipped, which is the
        // first case. The last case has clipsShadow set but no shadow, so the clip is ignored
        // there.
        EXPECT_EQ(made->windowConfiguration.configuration.ignoreGlobalClipSingleWindow, !(c.padding > 0 && c.clips));
    }
}

TEST(WindowProxyCapturePlanTest, WindowImageStaysWithinSixteenMillionPixels)
{
    const Rect small{100, 100, 800, 600};
    const auto withShadow = plan(request(small, {200, 150, 600, 400}), desk(small));
    ASSERT_TRUE(withShadow);
    const auto &shadowed = withShadow->windowConfiguration;
    // (800 + 2 * 64) * 2 = 1856 and (600 + 2 * 64) * 2 = 1456, about 2.7 million pixels, so the
    // full scale is kept.
    EXPECT_EQ(shadowed.configuration.width, 1856);
    EXPECT_EQ(shadowed.configuration.height, 1456);
    EXPECT_EQ(shadowed.scale, 2);
    EXPECT_TRUE(shadowed.includesShadow);
    EXPECT_FALSE(shadowed.configuration.scalesToFit);

    // 6384 x 4884 with the margin is too many: no shadow, scaled to fit.
    const Rect large{100, 100, 2000, 1500};
    auto big = desk(large, 3);
    // The display has to hold the window with its margin, up to 2164 x 1664. Otherwise the display
    // edge, not the pixel limit, could be what removes the shadow.
    big.content.displays[0].frame = {0, 0, 4000, 3000};
    big.content.displays[1].frame = {4000, 0, 1440, 900};
    const auto withoutShadow = plan(request(large, {200, 150, 1000, 800}), big);
    ASSERT_TRUE(withoutShadow);
    const auto &fitted = withoutShadow->windowConfiguration;
    EXPECT_FALSE(fitted.includesShadow);
    EXPECT_TRUE(fitted.configuration.scalesToFit);
    // Even without the margin 6000 x 4500 is 27 million pixels, so the scale drops to
    // sqrt(16000000 / (2000 * 1500)) = 2.3094. The sides are cut from 4618.8 and 3464.1 to whole
    // pixels, which keeps their product below the limit.
    EXPECT_EQ(fitted.configuration.width, 4618);
    EXPECT_EQ(fitted.configuration.height, 3464);
    EXPECT_NEAR(fitted.scale, 2.309, 0.001);
}

TEST(WindowProxyCapturePlanTest, NeighboursOnlyARetargetMayReachAreDeferred)
{
    const Rect start{100, 100, 800, 600};
    const auto made = plan(request(start, {200, 150, 600, 400}), desk(start));
    ASSERT_TRUE(made);
    EXPECT_EQ(displays(made->backdrops), QSet<std::uint32_t>{1});
    EXPECT_EQ(displays(made->deferredBackdrops), QSet<std::uint32_t>{2});
    EXPECT_EQ(made->captureDisplayIDs, (QSet<std::uint32_t>{1, 2})); // the far display gets none
    // The bounds include the deferred display: 1440 + 1440 = 2880.
    EXPECT_EQ(made->backdropBounds, Rect(0, 0, 2880, 900));
    const auto &backdrop = made->backdrops[0];
    EXPECT_EQ(backdrop.filter.excludedWindows, QList<std::uint32_t>{windowID});
    EXPECT_EQ(backdrop.configuration.sourceRect, Rect(0, 0, 1440, 900));
    EXPECT_EQ(backdrop.configuration.width, 2880);
    EXPECT_TRUE(backdrop.configuration.scalesToFit);
    EXPECT_FALSE(backdrop.configuration.ignoreShadowsDisplay);
    EXPECT_EQ(backdrop.scale, 2);

    // A move onto the neighbour needs its backdrop now.
    const auto across = plan(request(start, {1600, 100, 600, 400}), desk(start));
    ASSERT_TRUE(across);
    EXPECT_EQ(displays(across->backdrops), (QSet<std::uint32_t>{1, 2}));
    EXPECT_TRUE(across->deferredBackdrops.isEmpty());
}

TEST(WindowProxyCapturePlanTest, KeptStageDisplaysGetTheirBackdropNowWithoutItsWindows)
{
    const Rect start{100, 100, 800, 600};
    // Display 2 would be deferred and display 3 left out, but as kept displays both are captured
    // now. Window 99 is not on the desk, so it is missing from the exclusions.
    const auto made = WindowProxyCapturePlanning::plan(
        request(start, {200, 150, 600, 400}), desk(start).content,
        WindowProxyCapturePlanning::captureTargets(desk(start).content, request(start, {200, 150, 600, 400})),
        desk(start).screens, {8, 99}, {2, 3});
    ASSERT_TRUE(made);
    EXPECT_EQ(displays(made->backdrops), (QSet<std::uint32_t>{1, 2, 3}));
    EXPECT_TRUE(made->deferredBackdrops.isEmpty());
    // Only the listed overlay windows are left out, after the window.
    for (const auto &backdrop : made->backdrops)
        EXPECT_EQ(backdrop.filter.excludedWindows, (QList<std::uint32_t>{windowID, 8}));
}

TEST(WindowProxyCapturePlanTest, FailuresInTheOrderTheyAreChecked)
{
    const Rect start{100, 100, 800, 600};
    const auto base = desk(start);
    struct Case {
        const char *name;
        Desk desk;
        WindowProxyAnimationRequest request;
        bool dropTargets;
        WindowProxyPlanningFailure expected;
    };
    auto noScreen = base;
    noScreen.screens.removeFirst();
    auto noBackdropScreen = base;
    noBackdropScreen.screens.removeAt(1);
    // The display's and the screen's scale are both spoiled, so no usable one is left.
    auto noScale = base;
    noScale.content.displays[0].scale = 0;
    noScale.screens[0].backingScaleFactor = 0;
    auto noBackdropScale = base;
    noBackdropScale.content.displays[1].scale = NAN;
    noBackdropScale.screens[1].backingScaleFactor = 0;
    // Display 1 scales the window and its own backdrop, so the detail "window" shows that the
    // window is checked first. The last two cases damage only display 2, which this move does not
    // touch: a backdrop that is merely deferred can still fail the plan.
    const Case cases[] = {
        {"no targets", base, request(start, {200, 150, 600, 400}), true, {Reason::windowNotInCatalog, std::nullopt}},
        {"no coverage", base, request(start, {20000, 150, 600, 400}), false, {Reason::sourceOffDisplay, std::nullopt}},
        {"no screen",
         noScreen,
         request(start, {200, 150, 600, 400}),
         false,
         {Reason::displayUnavailable, std::nullopt}},
        {"no window scale",
         noScale,
         request(start, {200, 150, 600, 400}),
         false,
         {Reason::captureConfigurationUnavailable, QStringLiteral("window")}},
        {"no backdrop screen",
         noBackdropScreen,
         request(start, {200, 150, 600, 400}),
         false,
         {Reason::displayUnavailable, QStringLiteral("backdrop")}},
        {"no backdrop scale",
         noBackdropScale,
         request(start, {200, 150, 600, 400}),
         false,
         {Reason::captureConfigurationUnavailable, QStringLiteral("backdrop")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto targets =
            c.dropTargets ? std::nullopt : WindowProxyCapturePlanning::captureTargets(c.desk.content, c.request);
        const auto made = WindowProxyCapturePlanning::plan(c.request, c.desk.content, targets, c.desk.screens);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error(), c.expected);
    }
}

} // namespace
