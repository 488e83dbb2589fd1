/*
 * Checks a virtual capture display through its life against a simulated platform, then the two
 * pieces that run a probe capture. make() looks up the platform's interface and creates the
 * display, activate() applies its settings, placeBeyond() moves it past the other screens, and
 * disconnect() removes it; refusals come back as error values. The transaction runs prepare,
 * capture and cleanup in that order and reports once cleanup has ended. The waiter bounds one
 * capture in time. Virtual time makes the order of these steps exact.
 */
#include "Core/Capture/VirtualCaptureDisplay.h"
#include "Core/Capture/VirtualDisplayProbeCaptureWaiter.h"
#include "Core/Capture/VirtualDisplayProbeTransaction.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimVirtualDisplays.h"
#include "Shared/VirtualScheduler.h"
#include "support/AwaitTask.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

class VirtualCaptureDisplayTest : public ::testing::Test {
protected:
    VirtualCaptureDisplayTest() { desktop.addDisplay({.frame = {0, 0, 1440, 900}}); }

    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    SimVirtualDisplays platform{desktop, scheduler};

    // EXPECT is used since ASSERT returns without a value and cannot stand in a function that
    // returns one. A failed creation therefore gives a null pointer, which the tests check
    // themselves.
    std::unique_ptr<VirtualCaptureDisplay> made()
    {
        auto display = VirtualCaptureDisplay::make(&platform, true);
        EXPECT_TRUE(display.has_value());
        return display ? std::move(*display) : nullptr;
    }
};

TEST_F(VirtualCaptureDisplayTest, InstalledCopyIsRefusedBeforeAnyLookup)
{
    const auto display = VirtualCaptureDisplay::make(&platform, false);
    ASSERT_FALSE(display);
    EXPECT_EQ(display.error(), VirtualDisplayProbeFailure::developmentOnly);
    EXPECT_TRUE(platform.lookups().isEmpty());
}

TEST_F(VirtualCaptureDisplayTest, LooksUpClassesSettersAndMethodsInOrder)
{
    const auto display = made();
    ASSERT_TRUE(display);
    const QStringList expected = {
        "class CGVirtualDisplayDescriptor", "class CGVirtualDisplaySettings", "class CGVirtualDisplay",
        "class CGVirtualDisplayMode",
        // The two subclass checks look the classes up again.
        "class CGVirtualDisplayDescriptor", "class CGVirtualDisplaySettings",
        "responds CGVirtualDisplayDescriptor.setName:", "responds CGVirtualDisplayDescriptor.setMaxPixelsWide:",
        "responds CGVirtualDisplayDescriptor.setMaxPixelsHigh:",
        "responds CGVirtualDisplayDescriptor.setSizeInMillimeters:", "responds CGVirtualDisplayDescriptor.setVendorID:",
        "responds CGVirtualDisplayDescriptor.setProductID:", "responds CGVirtualDisplayDescriptor.setSerialNum:",
        "responds CGVirtualDisplayDescriptor.setQueue:", "responds CGVirtualDisplaySettings.setModes:",
        "responds CGVirtualDisplaySettings.setHiDPI:", "method CGVirtualDisplay.initWithDescriptor:",
        "method CGVirtualDisplayMode.initWithWidth:height:refreshRate:", "method CGVirtualDisplay.applySettings:",
        "method CGVirtualDisplay.displayID", "classMethod CGVirtualDisplayMode+alloc",
        "classMethod CGVirtualDisplay+alloc"};
    // The whole list is compared, so a lookup that is added, left out or moved fails the test. The
    // allocation methods come last, after the rest of the interface has been found.
    EXPECT_EQ(platform.lookups(), expected);
    EXPECT_NE(display->displayID(), 0u);
}

