/*
 * Checks how a list of items becomes a backdrop, window images and filters, and which error comes
 * out when a step fails. prepare() starts the capture on the fixture's services and runs the
 * virtual clock to idle, after which the tests read the outcome and the log of simulated calls.
 * The listing comes first and the stills follow, which decides where an injected failure strikes.
 * A separate test without the fixture races a capture against the time limit and a cancellation.
 */
#include "TilingStageFixture.h"

#include "Features/TilingAnimation/TilingCaptureDeadline.h"

namespace Vorazar {
namespace {

using Error = WindowTilingPreparationError;

class WindowTilingCapturePreparationTest : public Testing::TilingStageFixture {
public:
    // The result has two levels: an empty optional means the coroutine never finished, while an
    // outcome without a value means it finished with an error. Running to idle also lets work that
    // outlives the answer end before the checks.
    std::optional<WindowTilingCaptureOutcome> prepare(QList<Item> list, std::stop_token stop = {})
    {
        std::optional<WindowTilingCaptureOutcome> out;
        into(WindowTilingCapturePreparation::capture(services(), std::move(list), displayID(), screen(), stop), &out);
        scheduler.runUntilIdle();
        return out;
    }
};

TEST_F(WindowTilingCapturePreparationTest, CapturesTheBackdropAndEveryWindowInItemOrder)
{
    const auto outcome = prepare(items());
    ASSERT_TRUE(outcome && outcome->has_value());
    const WindowTilingCaptures &captures = **outcome;
    ASSERT_EQ(captures.images.size(), 3);
    ASSERT_EQ(captures.filters.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(captures.filters[i].window.windowID, windows[i]->windowNumber());
        // Each simulated window has a colour derived from its number, so one pixel shows whether
        // the images follow the order of the items.
        EXPECT_EQ(captures.images[i].pixel(5, 5), SimScreenCapture::windowColor(windows[i]->windowNumber()).rgba());
    }
    EXPECT_FALSE(captures.backdrop.isNull());
    // The backdrop leaves every participant out.
    QList<std::uint32_t> excluded;
    // The backdrop is the still taken with a display filter; the window stills use window filters
    // and are passed over.
    for (const auto &call : capture.calls()) {
        if (call.kind == SimCaptureCall::Kind::image && call.filter.kind == Platform::ContentFilter::Kind::display)
            excluded = call.filter.excludedWindows;
    }
    // The comparison includes the order, which follows the items. The extra parentheses keep the
    // commas inside the braces from being read as separate macro arguments.
    EXPECT_EQ(
        excluded,
        (QList<std::uint32_t>{windows[0]->windowNumber(), windows[1]->windowNumber(), windows[2]->windowNumber()}));
    // Whatever the preparation registered with the coordinator must be released again by the time
    // it ends.
    EXPECT_EQ(coordinator.activeAnimationCaptures(), 0);
}

TEST_F(WindowTilingCapturePreparationTest, WindowStillsShareTheBudget)
{
    QList<Item> ten;
    for (int i = 0; i < 10; ++i) {
        // The item claims a source of 4000 by 3000, or 12 million points, far above the share of
        // one window among ten. The stills can only meet the limit below if their size is reduced.
        SimWindow &window = app.addWindow({.title = QStringLiteral("W%1").arg(i), .frame = {0, 30, 1400, 850}});
        ten << Item{window.windowNumber(), app.processIdentifier(), {0, 30, 4000, 3000}, {0, 30, 100, 100}};
    }
    ASSERT_TRUE(prepare(ten).value().has_value());
    // The total is divided by the number of windows: 16,000,000 / 10 = 1,600,000, while a single
    // window gets the whole.
    EXPECT_EQ(WindowTilingCapturePreparation::windowPixelBudget(10), 1'600'000);
    EXPECT_EQ(WindowTilingCapturePreparation::windowPixelBudget(1), 16'000'000);
    int windowStills = 0;
    for (const auto &call : capture.calls()) {
        if (call.kind != SimCaptureCall::Kind::image)
            continue;
        const auto &c = call.configuration;
        if (call.filter.kind == Platform::ContentFilter::Kind::window) {
            ++windowStills;
            // Widened before multiplying so that the product is not computed in int.
            EXPECT_LE(std::int64_t(c.width) * c.height, 1'600'000);
            EXPECT_TRUE(c.ignoreShadowsSingleWindow);
        } else {
            EXPECT_FALSE(c.ignoreShadowsSingleWindow);
        }
        EXPECT_TRUE(c.scalesToFit);
        EXPECT_TRUE(c.ignoreGlobalClipSingleWindow);
    }
    // Without this count the limit inside the loop could pass by never being checked.
    EXPECT_EQ(windowStills, 10);
}

TEST_F(WindowTilingCapturePreparationTest, FailuresBecomeTheirErrors)
{
    struct Case {
        // In each case stills is an upper limit, not an exact count. A failure at the listing
        // allows 0, an empty source leaves at most the two other windows and the backdrop, 3, and
        // missing images allow the full 4.
        const char *name;
        std::function<void(WindowTilingCapturePreparationTest &, QList<Item> &)> arrange;
        Error expected;
        int stills;
    };
    const Case cases[] = {
        {"listing fails", [](auto &t, auto &) { t.capture.failNext(Platform::CaptureError::failed); },
         Error{Error::Kind::catalog}, 0},
        {"listing cancelled", [](auto &t, auto &) { t.capture.failNext(Platform::CaptureError::cancelled); },
         Error{Error::Kind::cancelled}, 0},
        {"a participant unlisted", [](auto &t, auto &) { t.capture.setUnlisted(t.windows[1]->windowNumber()); },
         Error{Error::Kind::window}, 0},
        {"an empty source gives no pixels",
         [](auto &, auto &list) {
             list[2].source = {10, 10, 0, 0};
         },
         Error{Error::Kind::cancelled}, 3},
        {"stills without images", [](auto &t, auto &) { t.capture.setMissingImages(true); },
         Error{Error::Kind::capture, Platform::CaptureError::missingImage}, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the call log and the two lasting switches are reset
        // before each one is arranged. An injected failNext needs no reset because the listing of
        // its own case uses it up.
        capture.clearCalls();
        capture.setUnlisted(windows[1]->windowNumber(), false);
        capture.setMissingImages(false);
        QList<Item> list = items();
        // Runs after the list is built because some cases edit the items themselves.
        c.arrange(*this, list);
        const auto outcome = prepare(list);
        ASSERT_TRUE(outcome.has_value());
        ASSERT_FALSE(outcome->has_value());
        EXPECT_EQ(outcome->error(), c.expected);
        EXPECT_LE(stills(), c.stills);
        EXPECT_EQ(coordinator.activeAnimationCaptures(), 0);
    }
}

TEST_F(WindowTilingCapturePreparationTest, OneFailedStillFailsThePreparation)
{
    // failNext hits the next capture call, which would normally be the listing. Taking the listing
    // beforehand and handing it back from a replaced loadCatalog moves the failure on to a still.
    std::optional<Platform::CaptureResult<Platform::ShareableContent>> listing;
    into(capture.shareableContent({}), &listing);
    scheduler.runUntilIdle();
    ASSERT_TRUE(listing && listing->has_value());
    const Platform::ShareableContent content = **listing;
    auto s = services();
    s.loadCatalog = [content](QSet<std::uint32_t>, std::uint32_t,
                              std::stop_token) -> QCoro::Task<Platform::CaptureResult<Platform::ShareableContent>> {
        co_return content;
    };
    capture.failNext(Platform::CaptureError::failed); // the first still to end: a window's
    std::optional<WindowTilingCaptureOutcome> out;
    into(WindowTilingCapturePreparation::capture(s, items(), displayID(), screen(), {}), &out);
    scheduler.runUntilIdle();
    ASSERT_TRUE(out && !out->has_value());
    EXPECT_EQ(out->error(), (Error{Error::Kind::capture, Platform::CaptureError::failed}));
    // A failed still has to remain distinguishable from a preparation that was given up.
    EXPECT_FALSE(out->error().isCancellation());
    EXPECT_EQ(coordinator.activeAnimationCaptures(), 0);
}

TEST(TilingCaptureDeadline, TheFirstOfCaptureTimeOutAndCancellationDecides)
{
    struct Case {
        const char *name;
        double captureSeconds;
        // Negative values schedule no cancellation, so only the capture and the time limit
        // compete. The limit is the constructor's default; the second case pins it at 0.4 s.
        double cancelAfter; // < 0: never
        bool delivers;
        double endsAt;
    };
    const Case cases[] = {
        {"capture in time", 0.1, -1, true, 0.1},
        {"capture too late", 0.5, -1, false, 0.4},
        {"cancelled first", 0.3, 0.05, false, 0.05},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VirtualScheduler scheduler;
        TilingCaptureDeadline deadline(scheduler);
        bool operationStopped = false;
        int lateDeliveries = 0;
        std::stop_source cancel;
        std::optional<WindowTilingCaptureValue> value;
        const double start = scheduler.now();
        double endedAt = -1;
        into(deadline.run(
                 [&](std::stop_token stop) -> QCoro::Task<WindowTilingCaptureOutcome> {
                     co_await scheduler.sleep(c.captureSeconds); // the capture ignores the stop
                     // Read when the capture ends, not when the stop is requested. A capture of
                     // 0.5 s sees here the stop that was requested at 0.4 s.
                     operationStopped = stop.stop_requested();
                     lateDeliveries += operationStopped;
                     co_return WindowTilingCaptures{};
                 },
                 cancel.get_token()),
             &value);
        if (c.cancelAfter >= 0)
            scheduler.after(c.cancelAfter, [&] { cancel.request_stop(); });
        // Steps of 1 ms stop as soon as a value arrives, so endedAt measures when the caller was
        // answered and not when the capture ended. The bound of 1 s ends the loop if no answer
        // comes.
        while (!value && scheduler.now() - start < 1)
            scheduler.advance(0.001);
        endedAt = scheduler.now() - start;
        // Lets a capture that lost the race run to its end. It writes to locals of this loop by
        // reference, and operationStopped is only known once it has finished.
        scheduler.runUntilIdle();
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->has_value(), c.delivers);
        // The tolerance covers two polling steps of 1 ms plus rounding.
        EXPECT_NEAR(endedAt, c.endsAt, 0.0021);
        EXPECT_EQ(operationStopped, !c.delivers);
        EXPECT_TRUE(deadline.hasFinished());
    }
}

} // namespace
} // namespace Vorazar
