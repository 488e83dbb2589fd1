/*
 * Drives the capture catalog and the warm-up on a simulated desktop under virtual time. The
 * catalog lists shareable windows and caches the answer; the warm-up waits for that catalog, takes
 * a small still of one window and marks the window as warmed. Resets, refreshes, permission and
 * runs of the animation can interrupt either step, so the tests start a load or a warm-up, advance
 * the scheduler to a chosen point, interfere, and then let everything settle. Evidence comes from
 * the recorded capture calls and the state the two objects report.
 */
#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Capture/ScreenRecordingAccess.h"
#include "Features/Animations/TestWarmupHost.h"
#include "Features/Animations/WindowProxyCaptureCatalog.h"
#include "Features/Animations/WindowProxyCaptureWarmup.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimScreenCapture.h"
#include "Shared/Completion.h"
#include "Shared/VirtualScheduler.h"
#include "support/AwaitTask.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// The task runs as soon as it is made, so out may be true before this call returns; tests use that
// to tell a task that ended at once from one that waits.
QCoro::Task<> done(QCoro::Task<> task, bool *out)
{
    co_await std::move(task);
    *out = true;
}

// A run's capture handed to the warm-up: it ends when the test resolves it, or cancelled.
QCoro::Task<bool> heldCapture(Completion<bool> result, bool *cancelled, std::stop_token stop)
{
    const auto value = co_await result.wait(stop);
    // An empty value means that the wait was stopped, while a resolved false is an ordinary
    // answer. Both return false, so the flag is what tells them apart.
    if (!value)
        *cancelled = true;
    co_return value.value_or(false);
}

using Host = TestWarmupHost;

// Members are initialised in the order declared and destroyed in reverse. The scheduler comes
// first because the desktop, capture and catalog work with it, and the warm-up comes last so that
// it goes before the catalog and the host it was given.
class ProxyCaptureTest : public ::testing::Test {
public:
    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    SimScreenCapture capture{desktop, &scheduler};
    // Changing this does not reach an answer that access has already cached; call
    // access.invalidate() afterwards to have it read again.
    bool granted = true;
    int permissionReads = 0;
    bool reduceMotion = false;
    // The three callbacks are the permission read, the clock and the way a read is carried out.
    // The last one runs the read on the spot, so an answer needs no scheduler step.
    ScreenRecordingAccess access{
        [this] {
            ++permissionReads;
            return granted;
        },
        [this] { return scheduler.now(); },
        [](ScreenRecordingAccess::Read read, std::function<void(bool)> answer) { answer(read()); }};
    ScreenCaptureActivityCoordinator coordinator{scheduler};
    Host host;
    SimApplication &app = desktop.addApplication(QStringLiteral("com.example.editor"));
    SimWindow &front = app.addWindow({.title = QStringLiteral("Front"), .frame = {100, 100, 800, 600}});
    SimWindow &back = app.addWindow({.title = QStringLiteral("Back"), .frame = {300, 200, 700, 500}});
    WindowProxyCaptureCatalog catalog{
        capture, access, coordinator, desktop.windowServer(), desktop.workspace(), desktop.displays(), scheduler};
    std::unique_ptr<WindowProxyCaptureWarmup> warmup;

    void SetUp() override
    {
        // Each simulated capture call takes 0.01 virtual seconds. A load that starts now is done
        // at 0.011, and a still that follows it runs from 0.01 to 0.02, so 0.015 falls in the
        // middle of the still.
        capture.setLatency(0.01);
        desktop.activate(app);
        // Puts this window on top, although back was added later, so it is the frontmost one that
        // an automatic warm-up picks.
        front.raise();
    }

    WindowProxyCaptureWarmup &makeWarmup(bool enabled)
    {
        // Destroys the old warm-up before the new one is constructed. Assigning alone would build
        // the new one first and leave two on the same catalog and host for a moment.
        warmup.reset();
        warmup = std::make_unique<WindowProxyCaptureWarmup>(
            catalog, host, capture, access, coordinator, scheduler, [this] { return reduceMotion; }, enabled);
        return *warmup;
    }

    int calls(SimCaptureCall::Kind kind) const
    {
        // The calls add up over the whole test, so later steps compare with a count taken before
        // them.
        int count = 0;
        for (const auto &call : capture.calls())
            count += call.kind == kind;
        return count;
    }
    int listings() const { return calls(SimCaptureCall::Kind::listing); }
    int stills() const { return calls(SimCaptureCall::Kind::image); }

