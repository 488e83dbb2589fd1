/*
 * Runs size restores during a drag through the window service with the real animator, whose cover
 * panel lives in simulated overlay windows. A test first prepares a still, lets the scheduler
 * finish it, starts the restore, and then stops the clock midway to look at the cover. After that
 * the scheduler runs until idle, and the writes, events and outcome are checked. The still must be
 * prepared before the restore begins, since the restore uses it for the cover.
 */
#include "Core/Windows/WindowTransitionFixture.h"

#include "Core/Overlays/WindowProxyStagePanel.h"
#include "Features/Animations/Proxy/WindowDragRestoreAnimator.h"
#include "Platform/AXNames.h"
#include "Platform/Sim/SimOverlayWindows.h"

#include <QCoro/QCoroTask>
#include <QImage>

using namespace Vorazar;

namespace {

// A still of the asked size, a frame after it was asked for.
QCoro::Task<std::optional<WindowDragRestoreStill>> stillOf(Scheduler &scheduler, Size size)
{
    // The sleep leaves the still pending at first, so a test has to advance the scheduler by more
    // than 1/60 s before the still is there to be shown.
    co_await scheduler.sleep(1.0 / 60);
    QImage image(int(size.width), int(size.height), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkGray);
    co_return WindowDragRestoreStill{image, size};
}

// The window service with the real cover over the Sim's overlay windows.
class WindowDragRestoreCoverTest : public Testing::WindowTransitionFixture {
protected:
    WindowDragRestoreCoverTest() { desktop.addDisplay({.frame = {0, 0, 1920, 1080}}); }

    // Tests call this again and again and expect to reach the same service, with the restore that
    // an earlier call started still running in it.
    WindowManagerService &restoring()
    {
        WindowManagerService::Collaborators collaborators;
        collaborators.interactionBackend = WindowInteractionBackend::live(
            desktop.accessibility(), [] { return true; }, [] { return false; });
        collaborators.dragRestoreDriver = animator;
        return service(std::move(collaborators));
    }

    // Restores a window standing in the left half (960 x 1080), grabbed 240 pt right of its left
    // edge and 12 pt below its top; the outcome's frame lands in `observed`.
    void restore(SimWindow &window, Size size, int &calls, std::optional<Rect> &observed)
    {
        // The pointer is handed over as a function, so the service can read its place when it
        // needs it. Both references passed in must outlive the restore, because the outcome may
        // arrive later from the scheduler.
        restoring().restoreSize(
            size, window.handle(), window.windowNumber(), grab, window.frame(), [this] { return pointer; }, {},
            [&](std::optional<Rect> frame) {
                ++calls;
                observed = frame;
            });
    }
    SimWindow &leftHalfWindow() { return addApplication("editor").addWindow({.title = "Doc", .frame = half}); }

    const Rect half{0, 0, 960, 1080};
    const Point grab{240, 12};
    Point pointer{1000, 500};
    SimOverlayWindows overlays{desktop, scheduler, nullptr};
    // Members are initialized in the order they are declared, so the overlays have to stand above
    // the animator that is built on them.
    std::shared_ptr<WindowDragRestoreAnimator> animator = std::make_shared<WindowDragRestoreAnimator>(
        overlays, desktop.displays(), scheduler, [this](std::uint32_t, Size size) { return stillOf(scheduler, size); });
};

TEST_F(WindowDragRestoreCoverTest, RestoresUnderTheCoverAndTakesItDown)
{
    struct Case {
        Size restored;
        QStringList writes;
        QList<Rect> frames;
    };
    const QString pos = Platform::AXName::position, size = Platform::AXName::size;
    // The grab point lies a quarter along the width (240 of 960) and stays there at the new size:
    // x is 1000 - 0.25 * 800 = 800, or 1000 - 0.25 * 1200 = 700. The height above the pointer
    // stays 12 pt, so y is 488. A shrinking window is sized before it is moved, a growing one
    // moved before it is sized.
    const Case cases[] = {
        {{800, 600}, {size, pos}, {{0, 0, 800, 600}, {800, 488, 800, 600}}},
        {{1200, 1100}, {pos, size}, {{700, 488, 960, 1080}, {700, 488, 1200, 1100}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(toString(c.restored).toStdString());
        SimWindow &window = leftHalfWindow();
        restoring();
        animator->prepare(window.windowNumber(), half.size);
        // 0.05 s is longer than the 1/60 s the still takes, so the restore finds it ready.
        scheduler.advance(0.05);
        desktop.clearAccessibilityLog();
        events.clear();
        int calls = 0;
        std::optional<Rect> observed;
        restore(window, c.restored, calls, observed);
        // The cover shows first, carrying the window's still with the grab point under the pointer.
        scheduler.advance(0.04);
        ASSERT_TRUE(animator->isCovering());
        EXPECT_TRUE(animator->panel()->isVisible());
        // The cover keeps the old size and puts the grab point under the pointer: 1000 - 240 = 760
        // and 500 - 12 = 488.
        EXPECT_EQ(animator->coverFrame(), (Rect{760, 488, 960, 1080}));
        scheduler.runUntilIdle();

        EXPECT_FALSE(animator->isCovering());
        EXPECT_FALSE(animator->panel()->isVisible());
        EXPECT_EQ(frameWriteNames(window), c.writes);
        EXPECT_EQ(window.frameWrites(), c.frames);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(observed, c.frames.last());
        ASSERT_EQ(eventNames(), (QStringList{"drag_restore_size_started", "drag_restore_size_finished"}));
        EXPECT_EQ(events[1].details["animated"], "true");
        window.close();
    }
}

TEST_F(WindowDragRestoreCoverTest, TakingTheRestoreWhileCoveredTakesThePanelDown)
{
    SimWindow &window = leftHalfWindow();
    restoring();
    animator->prepare(window.windowNumber(), half.size);
    scheduler.advance(0.05);
    int calls = 0;
    std::optional<Rect> observed;
    restore(window, {800, 600}, calls, observed);
    scheduler.advance(0.04);
    ASSERT_TRUE(animator->isCovering());

    // The cover must go within this call, before the scheduler runs again; the completion is
    // counted only after it has run.
    restoring().takeDragRestore(window.handle(), std::nullopt);
    EXPECT_FALSE(animator->isCovering());
    EXPECT_FALSE(animator->panel()->isVisible());
    scheduler.runUntilIdle();
    EXPECT_EQ(calls, 1);
}

} // namespace
