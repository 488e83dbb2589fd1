#include "Core/Overlays/WindowAnimationPresentationBarrier.h"
#include "Core/Overlays/WindowProxyStagePanels.h"
#include "Shared/DevicePixels.h"
#include "support/AwaitTask.h"
#include "x11/overlays/X11OverlayFixture.h"
#include "x11/overlays/X11TestColours.h"
#include "x11/overlays/X11WindowUploads.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

using namespace Vorazar;

namespace {

// An opaque fill of one colour (a content that declares its shape, as the stage's do); counts its
// paints.
class X11PaintCountingFill final : public QWidget {
public:
    explicit X11PaintCountingFill(QColor colour)
    {
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, colour);
        setPalette(colours);
    }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

// A stage panel shown under a compositing manager, watched from the map on through root grabs: the
// screen never shows anything of it but its content over the desktop, and once the barrier passes
// the content is there.
class X11PanelFirstFrameTest : public X11OverlayFixture {
protected:
    void TearDown() override
    {
        if (overlays && overlays->isCompositing())
            (void)desktop().stopCompositor();
        X11OverlayFixture::TearDown();
    }

    // The root's pixels over `area` (root coordinates).
    QImage grab(QRect area)
    {
        auto reply = x().reply(xcb_get_image(x().xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, x().root(), std::int16_t(area.x()),
                                             std::int16_t(area.y()), std::uint16_t(area.width()),
                                             std::uint16_t(area.height()), ~0u),
                               xcb_get_image_reply);
        if (!reply || xcb_get_image_data_length(reply->get()) < area.width() * area.height() * 4)
            return {};
        const QImage view(xcb_get_image_data(reply->get()), area.width(), area.height(), area.width() * 4,
                          QImage::Format_RGB32);
        return view.copy();
    }

    // Opaque pixels of the window's own buffer outside `square`, once the window is viewable.
    std::optional<int> opaqueOutside(xcb_window_t window, QSize size, QRect square)
    {
        if (!viewable(window))
            return std::nullopt;
        auto reply = x().reply(xcb_get_image(x().xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                             std::uint16_t(size.width()), std::uint16_t(size.height()), ~0u),
                               xcb_get_image_reply);
        if (!reply || xcb_get_image_data_length(reply->get()) < size.width() * size.height() * 4)
            return std::nullopt;
        const auto *data = reinterpret_cast<const std::uint32_t *>(xcb_get_image_data(reply->get()));
        int count = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                count += !square.contains(x, y) && qAlpha(data[y * size.width() + x]) != 0;
        return count;
    }

    // Pixels of `image` that are neither white nor inside `square` red.
    static int strays(const QImage &image, QRect square)
    {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                count += pixel != white && !(square.contains(x, y) && pixel == red);
            }
        return count;
    }

    static QWidget *filled(QColor colour, QWidget *parent = nullptr)
    {
        auto *widget = new QWidget(parent);
        widget->setAutoFillBackground(true);
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, colour);
        widget->setPalette(palette);
        return widget;
    }

    // A clear content holding a red square, given in root pixels whatever Qt's scale.
    static QWidget *clearWithSquare(QRect square)
    {
        auto *content = new QWidget;
        filled(Qt::red, content)
            ->setGeometry(logicalCover(square, QGuiApplication::primaryScreen()->devicePixelRatio()));
        return content;
    }
};