    // Loads the catalog as a caller that needs it and waits for it.
    void loadCatalog()
    {
        std::optional<WindowProxyCaptureCatalog::ContentResult> result;
        into(catalog.loadShareableContent(false), &result);
        scheduler.runUntilIdle();
        // The optional is filled when the task ends, and the inner result tells whether it
        // succeeded. A failure here returns from this helper only; the calling test goes on.
        ASSERT_TRUE(result && *result);
    }

    static bool lists(const WindowProxyCaptureCatalog::Content &content, std::uint32_t windowID)
    {
        return WindowProxyCaptureCatalog::onScreenWindow(content, windowID).has_value();
    }
};

TEST_F(ProxyCaptureTest, PendingRefreshAnswersTheOldCatalogAtOnce)
{
    makeWarmup(false);
    loadCatalog();
    // The refresh waits out its delay with the old content still cached, which is what a caller
    // gets meanwhile.
    catalog.refreshCaptureCatalog(WindowProxyCaptureCatalog::refreshDelayNanoseconds);
    EXPECT_TRUE(catalog.loadIsDelayedPrewarm());
    SimWindow &added = app.addWindow({.title = QStringLiteral("New"), .frame = {0, 0, 300, 300}});

    // The scheduler does not move before the check, so the answer has to arrive within the call
    // itself. The new window is missing from it, and the single listing is the one made by
    // loadCatalog().
    std::optional<WindowProxyCaptureCatalog::ContentResult> during;
    into(catalog.loadShareableContent(false), &during);
    ASSERT_TRUE(during && *during);
    EXPECT_FALSE(lists(**during, added.windowNumber()));
    EXPECT_EQ(listings(), 1);

    // Long enough for the delay and the 0.01 of the listing, after which the new content has
    // replaced the old.
    scheduler.advance(0.36);
    ASSERT_TRUE(catalog.cachedShareableContent());
    EXPECT_TRUE(lists(*catalog.cachedShareableContent(), added.windowNumber()));
    EXPECT_FALSE(catalog.isLoading());
}

TEST_F(ProxyCaptureTest, CallerDuringAPrewarmWithNothingCachedLoadsAtOnce)
{
    makeWarmup(true);
    catalog.resetShareableContentCache(WindowProxyCaptureCatalog::displayChangeResetDelayNanoseconds, true);
    EXPECT_TRUE(catalog.loadIsDelayedPrewarm());

    std::optional<WindowProxyCaptureCatalog::ContentResult> result;
    // With nothing cached there is no old answer to give, so the waiting prewarm is replaced by a
    // load that starts now.
    into(catalog.loadShareableContent(false), &result);
    EXPECT_FALSE(catalog.loadIsDelayedPrewarm());
    // Just over the latency of one listing and far short of the reset delay, which has not run out
    // even after 0.099. A result by now cannot have come from the prewarm.
    scheduler.advance(0.011);
    ASSERT_TRUE(result && *result);
    scheduler.runUntilIdle();
    EXPECT_EQ(listings(), 1); // the prewarm never asked
}

TEST_F(ProxyCaptureTest, ResetDuringALoadStoresNothingAndStartsNoWarmup)
{
    auto &warm = makeWarmup(true);
    catalog.start();
    ASSERT_TRUE(catalog.isLoading());
    // std::nullopt asks for no new load. The load already under way must neither fill the cache
    // when it ends nor set off the warm-up that a first load brings.
    catalog.resetShareableContentCache(std::nullopt, false);
    scheduler.runUntilIdle();
    EXPECT_FALSE(catalog.cachedShareableContent());
    EXPECT_FALSE(warm.hasWarmup());
    EXPECT_EQ(stills(), 0);
    EXPECT_TRUE(warm.warmedWindowIDs().isEmpty());
}

