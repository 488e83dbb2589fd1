#include "Platform/CaptureExclusions.h"
#include "Platform/X11/X11PixelFormat.h"
#include "Platform/X11/X11ScreenCapture.h"
#include "Platform/X11/X11SegmentPool.h"
#include "Platform/X11/X11WindowState.h"
#include "support/AwaitTask.h"
#include "x11/X11TestDesktop.h"
#include "x11/X11XtermColour.h"

#include <QCoreApplication>

#include <functional>

#include <gtest/gtest.h>

using namespace Vorazar;
using Platform::CaptureError;
using Platform::ContentFilter;

TEST(X11PixelFormatTest, ConvertsByVisual)
{
    // RGB565, least significant byte first: pure red, pure green, pure blue, white.
    const std::uint8_t rgb565[] = {0x00, 0xf8, 0xe0, 0x07, 0x1f, 0x00, 0xff, 0xff};
    const QImage small = x11Image(
        rgb565, 4, 1, 8,
        X11PixelFormat{.depth = 16, .bitsPerPixel = 16, .redMask = 0xf800, .greenMask = 0x07e0, .blueMask = 0x001f});
    ASSERT_FALSE(small.isNull());
    EXPECT_EQ(small.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(small.pixel(1, 0), qRgb(0, 255, 0));
    EXPECT_EQ(small.pixel(2, 0), qRgb(0, 0, 255));
    EXPECT_EQ(small.pixel(3, 0), qRgb(255, 255, 255));

    // 32 bits, most significant byte first: 0x00336699 arrives as 00 33 66 99.
    const std::uint8_t msb[] = {0x00, 0x33, 0x66, 0x99, 0x00, 0x00, 0x00, 0x00};
    const QImage big = x11Image(msb, 1, 2, 4, X11PixelFormat{.msbFirst = true});
    ASSERT_FALSE(big.isNull());
    EXPECT_EQ(big.pixel(0, 0), qRgb(0x33, 0x66, 0x99));

    // The common case: least significant byte first, the pad byte made opaque; ARGB keeps alpha.
    const std::uint8_t lsb[] = {0x99, 0x66, 0x33, 0x00};
    const QImage rgb = x11Image(lsb, 1, 1, 4, X11PixelFormat{});
    EXPECT_EQ(rgb.format(), QImage::Format_RGB32);
    EXPECT_EQ(rgb.pixel(0, 0), qRgb(0x33, 0x66, 0x99));
    const std::uint8_t argb[] = {0x10, 0x20, 0x30, 0x80};
    const QImage alpha = x11Image(argb, 1, 1, 4, X11PixelFormat{.depth = 32, .hasAlpha = true});
    EXPECT_EQ(alpha.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(qAlpha(alpha.pixel(0, 0)), 0x80);

    EXPECT_TRUE(x11Image(lsb, 2, 1, 4, X11PixelFormat{}).isNull()); // rows shorter than the width
}

TEST(X11PixelFormatTest, MakesPadBytesOpaqueInRunsOfAnyLength)
{
    // Whole vector steps, a tail, and both; the pixel past the run stays as it was.
    for (const std::size_t count :
         {std::size_t(0), std::size_t(1), std::size_t(15), std::size_t(16), std::size_t(17), std::size_t(35)}) {
        std::vector<std::uint32_t> pixels(count + 1);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = 0x00123456u + std::uint32_t(i);
        X11SegmentPool::makeOpaque(reinterpret_cast<uchar *>(pixels.data()), count);
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_EQ(pixels[i], 0xff123456u + std::uint32_t(i)) << count << " pixels, at " << i;
        EXPECT_EQ(pixels[count], 0x00123456u + std::uint32_t(count)) << count << " pixels";
    }
}

namespace {

constexpr QRgb rootColor = 0xff884422;

// Whether every pixel's top byte, as stored, is opaque: QImage::pixel() masks it for RGB32, but a
// painter copies it as it is, so a pad byte the server left at 0 would paint as transparent.
bool storedOpaque(const QImage &image)
{
    if (image.depth() != 32)
        return false;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const std::uint32_t *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] >> 24) != 0xff)
                return false;
    }
    return true;
}

