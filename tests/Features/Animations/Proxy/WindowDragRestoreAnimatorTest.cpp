/*
 * Drives the cover picture shown while a dragged window goes back to its restored size, on a clock
 * the tests advance by hand. A cover passes through a set order: prepare starts a capture,
 * takePreparation hands it over, cover waits for the still and shows it in the panel, move
 * animates it and reveal takes it away. Results land in optionals, so an empty one means the step
 * is still pending and false means it was refused or cut short. The animator reads the fixture's
 * pointer through a callback, so changing that field steers a cover already on screen.
 */
#include "Core/Overlays/OverlayTestFixture.h"
#include "Core/Overlays/WindowProxyStagePanel.h"
#include "Features/Animations/Proxy/WindowDragRestoreAnimator.h"

#include <QImage>

using namespace Vorazar;

namespace {

using Anchoring = WindowDragRestoreMotion::Anchoring;

// A capture that delivers a still of the asked size (or `width` wider) after `delay` seconds.
QCoro::Task<std::optional<WindowDragRestoreStill>> delayedStill(Scheduler &scheduler, double delay, Size size,
                                                                double widthOffset)
{
    co_await scheduler.sleep(delay);
    const Size pointSize{size.width + widthOffset, size.height};
    // Two pixels per point: a 960 x 1080 still becomes a 1920 x 2160 image. The offset changes
    // pixels and point size together, so the scale stays 2.
    QImage image(int(pointSize.width * 2), int(pointSize.height * 2), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::gray);
    co_return WindowDragRestoreStill{image, pointSize};
}

class WindowDragRestoreAnimatorTest : public OverlayTestFixture {
protected:
    void SetUp() override { desktop.addDisplay({.frame = {0, 0, 1920, 1200}, .id = 1}); }

    // Dereferences make's result unchecked, so pass only sizes it accepts. The grab point (480,
    // 10) matches the initial pointer.
    WindowDragRestoreMotion motion(Size restored, Rect start = {0, 0, 960, 1080}) const
    {
        return *WindowDragRestoreMotion::make(start, Point{480, 10}, restored, 0.3);
    }

    // Prepares and covers; the cover's result lands in `out`.
    void startCover(const WindowDragRestoreMotion &m, std::optional<bool> &out)
    {
        // Both calls use the same size, so the preparation is certain to match. The cover then
        // runs on the scheduler, so `out` must outlive it.
        animator.prepare(7, m.startFrame().size);
        auto preparation = animator.takePreparation(7, m.startFrame().size);
        ASSERT_TRUE(preparation);
        into(animator.cover(*preparation, m, [this] { return pointer; }), &out);
    }