TEST_F(VirtualCaptureDisplayTest, MissingPiecesOfTheInterfaceGiveUnavailableAndNoDisplay)
{
    // Names what the platform lacks. With notObjectSubclass the class is present but fails the
    // subclass check, which must give the same error as a missing one.
    struct Case {
        const char *missing;
        bool notObjectSubclass = false;
    };
    const Case cases[] = {
        {"CGVirtualDisplaySettings.setSerialNum:"}, // not a settings setter: no effect
        {"CGVirtualDisplayDescriptor.setSerialNum:"},
        {"CGVirtualDisplayMode"},
        {"CGVirtualDisplaySettings.setHiDPI:"},
        {"CGVirtualDisplay.applySettings:"},
        {"CGVirtualDisplay.displayID"},
        {"CGVirtualDisplaySettings", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.missing);
        SimVirtualDisplays fresh(desktop, scheduler);
        if (c.notObjectSubclass)
            fresh.setNotObjectSubclass(QString::fromLatin1(c.missing));
        else
            fresh.setMissing(QString::fromLatin1(c.missing));
        const auto display = VirtualCaptureDisplay::make(&fresh, true);
        // The first case is a control: this setter is not looked up on the settings class, so
        // creation succeeds without it. QByteArray compares the text, where two plain char
        // pointers would compare addresses.
        if (QByteArray(c.missing) == "CGVirtualDisplaySettings.setSerialNum:") {
            EXPECT_TRUE(display.has_value());
            continue;
        }
        ASSERT_FALSE(display.has_value());
        EXPECT_EQ(display.error(), VirtualDisplayProbeFailure::unavailable);
        EXPECT_EQ(fresh.liveDisplayCount(), 0);
        EXPECT_FALSE(fresh.lookups().contains("classMethod CGVirtualDisplay+alloc"));
    }
    // A platform without the facility at all.
    EXPECT_EQ(VirtualCaptureDisplay::make(nullptr, true).error(), VirtualDisplayProbeFailure::unavailable);
}

TEST_F(VirtualCaptureDisplayTest, FailedCreationLeavesNoDisplay)
{
    // Each script breaks a later step of creation, from the mode's allocation method to the
    // display's ID. The missing alloc method counts as a failed creation here, unlike the missing
    // setters and instance methods above, which give unavailable.
    const std::function<void(SimVirtualDisplays &)> scripts[] = {
        [](SimVirtualDisplays &p) { p.setMissing("CGVirtualDisplayMode+alloc"); },
        [](SimVirtualDisplays &p) { p.setAllocationFails("CGVirtualDisplayMode"); },
        [](SimVirtualDisplays &p) { p.setModeInitializerFails(true); },
        [](SimVirtualDisplays &p) { p.setAllocationFails("CGVirtualDisplay"); },
        [](SimVirtualDisplays &p) { p.setDisplayInitializerFails(true); },
        [](SimVirtualDisplays &p) { p.setReportsZeroDisplayID(true); },
    };
    int index = 0;
    for (const auto &script : scripts) {
        SCOPED_TRACE(index++);
        SimVirtualDisplays fresh(desktop, scheduler);
        script(fresh);
        const auto display = VirtualCaptureDisplay::make(&fresh, true);
        ASSERT_FALSE(display.has_value());
        EXPECT_EQ(display.error(), VirtualDisplayProbeFailure::creationFailed);
        EXPECT_EQ(fresh.connectedDisplayCount(), 0);
        scheduler.advance(1);
        EXPECT_EQ(fresh.liveDisplayCount(), 0);
        EXPECT_EQ(desktop.displayList().size(), 1);
    }
}

TEST_F(VirtualCaptureDisplayTest, DisplayComesOnlineWithTheCaptureNumbersAndLeavesWhenDisconnected)
{
    const auto display = made();
    ASSERT_TRUE(display);
    ASSERT_TRUE(display->activate());
    scheduler.advance(0.2);
    const SimDisplay *shown = desktop.display(display->displayID());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->config().identity, Platform::captureDisplayIdentity);
    EXPECT_EQ(shown->frame(), Rect(1440, 0, 1280, 800));
    display->disconnect();
    // A display that was disconnected cannot be activated again, but its ID can still be read to
    // see that the desktop has dropped it.
    EXPECT_FALSE(display->activate());
    scheduler.advance(0.2);
    EXPECT_FALSE(desktop.display(display->displayID()));
}