class X11ScreenCaptureTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        auto started = desktop.start();
        ASSERT_TRUE(started) << started.error().toStdString();
        ASSERT_TRUE(desktop.run(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("#884422")}));
        if (GetParam()) {
            auto compositor = desktop.startCompositor();
            ASSERT_TRUE(compositor) << compositor.error().toStdString();
        }
        auto term = desktop.startXterm({QStringLiteral("-bg"), QStringLiteral("#336699"), QStringLiteral("-geometry"),
                                        QStringLiteral("60x20+100+100")});
        ASSERT_TRUE(term) << term.error().toStdString();
        xterm = *term;
        auto clock = desktop.startXclock({300, 250, 200, 150});
        ASSERT_TRUE(clock) << clock.error().toStdString();
        xclock = *clock;
        capture = std::make_unique<X11ScreenCapture>(X11ScreenCapture::Options{.displayName = desktop.displayName()},
                                                     &exclusions);
        ASSERT_TRUE(capture->start());
        ASSERT_TRUE(capture->isAvailable());
    }

    Platform::ShareableContent listing()
    {
        auto content = await(capture->shareableContent({}));
        EXPECT_TRUE(content && content->has_value());
        return content && content->has_value() ? **content : Platform::ShareableContent{};
    }

    Platform::ShareableWindow entry(const Platform::ShareableContent &content, xcb_window_t window)
    {
        for (const auto &w : content.windows)
            if (w.windowID == window)
                return w;
        ADD_FAILURE() << "window not listed: " << desktop.describeWindows().toStdString();
        return {};
    }

    Platform::CaptureResult<QImage> still(ContentFilter filter, Platform::StreamConfiguration configuration)
    {
        auto result = await(capture->captureImage(filter, configuration, Platform::CapturePriority::userInitiated, {}));
        return result.value_or(std::unexpected(CaptureError::failed));
    }

    static Platform::StreamConfiguration canvas(int width, int height, bool scalesToFit)
    {
        Platform::StreamConfiguration configuration;
        configuration.width = width;
        configuration.height = height;
        configuration.scalesToFit = scalesToFit;
        configuration.preservesAspectRatio = false;
        return configuration;
    }

    X11TestDesktop desktop;
    Platform::CaptureExclusions exclusions;
    X11TestClient xterm;
    X11TestClient xclock;
    std::unique_ptr<X11ScreenCapture> capture;
};

} // namespace

