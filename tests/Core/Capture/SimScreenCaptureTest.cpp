/*
 * Checks the simulated screen capture and the still capture code that runs on top of it. The
 * fixture sets up one application with two overlapping windows, and its helpers start a capture
 * task, run the virtual scheduler until nothing is left to do and hand back the result. Window
 * colours then show which window, if any, reached a given pixel. Later tests script delays, errors
 * and a gate, and read the log of calls to see what was really asked for. Filters are built from a
 * listing, so a window must be listed before it can be captured.
 */
#include "Core/Capture/WindowProxyStillCapture.h"
#include "Platform/CaptureExclusions.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimScreenCapture.h"
#include "Shared/VirtualScheduler.h"
#include "support/AwaitTask.h"

#include <gtest/gtest.h>

using namespace Vorazar;
using Platform::CaptureError;
using Platform::ContentFilter;

namespace {

// The back window covers x 100 to 500 and y 100 to 400, the front one x 300 to 700 and y 200 to
// 500, so they overlap at x 300 to 500 and y 200 to 400. The pixel positions in the tests follow
// from these frames. The capture object is built from the three members above it, so their order
// matters.
class SimScreenCaptureTest : public ::testing::Test {
protected:
    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    Platform::CaptureExclusions exclusions;
    SimScreenCapture capture{desktop, &scheduler, &exclusions};
    SimApplication &app = desktop.addApplication(QStringLiteral("com.example.editor"));
    SimWindow &back = app.addWindow({.title = QStringLiteral("Back"), .frame = {100, 100, 400, 300}});
    SimWindow &front = app.addWindow({.title = QStringLiteral("Front"), .frame = {300, 200, 400, 300}});

    Platform::ShareableContent listing()
    {
        std::optional<Platform::CaptureResult<Platform::ShareableContent>> result;
        into(capture.shareableContent({}), &result);
        scheduler.runUntilIdle();
        // The first value() throws if the task has not finished, the second if the listing failed.
        // Either way the test fails here instead of going on with empty content.
        return result.value().value();
    }

    Platform::CaptureResult<QImage> still(ContentFilter filter, Platform::StreamConfiguration configuration)
    {
        std::optional<Platform::CaptureResult<QImage>> result;
        into(capture.captureImage(filter, configuration, Platform::CapturePriority::userInitiated, {}), &result);
        scheduler.runUntilIdle();
        // Only the optional is unwrapped. A capture error stays in the result, so tests can
        // compare it.
        return result.value();
    }

    // At the default scale of 2, a window of 400 x 300 points gives 800 x 600 pixels. A window
    // missing from the listing, such as an excluded one, records a failure and yields an empty
    // filter. ADD_FAILURE is used because the fatal gtest assertions cannot stand in a function
    // that returns a value.
    ContentFilter windowFilter(const SimWindow &window, double scale = 2)
    {
        for (const auto &entry : listing().windows)
            if (entry.windowID == window.windowNumber())
                return ContentFilter::desktopIndependentWindow(entry, scale);
        ADD_FAILURE() << "not listed";
        return {};
    }

    // Follows from the window number alone, so a test can work out the expected pixel without
    // keeping a picture.
    static QRgb color(const SimWindow &window) { return SimScreenCapture::windowColor(window.windowNumber()).rgba(); }
};

} // namespace

TEST_F(SimScreenCaptureTest, ListsWindowsAndDisplaysLessTheExcludedOnes)
{
    // A minimized window stays in the listing and only loses its on-screen flag, whereas an
    // excluded one disappears from it. The front window keeps index 0 while minimized.
    front.setMinimized(true);
    auto content = listing();
    ASSERT_EQ(content.windows.size(), 2);
    EXPECT_EQ(content.windows[1].windowID, back.windowNumber()); // front to back
    EXPECT_FALSE(content.windows[0].isOnScreen);
    EXPECT_EQ(content.windows[1].frame, Rect(100, 100, 400, 300));
    EXPECT_EQ(content.windows[1].ownerProcessIdentifier, app.processIdentifier());
    ASSERT_EQ(content.displays.size(), 1);
    EXPECT_EQ(content.displays[0].frame, Rect(0, 0, 1440, 900));

    exclusions.insert(front.windowNumber());
    content = listing();
    ASSERT_EQ(content.windows.size(), 1);
    EXPECT_EQ(content.windows[0].windowID, back.windowNumber());
}