TEST_F(VirtualCaptureDisplayTest, RefusedModeIsAConfigurationFailure)
{
    platform.setApplySettingsFails(true);
    // Creation succeeds although the failure is already scripted, because the settings are applied
    // in activate() and not in make().
    const auto display = made();
    ASSERT_TRUE(display);
    const auto activated = display->activate();
    ASSERT_FALSE(activated);
    EXPECT_EQ(activated.error(), VirtualDisplayProbeFailure::configurationFailed);
    EXPECT_EQ(platform.connectedDisplayCount(), 1); // the caller's cleanup removes it
}

TEST_F(VirtualCaptureDisplayTest, PlacesTheOriginBeyondTheRightmostEdge)
{
    struct Case {
        QList<Rect> frames;
        std::optional<std::int32_t> x;
    };
    // The origin is the rightmost edge, brought up to a whole number, plus 1024: 1440 + 1560 +
    // 1024 = 4024, and 1439.5 goes to 1440 and gives 2464. There is no answer without frames, for
    // an infinite edge, or when the sum leaves 32 bits: 2147482000 + 1000 + 1024 = 2147484024 is
    // above 2147483647.
    const Case cases[] = {
        {{}, std::nullopt},
        {{{0, 0, 1440, 900}, {1440, -200, 1560, 1200}}, 4024},
        {{{0, 0, 1439.5, 900}}, 2464},
        {{{0, 0, std::numeric_limits<double>::infinity(), 900}}, std::nullopt},
        {{{2147482000, 0, 1000, 900}}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frames.size());
        EXPECT_EQ(VirtualCaptureDisplay::originBeyond(c.frames), c.x);
    }

    const auto display = made();
    ASSERT_TRUE(display);
    EXPECT_EQ(display->placeBeyond({}).error(), VirtualDisplayProbeFailure::configurationFailed);
    EXPECT_EQ(platform.beganConfigurations(), 0);
    ASSERT_TRUE(display->activate());
    scheduler.advance(0.2);
    ASSERT_TRUE(display->placeBeyond({{0, 0, 1440, 900}, {1440, 0, 1560, 900}}));
    EXPECT_EQ(desktop.display(display->displayID())->frame(), Rect(4024, 0, 1280, 800));
}

TEST_F(VirtualCaptureDisplayTest, RefusedConfigurationStepsFailAndARefusedOriginIsCancelled)
{
    const auto display = made();
    ASSERT_TRUE(display);
    // activate() is not called here: creation alone puts the display on the desktop after this
    // time, and its frame can be noted.
    scheduler.advance(0.2);
    const Rect before = desktop.display(display->displayID())->frame();

    platform.setBeginError(1001);
    EXPECT_EQ(display->placeBeyond({{0, 0, 1440, 900}}).error(), VirtualDisplayProbeFailure::configurationFailed);
    // Each scripted error hits one call: the cancel counted below shows that this attempt got past
    // the begin step. The failed begin opened no configuration to cancel, and a failed completion
    // is not followed by a cancel, so the count stays at one.
    platform.setOriginError(1001);
    EXPECT_EQ(display->placeBeyond({{0, 0, 1440, 900}}).error(), VirtualDisplayProbeFailure::configurationFailed);
    EXPECT_EQ(platform.cancelledConfigurations(), 1);
    platform.setCompleteError(1001);
    EXPECT_EQ(display->placeBeyond({{0, 0, 1440, 900}}).error(), VirtualDisplayProbeFailure::configurationFailed);
    EXPECT_EQ(platform.cancelledConfigurations(), 1);
    EXPECT_EQ(desktop.display(display->displayID())->frame(), before);
}

// The transaction.

using ProbeOutcome = VirtualDisplayProbeTransaction::Outcome<int>;
using ProbeVoidOutcome = VirtualDisplayProbeTransaction::Outcome<void>;