TEST_P(X11ScreenCaptureTest, WindowAndDisplayStills)
{
    const auto content = listing();
    const auto term = entry(content, xterm.window);
    const auto clock = entry(content, xclock.window);
    ASSERT_TRUE(term.isOnScreen);
    EXPECT_GT(term.ownerProcessIdentifier, 0);
    ASSERT_FALSE(content.displays.isEmpty());
    const Rect covered = term.frame.intersection(clock.frame);
    ASSERT_FALSE(covered.isEmpty()) << desktop.describeWindows().toStdString();
    // Inside the xterm's client area and under the clock: below the clock's title bar, above
    // the xterm's bottom edge.
    const Point under{covered.midX(), std::min(covered.minY() + 40, term.frame.maxY() - 15)};
    const int w = int(term.frame.width()), h = int(term.frame.height());

    auto plain = still(ContentFilter::desktopIndependentWindow(term, 1), canvas(w, h, false));
    ASSERT_TRUE(plain) << Platform::toString(plain.error()).toStdString();
    EXPECT_EQ(plain->size(), QSize(w, h));
    EXPECT_EQ(plain->pixel(int(under.x - term.frame.minX()), int(under.y - term.frame.minY())), xtermColor);
    EXPECT_EQ(plain->pixel(w - 10, h - 15), xtermColor);
    EXPECT_TRUE(storedOpaque(*plain));

    // A 64-point margin: the outer frame inside a transparent border.
    auto padded = still(ContentFilter::desktopIndependentWindow(term, 1), canvas(w + 128, h + 128, false));
    ASSERT_TRUE(padded);
    EXPECT_EQ(qAlpha(padded->pixel(63, 64 + h / 2)), 0);
    EXPECT_EQ(qAlpha(padded->pixel(64, 64 + h / 2)), 255);
    EXPECT_EQ(qAlpha(padded->pixel(64 + w, 64 + h / 2)), 0);
    EXPECT_EQ(padded->pixel(64 + w - 10, 64 + h - 15), xtermColor);

    // The display: the xterm where it shows; without it, the root's colour there.
    const auto display = content.displays.front();
    const auto full = canvas(int(display.frame.width()), int(display.frame.height()), true);
    const QPoint open(int(term.frame.minX()) + 10, int(term.frame.maxY()) - 15);
    auto shown = still(ContentFilter::displayExcludingWindows(display, {}), full);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pixel(open), xtermColor);
    // What an uncovered part of the screen shows: the root's colour, or a compositor's own
    // background where one paints the root.
    const QRgb background = shown->pixel(5, int(display.frame.height()) - 5);
    if (!GetParam()) {
        EXPECT_EQ(background, rootColor);
    }

    EXPECT_TRUE(storedOpaque(*shown));
    auto without = still(ContentFilter::displayExcludingWindows(display, {xterm.window}), full);
    ASSERT_TRUE(without);
    EXPECT_TRUE(storedOpaque(*without));
    EXPECT_EQ(without->pixel(open), background);
    EXPECT_NE(without->pixel(int(under.x), int(under.y)), xtermColor); // the clock shows there

    // An excluded window over the xterm is in neither still; the listing leaves it out too.
    exclusions.insert(xclock.window);
    EXPECT_FALSE(listing().windows.contains(clock));
    auto clockGone = still(ContentFilter::displayExcludingWindows(display, {}), full);
    ASSERT_TRUE(clockGone);
    EXPECT_EQ(clockGone->pixel(int(under.x), int(under.y)), xtermColor);
    auto bothGone = still(ContentFilter::displayExcludingWindows(display, {xterm.window}), full);
    ASSERT_TRUE(bothGone);
    EXPECT_EQ(bothGone->pixel(int(under.x), int(under.y)), background);
    EXPECT_EQ(still(ContentFilter::desktopIndependentWindow(clock, 1), canvas(10, 10, true)),
              std::unexpected(CaptureError::windowNotFound));
}

// The second still of a window reuses what the first learned of it; a move and a resize in
// between (here a larger one, where the old area still fits) give the window as it is now, and a minimized window is no longer captured.
TEST_P(X11ScreenCaptureTest, StillsFollowTheWindowAfterItMovesAndResizes)
{
    const auto before = entry(listing(), xterm.window);
    const int w = int(before.frame.width()), h = int(before.frame.height());
    auto first = still(ContentFilter::desktopIndependentWindow(before, 1), canvas(w, h, false));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), QSize(w, h));

    X11Requests::moveResize(desktop.connection(), xterm.window, Point{400, 300}, Size{560, 420});
    desktop.connection().flush();
    Platform::ShareableWindow after = before;
    for (int i = 0; i < 200 && (after.frame.origin == before.frame.origin || after.frame.size == before.frame.size);
         ++i)
        after = entry(listing(), xterm.window);
    ASSERT_NE(after.frame.size, before.frame.size) << desktop.describeWindows().toStdString();
    const int w2 = int(after.frame.width()), h2 = int(after.frame.height());
    auto second = still(ContentFilter::desktopIndependentWindow(after, 1), canvas(w2, h2, false));
    ASSERT_TRUE(second) << Platform::toString(second.error()).toStdString();
    EXPECT_EQ(second->size(), QSize(w2, h2));
    // Opaque to its corners (no margin from the old, larger area) and the xterm's own colour inside.
    EXPECT_EQ(qAlpha(second->pixel(w2 - 1, h2 - 1)), 255);
    EXPECT_EQ(second->pixel(w2 - 10, h2 - 15), xtermColor);

    X11Requests::iconify(desktop.connection(), X11Atoms::intern(desktop.connection()), xterm.window);
    desktop.connection().flush();
    bool hidden = false;
    for (int i = 0; i < 100 && !hidden; ++i)
        hidden = !entry(listing(), xterm.window).isOnScreen;
    ASSERT_TRUE(hidden);
    EXPECT_EQ(still(ContentFilter::desktopIndependentWindow(after, 1), canvas(w2, h2, false)),
              std::unexpected(CaptureError::windowNotFound));
}