TEST_F(SimScreenCaptureTest, WindowStillScalesOrKeepsItsPixelsInACanvas)
{
    auto configuration = Platform::StreamConfiguration{};
    configuration.width = 200;
    configuration.height = 100;
    configuration.scalesToFit = true;
    configuration.preservesAspectRatio = false;
    // Width and height are scaled separately here, by 200/800 and 100/600, so the window reaches
    // both opposite corners.
    auto stretched = still(windowFilter(back), configuration);
    ASSERT_TRUE(stretched);
    EXPECT_EQ(stretched->size(), QSize(200, 100));
    EXPECT_EQ(stretched->pixel(0, 0), color(back));
    EXPECT_EQ(stretched->pixel(199, 99), color(back));

    configuration.preservesAspectRatio = true; // 800 x 600 pixels fitted into 200 x 100: 133.33 wide, centred
    auto fitted = still(windowFilter(back), configuration);
    ASSERT_TRUE(fitted);
    // The fitted image leaves (200 - 133.33) / 2, about 33 pixels, clear on either side. Column 5
    // therefore lies in the transparent band and column 100 in the window.
    EXPECT_EQ(qAlpha(fitted->pixel(5, 50)), 0);
    EXPECT_EQ(fitted->pixel(100, 50), color(back));

    // A 64-point margin at scale 2: the window's 800 x 600 pixels inside a transparent border.
    configuration.scalesToFit = false;
    configuration.width = 800 + 256;
    configuration.height = 600 + 256;
    auto padded = still(windowFilter(back), configuration);
    ASSERT_TRUE(padded);
    // The margin is 64 x 2 = 128 pixels, so the window fills columns 128 to 927 and rows 128 to
    // 727. The checks take the pixels on both sides of these edges, which would catch a shift by
    // one.
    EXPECT_EQ(qAlpha(padded->pixel(127, 400)), 0);
    EXPECT_EQ(padded->pixel(128, 128), color(back));
    EXPECT_EQ(padded->pixel(927, 727), color(back));
    EXPECT_EQ(qAlpha(padded->pixel(928, 728)), 0);

    // A canvas smaller than the window clips it.
    configuration.width = 100;
    configuration.height = 100;
    auto clipped = still(windowFilter(back), configuration);
    ASSERT_TRUE(clipped);
    EXPECT_EQ(clipped->size(), QSize(100, 100));
    EXPECT_EQ(clipped->pixel(0, 0), color(back));
}

TEST_F(SimScreenCaptureTest, DisplayStillLeavesOutExcludedWindows)
{
    const auto display = listing().displays.front();
    auto configuration = Platform::StreamConfiguration{};
    configuration.width = 1440;
    configuration.height = 900;
    configuration.scalesToFit = true;
    // At a scale of 1 the canvas of 1440 x 900 matches the display point for point, so pixel
    // positions can be read straight from the window frames.
    auto scaled = [&](ContentFilter filter) {
        filter.pointPixelScale = 1;
        return filter;
    };

    auto all = still(scaled(ContentFilter::displayExcludingWindows(display, {})), configuration);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->pixel(350, 250), color(front)); // front covers back where they overlap
    EXPECT_EQ(all->pixel(150, 150), color(back));

    auto withoutFront =
        still(scaled(ContentFilter::displayExcludingWindows(display, {front.windowNumber()})), configuration);
    ASSERT_TRUE(withoutFront);
    // The same pixel in the overlap now shows the back window, and the point at 650, 450, which
    // only the front window covered, shows the desktop.
    EXPECT_EQ(withoutFront->pixel(350, 250), color(back));
    EXPECT_EQ(withoutFront->pixel(650, 450), SimScreenCapture::desktopColor);

    // The back window is left out through the shared exclusions and the front one through the
    // filter. Both must apply to the same capture.
    exclusions.insert(back.windowNumber());
    auto neither =
        still(scaled(ContentFilter::displayExcludingWindows(display, {front.windowNumber()})), configuration);
    ASSERT_TRUE(neither);
    EXPECT_EQ(neither->pixel(150, 150), SimScreenCapture::desktopColor);
}

