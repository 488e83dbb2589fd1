/*
 * Drives the quit path of the application delegate on a virtual clock. A quit request is answered
 * at once with later or cancel; when it is later, the preparation, the restore of suspended
 * applications and the stop of a recording run as asynchronous steps, each under its own bound,
 * and the final answer arrives through replyToApplicationShouldTerminate. The scripted delegate
 * and recorder let a test decide when a step ends, so it can compare the state just before and
 * just after a bound. The last tests use the fixture's own delegate, and also cover reopening and
 * launch.
 */
#include "ApplicationShellFixture.h"

#include "App/AppDelegate.h"
#include "Features/Shortcuts/HotKeyService.h"
#include "Shared/Completion.h"

#include <gtest/gtest.h>

using namespace Vorazar;
using namespace Vorazar::Testing;

namespace {

// Takes the completion by value so that the coroutine's frame owns it for as long as it waits; a
// copy shares its waiters with the original.
QCoro::Task<> waitFor(Completion<> completion) { co_await completion; }

// A delegate whose controller preparation and termination steps the test holds in its hands.
class ScriptedDelegate final : public AppDelegate {
public:
    ScriptedDelegate(Scheduler &scheduler, TerminationBounds bounds = {})
        : AppDelegate(scheduler, steps(), bounds)
    {
        m_reply = replyToApplicationShouldTerminate.connect([this](const bool &proceed) { replies << proceed; });
    }

    // A termination still waiting on a step would keep its frames alive past the test: let it end.
    ~ScriptedDelegate() override
    {
        // The subscription goes first, so a reply set off by the two resolves is no longer
        // recorded. Both resolves run in the destructor body, while the members and the base are
        // still alive for the resumed steps.
        m_reply = {};
        preparation.resolve();
        restore.resolve();
    }

    Completion<> preparation;
    Completion<> restore;
    int preparations = 0;
    QList<bool> replies;
    int restores = 0;

protected:
    // Replaces the real stopping of the controller: it counts the call and then lasts until the
    // test resolves preparation.
    QCoro::Task<> prepareControllerForTermination(AppController &) override
    {
        ++preparations;
        return waitFor(preparation);
    }

private:
    // Built before the members, called only after construction.
    TerminationSteps steps()
    {
        return TerminationSteps{
            [this] {
                ++restores;
                return waitFor(restore);
            },
        };
    }

    Subscription m_reply;
};

class AppDelegateTest : public ApplicationShellFixture {
protected:
    // The termination's race holds the recorder while its stop waits: a stop left waiting would
    // keep both alive past the test.
    ~AppDelegateTest() override { recorder->stopDone.resolve(); }

