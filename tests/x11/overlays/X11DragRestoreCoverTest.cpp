/*
 * Shows a plain red still as a cover at a fixed pointer, reveals it, and reads root pixels to
 * judge what is on the screen at each stage. Both cases run the same helper, once without a
 * compositor and once with one, because the shadow and fade checks hold only without. The helper
 * takes its reference pixels first, then prepares, covers and reveals in that order, and pumps
 * Qt's loop between steps so the coroutines can go on.
 */
#include "Features/Animations/Proxy/WindowDragRestoreAnimator.h"
#include "x11/overlays/X11DragRestoreReveal.h"
#include "x11/overlays/X11OverlayFixture.h"

#include <QImage>

#include <algorithm>
#include <vector>

using namespace Vorazar;

namespace {

QCoro::Task<std::optional<WindowDragRestoreStill>> redStill(std::uint32_t, Size size)
{
    QImage image(int(size.width), int(size.height), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    co_return WindowDragRestoreStill{image, size};
}

QCoro::Task<> showCover(WindowDragRestoreAnimator &animator, WindowDragRestorePreparation preparation,
                        WindowDragRestoreMotion motion, Point pointer, std::optional<bool> *shown)
{
    *shown = co_await animator.cover(std::move(preparation), motion, [pointer] { return pointer; });
}

class X11DragRestoreCoverTest : public X11OverlayFixture {
protected:
    void coverAndReveal(bool compositing);
};

TEST_F(X11DragRestoreCoverTest, WithoutACompositorOnlyTheCoverShowsAndItGoesAfterTheReveal) { coverAndReveal(false); }

TEST_F(X11DragRestoreCoverTest, WithACompositorTheCoverShowsAndGoesAfterTheReveal)
{
    if (const auto compositor = desktop().startCompositor(); !compositor)
        FAIL() << compositor.error().toStdString();
    coverAndReveal(true);
    // A fatal assertion inside the helper returns only from the helper, so the compositor is still
    // stopped before later cases use the shared desktop.
    ASSERT_TRUE(desktop().stopCompositor());
}

void X11DragRestoreCoverTest::coverAndReveal(bool compositing)
{
    WindowDragRestoreAnimator animator(*overlays, backend->displays(), scheduler, redStill);
    // The pointer (400, 300) less the grab point (200, 10) gives the cover's corner (200, 290).
    const auto motion = *WindowDragRestoreMotion::make({0, 0, 400, 300}, {200, 10}, {300, 200}, 0.2);
    const Point pointer{400, 300}; // the cover spans (200, 290) to (600, 590) on the root
    // A compositor that has just started shows black until its first paint of the grey root.
    if (compositing) {
        ASSERT_TRUE(pumpUntil([&] { return rootPixel(900, 700) != qRgb(0, 0, 0); }));
    }
    // Both references must be read before the cover shows. The second point lies 8 pixels below
    // the cover's bottom edge at 590, where a shadow would darken it.
    const QRgb outside = rootPixel(900, 700);
    const QRgb shadowSide = rootPixel(300, 598);

    animator.prepare(7, {400, 300});
    auto preparation = animator.takePreparation(7, {400, 300});
    ASSERT_TRUE(preparation);
    std::optional<bool> shown;
    showCover(animator, *preparation, motion, pointer, &shown);
    ASSERT_TRUE(pumpUntil([&] { return shown.has_value(); }));
    ASSERT_TRUE(*shown);
    ASSERT_TRUE(pumpUntil([&] { return rootPixel(400, 440) == qRgb(255, 0, 0); }));
    EXPECT_EQ(rootPixel(900, 700), outside);
    if (!compositing) {
        EXPECT_EQ(rootPixel(300, 598), shadowSide); // the shadow cannot blend without a compositor: left out
    }

    bool revealed = false;
    revealCover(animator, &revealed);
    // Sampled through the fade: without a compositor a translucent cover would show unblended,
    // a darker copy of the still; it shows the still or nothing.
    std::vector<QRgb> seen;
    // Each poll takes a sample before it looks at the flag, so the list also holds one from after
    // the reveal ended.
    EXPECT_TRUE(pumpUntil(
        [&] {
            seen.push_back(rootPixel(400, 440));
            return revealed;
        },
        std::chrono::seconds(3)));
    if (!compositing) {
        const auto other = std::ranges::find_if(seen, [&](QRgb c) { return c != qRgb(255, 0, 0) && c != outside; });
        EXPECT_EQ(other, seen.end()) << "a sample of " << seen.size() << " is " << std::hex
                                     << (other == seen.end() ? 0u : *other);
    }
    EXPECT_FALSE(animator.isCovering());
    EXPECT_TRUE(pumpUntil([&] { return rootPixel(400, 440) != qRgb(255, 0, 0); }, std::chrono::seconds(3)));
}

} // namespace