// A window captured again and again while it changes: after a move, a resize, an unmap and map,
// and the window manager framing it anew (the old frame destroyed), every still shows what the
// display shows at the window's listed frame, at that frame's size.
TEST_P(X11ScreenCaptureTest, RepeatedStillsShowTheWindowThroughEveryChange)
{
    const auto content = listing();
    ASSERT_FALSE(content.displays.isEmpty());
    const auto display = content.displays.front();
    const auto full = canvas(int(display.frame.width()), int(display.frame.height()), true);
    // True once the listing agrees with `listed` and two stills of the window in a row match
    // the display there, pixel for pixel.
    const auto showsAsDisplayed = [&](const std::function<bool(const Platform::ShareableWindow &)> &listed) {
        const auto windows = listing().windows;
        const auto found =
            std::find_if(windows.begin(), windows.end(), [&](const auto &w) { return w.windowID == xterm.window; });
        if (found == windows.end() || !found->isOnScreen || !listed(*found))
            return false;
        const Platform::ShareableWindow window = *found;
        const QRect frame(int(window.frame.minX()), int(window.frame.minY()), int(window.frame.width()),
                          int(window.frame.height()));
        auto shown = still(ContentFilter::displayExcludingWindows(display, {}), full);
        if (!shown)
            return false;
        for (int i = 0; i < 2; ++i) {
            auto image =
                still(ContentFilter::desktopIndependentWindow(window, 1), canvas(frame.width(), frame.height(), false));
            if (!image || image->size() != frame.size())
                return false;
            for (int y = 0; y < frame.height(); ++y)
                for (int x = 0; x < frame.width(); ++x)
                    if (image->pixel(x, y) != shown->pixel(frame.x() + x, frame.y() + y))
                        return false;
        }
        return true;
    };
    const auto frameOf = [&] {
        xcb_connection_t *c = desktop.connection().xcb();
        xcb_window_t window = xterm.window;
        for (int depth = 0; depth < 16; ++depth) {
            auto tree = desktop.connection().reply(xcb_query_tree(c, window), xcb_query_tree_reply);
            if (!tree || (*tree)->parent == desktop.connection().root())
                return window;
            window = (*tree)->parent;
        }
        return window;
    };

    // Clear of the clock, so the display shows all of it.
    X11Requests::moveResize(desktop.connection(), xterm.window, Point{560, 60}, Size{400, 300});
    desktop.connection().flush();
    Rect before;
    ASSERT_TRUE(desktop.waitUntil([&] {
        return showsAsDisplayed([&](const auto &w) {
            before = w.frame;
            return w.frame.minX() >= 500;
        });
    })) << desktop.describeWindows().toStdString();

    X11Requests::moveResize(desktop.connection(), xterm.window, Point{600, 120}, std::nullopt);
    desktop.connection().flush();
    EXPECT_TRUE(desktop.waitUntil([&] {
        return showsAsDisplayed(
            [&](const auto &w) { return w.frame.origin != before.origin && w.frame.size == before.size; });
    })) << "moved";

    X11Requests::moveResize(desktop.connection(), xterm.window, std::nullopt, Size{480, 200});
    desktop.connection().flush();
    EXPECT_TRUE(desktop.waitUntil([&] {
        return showsAsDisplayed([&](const auto &w) { return w.frame.height() < before.height(); });
    })) << "resized";
    const auto shrunk = entry(listing(), xterm.window);

    X11Requests::iconify(desktop.connection(), X11Atoms::intern(desktop.connection()), xterm.window);
    desktop.connection().flush();
    ASSERT_TRUE(desktop.waitUntil([&] { return !entry(listing(), xterm.window).isOnScreen; }));
    EXPECT_EQ(still(ContentFilter::desktopIndependentWindow(shrunk, 1), canvas(10, 10, false)),
              std::unexpected(CaptureError::windowNotFound));
    X11Requests::activate(desktop.connection(), xterm.window);
    desktop.connection().flush();
    EXPECT_TRUE(desktop.waitUntil([&] { return showsAsDisplayed([](const auto &) { return true; }); }))
        << "mapped again";

    // Withdrawn (ICCCM: unmapped, and told to the root), the window manager gives the window back
    // to the root and destroys its frame; mapped again, it gets a new one.
    const xcb_window_t oldFrame = frameOf();
    ASSERT_NE(oldFrame, xterm.window);
    xcb_connection_t *c = desktop.connection().xcb();
    xcb_unmap_window(c, xterm.window);
    xcb_unmap_notify_event_t withdrawn{};
    withdrawn.response_type = XCB_UNMAP_NOTIFY;
    withdrawn.event = desktop.connection().root();
    withdrawn.window = xterm.window;
    xcb_send_event(c, 0, desktop.connection().root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&withdrawn));
    desktop.connection().flush();
    ASSERT_TRUE(desktop.waitUntil([&] { return frameOf() == xterm.window; }))
        << desktop.describeWindows().toStdString();
    xcb_map_window(c, xterm.window);
    desktop.connection().flush();
    EXPECT_TRUE(desktop.waitUntil([&] {
        return frameOf() != xterm.window && showsAsDisplayed([](const auto &) { return true; });
    })) << "framed anew";
    EXPECT_FALSE(desktop.connection().reply(xcb_query_tree(c, oldFrame), xcb_query_tree_reply)) << "old frame kept";
}