    std::shared_ptr<ScriptedRecorder> recorder = std::make_shared<ScriptedRecorder>();
};

TEST_F(AppDelegateTest, APreparationThatNeverEndsStillRestoresAndRepliesOnceItsBoundRunsOut)
{
    ScriptedDelegate scripted(scheduler);
    scripted.link(recorder, &controller());
    scripted.restore.resolve(); // the restore itself answers at once

    EXPECT_EQ(scripted.applicationShouldTerminate(), AppDelegate::TerminateReply::terminateLater);
    EXPECT_EQ(scripted.preparations, 1);
    // The default preparation bound is 5 s: at 4.9 nothing has moved, and the further 0.1 reaches
    // it, after which the restore runs and the reply follows in the same advance.
    scheduler.advance(4.9);
    EXPECT_EQ(scripted.restores, 0);
    EXPECT_TRUE(scripted.replies.isEmpty());

    scheduler.advance(0.1);
    EXPECT_EQ(scripted.restores, 1) << "every suspended application is still given its setting back";
    EXPECT_EQ(scripted.replies, QList<bool>{true});
}

TEST_F(AppDelegateTest, APromptPreparationRepliesWithoutAnotherRestore)
{
    ScriptedDelegate scripted(scheduler);
    scripted.link(recorder, &controller());
    scripted.preparation.resolve();

    EXPECT_EQ(scripted.applicationShouldTerminate(), AppDelegate::TerminateReply::terminateLater);
    // Runs what is due without moving the clock, so the reply cannot come from a bound running
    // out. The separate restore is left out because the preparation finished in time.
    scheduler.runDue();
    EXPECT_EQ(scripted.restores, 0);
    EXPECT_EQ(scripted.replies, QList<bool>{true});
}

TEST_F(AppDelegateTest, ASecondQuitRequestWhilePendingAnswersLaterAndStartsNothing)
{
    ScriptedDelegate scripted(scheduler);
    scripted.link(recorder, &controller());

    EXPECT_EQ(scripted.applicationShouldTerminate(), AppDelegate::TerminateReply::terminateLater);
    // One second is well inside the 5 s bound, so the first request is still waiting when the
    // second comes. Both share one preparation and, further down, one reply.
    scheduler.advance(1);
    EXPECT_EQ(scripted.applicationShouldTerminate(), AppDelegate::TerminateReply::terminateLater);
    EXPECT_EQ(scripted.preparations, 1);
    EXPECT_TRUE(scripted.isTerminationPending());

    scripted.preparation.resolve();
    scheduler.runUntilIdle();
    EXPECT_EQ(scripted.replies, QList<bool>{true});
    EXPECT_EQ(scripted.restores, 0);
}

TEST_F(AppDelegateTest, ABusyRecorderCancelsTheRequestAndALaterOneIsEvaluatedAfresh)
{
    ScriptedDelegate scripted(scheduler);
    scripted.link(recorder, &controller());
    recorder->busy = true;

    // The refusal is given synchronously and leaves nothing pending; otherwise the request below
    // would be taken for a repeat and start no preparation.
    EXPECT_EQ(scripted.applicationShouldTerminate(), AppDelegate::TerminateReply::terminateCancel);
    EXPECT_FALSE(scripted.isTerminationPending());
    EXPECT_EQ(scripted.preparations, 0);

    recorder->busy = false;
    EXPECT_EQ(scripted.applicationShouldTerminate(), AppDelegate::TerminateReply::terminateLater);
    EXPECT_EQ(scripted.preparations, 1);
}

TEST_F(AppDelegateTest, WithoutAControllerTheRestoreRunsAndItsOwnBoundHolds)
{
    // The bounds are, in order, preparation, restore and recording stop. Nothing is linked here,
    // so the restore runs straight away; it never resolves, and the reply comes at 0.4 + 0.1 = 0.5
    // s.
    ScriptedDelegate scripted(scheduler, AppDelegate::TerminationBounds{5.0, 0.5, 60.0});

    EXPECT_EQ(scripted.applicationShouldTerminate(), AppDelegate::TerminateReply::terminateLater);
    EXPECT_EQ(scripted.preparations, 0);
    EXPECT_EQ(scripted.restores, 1);
    scheduler.advance(0.4);
    EXPECT_TRUE(scripted.replies.isEmpty());
    scheduler.advance(0.1);
    EXPECT_EQ(scripted.replies, QList<bool>{true});
}

TEST_F(AppDelegateTest, ARecordingIsStoppedBeforeTheReplyWithItsOwnLongerBound)
{
    ScriptedDelegate scripted(scheduler);
    scripted.link(recorder, &controller());
    recorder->recording = true;
    scripted.preparation.resolve();

    scripted.applicationShouldTerminate();
    // The preparation is already resolved, so the termination gets to the stop without the clock
    // moving, and then waits on stopDone.
    scheduler.runDue();
    EXPECT_EQ(recorder->stops, 1);
    // A long recording takes a while to archive: the preparation's bound does not cut it off.
    scheduler.advance(59.9);
    EXPECT_TRUE(scripted.replies.isEmpty());
    recorder->stopDone.resolve();
    scheduler.runDue();
    EXPECT_FALSE(recorder->recording);
    EXPECT_EQ(scripted.replies, QList<bool>{true});
}

// The delegate as the application builds it, with only the restore step: the recorder itself
// is stopped.
TEST_F(AppDelegateTest, TheShippedDelegateStopsARunningRecordingAndSkipsAnIdleOne)
{
    AppDelegate::TerminationSteps steps;
    steps.restoreSuspendedApplications = []() -> QCoro::Task<> { co_return; };
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "recording" : "idle");
        auto shipped = std::make_unique<AppDelegate>(scheduler, steps, AppDelegate::TerminationBounds{});
        auto target = std::make_shared<ScriptedRecorder>();
        target->recording = recording;
        target->stopDone.resolve();
        QList<bool> replies;
        // Declared after the list and the delegate, so it is dropped before either of them at the
        // end of each round.
        const Subscription reply =
            shipped->replyToApplicationShouldTerminate.connect([&](const bool &proceed) { replies << proceed; });
        shipped->link(target, nullptr);