TEST_F(ProxyCaptureTest, CaptureCatalogReusesOnlyACatalogThatShowsEverything)
{
    makeWarmup(false);
    SimWindow &minimized =
        app.addWindow({.title = QStringLiteral("Min"), .frame = {0, 0, 300, 300}, .minimized = true});
    // The catalog is asked by displayID where the display has one and by the plain id otherwise.
    const std::uint32_t display = desktop.mainDisplay()->displayID().value_or(desktop.mainDisplay()->id());
    struct Case {
        const char *name;
        QSet<std::uint32_t> windows;
        std::uint32_t display;
        int newListings;
    };
    // The cached catalog serves a request only if it shows each window asked for and the display.
    // An empty set asks for no window, so the display alone decides. The minimized window is not
    // on screen and costs one new listing, as does a display that does not exist.
    const Case cases[] = {
        {"listed", {front.windowNumber(), back.windowNumber()}, display, 0},
        {"no windows", {}, display, 0},
        {"off screen", {front.windowNumber(), minimized.windowNumber()}, display, 1},
        {"unknown display", {front.windowNumber()}, display + 99, 1},
    };
    loadCatalog();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = listings();
        std::optional<WindowProxyCaptureCatalog::ContentResult> result;
        into(catalog.captureCatalog(c.windows, c.display), &result);
        scheduler.runUntilIdle();
        ASSERT_TRUE(result && *result);
        EXPECT_EQ(listings() - before, c.newListings);
    }
}

TEST_F(ProxyCaptureTest, FreshCaptureCatalogIsStoredOnlyWhileNothingElseLoads)
{
    makeWarmup(false);
    SimWindow &added = app.addWindow({.title = QStringLiteral("New"), .frame = {0, 0, 300, 300}});
    app.addWindow({.title = QStringLiteral("Min"), .frame = {0, 0, 300, 300}, .minimized = true});
    const std::uint32_t display = desktop.mainDisplay()->displayID().value_or(desktop.mainDisplay()->id());
    for (const bool resetMeanwhile : {false, true}) {
        SCOPED_TRACE(resetMeanwhile);
        // Each round starts with nothing cached, so the content has to come from a fresh listing.
        catalog.resetShareableContentCache(std::nullopt, false);
        std::optional<WindowProxyCaptureCatalog::ContentResult> result;
        into(catalog.captureCatalog({added.windowNumber()}, display), &result);
        // A reset between the request and its answer: the caller still gets the content, but it
        // must not be stored, or it would undo the reset.
        if (resetMeanwhile)
            catalog.resetShareableContentCache(std::nullopt, false);
        scheduler.runUntilIdle();
        ASSERT_TRUE(result && *result);
        EXPECT_EQ(catalog.cachedShareableContent().has_value(), !resetMeanwhile);
    }
}

TEST_F(ProxyCaptureTest, FrontmostWindowIsTheFirstLargeEnoughOneOfTheFrontApplication)
{
    SimApplication &other = desktop.addApplication(QStringLiteral("com.example.other"));
    SimWindow &wide = other.addWindow({.title = QStringLiteral("Wide"), .frame = {0, 0, 800, 600}});
    SimWindow &thin = other.addWindow({.title = QStringLiteral("Thin"), .frame = {0, 0, 40, 600}});
    desktop.activate(other);
    // The thin window is on top but only 40 points wide, so the search goes on to the wide one
    // below it.
    thin.raise();
    EXPECT_EQ(catalog.frontmostOnScreenWindowID(), wide.windowNumber());

    desktop.setCurrentProcessIdentifier(other.processIdentifier());
    EXPECT_EQ(catalog.frontmostOnScreenWindowID(), std::nullopt); // we are frontmost

    desktop.setCurrentProcessIdentifier(1);
    // Only the thin window of the front application is left. Windows of the other application are
    // still on screen, but the search does not fall back to them.
    wide.setMinimized(true);
    EXPECT_EQ(catalog.frontmostOnScreenWindowID(), std::nullopt);
}

