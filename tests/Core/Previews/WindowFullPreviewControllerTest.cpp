/*
 * Tests the controller that shows a large preview of a window in one overlay panel, from the first
 * show to hiding and destruction. After show() a delay of 0.14 s passes, then a retained image can
 * appear and a capture starts, which is repeated every 2 s while the window remains the target.
 * Placement and display are looked up again as this goes on, so tests change them between steps to
 * imitate windows that move or screens that vanish. Captures wait in PendingCaptures until
 * answered, which lets a test deliver one late, after the target or the controller has changed.
 */
#include "Core/Overlays/OverlayPanel.h"
#include "Core/Overlays/OverlayPanelFactory.h"
#include "Core/Previews/WindowFullPreviewController.h"
#include "Core/Previews/WindowFullPreviewImageView.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimOverlayWindows.h"
#include "PreviewTestSupport.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QHash>

using namespace Vorazar;
using namespace Vorazar::PreviewTest;

namespace {

// The controller is the last member because make() hands it lambdas that refer to the others. It
// is destroyed before them, so its work ends while they still exist.
class WindowFullPreviewControllerTest : public ::testing::Test {
protected:
    VirtualScheduler scheduler{10.0};
    SimDesktop desktop{&scheduler};
    SimOverlayWindows overlays{desktop, scheduler, nullptr};
    PendingCaptures captures;
    QHash<QString, QImage> cached; // by window id
    QHash<QString, Rect> placements; // by window id; missing: no placement
    // Records the scale of each cache lookup, so a test can check the scale used before any
    // capture is made.
    QList<double> cachedScales;
    // Serves both as the screen passed to show() and as the answer to a later lookup by id.
    // Resetting it imitates a display that was unplugged.
    std::optional<Platform::Screen> liveScreen = screen(1, 1.0);
    std::unique_ptr<WindowFullPreviewController> controller = make();

    static Platform::Screen screen(std::uint32_t id, double scale)
    {
        Platform::Screen s;
        s.displayID = id;
        s.frame = {0, 0, 1440, 900};
        s.visibleFrame = s.frame;
        s.backingScaleFactor = scale;
        return s;
    }

    // Builds the controller on fakes alone: images and placements come from the maps above, and
    // both kinds of waiting use the virtual scheduler.
    std::unique_ptr<WindowFullPreviewController> make(int ownerLevel = OverlayWindowLevel::screenSaver)
    {
        WindowFullPreviewController::Environment environment;
        // Ignores the requested size, so a test can leave an image here whose shape no longer fits
        // the window.
        environment.cachedImage = [this](const WindowDescriptor &w, Size, double scale) -> std::optional<QImage> {
            cachedScales << scale;
            if (!cached.contains(w.id))
                return std::nullopt;
            return cached.value(w.id);
        };
        auto capture = captures.function();
        // The stop token is dropped on purpose of the fake's simplicity: a superseded capture
        // remains open, and the test can still answer it to see that the result is ignored.
        environment.capture = [capture](WindowDescriptor w, Size size, double scale, std::stop_token) {
            return capture(w.windowID.value_or(0), w.processIdentifier, size, scale);
        };
        // Reads the map at each call, so an edit made while a preview is running takes effect the
        // next time the controller asks.
        environment.placement = [this](const WindowDescriptor &w,
                                       const std::optional<Platform::Screen> &) -> std::optional<Rect> {
            if (!placements.contains(w.id))
                return std::nullopt;
            return placements.value(w.id);
        };
        environment.sleep = [this](double seconds, std::stop_token token) {
            return scheduler.sleep(seconds, std::move(token));
        };
        environment.refreshDelay = [this](std::stop_token token) {
            return scheduler.sleep(WindowFullPreviewController::refreshInterval, std::move(token));
        };
        return std::make_unique<WindowFullPreviewController>(
            ownerLevel, overlays, std::move(environment), [this](std::uint32_t id) -> std::optional<Platform::Screen> {
                // Answers only for the id of the live screen, so any other display counts as gone.
                if (liveScreen && liveScreen->displayID == id)
                    return liveScreen;
                return std::nullopt;
            });
    }