        shipped->applicationShouldTerminate();
        scheduler.runUntilIdle();
        EXPECT_EQ(target->stops, recording ? 1 : 0);
        EXPECT_EQ(replies, QList<bool>{true});
    }
}

TEST_F(AppDelegateTest, ARecordingStopThatNeverEndsRepliesAfterItsBound)
{
    ScriptedDelegate scripted(scheduler);
    scripted.link(recorder, &controller());
    recorder->recording = true;
    scripted.preparation.resolve();

    scripted.applicationShouldTerminate();
    scheduler.advance(59.9);
    EXPECT_TRUE(scripted.replies.isEmpty());
    // A recording that never finishes stopping cannot hold up the quit: at 59.9 + 0.1 = 60 s the
    // answer is still true.
    scheduler.advance(0.1);
    EXPECT_EQ(scripted.replies, QList<bool>{true});
}

TEST_F(AppDelegateTest, ADestroyedScriptedDelegateLeavesNoTerminationWaitingOnItsSteps)
{
    Completion<> preparation;
    {
        ScriptedDelegate scripted(scheduler);
        scripted.link(recorder, &controller());
        // This copy shares its state with the delegate's member, so the waiters can still be
        // counted once the delegate is gone.
        preparation = scripted.preparation;
        scripted.applicationShouldTerminate();
        scheduler.advance(1);
        ASSERT_EQ(preparation.waiterCount(), 1u);
    }
    // A waiter left behind keeps the termination's frames alive to the end of the process.
    EXPECT_EQ(preparation.waiterCount(), 0u);
    scheduler.runUntilIdle();
}

TEST_F(AppDelegateTest, TheControllersOwnPreparationStopsItBeforeTheReply)
{
    storeRunningSettings();
    QList<bool> replies;
    const Subscription reply =
        delegate.replyToApplicationShouldTerminate.connect([&](const bool &proceed) { replies << proceed; });
    AppController &app = controller();
    app.start(false);
    // Asserted first, because the checks after the quit would also hold for a controller that had
    // never started.
    ASSERT_TRUE(app.hasStarted());
    ASSERT_EQ(delegate.appController(), &app) << "start links the delegate";
    ASSERT_TRUE(app.hotKeyService()->isStarted());

    EXPECT_EQ(delegate.applicationShouldTerminate(), AppDelegate::TerminateReply::terminateLater);
    scheduler.runUntilIdle();

    EXPECT_EQ(replies, QList<bool>{true});
    EXPECT_TRUE(app.isTerminating.value());
    EXPECT_FALSE(app.hasStarted());
    EXPECT_FALSE(app.hotKeyService()->isStarted());
    EXPECT_TRUE(hotKeys.registrations().empty());
}

TEST_F(AppDelegateTest, ReopenWithoutVisibleWindowsShowsTheSettingsWindow)
{
    storeRunningSettings();
    AppController &app = controller();
    int opened = 0;
    app.mainWindowOpener = [&] { ++opened; };
    app.start(false);
    scheduler.runUntilIdle();
    // Cleared so that a window opened during start does not count; only the reopen requests below
    // do.
    opened = 0;

    EXPECT_TRUE(delegate.applicationShouldHandleReopen(true));
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(false));
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(delegate.applicationShouldTerminateAfterLastWindowClosed());
}

TEST_F(AppDelegateTest, LaunchMakesTheApplicationAnAccessoryAndNamesTheCopysIcon)
{
    // Starts from regular so that the change to accessory can be seen.
    shell.setActivationPolicy(Platform::ActivationPolicy::regular);
    delegate.applicationWillFinishLaunching(shell);
    EXPECT_EQ(shell.activationPolicy(), Platform::ActivationPolicy::accessory);
    EXPECT_EQ(AppDelegate::applicationIconName(false), QStringLiteral("AppIcon"));
    EXPECT_EQ(AppDelegate::applicationIconName(true), QStringLiteral("AppIconDev"));
}

} // namespace