    // Read when a capture starts, like widthOffset, so set both before startCover.
    double stillDelay = 0.02;
    double widthOffset = 0;
    int captures = 0;
    Point pointer{480, 10};
    // Declared last: it is destroyed first, while the fields its callbacks use still exist.
    WindowDragRestoreAnimator animator{overlays, desktop.displays(), scheduler, [this](std::uint32_t, Size size) {
                                           ++captures;
                                           return delayedStill(scheduler, stillDelay, size, widthOffset);
                                       }};
};

TEST_F(WindowDragRestoreAnimatorTest, KeepsAPreparationWithinFourPointsAndWarmsThePanelOnce)
{
    animator.prepare(7, {960, 1080});
    ASSERT_TRUE(animator.panel());
    EXPECT_EQ(animator.panel()->level(), 2);
    EXPECT_TRUE(animator.panel()->ignoresMouseEvents());
    EXPECT_FALSE(animator.panel()->isVisible());
    EXPECT_EQ(animator.panel()->alphaValue(), 1);
    const auto *panel = animator.panel();

    // Both sides differ by 3 points, so the first capture is kept. The next size is 5 points wider
    // and starts a second one, in the same panel.
    animator.prepare(7, {963, 1077});
    EXPECT_EQ(captures, 1);
    animator.prepare(7, {965, 1080});
    EXPECT_EQ(captures, 2);
    EXPECT_EQ(animator.panel(), panel);

    // Another window: nothing handed over, the capture cancelled, nothing left behind.
    EXPECT_FALSE(animator.takePreparation(8, {965, 1080}));
    EXPECT_FALSE(animator.hasPreparation());

    animator.prepare(7, {960, 1080});
    auto taken = animator.takePreparation(7, {962, 1082});
    ASSERT_TRUE(taken);
    // Handing over moves the capture to the caller without cancelling it, and the animator keeps
    // nothing.
    EXPECT_FALSE(taken->still.isCancelled());
    EXPECT_FALSE(animator.hasPreparation());
}

TEST_F(WindowDragRestoreAnimatorTest, CoverNeedsATimelyStillOfTheStartSize)
{
    struct Case {
        double delay;
        double widthOffset;
        bool shown;
    };
    // A still after 0.15 s is too late. One 6 points too narrow is refused, while 3 points too
    // wide still passes.
    for (const Case c : {Case{0.02, 0, true}, Case{0.15, 0, false}, Case{0.02, -6, false}, Case{0.02, 3, true}}) {
        SCOPED_TRACE(testing::Message() << c.delay << " " << c.widthOffset);
        animator.cancel();
        stillDelay = c.delay;
        widthOffset = c.widthOffset;
        std::optional<bool> shown;
        startCover(motion({800, 600}), shown);
        // Outlasts the slowest still (0.15 s), so a refusal has been answered by now too.
        scheduler.advance(0.2);
        ASSERT_TRUE(shown);
        EXPECT_EQ(*shown, c.shown);
        EXPECT_EQ(animator.isCovering(), c.shown);
        EXPECT_EQ(animator.panel()->isVisible(), c.shown);
    }
}

TEST_F(WindowDragRestoreAnimatorTest, CoverIsPresentedOnTheSecondRefreshAndFollowsThePointer)
{
    std::optional<bool> shown;
    startCover(motion({800, 600}), shown);
    scheduler.advance(0.02);
    // The still arrives at 0.02 s, but the cover has not been presented yet. The next 0.04 s
    // leaves room for two refreshes of 1/60 s.
    EXPECT_FALSE(shown);
    scheduler.advance(0.04);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(*shown);
    EXPECT_EQ(animator.coverFrame()->size, (Size{960, 1080}));

    pointer = {600, 200};
    // The grab point is (480, 10) inside the cover, so the origin settles at 600 - 480 = 120 and
    // 200 - 10 = 190.
    scheduler.advance(0.5);
    // The grab point stays under the pointer once the pointer rests.
    EXPECT_NEAR(animator.coverFrame()->minX(), 120, 0.5);
    EXPECT_NEAR(animator.coverFrame()->minY(), 190, 0.5);
}

TEST_F(WindowDragRestoreAnimatorTest, MoveArrivesAtTheRevealProgress)
{
    struct Case {
        Size restored;
        double revealProgress;
    };
    // One restored size is smaller than the 960 x 1080 start, the other larger, and their reveal
    // progress differs.
    for (const Case c : {Case{{800, 600}, 0.985}, Case{{1200, 1100}, 1.0}}) {
        SCOPED_TRACE(toString(c.restored).toStdString());
        const auto m = motion(c.restored);
        EXPECT_DOUBLE_EQ(m.revealProgress(), c.revealProgress);
        std::optional<bool> shown;
        startCover(m, shown);
        scheduler.advance(0.1);
        ASSERT_EQ(shown, true);

        std::optional<bool> arrived;
        const double began = scheduler.mediaTime();
        into(animator.move(Anchoring::pointer), &arrived);
        std::optional<bool> second;
        into(animator.move(Anchoring::grip), &second);
        // A second move is refused at once while the first is pending, and the first goes on.
        EXPECT_EQ(second, false);
        // The 1 s limit makes a move that never arrives fail the assertion below instead of
        // looping forever.
        while (!arrived && scheduler.mediaTime() - began < 1)
            scheduler.advance(1.0 / 60);
        ASSERT_EQ(arrived, true);
        const double elapsed = scheduler.mediaTime() - began;
        // Arrival is only seen in whole frames, so it is bracketed: the progress is reached by one
        // frame later and was not yet reached two frames earlier.
        EXPECT_GE(m.progress(elapsed + 1.0 / 60), c.revealProgress);
        EXPECT_LT(m.progress(elapsed - 2.0 / 60), c.revealProgress);

        std::optional<bool> revealedFlag;
        // The lambda takes its inputs as parameters because the closure dies at the end of this
        // statement, while the coroutine is still suspended and would lose any captures.
        [](WindowDragRestoreAnimator &a, std::optional<bool> *out) -> QCoro::Task<> {
            co_await a.reveal(Anchoring::pointer, 0);
            *out = true;
        }(animator, &revealedFlag);
        scheduler.advance(0.2);
        EXPECT_EQ(revealedFlag, true);
        EXPECT_FALSE(animator.isCovering());
        EXPECT_FALSE(animator.panel()->isVisible());
    }
}

TEST_F(WindowDragRestoreAnimatorTest, RevealWithoutMoveShowsTheRestoredSizeAndFadesAfterTheDelay)
{
    std::optional<bool> shown;
    startCover(motion({800, 600}), shown);
    scheduler.advance(0.1);
    ASSERT_EQ(shown, true);

    bool revealed = false;
    [](WindowDragRestoreAnimator &a, bool *out) -> QCoro::Task<> {
        co_await a.reveal(Anchoring::pointer, 0.1);
        *out = true;
    }(animator, &revealed);
    scheduler.advance(0.05);
    // Without a move the cover takes the restored size directly, and stays opaque while the 0.1 s
    // delay runs.
    EXPECT_EQ(animator.coverFrame()->size, (Size{800, 600}));
    EXPECT_EQ(animator.coverOpacity(), 1);
    scheduler.advance(0.11);
    // Now 0.16 s in, 0.06 s past the delay, so the fade is partly done. At 0.26 s it has ended.
    EXPECT_GT(animator.coverOpacity(), 0);
    EXPECT_LT(animator.coverOpacity(), 1);
    EXPECT_FALSE(revealed);
    scheduler.advance(0.1);
    EXPECT_TRUE(revealed);
    EXPECT_FALSE(animator.isCovering());
}

// Without a compositing manager a panel's translucency shows unblended (a darker copy): the cover
// stays opaque through the fade and goes at its end.
TEST_F(WindowDragRestoreAnimatorTest, WithoutACompositorTheCoverStaysOpaqueUntilTheFadesEnd)
{
    overlays.setCompositing(false);
    std::optional<bool> shown;
    startCover(motion({800, 600}), shown);
    scheduler.advance(0.1);
    ASSERT_EQ(shown, true);

    bool revealed = false;
    [](WindowDragRestoreAnimator &a, bool *out) -> QCoro::Task<> {
        co_await a.reveal(Anchoring::pointer, 0);
        *out = true;
    }(animator, &revealed);
    scheduler.advance(0.06);
    // The fade has run 0.06 s, a point where a composited cover is already translucent.
    EXPECT_TRUE(animator.isCovering());
    EXPECT_EQ(animator.coverOpacity(), 1);
    scheduler.advance(0.1);
    EXPECT_TRUE(revealed);
    EXPECT_FALSE(animator.isCovering());
    EXPECT_FALSE(animator.panel()->isVisible());
}

TEST_F(WindowDragRestoreAnimatorTest, EndsOnTheWatchdogANewCoverACancelOrLeavingTheScreen)
{
    std::optional<bool> shown;
    startCover(motion({800, 600}), shown);
    scheduler.advance(0.1);
    ASSERT_EQ(shown, true);
    // A reveal that never comes: the cover goes 3 s after it was shown.
    scheduler.advance(2.85);
    // 2.95 s after the cover was requested, so it has been on screen for less than 3 s.
    EXPECT_TRUE(animator.isCovering());
    scheduler.advance(0.1);
    EXPECT_FALSE(animator.isCovering());
    EXPECT_FALSE(animator.panel()->isVisible());

    // A newer cover ends the one on screen: its pending move answers false.
    startCover(motion({800, 600}), shown);
    scheduler.advance(0.1);
    ASSERT_EQ(shown, true);
    std::optional<bool> arrived;
    into(animator.move(Anchoring::pointer), &arrived);
    std::optional<bool> next;
    startCover(motion({800, 600}), next);
    // The old move is answered inside startCover, before the clock advances.
    EXPECT_EQ(arrived, false);
    scheduler.advance(0.1);
    EXPECT_EQ(next, true);

    // A cancel while the still is awaited makes that cover fail.
    animator.cancel();
    std::optional<bool> cancelled;
    startCover(motion({800, 600}), cancelled);
    // The still needs 0.02 s and no time has passed, so the cover is still waiting for it.
    animator.cancel();
    scheduler.advance(0.2);
    EXPECT_EQ(cancelled, false);
    EXPECT_FALSE(animator.isCovering());

    // The pointer carries the cover's centre off the screen.
    std::optional<bool> offScreen;
    startCover(motion({800, 600}), offScreen);
    scheduler.advance(0.1);
    ASSERT_EQ(offScreen, true);
    // The grab point is at half the cover's 960 points, so its centre heads for x = -1500, left of
    // the display.
    pointer = {-1500, 10};
    scheduler.advance(0.1);
    EXPECT_FALSE(animator.isCovering());
}

} // namespace