QCoro::Task<ProbeVoidOutcome> transactionPrepare(VirtualScheduler *scheduler,
                                                 std::optional<VirtualDisplayProbeFailure> failure, int *calls)
{
    ++*calls;
    co_await scheduler->sleep(0.1);
    if (failure)
        co_return std::unexpected(probeError(*failure));
    co_return ProbeVoidOutcome{};
}

QCoro::Task<ProbeOutcome> transactionCapture(VirtualScheduler *scheduler, int *calls)
{
    ++*calls;
    co_await scheduler->sleep(1);
    co_return 42;
}

QCoro::Task<bool> transactionCleanup(VirtualScheduler *scheduler, bool result, double *finishedAt)
{
    // The time is noted after the sleep, so a value above 0 proves that cleanup ran to its end and
    // not only that it began.
    co_await scheduler->sleep(0.5);
    *finishedAt = scheduler->uptime();
    co_return result;
}

class VirtualDisplayProbeTransactionTest : public ::testing::Test {
protected:
    VirtualScheduler scheduler;
    std::stop_source stop;
    int prepares = 0;
    int captures = 0;
    double cleanedAt = 0;
    std::optional<ProbeOutcome> outcome;

    // Returns with the transaction still under way; outcome stays empty until cleanup has ended.
    // The steps take 0.1, 1 and 0.5 s, so a full run ends 1.6 s after the start.
    void start(std::optional<VirtualDisplayProbeFailure> prepareFailure, bool cleanupResult)
    {
        into(VirtualDisplayProbeTransaction::run<int>(
                 [this, prepareFailure] { return transactionPrepare(&scheduler, prepareFailure, &prepares); },
                 [this] { return transactionCapture(&scheduler, &captures); },
                 [this, cleanupResult] { return transactionCleanup(&scheduler, cleanupResult, &cleanedAt); },
                 stop.get_token()),
             &outcome);
    }
};

TEST_F(VirtualDisplayProbeTransactionTest, ReturnsTheCaptureAfterCleanup)
{
    start(std::nullopt, true);
    scheduler.runUntilIdle();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->value_or(0), 42);
    EXPECT_GT(cleanedAt, 0);
}

TEST_F(VirtualDisplayProbeTransactionTest, FailingPrepareStillCleansUpAndAFalseCleanupWins)
{
    for (const bool cleanupResult : {true, false}) {
        SCOPED_TRACE(cleanupResult);
        outcome.reset();
        cleanedAt = 0;
        captures = 0;
        start(VirtualDisplayProbeFailure::displayNotReady, cleanupResult);
        scheduler.runUntilIdle();
        ASSERT_TRUE(outcome);
        ASSERT_FALSE(outcome->has_value());
        // A failed cleanup takes the place of the error from prepare; a good one lets that error
        // through.
        EXPECT_EQ(outcome->error().failure,
                  cleanupResult ? VirtualDisplayProbeFailure::displayNotReady
                                : VirtualDisplayProbeFailure::cleanupFailed);
        EXPECT_EQ(captures, 0);
        EXPECT_GT(cleanedAt, 0);
    }
}

TEST_F(VirtualDisplayProbeTransactionTest, CancelledDuringCaptureFinishesCleanupThenReportsTheCancellation)
{
    for (const bool cleanupResult : {true, false}) {
        SCOPED_TRACE(cleanupResult);
        stop = std::stop_source();
        outcome.reset();
        cleanedAt = 0;
        start(std::nullopt, cleanupResult);
        scheduler.advance(0.5); // inside the capture
        stop.request_stop();
        // This reaches 1.2 s after the start. The capture ignores the stop and ends at 1.1, and
        // cleanup begins only then and runs until 1.6. Had cleanup begun at the stop, the outcome
        // would already be there at 1.0.
        scheduler.advance(0.7);
        EXPECT_FALSE(outcome); // the capture and then the cleanup are still running
        scheduler.runUntilIdle();
        ASSERT_TRUE(outcome);
        EXPECT_GT(cleanedAt, 0);
        ASSERT_FALSE(outcome->has_value());
        if (cleanupResult)
            EXPECT_TRUE(outcome->error().isCancellation());
        else
            EXPECT_EQ(outcome->error().failure, VirtualDisplayProbeFailure::cleanupFailed);
    }
}