TEST_F(ProxyCaptureTest, StillCapture)
{
    makeWarmup(false);
    std::optional<Platform::CaptureResult<WindowDragRestoreStill>> still;
    // The size asked for need not match the window, whose frame is 800 x 600. The still reports
    // 700 x 880 points, and at the display's scale of 2 its image has 1400 x 1760 pixels.
    into(catalog.captureStill(front.windowNumber(), {700, 880}), &still);
    EXPECT_EQ(coordinator.activeAnimationCaptures(), 0); // still loading the catalog
    // The listing ended at 0.01 and the still runs until 0.02. Only the still counts as an
    // animation capture for the coordinator.
    scheduler.advance(0.011);
    EXPECT_EQ(coordinator.activeAnimationCaptures(), 1);
    scheduler.runUntilIdle();
    ASSERT_TRUE(still && *still);
    EXPECT_EQ((*still)->pointSize, (Size{700, 880}));
    EXPECT_EQ((*still)->image.size(), QSize(1400, 1760)); // the display's scale
    const auto &call = capture.calls().back();
    EXPECT_TRUE(call.configuration.ignoreShadowsSingleWindow);
    EXPECT_EQ(call.priority, Platform::CapturePriority::userInitiated);

    front.setMinimized(true);
    // Without the reset the cached catalog would still show the window as it was before it was
    // minimized.
    catalog.resetShareableContentCache(std::nullopt, false);
    into(catalog.captureStill(front.windowNumber(), {700, 880}), &still);
    scheduler.runUntilIdle();
    ASSERT_TRUE(still);
    EXPECT_EQ(*still, std::unexpected(Platform::CaptureError::cancelled));

    granted = false;
    // The permission is checked before the catalog is touched, so the refused request makes no
    // listing even though it needs a window.
    access.invalidate();
    const int before = listings();
    into(catalog.captureStill(back.windowNumber(), {700, 500}), &still);
    scheduler.runUntilIdle();
    EXPECT_EQ(*still, std::unexpected(Platform::CaptureError::cancelled));
    EXPECT_EQ(listings(), before);
}

TEST_F(ProxyCaptureTest, FirstLoadWarmsTheFrontmostWindow)
{
    auto &warm = makeWarmup(true);
    // Nobody asks for a warm-up here: the end of the first load starts one for the frontmost
    // window.
    catalog.start();
    scheduler.runUntilIdle();
    EXPECT_TRUE(warm.isWarmed(front.windowNumber()));
    EXPECT_FALSE(warm.isWarmed(back.windowNumber()));
    EXPECT_FALSE(warm.hasWarmup());
    EXPECT_EQ(host.prefills, 1);
    EXPECT_TRUE(host.idleTest());
    // The idle test reads the host's state at each call, so it turns false as soon as an operation
    // begins.
    host.operation = true;
    EXPECT_FALSE(host.idleTest());

    const auto &still = capture.calls().back();
    EXPECT_EQ(still.kind, SimCaptureCall::Kind::image);
    EXPECT_EQ(still.priority, Platform::CapturePriority::utility);
    // A warm-up still has a fixed small size instead of that of the window, and runs at utility
    // priority, where captureStill() uses userInitiated.
    EXPECT_EQ(still.configuration.width, 128);
    EXPECT_EQ(still.configuration.height, 128);
    EXPECT_FALSE(still.configuration.scalesToFit);
    // Depends on the window having been warmed: it holds here although the host reports an
    // operation, and fails for an unwarmed window or none.
    EXPECT_TRUE(warm.canStartWarmCompositor(front.windowNumber()));
    EXPECT_FALSE(warm.canStartWarmCompositor(back.windowNumber()));
    EXPECT_FALSE(warm.canStartWarmCompositor(std::nullopt));
}