TEST_F(SimScreenCaptureTest, ScriptedLatencyErrorsGateAndLog)
{
    const ContentFilter filter = windowFilter(back);
    // Building the filter needed a listing, so the log is cleared after it. The later count of 2
    // then covers the two stills alone.
    capture.clearCalls();
    capture.setLatency(0.5);
    capture.failNext(CaptureError::failed);

    std::optional<Platform::CaptureResult<QImage>> first;
    std::optional<Platform::CaptureResult<QImage>> second;
    into(capture.captureImage(filter, {}, Platform::CapturePriority::utility, {}), &first);
    into(capture.captureImage(filter, {}, Platform::CapturePriority::userInitiated, {}), &second);
    // Both calls take 0.5 s. The scripted error also waits for that time and uses itself up on the
    // first call, so the second succeeds.
    scheduler.advance(0.4);
    EXPECT_FALSE(first);
    scheduler.advance(0.1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, std::unexpected(CaptureError::failed));
    EXPECT_TRUE(second->has_value());
    ASSERT_EQ(capture.calls().size(), 2);
    EXPECT_EQ(capture.calls()[0].priority, Platform::CapturePriority::utility);
    EXPECT_EQ(capture.calls()[1].kind, SimCaptureCall::Kind::image);

    // Held by the gate; a caller that stops while held is cancelled, the other goes on.
    capture.setLatency(0);
    capture.closeGate();
    std::stop_source stop;
    std::optional<Platform::CaptureResult<QImage>> held;
    std::optional<Platform::CaptureResult<QImage>> stopped;
    into(capture.captureImage(filter, {}, Platform::CapturePriority::userInitiated, {}), &held);
    into(capture.captureImage(filter, {}, Platform::CapturePriority::userInitiated, stop.get_token()), &stopped);
    scheduler.runUntilIdle();
    EXPECT_FALSE(held);
    // The stopped caller gets its answer inside request_stop, with no scheduler run in between.
    // The other capture needs the gate opened and the scheduler run.
    stop.request_stop();
    EXPECT_EQ(stopped, std::unexpected(CaptureError::cancelled));
    capture.openGate();
    scheduler.runUntilIdle();
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->has_value());

    capture.setMissingImages(true);
    EXPECT_EQ(still(filter, {}), std::unexpected(CaptureError::missingImage));
    capture.setMissingImages(false);
    back.close();
    // The filter was made while the window was open, so the window is looked up again at capture
    // time. It is still closed in the next check, where being unavailable takes precedence over
    // the missing window.
    EXPECT_EQ(still(filter, {}), std::unexpected(CaptureError::windowNotFound));
    capture.setAvailable(false);
    EXPECT_EQ(still(filter, {}), std::unexpected(CaptureError::unavailable));
}

TEST_F(SimScreenCaptureTest, StillCaptureChoosesScreenshotOrImage)
{
    using Content = WindowProxyStillCapture::Content;
    using Kind = SimCaptureCall::Kind;
    const ContentFilter filter = windowFilter(back);
    struct Case {
        bool screenshots;
        bool includesShadow;
        bool clipsShadow;
        Content content;
        Kind expected;
    };
    // A screenshot is chosen when the platform supports it and the flags for the content can be
    // expressed in one. Shadow kept with the clip ignored rules it out for a window, but the same
    // configuration works for a display, since other flags are read there.
    const Case cases[] = {
        {false, false, false, Content::window, Kind::image},     {false, true, true, Content::window, Kind::image},
        {true, false, false, Content::window, Kind::screenshot}, {true, true, true, Content::window, Kind::screenshot},
        {true, true, false, Content::window, Kind::image}, // shadow kept, clip ignored: no screenshot form
        {true, true, false, Content::display, Kind::screenshot},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.screenshots << c.includesShadow << c.clipsShadow << int(c.content));
        capture.setScreenshotsSupported(c.screenshots);
        capture.clearCalls();
        std::optional<Platform::CaptureResult<QImage>> result;
        into(WindowProxyStillCapture::captureImage(
                 capture, filter, WindowProxyStillCapture::windowConfiguration(80, 60, c.includesShadow, c.clipsShadow),
                 c.content),
             &result);
        scheduler.runUntilIdle();
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->has_value());
        // Exactly one call means the choice is made beforehand, not by trying a screenshot and
        // falling back to an image.
        ASSERT_EQ(capture.calls().size(), 1);
        EXPECT_EQ(capture.calls()[0].kind, c.expected);
    }

    // A screenshot without its standard image fails as missing; a stopped caller asks nothing.
    capture.setScreenshotsSupported(true);
    capture.setMissingImages(true);
    std::optional<Platform::CaptureResult<QImage>> missing;
    into(WindowProxyStillCapture::captureImage(
             capture, filter, WindowProxyStillCapture::windowConfiguration(8, 6, false, false), Content::window),
         &missing);
    scheduler.runUntilIdle();
    EXPECT_EQ(missing, std::unexpected(CaptureError::missingImage));

    capture.clearCalls();
    std::stop_source stop;
    stop.request_stop();
    std::optional<Platform::CaptureResult<QImage>> cancelled;
    // The token is stopped before the call, and the result is read without running the scheduler.
    // The stop must therefore be noticed before the capture object is asked for anything.
    into(WindowProxyStillCapture::captureImage(capture, filter, {}, Content::window, stop.get_token()), &cancelled);
    EXPECT_EQ(cancelled, std::unexpected(CaptureError::cancelled));
    EXPECT_TRUE(capture.calls().isEmpty());
}