TEST_F(X11PanelFirstFrameTest, AStagePanelShowsOnlyItsContentFromTheMapOnUnderACompositor)
{
    const QRect area(100, 100, 600, 450);
    const QRect square(200, 150, 100, 100);
    ButtonWatcher desk(x(), Rect(area.x() - 50, area.y() - 50, area.width() + 100, area.height() + 100));
    if (const auto compositor = desktop().startCompositor(); !compositor)
        FAIL() << compositor.error().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return overlays->isCompositing(); }));
    ASSERT_TRUE(pumpUntil([&] { return grab(area).pixel(5, 5) == white; }));

    // Shown once with opaque content elsewhere, then taken down and handed out again for the
    // area, as the pool does: nothing of its earlier buffers may reach the screen.
    auto panel = WindowProxyStagePanels::makeConfiguredPanel(*overlays, WindowProxyStageRole::visual,
                                                             cocoa({0, 0, 1440, 900}), std::nullopt);
    // Warmed as the pool warms it: mapped once invisibly at the screen's size.
    panel->setAlphaValue(0);
    panel->orderOnceInvisibly();
    panel->setAlphaValue(1);
    // Its open probe gone: the compositor shows it whole.
    ASSERT_TRUE(pumpUntil([&] { return viewable(panel->windowNumber()) && !showing(panel->windowNumber()); }));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) {
            panel->setFrame(cocoa({0, 0, 800, 600}));
            panel->setContentWidget(filled(Qt::blue));
            panel->orderFrontRegardless();
            panel->markContentChanged();
            ASSERT_TRUE(pumpUntil([&] { return panel->hasPresentation(); }));
            ASSERT_TRUE(pumpUntil([&] { return grab(area).pixel(5, 5) == blue; }));
            panel->orderOut();
            ASSERT_TRUE(pumpUntil([&] { return grab(area).pixel(5, 5) == white; }));
        }

        panel->setFrame(cocoa(Rect(area.x(), area.y(), area.width(), area.height())), false);
        panel->setContentWidget(clearWithSquare(square));
        panel->markContentChanged();
        panel->orderFrontRegardless();
        // Read before Qt handles anything: what the window holds from the map until its first paint.
        std::optional<int> opaque;
        waitUntil([&] { return (opaque = opaqueOutside(panel->windowNumber(), area.size(), square)).has_value(); },
                  std::chrono::seconds(5), [&](std::chrono::milliseconds) { x().flush(); });
        ASSERT_TRUE(opaque.has_value());
        EXPECT_EQ(opaque, 0) << "the buffer the compositor first takes is clear";
        // Bounded by 10 s: what is shown up to the pass, not how fast a loaded machine shows it.
        WindowAnimationPresentationBarrier barrier(scheduler, 10);
        std::optional<bool> result;
        into(barrier.wait(
                 *panel, [] { return true; }, [&] { return panel->hasPresentation(); }),
             &result);
        int worst = 0;
        ASSERT_TRUE(pumpUntil(
            [&] {
                if (!result) // every screen state up to the barrier's pass
                    worst = std::max(worst, strays(grab(area), square));
                return result.has_value();
            },
            std::chrono::seconds(12))); // the barrier's bound, and more
        ASSERT_EQ(result, true);
        const QImage presented = grab(area);
        EXPECT_EQ(worst, 0) << "the desktop shows only the panel's content while it comes up";
        EXPECT_EQ(strays(presented, square), 0) << "nothing but the content once presented";
        EXPECT_EQ(presented.pixel(square.center()), red) << "the content is on screen once presented";
        panel->orderOut();
        ASSERT_TRUE(pumpUntil([&] { return grab(area).pixel(5, 5) == white; }));
    }
}

// A warmed stage panel handed new content and shown paints it once and sends its pixels to the
// server once, whole, before its first frame; shown again unchanged it paints nothing and sends
// them once more. Under a compositing manager (where the panel grows from an empty shape once its
// open probe is gone, and the server clears what it grows by) and without one. Without one, the
// first show of a panel warmed with an empty shape is also Qt's first exposure of its window,
// which Qt flushes twice: that one send is not counted.
TEST_F(X11PanelFirstFrameTest, AShownStagePanelIsPaintedAndSentOnceBeforeItsFirstFrame)
{
    X11WindowUploads uploads;
    ASSERT_TRUE(uploads.start(desktop().displayName()));
    const QRect area(100, 100, 600, 450);
    for (const bool composited : {true, false}) {
        SCOPED_TRACE(composited ? "composited" : "not composited");
        if (composited) {
            if (const auto compositor = desktop().startCompositor(); !compositor)
                FAIL() << compositor.error().toStdString();
            ASSERT_TRUE(pumpUntil([&] { return overlays->isCompositing(); }));
        }
        auto panel = WindowProxyStagePanels::makeConfiguredPanel(
            *overlays, WindowProxyStageRole::visual, cocoa(Rect(area.x(), area.y(), area.width(), area.height())),
            std::nullopt);
        panel->setAlphaValue(0);
        panel->orderOnceInvisibly();
        panel->setAlphaValue(1);
        const auto window = xcb_window_t(panel->windowNumber());
        ASSERT_TRUE(pumpUntil([&] { return viewable(window) && !showing(window); }));
        auto *content = new X11PaintCountingFill(Qt::red);
        for (const bool fresh : {true, false}) {
            SCOPED_TRACE(fresh ? "new content" : "shown again");
            uploads.watch(window);
            content->paints = 0;
            if (fresh) {
                panel->setContentWidget(content);
                panel->markContentChanged();
            }
            panel->orderFrontRegardless();
            WindowAnimationPresentationBarrier barrier(scheduler, 10);
            std::optional<bool> result;
            into(barrier.wait(
                     *panel, [] { return true; }, [&] { return panel->hasPresentation(); }),
                 &result);
            ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }, std::chrono::seconds(12)));
            ASSERT_EQ(result, true);
            EXPECT_EQ(content->paints, fresh ? 1 : 0);
            if (composited || !fresh) {
                EXPECT_EQ(uploads.area(), std::int64_t(area.width()) * area.height())
                    << uploads.requests() << " requests; the panel's area once is all";
            }
            EXPECT_EQ(rootPixel(area.center().x(), area.center().y()), red);
            panel->orderOut();
            ASSERT_TRUE(pumpUntil([&] { return rootPixel(area.center().x(), area.center().y()) != red; }));
        }
        panel.reset();
        if (composited) {
            ASSERT_TRUE(desktop().stopCompositor());
            ASSERT_TRUE(pumpUntil([&] { return !overlays->isCompositing(); }));
        }
    }
}

} // namespace