TEST_F(VirtualDisplayProbeTransactionTest, CancelledBeforeStartRunsOnlyTheCleanup)
{
    stop.request_stop();
    start(std::nullopt, true);
    scheduler.runUntilIdle();
    // Prepare is skipped, yet cleanup still runs, so a cleanup step has to work when nothing was
    // prepared.
    EXPECT_EQ(prepares, 0);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->error().isCancellation());
    EXPECT_GT(cleanedAt, 0);
}

// The capture waiter.

QCoro::Task<std::optional<int>> waiterCapture(VirtualScheduler *scheduler, double seconds, bool *finished)
{
    co_await scheduler->sleep(seconds);
    *finished = true;
    co_return 7;
}

class VirtualDisplayProbeCaptureWaiterTest : public ::testing::Test {
protected:
    using Waiter = VirtualDisplayProbeCaptureWaiter<int>;
    VirtualScheduler scheduler;
    Waiter waiter;
    bool captureFinished = false;
    std::optional<std::optional<int>> result;

    void wait(double captureSeconds, std::stop_token token = {})
    {
        // The capture function leaves its stop token unused, so a capture goes on to its end after
        // a time-out or a cancellation. The default token has no stop state and can never be
        // stopped.
        into(waiter.wait([this, captureSeconds](
                             std::stop_token) { return waiterCapture(&scheduler, captureSeconds, &captureFinished); },
                         Waiter::defaultTimeout(scheduler), token),
             &result);
    }
};

TEST_F(VirtualDisplayProbeCaptureWaiterTest, DeliversAValueThatComesInTime)
{
    wait(1);
    scheduler.advance(1);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 7);
    EXPECT_EQ(scheduler.sleepingCount(), 0u); // the time-out was cancelled
}

TEST_F(VirtualDisplayProbeCaptureWaiterTest, DeliversNothingAtThreeSecondsAndIgnoresTheLateValue)
{
    wait(5);
    // The limit is three seconds: one millisecond earlier nothing has been delivered. The capture
    // ends at five, and its value must not replace the empty answer already given.
    scheduler.advance(2.999);
    EXPECT_FALSE(result);
    scheduler.advance(0.001);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::nullopt);
    scheduler.runUntilIdle();
    EXPECT_TRUE(captureFinished);
    EXPECT_EQ(*result, std::nullopt);
}

TEST_F(VirtualDisplayProbeCaptureWaiterTest, ServesOneWaitOnly)
{
    wait(1);
    std::optional<std::optional<int>> second;
    into(waiter.wait([this](std::stop_token) { return waiterCapture(&scheduler, 0, &captureFinished); },
                     Waiter::defaultTimeout(scheduler)),
         &second);
    // The scheduler has not run since the second call, so the refusal came without waiting. It
    // leaves the first wait alone, which still gets its 7.
    ASSERT_TRUE(second); // at once
    EXPECT_EQ(*second, std::nullopt);
    scheduler.runUntilIdle();
    EXPECT_EQ(*result, 7);
}

TEST_F(VirtualDisplayProbeCaptureWaiterTest, CancellationDeliversNothing)
{
    std::stop_source stop;
    wait(2, stop.get_token());
    scheduler.advance(0.5);
    stop.request_stop();
    // Stopping delivers the empty answer inside request_stop(), without the scheduler. The capture
    // itself ends at 2 s, and its value is dropped.
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::nullopt);
    scheduler.runUntilIdle();
    EXPECT_EQ(*result, std::nullopt);

    // A new waiter is needed because the first is used up. Its token is stopped before the wait
    // starts, and the answer is again there at once.
    Waiter late;
    std::optional<std::optional<int>> already;
    into(late.wait([this](std::stop_token) { return waiterCapture(&scheduler, 0, &captureFinished); },
                   Waiter::defaultTimeout(scheduler), stop.get_token()),
         &already);
    ASSERT_TRUE(already);
    EXPECT_EQ(*already, std::nullopt);
}

} // namespace