TEST_P(X11ScreenCaptureTest, MinimizedWindowIsNotOnScreen)
{
    X11Requests::iconify(desktop.connection(), X11Atoms::intern(desktop.connection()), xterm.window);
    desktop.connection().flush();
    bool hidden = false;
    for (int i = 0; i < 100 && !hidden; ++i)
        hidden = !entry(listing(), xterm.window).isOnScreen;
    EXPECT_TRUE(hidden);
}

TEST_P(X11ScreenCaptureTest, WindowListOfOneWindowIsReadOnTheWorker)
{
    using namespace Platform::WindowListOption;
    const Platform::ShareableWindow listed = entry(listing(), xclock.window);
    auto read = await(capture->copyWindowList(includingWindow | excludeDesktopElements, xclock.window));
    ASSERT_TRUE(read && *read);
    ASSERT_EQ((*read)->size(), 1);
    const Platform::WindowServerWindow &window = (*read)->front();
    EXPECT_EQ(window.number, std::int64_t(xclock.window));
    EXPECT_EQ(window.bounds, listed.frame);
    EXPECT_EQ(window.ownerProcessIdentifier, std::int64_t(listed.ownerProcessIdentifier));

    // A window that is no client is not listed.
    auto none = await(capture->copyWindowList(includingWindow | excludeDesktopElements, desktop.connection().root()));
    ASSERT_TRUE(none && *none);
    EXPECT_TRUE((*none)->isEmpty());
}