    // Registers a placement along with the descriptor. A window made with window() alone has none
    // and is refused by show().
    WindowDescriptor add(const QString &id, std::uint32_t number, Rect frame)
    {
        placements.insert(id, frame);
        return window(id, 10, number);
    }
    // The panel does not exist until it is first needed, hence the null check before asking for
    // its visibility.
    bool panelVisible() const { return controller->installedPanel() && controller->installedPanel()->isVisible(); }
    QImage shownImage() const { return controller->displayedImage().value_or(QImage()); }
};

TEST_F(WindowFullPreviewControllerTest, RetainedImageAtOnceCaptureAfterTheDelayThenEveryTwoSeconds)
{
    const auto w = add("w", 1, {100, 100, 400, 300});
    cached.insert("w", pixels(800, 600, 2, Qt::gray));
    controller->show(w, liveScreen);
    EXPECT_FALSE(panelVisible()) << "nothing presented before the first turn";

    // The two advances stop just short of 0.14 s and then reach it, which pins the delay to the
    // millisecond.
    scheduler.advance(0.139);
    EXPECT_TRUE(captures.calls.isEmpty());
    scheduler.advance(0.001);
    ASSERT_TRUE(panelVisible()) << "the retained image at 0.14 s, before the capture answers";
    EXPECT_EQ(shownImage().pixelColor(0, 0), QColor(Qt::gray));
    ASSERT_EQ(captures.calls.size(), 1);
    // Size and scale come from the placement and the screen, not from the retained image, which
    // has 800 x 600 pixels at ratio 2.
    EXPECT_EQ(captures.calls[0].size, Size(400, 300));
    EXPECT_EQ(captures.calls[0].scale, 1.0) << "the screen's own scale";

    captures.calls[0].answer.resolve(pixels(400, 300, 1, Qt::blue));
    EXPECT_EQ(shownImage().pixelColor(0, 0), QColor(Qt::blue));
    const auto *panel = controller->installedPanel();
    EXPECT_EQ(panel->frame(), Rect(100, 100, 400, 300));
    EXPECT_EQ(panel->level(), OverlayWindowLevel::belowScreenSaver);
    EXPECT_TRUE(panel->ignoresMouseEvents());
    EXPECT_EQ(panel->animationBehavior(), OverlayAnimationBehavior::none);
    EXPECT_NE(panel->sharingType(), OverlaySharingType::none) << "our own stills show it";
    EXPECT_EQ(controller->imageView()->windowID(), "w");

    scheduler.advance(1.999);
    EXPECT_EQ(captures.calls.size(), 1);
    scheduler.advance(0.001);
    EXPECT_EQ(captures.calls.size(), 2) << "refreshed after 2 s";
    captures.calls[1].answer.resolve(std::nullopt);
    EXPECT_TRUE(panelVisible()) << "a failed refresh keeps the shown image of the same window and size";
}

// A release gives 0.09 s of grace before the preview hides, so moving from one card to the next
// does not make it flicker. It counts only if it names the current target, and a show() in the
// meantime cancels it.
TEST_F(WindowFullPreviewControllerTest, ReleaseHidesAfterTheGraceUnlessAShowComes)
{
    const auto a = add("a", 1, {0, 0, 200, 100});
    const auto b = add("b", 2, {300, 0, 200, 100});
    cached.insert("a", pixels(200, 100));
    controller->show(a, liveScreen);
    scheduler.advance(0.14);
    ASSERT_TRUE(panelVisible());

    controller->release("b");
    scheduler.advance(1.0);
    EXPECT_TRUE(panelVisible()) << "another card's release does nothing";

    controller->release("a");
    scheduler.advance(0.05);
    controller->show(b, liveScreen);
    // 0.15 s have now passed since a was released, more than the 0.09 s of grace, so an
    // uncancelled release would have cleared the target.
    scheduler.advance(0.1);
    EXPECT_EQ(controller->targetID(), "b") << "a show within the grace keeps the preview";

    controller->release("b");
    scheduler.advance(0.089);
    EXPECT_EQ(controller->targetID(), "b");
    scheduler.advance(0.001);
    EXPECT_FALSE(controller->targetID());
    EXPECT_FALSE(panelVisible());

    // The same window again with the same frame keeps its capture and cancels the release.
    controller->show(a, liveScreen);
    scheduler.advance(0.14);
    // The count is taken with one capture still open. The 0.5 s below exceed both the grace and
    // the 0.14 s delay, so a surviving release would clear the target and a restart would add a
    // call.
    const auto calls = captures.calls.size();
    controller->release("a");
    controller->show(a, liveScreen);
    scheduler.advance(0.5);
    EXPECT_EQ(controller->targetID(), "a");
    EXPECT_EQ(captures.calls.size(), calls) << "not restarted";
}

// The placement grows from 400 to 500 points in width while the capture is open. Its 400 x 300
// answer would be stretched, so the controller clears the panel and begins again with the full
// delay.
TEST_F(WindowFullPreviewControllerTest, AResizeDuringTheCaptureClearsAndCapturesAgain)
{
    const auto w = add("w", 1, {0, 0, 400, 300});
    cached.insert("w", pixels(400, 300));
    controller->show(w, liveScreen);
    scheduler.advance(0.14);
    ASSERT_TRUE(panelVisible());
    ASSERT_EQ(captures.calls.size(), 1);

    placements["w"] = {0, 0, 500, 300};
    captures.calls[0].answer.resolve(pixels(400, 300));
    EXPECT_FALSE(panelVisible()) << "cleared: the image has the old shape";
    // The retained image is 400 x 300 as well, so it must not fill in for the rejected capture.
    EXPECT_FALSE(controller->imageView()->hasImage());
    scheduler.advance(0.139);
    EXPECT_EQ(captures.calls.size(), 1);
    scheduler.advance(0.001);
    ASSERT_EQ(captures.calls.size(), 2);
    EXPECT_EQ(captures.calls[1].size, Size(500, 300));
    captures.answerFully(1);
    EXPECT_TRUE(panelVisible());
    EXPECT_EQ(controller->installedPanel()->frame(), Rect(0, 0, 500, 300));
}

TEST_F(WindowFullPreviewControllerTest, SwitchingShowsTheNewRetainedImageOrClears)
{
    const auto a = add("a", 1, {0, 0, 200, 100});
    const auto b = add("b", 2, {300, 0, 200, 100});
    const auto c = add("c", 3, {600, 0, 200, 100});
    cached.insert("a", pixels(200, 100, 1, Qt::red));
    cached.insert("b", pixels(200, 100, 1, Qt::green));
    controller->show(a, liveScreen);
    scheduler.advance(0.14);
    ASSERT_TRUE(panelVisible());

    // With a preview already up, a switch skips the 0.14 s delay for the retained image; only the
    // first appearance waits for it.
    controller->show(b, liveScreen);
    EXPECT_EQ(shownImage().pixelColor(0, 0), QColor(Qt::green)) << "at once";
    EXPECT_EQ(controller->installedPanel()->frame(), Rect(300, 0, 200, 100));

    captures.calls[0].answer.resolve(pixels(200, 100, 1, Qt::red)); // the superseded capture of a
    EXPECT_EQ(shownImage().pixelColor(0, 0), QColor(Qt::green)) << "a stale capture is never shown";

    // No time has passed since b was shown, so b never reached its capture. The next request, the
    // last in the list, is therefore the one for c.
    controller->show(c, liveScreen);
    EXPECT_FALSE(panelVisible()) << "no image of c: cleared, not a's or b's";
    scheduler.advance(0.14);
    captures.answerFully(captures.calls.size() - 1, Qt::blue);
    EXPECT_EQ(shownImage().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(controller->displayedWindowID(), "c");
}

// Covers the reasons to hide without being asked. A missing placement or window number is refused
// in show() itself, while a placement or display lost later is noticed when the running loop looks
// again.
TEST_F(WindowFullPreviewControllerTest, NoPlacementOrDisplayHidesAndNoScreenMeansScaleTwo)
{
    const auto w = add("w", 1, {0, 0, 200, 100});
    cached.insert("w", pixels(200, 100));
    controller->show(w, std::nullopt);
    scheduler.advance(0.14);
    ASSERT_TRUE(panelVisible());
    EXPECT_EQ(cachedScales.value(0), 2.0);
    EXPECT_EQ(captures.calls[0].scale, 2.0) << "without a screen the scale is 2";

    auto gone = window("gone", 10, 5);
    controller->show(gone, liveScreen);
    EXPECT_FALSE(panelVisible()) << "no placement hides at once";
    EXPECT_FALSE(controller->targetID());

    // It has a placement, so only the missing window number can be the reason for the refusal.
    auto unnumbered = add("unnumbered", 6, {0, 0, 200, 100});
    unnumbered.windowID.reset();
    controller->show(unnumbered, liveScreen);
    EXPECT_FALSE(controller->targetID());

    // A running loop that loses the placement ends with a hide.
    controller->show(w, liveScreen);
    scheduler.advance(0.14);
    captures.answerFully(captures.calls.size() - 1);
    ASSERT_TRUE(panelVisible());
    placements.remove("w");
    // Takes the loop to its next refresh, where it asks for the placement again and finds none.
    scheduler.advance(2.0);
    EXPECT_FALSE(panelVisible());
    EXPECT_FALSE(controller->targetID());

    // A display that went away hides too.
    placements.insert("w", {0, 0, 200, 100});
    controller->show(w, liveScreen);
    // Removed after show() accepted it, so the loss has to be found through the lookup by id once
    // the delay is over.
    liveScreen.reset();
    scheduler.advance(0.14);
    EXPECT_FALSE(controller->targetID());
}

// The animated flag makes no difference to the result: the panel is hidden and its view emptied
// before hide() returns. The same panel then serves the next show().
TEST_F(WindowFullPreviewControllerTest, HideIsImmediateEitherWayAndTheDestructorCancels)
{
    const auto w = add("w", 1, {0, 0, 200, 100});
    cached.insert("w", pixels(200, 100));
    for (const bool animated : {true, false}) {
        controller->show(w, liveScreen);
        scheduler.advance(0.14);
        ASSERT_TRUE(panelVisible());
        controller->hide(animated);
        EXPECT_FALSE(panelVisible());
        EXPECT_FALSE(controller->imageView()->windowID()) << "cleared for reuse";
    }
    EXPECT_EQ(overlays.records().size(), 1) << "one panel, reused";

    controller->show(w, liveScreen);
    scheduler.advance(0.14);
    // Leaves an open capture and a running grace period behind, so that the destructor has both to
    // deal with.
    controller->release("w");
    const auto pending = captures.calls.size();
    controller.reset();
    // Answers the capture after the controller is gone; whatever resumes here must not use it. The
    // 5 s that follow cover the 0.09 s grace and the 2 s refresh.
    captures.calls[pending - 1].answer.resolve(pixels(200, 100));
    scheduler.advance(5);
    EXPECT_EQ(captures.calls.size(), pending) << "nothing runs after the controller is gone";
}

TEST_F(WindowFullPreviewControllerTest, TheLevelIsOneBelowTheOwner)
{
    const auto w = add("w", 1, {0, 0, 200, 100});
    cached.insert("w", pixels(200, 100));
    for (const auto &[owner, expected] :
         {std::pair{OverlayWindowLevel::popUpMenu, OverlayWindowLevel::belowPopUpMenu},
          std::pair{OverlayWindowLevel::screenSaver, OverlayWindowLevel::belowScreenSaver}}) {
        SCOPED_TRACE(owner);
        // The owner's level is given at construction, so each level needs a new controller, and
        // the new one has no panel until its first show().
        controller = make(owner);
        EXPECT_FALSE(controller->installedPanel()) << "made on first use";
        controller->show(w, liveScreen);
        scheduler.advance(0.14);
        ASSERT_TRUE(panelVisible());
        EXPECT_EQ(controller->installedPanel()->level(), expected);
        EXPECT_TRUE(controller->installedPanel()->ignoresMouseEvents());
    }
}

} // namespace