TEST_F(ProxyCaptureTest, NoWarmupStartsWhenAConditionFails)
{
    struct Case {
        const char *name;
        std::function<void(ProxyCaptureTest &)> arrange;
    };
    const Case cases[] = {
        {"disabled", [](ProxyCaptureTest &t) { t.warmup->setAutomaticWarmupEnabled(false); }},
        {"no permission", [](ProxyCaptureTest &t) { t.granted = false; }},
        {"reduce motion", [](ProxyCaptureTest &t) { t.reduceMotion = true; }},
        {"capture in flight", [](ProxyCaptureTest &t) { t.host.inFlightCapture = true; }},
        {"operation", [](ProxyCaptureTest &t) { t.host.operation = true; }},
        {"open stage", [](ProxyCaptureTest &t) { t.host.openStage = true; }},
        {"warmed", [](ProxyCaptureTest &t) { t.warmup->noteWarmed(t.back.windowNumber()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        granted = true;
        reduceMotion = false;
        // Clears what the previous case set, before the new warm-up is made. arrange comes last
        // because two of the cases act on that warm-up.
        host = Host();
        auto &warm = makeWarmup(true);
        c.arrange(*this);
        warm.prewarmCapture(back.windowNumber());
        EXPECT_FALSE(warm.hasWarmup());
    }
    auto &warm = makeWarmup(true);
    // Window 0 is refused even with all conditions met.
    warm.prewarmCapture(0);
    EXPECT_FALSE(warm.hasWarmup());
}

TEST_F(ProxyCaptureTest, InterruptingOnlyReplacesAWarmupOfAnotherWindow)
{
    auto &warm = makeWarmup(true);
    warm.prewarmCapture(back.windowNumber());
    // The generation shows whether a warm-up was started anew. Asking again for the same window
    // leaves it unchanged, so the one under way goes on.
    const auto generation = warm.warmupGeneration();
    warm.prewarmCapture(back.windowNumber());
    EXPECT_EQ(warm.warmupGeneration(), generation);
    // With false the call gives way to the warm-up of the other window, while prewarmCapture()
    // below replaces it.
    warm.startWindowCaptureWarmupIfNeeded(front.windowNumber(), false);
    EXPECT_EQ(warm.warmupWindowID(), back.windowNumber());
    warm.prewarmCapture(front.windowNumber());
    EXPECT_EQ(warm.warmupWindowID(), front.windowNumber());
    scheduler.runUntilIdle();
    EXPECT_TRUE(warm.isWarmed(front.windowNumber()));
    EXPECT_FALSE(warm.isWarmed(back.windowNumber()));
}

TEST_F(ProxyCaptureTest, AWindowMissingFromTheCatalogGetsOneForcedRefresh)
{
    auto &warm = makeWarmup(true);
    loadCatalog();
    // The window stays on the desktop but is left out of listings, so the refreshed catalog lacks
    // it.
    capture.setUnlisted(back.windowNumber());
    catalog.refreshCaptureCatalog(0);
    scheduler.runUntilIdle();
    const int before = listings();
    warm.prewarmCapture(back.windowNumber());
    scheduler.runUntilIdle();
    // One forced listing and then the warm-up gives up; without that limit a window that is never
    // listed would keep it loading.
    EXPECT_EQ(listings() - before, 1);
    EXPECT_FALSE(warm.isWarmed(back.windowNumber()));
    EXPECT_FALSE(warm.hasWarmup());

    // Listed again: the forced refresh finds it.
    catalog.refreshCaptureCatalog(0);
    scheduler.runUntilIdle();
    // Changed only after the refresh has ended, so the cached catalog still lacks the window and
    // the warm-up has to force the listing that finds it.
    capture.setUnlisted(back.windowNumber(), false);
    warm.prewarmCapture(back.windowNumber());
    scheduler.runUntilIdle();
    EXPECT_TRUE(warm.isWarmed(back.windowNumber()));
}

TEST_F(ProxyCaptureTest, RunAdmissionSettlesTheWarmup)
{
    // A plain warm-up of another window is cancelled, whether loading the catalog or capturing.
    for (const double progress : {0.0, 0.015}) {
        SCOPED_TRACE(progress);
        auto &warm = makeWarmup(true);
        catalog.resetShareableContentCache(std::nullopt, false);
        warm.prewarmCapture(back.windowNumber());
        scheduler.advance(progress);
        EXPECT_EQ(warm.warmupIsCapturing(), progress > 0);
        bool finished = false;
        // The run does not wait for the warm-up of another window: the task ends without a
        // scheduler step, and nothing is marked as warmed afterwards.
        done(warm.finishWarmup(front.windowNumber(), scheduler.now(), 0.4), &finished);
        EXPECT_TRUE(finished);
        EXPECT_FALSE(warm.hasWarmup());
        scheduler.runUntilIdle();
        EXPECT_FALSE(warm.isWarmed(back.windowNumber()));
    }

    // A capturing plain warm-up of the run's window goes on beside the run.
    auto &warm = makeWarmup(true);
    catalog.resetShareableContentCache(std::nullopt, true);
    warm.prewarmCapture(front.windowNumber());
    scheduler.advance(0.015);
    ASSERT_TRUE(warm.warmupIsCapturing());
    bool finished = false;
    done(warm.finishWarmup(front.windowNumber(), scheduler.now(), 0.4), &finished);
    EXPECT_TRUE(finished);
    // finishWarmup() returned at once here too, but left the warm-up alone, since its still is for
    // the very window the run needs.
    EXPECT_TRUE(warm.hasWarmup());
    scheduler.runUntilIdle();
    EXPECT_TRUE(warm.isWarmed(front.windowNumber()));
}

TEST_F(ProxyCaptureTest, RunWaitsABoundedTimeForItsPromotedCapture)
{
    struct Case {
        // Empty means that the capture never ends by itself, so the wait must end on its own
        // limit. For the 0.4 passed to finishWarmup() that is 0.16, and the capture is then
        // cancelled. A capture that ends at 0.1 is inside the limit and warms the window.
        std::optional<double> captureEndsAfter;
        double waitEndsAfter;
        bool warmed;
        bool cancelled;
    };
    const Case cases[] = {
        {0.1, 0.1, true, false},
        {std::nullopt, 0.16, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.waitEndsAfter);
        auto &warm = makeWarmup(true);
        warm.prewarmCapture(back.windowNumber());
        Completion<bool> result;
        bool cancelled = false;
        // Takes the place of the plain warm-up of the back window that was started above.
        warm.promoteCaptureToWarmup(front.windowNumber(), SharedTask<bool>::start([&](std::stop_token stop) {
                                        return heldCapture(result, &cancelled, std::move(stop));
                                    }));
        EXPECT_EQ(warm.warmupWindowID(), front.windowNumber());
        EXPECT_TRUE(warm.warmupIsPromotedCapture());
        if (c.captureEndsAfter)
            scheduler.after(*c.captureEndsAfter, [result]() mutable { result.resolve(true); });

        const double start = scheduler.now();
        bool finished = false;
        double finishedAt = 0;
        done(warm.finishWarmup(front.windowNumber(), start, 0.4), &finished);
        // Stepping from event to event leaves finishedAt at the event that ended the wait;
        // runUntilIdle() could run past it.
        while (!finished && scheduler.advanceToNextEvent())
            finishedAt = scheduler.now();
        ASSERT_TRUE(finished);
        EXPECT_NEAR(finishedAt - start, c.waitEndsAfter, 1e-6);
        EXPECT_EQ(warm.isWarmed(front.windowNumber()), c.warmed);
        EXPECT_EQ(cancelled, c.cancelled);
        EXPECT_FALSE(warm.hasWarmup());
        // Lets leftover events run out, so they cannot fall into the next round.
        scheduler.runUntilIdle();
    }
}

TEST_F(ProxyCaptureTest, SwitchingOffKeepsTheCatalogAndTheWarmedWindows)
{
    auto &warm = makeWarmup(true);
    catalog.start();
    scheduler.runUntilIdle();
    ASSERT_TRUE(warm.isWarmed(front.windowNumber()));
    // A warm-up in progress and a delayed refresh: switching off has to stop both while the cached
    // content stays usable.
    warm.prewarmCapture(back.windowNumber());
    catalog.refreshCaptureCatalog(WindowProxyCaptureCatalog::refreshDelayNanoseconds);

    warm.setAutomaticWarmupEnabled(false);
    EXPECT_FALSE(host.stagePanelsEnabled);
    EXPECT_FALSE(warm.hasWarmup());
    EXPECT_FALSE(catalog.isLoading());
    EXPECT_TRUE(catalog.cachedShareableContent());
    EXPECT_TRUE(warm.isWarmed(front.windowNumber()));
    scheduler.runUntilIdle();
    EXPECT_FALSE(warm.isWarmed(back.windowNumber()));

    // On again: the frontmost window is warmed once the catalog is there.
    catalog.resetShareableContentCache(std::nullopt, true);
    // Passing true also forgets the warmed windows, so the front window has to be warmed again to
    // pass the last check.
    EXPECT_TRUE(warm.warmedWindowIDs().isEmpty());
    warm.setAutomaticWarmupEnabled(true);
    EXPECT_TRUE(host.stagePanelsEnabled);
    EXPECT_TRUE(catalog.isLoading());
    scheduler.runUntilIdle();
    EXPECT_TRUE(warm.isWarmed(front.windowNumber()));
}

TEST_F(ProxyCaptureTest, DisplayChangeResetForgetsWarmStatusAndReloadsLater)
{
    auto &warm = makeWarmup(true);
    catalog.start();
    scheduler.runUntilIdle();
    ASSERT_TRUE(warm.isWarmed(front.windowNumber()));
    // Gives the reset a running warm-up to cancel.
    warm.prewarmCapture(back.windowNumber());
    const int reads = permissionReads;

    catalog.resetShareableContentCache(WindowProxyCaptureCatalog::displayChangeResetDelayNanoseconds, true);
    EXPECT_FALSE(warm.hasWarmup());
    EXPECT_TRUE(warm.warmedWindowIDs().isEmpty());
    EXPECT_FALSE(catalog.cachedShareableContent());
    EXPECT_GT(permissionReads, reads); // the cached answer was dropped
    const int before = listings();
    // Just short of the delay nothing has been listed yet. Once it runs out there is exactly one
    // listing, and its end warms the frontmost window as a first load does.
    scheduler.advance(0.099);
    EXPECT_EQ(listings(), before);
    scheduler.runUntilIdle();
    EXPECT_EQ(listings(), before + 1);
    EXPECT_TRUE(warm.isWarmed(front.windowNumber()));
}

TEST_F(ProxyCaptureTest, InteractivePreparationReloadsAStaleCatalogAtOnce)
{
    auto &warm = makeWarmup(true);
    loadCatalog();
    SimWindow &added = app.addWindow({.title = QStringLiteral("New"), .frame = {0, 0, 300, 300}});
    const int before = listings();
    // The window was added after the load, so the cached catalog lacks it. It is dropped at once,
    // and the warm-up is set up to wait for the new load.
    warm.prepareForInteractiveTransition(added.windowNumber());
    EXPECT_FALSE(catalog.cachedShareableContent());
    EXPECT_TRUE(catalog.isLoading());
    EXPECT_FALSE(catalog.loadIsDelayedPrewarm());
    EXPECT_EQ(warm.warmupWindowID(), added.windowNumber());
    scheduler.runUntilIdle();
    EXPECT_EQ(listings(), before + 1); // the warm-up joined that load
    EXPECT_TRUE(warm.isWarmed(added.windowNumber()));
}

TEST_F(ProxyCaptureTest, ARunForAnUnlistedWindowStartsTheLoadItsCatalogJoins)
{
    makeWarmup(false);
    loadCatalog();
    const int before = listings();

    // Listed: nothing happens.
    catalog.loadUnlessListed(front.windowNumber());
    EXPECT_FALSE(catalog.isLoading());
    EXPECT_TRUE(catalog.cachedShareableContent());

    // Not listed: one load at once, warm-up off or not, which the run's own load joins.
    SimWindow &added = app.addWindow({.title = QStringLiteral("New"), .frame = {0, 0, 300, 300}});
    catalog.loadUnlessListed(added.windowNumber());
    EXPECT_FALSE(catalog.cachedShareableContent());
    EXPECT_TRUE(catalog.isLoading());
    EXPECT_FALSE(catalog.loadIsDelayedPrewarm());
    // A repeated call while the load runs must not start another; the listing count below covers
    // both calls and the load that joins them.
    catalog.loadUnlessListed(added.windowNumber());
    std::optional<WindowProxyCaptureCatalog::ContentResult> result;
    into(catalog.loadShareableContent(false), &result);
    scheduler.runUntilIdle();
    ASSERT_TRUE(result && *result);
    EXPECT_TRUE(lists(**result, added.windowNumber()));
    EXPECT_EQ(listings(), before + 1);
    EXPECT_TRUE(catalog.cachedShareableContent());

    // A delayed prewarm is replaced by a load at once.
    SimWindow &later = app.addWindow({.title = QStringLiteral("Later"), .frame = {0, 0, 300, 300}});
    catalog.refreshCaptureCatalog(WindowProxyCaptureCatalog::refreshDelayNanoseconds);
    catalog.loadUnlessListed(later.windowNumber());
    EXPECT_FALSE(catalog.loadIsDelayedPrewarm());
    scheduler.advance(0.05);
    EXPECT_EQ(listings(), before + 2);

    // Without the permission nothing loads.
    scheduler.runUntilIdle();
    SimWindow &unseen = app.addWindow({.title = QStringLiteral("Unseen"), .frame = {0, 0, 300, 300}});
    granted = false;
    access.invalidate();
    // The cache lacks this window too, but it is kept: without the permission, dropping it would
    // leave nothing to replace it.
    catalog.loadUnlessListed(unseen.windowNumber());
    EXPECT_FALSE(catalog.isLoading());
    EXPECT_TRUE(catalog.cachedShareableContent());
}

} // namespace
