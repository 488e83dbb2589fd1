/*
 * Drives the staging through a controller and checks when captures are shared, kept or dropped
 * between requests, and which failure reason is recorded. start() only launches a request, so a
 * test can overlap a second one or cancel the first before moving the clock. Requests for the same
 * windows at the same frames share one preparation; a different frame replaces it. The table of
 * failures and the deadline test build a fresh desktop per case, since their changes would
 * otherwise carry over.
 */
#include "TilingStageFixture.h"

#include "Features/TilingAnimation/WindowTilingStage.h"

namespace Vorazar {
namespace {

using Reason = WindowAnimationFailureReason;
using StagePointer = std::shared_ptr<WindowTilingStage>;

class WindowTilingCaptureStagingTest : public Testing::TilingStageFixture {
public:
    // Held here as well as by the controller, so tests can ask it directly whether a finished
    // preparation is still stored.
    std::shared_ptr<WindowTilingCaptureStaging> staging = std::make_shared<WindowTilingCaptureStaging>(stagingSystem());
    WindowTilingAnimationController controller{staging};

    std::shared_ptr<std::optional<StagePointer>> start(QList<Item> list, std::stop_token caller = {})
    {
        // The slot is shared because the request may write to it long after start() has returned.
        // Empty means still running; a null pointer inside means the request ended without a
        // stage.
        auto slot = std::make_shared<std::optional<StagePointer>>();
        into(controller.prepare(std::move(list), screen(), {}, std::move(caller)), slot);
        return slot;
    }
};

TEST_F(WindowTilingCaptureStagingTest, TheSameKeyTwiceCapturesOnceAndBuildsTwoStages)
{
    const auto first = start(items());
    const QHash<std::uint32_t, Rect> sources{{windows[0]->windowNumber(), windows[0]->frame()},
                                             {windows[1]->windowNumber(), windows[1]->frame()},
                                             {windows[2]->windowNumber(), windows[2]->frame()}};
    WindowTilingAnimationController::Owners owners;
    for (const SimWindow *w : windows)
        owners.insert(w->windowNumber(), app.processIdentifier());
    // No virtual time has passed yet, so this shows that a preparation still under way already
    // counts as reusable.
    EXPECT_TRUE(controller.hasReusablePreparation(sources, owners, displayID()));
    QHash<std::uint32_t, Rect> moved = sources;
    // Half a point on one window is enough to make the sources differ.
    moved[windows[1]->windowNumber()] = windows[1]->frame().offsetBy(0.5, 0);
    EXPECT_FALSE(controller.hasReusablePreparation(moved, owners, displayID()));

    const auto second = start(items());
    scheduler.runUntilIdle();
    ASSERT_TRUE(first->has_value() && second->has_value());
    ASSERT_TRUE(**first && **second);
    // The captures are shared but the stages are not: each request gets its own, and the
    // controller holds the later one.
    EXPECT_NE(**first, **second);
    EXPECT_EQ(controller.stage(), **second);
    EXPECT_EQ(catalogLoads, 1);
    // Three windows and the backdrop, taken once for both requests.
    EXPECT_EQ(stills(), 4);
    EXPECT_FALSE(staging->hasStoredPreparation());

    // Handed out once: the next request captures afresh.
    const auto third = start(items());
    scheduler.runUntilIdle();
    EXPECT_TRUE(third->value());
    // Another 4 on top of the first 4, since nothing was left in store for the third request.
    EXPECT_EQ(stills(), 8);
}

TEST_F(WindowTilingCaptureStagingTest, ACancelledCallersPreparationServesTheNextRequest)
{
    // With 50 ms per call, the cancellation at 20 ms falls within the listing, before any still
    // has been taken.
    capture.setLatency(0.05);
    std::stop_source caller;
    const auto first = start(items(), caller.get_token());
    scheduler.advance(0.02);
    caller.request_stop(); // its run was given up; the captures go on
    scheduler.runUntilIdle();
    ASSERT_TRUE(first->has_value());
    // The cancelled caller is answered with no stage, although the captures behind it go on to
    // finish.
    EXPECT_EQ(**first, nullptr);
    EXPECT_EQ(controller.stage(), nullptr);
    EXPECT_TRUE(staging->hasStoredPreparation());
    const int taken = stills();
    // The full set was taken after the caller had gone. The count is kept to show that the next
    // request adds none.
    EXPECT_EQ(taken, 4);

    // The successor for the same windows takes the finished captures at once.
    const auto second = start(items());
    scheduler.runUntilIdle();
    ASSERT_TRUE(second->has_value());
    EXPECT_NE(**second, nullptr);
    EXPECT_EQ(controller.stage(), **second);
    EXPECT_EQ(stills(), taken);
    EXPECT_EQ(catalogLoads, 1);
    // Handing the captures out empties the store, so they cannot serve a second successor.
    EXPECT_FALSE(staging->hasStoredPreparation());
    controller.cancel();
}

TEST_F(WindowTilingCaptureStagingTest, AnotherKeyCancelsTheWaitingPreparation)
{
    capture.setLatency(0.05);
    const auto first = start(items());
    scheduler.advance(0.02);
    QList<Item> moved = items();
    // The same windows with one source shifted by half a point make a different key, so the
    // captures under way cannot be used.
    moved[0].source = moved[0].source.offsetBy(0.5, 0);
    const auto second = start(moved);
    scheduler.runUntilIdle();
    ASSERT_TRUE(first->has_value() && second->has_value());
    EXPECT_EQ(**first, nullptr);
    EXPECT_NE(**second, nullptr);
    // Read after both requests have ended: the reason is still reported although the second one
    // produced a stage.
    EXPECT_EQ(controller.preparationFailure(), Reason::screenshotTimeout);
    // The second request loads its own listing instead of joining the first.
    EXPECT_EQ(catalogLoads, 2);
}

// A fresh desktop per case.
struct Desk : Testing::TilingStageFixture {
    // Test declares TestBody as pure virtual. This empty override lets a Desk be created as a
    // plain local object, with its setup done by the constructors.
    void TestBody() override {}
};

TEST_F(WindowTilingCaptureStagingTest, FailuresAreRecorded)
{
    struct Case {
        const char *name;
        std::function<void(Desk &, QList<Item> &)> arrange;
        Reason reason;
        // Not implied by the reason: stills without images and an empty source both end as
        // screenshotError, yet only the former invalidates the access.
        bool invalidatesAccess;
    };
    // The times rest on a listing followed by stills that run side by side. At 0.3 s each that
    // makes 0.6 s, past the limit of 0.4 s. At the usual 10 ms, the stills run from 10 to 20 ms,
    // so closing a window at 15 ms strikes during its still, and the change at 5 ms strikes during
    // the listing.
    const Case cases[] = {
        {"over 0.4 s", [](auto &t, auto &) { t.capture.setLatency(0.3); }, Reason::screenshotTimeout, false},
        {"no listing", [](auto &t, auto &) { t.capture.failNext(Platform::CaptureError::failed); },
         Reason::catalogError, true},
        {"a participant unlisted", [](auto &t, auto &) { t.capture.setUnlisted(t.windows[2]->windowNumber()); },
         Reason::windowNotInCatalog, true},
        {"stills fail", [](auto &t, auto &) { t.capture.setMissingImages(true); }, Reason::screenshotError, true},
        {"an empty source",
         [](auto &, auto &list) {
             list[0].source.size = {0, 0};
         },
         Reason::screenshotError, false},
        {"a participant closed while its still is taken",
         [](auto &t, auto &) { t.scheduler.after(0.015, [&t] { t.windows[1]->close(); }); }, Reason::screenshotError,
         true},
        {"no items: the backdrop alone", [](auto &, auto &list) { list.clear(); }, Reason::windowIdentityLost, false},
        {"an owner that is not the window's", [](auto &, auto &list) { list[1].ownerProcessIdentifier += 1; },
         Reason::windowIdentityLost, false},
        {"the Dock changed meanwhile",
         [](auto &t, auto &) {
             t.scheduler.after(0.005, [&t] { t.desktop.mainDisplay()->config().menuBarHeight = 40; });
         },
         Reason::displayUnavailable, false},
        {"no compositing manager", [](auto &t, auto &) { t.compositing = false; }, Reason::desktopWithoutStage, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Desk fixture;
        auto staging = std::make_shared<WindowTilingCaptureStaging>(fixture.stagingSystem());
        QList<Item> list = fixture.items();
        // The staging already exists here, which works because its callbacks read the fixture when
        // called. Delays set by a case count from the start of the request, as no time passes in
        // between.
        c.arrange(fixture, list);
        WindowTilingAnimationController controller(staging);
        std::optional<StagePointer> stage;
        into(controller.prepare(list, fixture.screen(), {}), &stage);
        fixture.scheduler.runUntilIdle();
        ASSERT_TRUE(stage.has_value());
        EXPECT_EQ(*stage, nullptr);
        EXPECT_EQ(controller.preparationFailure(), c.reason);
        // An exact count: even when several stills fail together, the access is invalidated once.
        EXPECT_EQ(fixture.accessInvalidations, c.invalidatesAccess ? 1 : 0);
        if (c.reason == Reason::stageUnavailable) {
            EXPECT_TRUE(fixture.capture.calls().isEmpty());
        }
        EXPECT_EQ(fixture.coordinator.activeAnimationCaptures(), 0);
    }
}

TEST_F(WindowTilingCaptureStagingTest, ADeadlineGivenInTheSystemReplacesTheDefault)
{
    for (const auto &[limit, staged] : {std::pair(0.4, false), std::pair(1.0, true)}) {
        SCOPED_TRACE(limit);
        Desk fixture;
        fixture.capture.setLatency(0.3); // the preparation takes longer than 0.4 s
        WindowTilingCaptureStaging::System system = fixture.stagingSystem();
        // The preparation needs about 0.6 s, a listing and then the stills at 0.3 s each. It
        // misses a limit of 0.4 s and meets one of 1.0 s.
        system.captureDeadline = limit;
        // Declared after the fixture and so destroyed before it, because the callbacks in the
        // system point back into the fixture.
        WindowTilingAnimationController slow(std::make_shared<WindowTilingCaptureStaging>(std::move(system)));
        std::optional<StagePointer> stage;
        into(slow.prepare(fixture.items(), fixture.screen(), {}), &stage);
        fixture.scheduler.runUntilIdle();
        ASSERT_TRUE(stage.has_value());
        EXPECT_EQ(*stage != nullptr, staged);
        slow.cancel();
    }
}

} // namespace
} // namespace Vorazar
