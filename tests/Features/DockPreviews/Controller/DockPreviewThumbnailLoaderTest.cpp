/*
 * Runs the thumbnail loader on a virtual clock with a scripted capture, so request order,
 * concurrency and refresh timing can be checked exactly. A test makes a loader from the fixture,
 * hands start() the windows, a model and a scroll state, then advances the scheduler. Captures
 * note their window's title, sleep and return a result, and the test compares those notes with
 * what the loader and model report. No capture finishes until the clock moves, so checks placed
 * right after start() or prioritize() see requests only.
 */
#include "Features/DockPreviews/Controller/DockPreviewThumbnailLoader.h"

#include "Core/Previews/WindowListOverlayModel.h"
#include "Features/DockPreviews/DockPreviewScrollState.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

WindowDescriptor loaderWindow(int number, bool capturable = true)
{
    WindowDescriptor w;
    w.id = WindowDescriptor::identifier(7, std::uint32_t(number));
    w.processIdentifier = 7;
    w.appName = QStringLiteral("Loader App");
    w.title = QStringLiteral("Window %1").arg(number);
    // An unset windowID is what makes a window uncapturable. Number 0 is still a number:
    // loaderWindows() starts there, and "Window 0" is captured like the others.
    if (capturable)
        w.windowID = std::uint32_t(number);
    return w;
}

QList<WindowDescriptor> loaderWindows(int count)
{
    QList<WindowDescriptor> windows;
    for (int i = 0; i < count; ++i)
        windows.append(loaderWindow(i));
    return windows;
}

QImage loaderImage()
{
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    return image;
}

// Every capture takes 0.1 s on the virtual clock and ends as scripted (an image by default).
class DockPreviewThumbnailLoaderTest : public ::testing::Test {
protected:
    // The loader keeps a reference to the fixture through the lambda, so it must not outlive it;
    // tests hold it in a local, which goes first.
    std::unique_ptr<DockPreviewThumbnailLoader> makeLoader(int bound)
    {
        return std::make_unique<DockPreviewThumbnailLoader>(
            bound, DockPreviewThumbnailLoader::sleeping(scheduler),
            [this](WindowDescriptor window) { return capture(std::move(window)); });
    }

    // Taken by value because the title is read again after the suspension, when a referenced
    // argument could be gone.
    QCoro::Task<WindowThumbnailCaptureResult> capture(WindowDescriptor window)
    {
        // Noted before the first suspension, so a request shows up in `requested` as soon as the
        // loader makes it, without advancing the clock.
        requested.append(window.title);
        ++inFlight;
        maximumInFlight = std::max(maximumInFlight, inFlight);
        co_await scheduler.sleep(0.1);
        --inFlight;
        // Looked up after the sleep, so a result scripted while the capture is out still applies
        // to it.
        co_return results.value(window.title, WindowThumbnailCaptureResult::fromImage(loaderImage()));
    }

    // All eight cards in view.
    static DockPreviewScrollState wideState(int count) { return DockPreviewScrollState(count, 4000, 0); }

    VirtualScheduler scheduler{1.0};
    std::shared_ptr<WindowListOverlayModel> model = std::make_shared<WindowListOverlayModel>();
    QStringList requested;
    // Scripted results by window title; a title not entered here yields the blue image.
    QHash<QString, WindowThumbnailCaptureResult> results;
    int inFlight = 0;
    int maximumInFlight = 0;
};

// A bound of zero or less is raised to one, since a loader allowed no captures could never start
// any.
TEST_F(DockPreviewThumbnailLoaderTest, ABoundBelowOneAllowsOneCapture)
{
    for (int bound : {0, -3, 1})
        EXPECT_EQ(makeLoader(bound)->maximumConcurrentCaptures(), 1) << bound;
    EXPECT_EQ(makeLoader(3)->maximumConcurrentCaptures(), 3);
}

TEST_F(DockPreviewThumbnailLoaderTest, VisibleCardsGoFirstThreeAtATimeAndEachFinishStartsTheNext)
{
    auto loader = makeLoader(3);
    const QList<WindowDescriptor> windows = loaderWindows(8);
    model->windows = windows;
    // Nothing cached is passed in, so the thumbnails counted below come from captures alone.
    model->installCachedThumbnails({}, {}, windows);
    loader->start(windows, model, wideState(8));
    EXPECT_EQ(requested, (QStringList{"Window 0", "Window 1", "Window 2"}));
    EXPECT_EQ(loader->inFlightCount(), 3);

    scheduler.advance(0.1);
    EXPECT_EQ(requested.mid(3), (QStringList{"Window 3", "Window 4", "Window 5"}));
    EXPECT_EQ(loader->inFlightCount(), 3);
    EXPECT_EQ(model->thumbnails.value().size(), 3);
    // Three at a time, eight windows take three rounds: 0 to 2 at 0 s, 3 to 5 at 0.1 s, 6 and 7 at
    // 0.2 s. The last two finish at 0.3 s, which this step reaches.
    scheduler.advance(0.2);
    EXPECT_EQ(requested.size(), 8);
    EXPECT_EQ(maximumInFlight, 3);
    EXPECT_EQ(model->thumbnails.value().size(), 8);
    EXPECT_TRUE(model->thumbnailLoadingIDs.value().isEmpty());
    EXPECT_EQ(loader->inFlightCount(), 0);
}