// Stills are read into shared memory and handed over without a copy: each keeps its own pixels
// while later stills are read (more of them held at once than there are segments to lend), and
// after the capture itself is gone.
TEST_P(X11ScreenCaptureTest, HeldStillsKeepTheirPixelsWhileLaterStillsAreRead)
{
    const auto content = listing();
    const auto term = entry(content, xterm.window);
    ASSERT_FALSE(content.displays.isEmpty());
    const auto display = content.displays.front();
    const int w = int(term.frame.width()), h = int(term.frame.height());
    const QPoint inTerm(w - 10, h - 15);
    const QPoint termOnDisplay(int(term.frame.minX()) + 10, int(term.frame.maxY()) - 15);
    const QPoint rootOnDisplay(5, int(display.frame.height()) - 5);
    const auto full = canvas(int(display.frame.width()), int(display.frame.height()), true);

    std::vector<QImage> windows, displays;
    for (int i = 0; i < 5; ++i) {
        auto window = still(ContentFilter::desktopIndependentWindow(term, 1), canvas(w, h, false));
        ASSERT_TRUE(window) << Platform::toString(window.error()).toStdString();
        windows.push_back(*window);
        // The display without the xterm: the root's colour where the xterm is.
        auto shown = still(ContentFilter::displayExcludingWindows(display, {xterm.window}), full);
        ASSERT_TRUE(shown) << Platform::toString(shown.error()).toStdString();
        displays.push_back(*shown);
    }
    const QRgb background = displays.front().pixel(rootOnDisplay);
    if (!GetParam()) {
        EXPECT_EQ(background, rootColor);
    }
    const auto holdTheirOwn = [&] {
        for (const QImage &window : windows) {
            EXPECT_EQ(window.pixel(inTerm), xtermColor);
            EXPECT_EQ(qAlpha(window.pixel(0, 0)), 255);
        }
        for (const QImage &shown : displays) {
            EXPECT_EQ(shown.pixel(termOnDisplay), background);
            EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 255);
        }
    };
    holdTheirOwn();
    capture.reset();
    holdTheirOwn();
}

// Captures queued behind one another when the capture goes away: each ends, cancelled unless the
// worker got to it, on the main thread before the capture is gone; none is left waiting, even
// when the event loop never turns again.
TEST_P(X11ScreenCaptureTest, JobsQueuedWhenTheCaptureGoesAwayEndCancelled)
{
    constexpr int count = 12;
    std::vector<std::optional<Platform::CaptureResult<QImage>>> results(count);
    auto runner = [](QCoro::Task<Platform::CaptureResult<QImage>> task,
                     std::optional<Platform::CaptureResult<QImage>> *out) -> QCoro::Task<> {
        *out = co_await std::move(task);
    };
    const auto content = listing();
    ASSERT_FALSE(content.displays.isEmpty());
    const ContentFilter display = ContentFilter::displayExcludingWindows(content.displays.front(), {});
    for (auto &result : results)
        runner(capture->captureImage(display, canvas(1440, 900, false), Platform::CapturePriority::utility, {}),
               &result);
    capture.reset();
    const auto ended = [&] { return std::ranges::all_of(results, [](const auto &r) { return r.has_value(); }); };
    ASSERT_TRUE(ended());
    EXPECT_EQ(*results.back(), std::unexpected(CaptureError::cancelled));
}

INSTANTIATE_TEST_SUITE_P(Compositor, X11ScreenCaptureTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "WithXcompmgr" : "WithoutCompositor"; });

TEST(X11ScreenCaptureAvailabilityTest, WithoutCompositeNothingCanBeCaptured)
{
    X11TestDesktop desktop(
        X11TestDesktopOptions{.serverArguments = {QStringLiteral("-extension"), QStringLiteral("Composite")}});
    auto started = desktop.start();
    ASSERT_TRUE(started) << started.error().toStdString();
    EXPECT_FALSE(X11ScreenCapture::compositeAvailable(desktop.displayName()));
    X11ScreenCapture capture({.displayName = desktop.displayName()});
    ASSERT_TRUE(capture.start());
    EXPECT_FALSE(capture.isAvailable());
    auto result = await(capture.captureImage(ContentFilter{}, {}, Platform::CapturePriority::utility, {}));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::unexpected(CaptureError::unavailable));
    capture.stop();
    capture.stop();
}