TEST_F(DockPreviewThumbnailLoaderTest, AWindowWithoutNumberIsCompletedAndNeverCaptured)
{
    auto loader = makeLoader(3);
    const QList<WindowDescriptor> windows{loaderWindow(0, false), loaderWindow(1)};
    loader->start(windows, model, wideState(2));
    // Completed already at start, before any time passes, so the window does not wait for a
    // capture that cannot happen.
    EXPECT_TRUE(loader->completedIDs().contains(windows[0].id));
    EXPECT_EQ(requested, QStringList{"Window 1"});
    scheduler.advance(2.5); // a refresh pass asks again, still not for the first
    EXPECT_FALSE(requested.contains("Window 0"));
}

TEST_F(DockPreviewThumbnailLoaderTest, ResultsAfterStopOrANewStartAreDropped)
{
    auto loader = makeLoader(3);
    const QList<WindowDescriptor> windows = loaderWindows(2);
    model->windows = windows;
    loader->start(windows, model, wideState(2));
    loader->stop();
    // Both captures end at 0.1 s, after stop(); their images must not reach the model.
    scheduler.advance(0.2);
    EXPECT_TRUE(model->thumbnails.value().isEmpty());
    EXPECT_EQ(loader->inFlightCount(), 0);
    EXPECT_FALSE(loader->isRefreshing());

    auto second = std::make_shared<WindowListOverlayModel>();
    second->windows = windows;
    loader->start(windows, model, wideState(2));
    scheduler.advance(0.05);
    loader->start(windows, second, wideState(2)); // the first session's captures are still out
    // Now 0.11 s after the first start and 0.06 s after the second: the old captures have ended,
    // the new ones have not.
    scheduler.advance(0.06);
    EXPECT_TRUE(model->thumbnails.value().isEmpty()) << "the first session's results are dropped";
    // At 0.11 s into the second session both of its captures must be done. That works only if both
    // began at once, so the two old captures do not use up places under the bound of three.
    scheduler.advance(0.05);
    EXPECT_EQ(second->thumbnails.value().size(), 2);
}

TEST_F(DockPreviewThumbnailLoaderTest, ADeferredWindowWaitsForTheNextPrioritizeOrPass)
{
    auto loader = makeLoader(3);
    const QList<WindowDescriptor> windows = loaderWindows(2);
    model->windows = windows;
    model->installCachedThumbnails({}, {}, windows);
    results.insert("Window 0", WindowThumbnailCaptureResult::deferred());
    loader->start(windows, model, wideState(2));
    scheduler.advance(0.5);
    EXPECT_TRUE(loader->deferredIDs().contains(windows[0].id));
    EXPECT_FALSE(model->thumbnailLoadingIDs.value().contains(windows[0].id)) << "the loading mark ends anyway";
    EXPECT_EQ(requested.count("Window 0"), 1);

    // Asked at 0.5 s and deferred again at 0.6 s. The check at 0.7 s shows that a deferral does
    // not retry by itself.
    loader->prioritize(wideState(2));
    EXPECT_EQ(requested.count("Window 0"), 2);
    scheduler.advance(0.2);
    EXPECT_EQ(requested.count("Window 0"), 2);
    scheduler.advance(1.5); // the pass at 2 s
    EXPECT_EQ(requested.count("Window 0"), 3);
}

TEST_F(DockPreviewThumbnailLoaderTest, ARefreshPassTakesTheOldestRequestFirst)
{
    // One capture at a time spreads the requests over 0, 0.1, 0.2 and 0.3 s, so the cards have
    // distinct ages and card 2 is clearly the oldest.
    auto loader = makeLoader(1);
    const QList<WindowDescriptor> windows = loaderWindows(4);
    // Two cards fit; scrolled to cards 2 and 3, the order is those, then the page before.
    const DockPreviewScrollState scrolled(4, 460, 2 * 218);
    ASSERT_EQ(scrolled.thumbnailRequestIndices(), (QList<int>{2, 3, 1, 0}));
    loader->start(windows, model, scrolled);
    scheduler.advance(1.0);
    const QStringList first = requested;
    ASSERT_EQ(first.size(), scrolled.thumbnailRequestIndices().size());

    // Back at the start: the first card leads the wanted order, but card 2 was asked longest ago.
    loader->prioritize(DockPreviewScrollState(4, 460, 0));
    EXPECT_EQ(requested.size(), 4) << "all were captured already";
    requested.clear();
    scheduler.advance(1.1); // the pass at 2 s
    ASSERT_FALSE(requested.isEmpty());
    EXPECT_EQ(requested.first(), "Window 2");
}

TEST_F(DockPreviewThumbnailLoaderTest, AReleasedModelStillRecordsCaptures)
{
    auto loader = makeLoader(3);
    const QList<WindowDescriptor> windows = loaderWindows(2);
    loader->start(windows, model, wideState(2));
    // Dropped while both captures are out: the loader's record of completed windows must not
    // depend on the fixture keeping the model.
    model.reset();
    scheduler.advance(0.2);
    EXPECT_EQ(loader->completedIDs().size(), 2);
}

TEST_F(DockPreviewThumbnailLoaderTest, NoCardsRequestNothing)
{
    auto loader = makeLoader(3);
    // Three windows but a scroll state of zero cards: the cards in the scroll state decide what is
    // requested. The wait of 2.5 s also covers the refresh pass at 2 s.
    loader->start(loaderWindows(3), model, DockPreviewScrollState(0, 400, 0));
    scheduler.advance(2.5);
    EXPECT_TRUE(requested.isEmpty());
}

} // namespace
} // namespace Vorazar
