/*
 * Checks that an application's enhanced user interface is switched off while window frames are
 * written and switched on again afterwards. EnhancedUIFrameTransaction does one suspension and
 * returns the action that undoes it; WindowFrameWriteSession counts sessions by process, so that
 * the first begin suspends and the last end restores; WindowFrameWriteSessionPreparation holds one
 * session from its construction until finish(). The tests take these one by one and also through
 * WindowAccessibilityExecutor, reading the simulated application's list of accepted writes, where
 * false is a suspension and true a restoration.
 */
#include "Core/Accessibility/EnhancedUIFrameTransaction.h"
#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Accessibility/WindowFrameWriteSession.h"
#include "Core/Accessibility/WindowFrameWriteSessionPreparation.h"
#include "Platform/AXNames.h"
#include "Platform/Sim/SimDesktop.h"
#include "Shared/VirtualScheduler.h"
#include "support/AwaitTask.h"

#include <gtest/gtest.h>

using namespace Vorazar;
using Platform::AXError;
namespace AXName = Platform::AXName;
using TestSupport::start;

namespace {

using ReadResult = EnhancedUIFrameTransaction::ReadResult;
// The error that is asked again, up to three times a step; failure or an unsupported attribute
// ends it at once.
constexpr AXError busy = AXError::cannotComplete;

TEST(EnhancedUIFrameTransactionTest, SuspendsOnlyAnInterfaceReadAsOnAndRetriesBusyAnswersThreeTimes)
{
    struct Case {
        const char *name;
        QList<ReadResult> reads; // answers in turn; the last one repeats
        QList<AXError> writes; // answers in turn; the last one repeats
        int expectedReads;
        QList<bool> expectedSuspendWrites;
        QList<bool> expectedRestoreWrites;
    };
    // The answer placed after the third busy one is there to show that no fourth read is made. A
    // suspension write that was refused, or stayed busy, is still followed by a restoration, since
    // the interface may have gone off all the same.
    const Case cases[] = {
        {"on", {{AXError::success, true}}, {AXError::success}, 1, {false}, {true}},
        {"off", {{AXError::success, false}}, {AXError::success}, 1, {}, {}},
        {"not a boolean", {{AXError::success, std::nullopt}}, {AXError::success}, 1, {}, {}},
        {"unsupported (X11)", {{AXError::attributeUnsupported, std::nullopt}}, {AXError::success}, 1, {}, {}},
        {"busy twice, then on",
         {{busy, {}}, {busy, {}}, {AXError::success, true}},
         {AXError::success},
         3,
         {false},
         {true}},
        {"busy three times",
         {{busy, {}}, {busy, {}}, {busy, {}}, {AXError::success, true}},
         {AXError::success},
         3,
         {},
         {}},
        {"other error ends at once", {{AXError::failure, {}}, {AXError::success, true}}, {AXError::success}, 1, {}, {}},
        {"writes busy twice",
         {{AXError::success, true}},
         {busy, busy, AXError::success},
         1,
         {false, false, false},
         {true}},
        {"writes always busy", {{AXError::success, true}}, {busy}, 1, {false, false, false}, {true, true, true}},
        {"write fails otherwise", {{AXError::success, true}}, {AXError::failure}, 1, {false}, {true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int reads = 0;
        int writesAnswered = 0;
        QList<bool> written;
        // The index stops at the last answer, so a list of one serves any number of calls: 0, 0,
        // 0.
        auto restore = EnhancedUIFrameTransaction::suspend(
            [&] { return c.reads.at(std::min<qsizetype>(reads++, c.reads.size() - 1)); },
            [&](bool value) {
                written << value;
                return c.writes.at(std::min<qsizetype>(writesAnswered++, c.writes.size() - 1));
            });
        EXPECT_EQ(reads, c.expectedReads);
        EXPECT_EQ(written, c.expectedSuspendWrites);
        written.clear();
        restore(); // the write answers go on where the suspension left them

        EXPECT_EQ(written, c.expectedRestoreWrites);
    }
}

// Two applications have the interface on and one has it off. The executor comes last because its
// initialiser uses the desktop, and it is destroyed first, while the applications it may have to
// restore still exist.
class WindowFrameWriteSessionTest : public ::testing::Test {
protected:
    WindowFrameWriteSessionTest()
        : editor(desktop.addApplication(QStringLiteral("com.example.editor"), {.enhancedUserInterface = true}))
        , viewer(desktop.addApplication(QStringLiteral("com.example.viewer"), {.enhancedUserInterface = true}))
        , plain(desktop.addApplication(QStringLiteral("com.example.plain")))
        , executor(desktop.accessibility(), desktop.currentProcessIdentifier())
    {
        executor.start();
    }

    // Returns an empty token when no session was granted; a request left unanswered gives the same
    // but also fails the test.
    std::optional<WindowFrameWriteSession::Token> begin(std::optional<std::int32_t> pid)
    {
        std::optional<std::optional<WindowFrameWriteSession::Token>> out;
        start(executor.beginFrameWriteSession(pid), &out);
        scheduler.runUntilIdle();
        EXPECT_TRUE(out);
        return out.value_or(std::nullopt);
    }

    void end(std::optional<WindowFrameWriteSession::Token> token)
    {
        bool done = false;
        start(executor.endFrameWriteSession(token), &done);
        scheduler.runUntilIdle();
        EXPECT_TRUE(done);
    }

    void shutdown()
    {
        bool done = false;
        start(executor.shutdownFrameWriteSessions(), &done);
        scheduler.runUntilIdle();
        EXPECT_TRUE(done);
    }

    // Counts logged calls that name the enhanced interface attribute and nothing else, since the
    // log was last cleared.
    int interfaceCalls(SimCall call) const
    {
        int count = 0;
        for (const SimCallRecord &record : desktop.accessibilityLog())
            count += record.call == call && record.attributes == QStringList{AXName::enhancedUserInterface};
        return count;
    }

    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    SimApplication &editor;
    SimApplication &viewer;
    SimApplication &plain;
    WindowAccessibilityExecutor executor;
};

TEST_F(WindowFrameWriteSessionTest, OneSuspensionPerProcessRestoredWhenItsLastSessionEnds)
{
    const auto first = begin(editor.processIdentifier());
    const auto second = begin(editor.processIdentifier());
    ASSERT_TRUE(first && second);
    // Tokens of one process differ, so that ending one twice cannot use up the other.
    EXPECT_NE(first->id, second->id);
    // The second session neither reads nor writes: it joins the suspension that is already there.
    EXPECT_EQ(editor.enhancedUserInterfaceWrites(), QList<bool>{false});
    EXPECT_EQ(interfaceCalls(SimCall::read), 1);

    end(first);
    end(first); // a second end of the same session changes nothing
    // Still off, because the second session is open.
    EXPECT_EQ(editor.enhancedUserInterfaceWrites(), QList<bool>{false});
    end(second);
    EXPECT_EQ(editor.enhancedUserInterfaceWrites(), (QList<bool>{false, true}));

    // A new session after the last one ended suspends again.
    const auto third = begin(editor.processIdentifier());
    end(third);
    EXPECT_EQ(editor.enhancedUserInterfaceWrites(), (QList<bool>{false, true, false, true}));

    // An application whose interface is off is left alone, but its sessions still count.
    const auto quiet = begin(plain.processIdentifier());
    EXPECT_TRUE(quiet);
    end(quiet);
    EXPECT_TRUE(plain.enhancedUserInterfaceWrites().isEmpty());
}

TEST_F(WindowFrameWriteSessionTest, NoSessionForOurOwnOrAnUnknownProcess)
{
    desktop.setCurrentProcessIdentifier(editor.processIdentifier());
    // The fixture's executor was given another process identifier, so one that takes the editor
    // for its own is needed here.
    WindowAccessibilityExecutor ownExecutor(desktop.accessibility(), editor.processIdentifier());
    ownExecutor.start();
    desktop.clearAccessibilityLog();
    for (const std::optional<std::int32_t> pid :
         {std::optional<std::int32_t>(editor.processIdentifier()), std::optional<std::int32_t>(0),
          std::optional<std::int32_t>(-4), std::optional<std::int32_t>()}) {
        std::optional<std::optional<WindowFrameWriteSession::Token>> out;
        start(ownExecutor.beginFrameWriteSession(pid), &out);
        // Checked without running the scheduler: the refusal comes within start().
        ASSERT_TRUE(out);
        EXPECT_EQ(*out, std::nullopt);
    }
    EXPECT_TRUE(desktop.accessibilityLog().isEmpty());
}

TEST_F(WindowFrameWriteSessionTest, BusyApplicationsAreAskedAtMostThreeTimesPerStep)
{
    // Busy twice when read, then on; busy three times when written.
    editor.addFault({.call = SimCall::read, .attribute = AXName::enhancedUserInterface, .error = busy, .times = 2});
    editor.addFault({.call = SimCall::write, .attribute = AXName::enhancedUserInterface, .error = busy, .times = 3});
    // Busy three times when read: left alone.
    viewer.addFault({.call = SimCall::read, .attribute = AXName::enhancedUserInterface, .error = busy, .times = 3});
    desktop.clearAccessibilityLog();

    const auto editorSession = begin(editor.processIdentifier());
    EXPECT_EQ(interfaceCalls(SimCall::read), 3);
    EXPECT_EQ(interfaceCalls(SimCall::write), 3);
    EXPECT_TRUE(editor.enhancedUserInterfaceWrites().isEmpty()); // every write was refused

    const auto viewerSession = begin(viewer.processIdentifier());
    EXPECT_TRUE(viewerSession); // the session exists even though nothing was suspended
    // The log runs on from the editor's session: 3 reads before and 3 now, with no further write.
    EXPECT_EQ(interfaceCalls(SimCall::read), 6);
    EXPECT_EQ(interfaceCalls(SimCall::write), 3);

    // The unconfirmed suspension is still undone when the session ends.
    end(editorSession);
    // The refused writes are not in this list, and the three faults are used up, so the
    // restoration is the one entry.
    EXPECT_EQ(editor.enhancedUserInterfaceWrites(), QList<bool>{true});
    end(viewerSession);
    EXPECT_TRUE(viewer.enhancedUserInterfaceWrites().isEmpty());
}

TEST_F(WindowFrameWriteSessionTest, ShutdownRestoresEveryApplicationAndRefusesNewSessions)
{
    const auto editorSession = begin(editor.processIdentifier());
    const auto viewerSession = begin(viewer.processIdentifier());
    shutdown();
    EXPECT_EQ(editor.enhancedUserInterfaceWrites(), (QList<bool>{false, true}));
    EXPECT_EQ(viewer.enhancedUserInterfaceWrites(), (QList<bool>{false, true}));

    // Tokens handed out before end nothing; no process gets a new session.
    end(editorSession);
    end(viewerSession);
    EXPECT_EQ(begin(editor.processIdentifier()), std::nullopt);
    EXPECT_EQ(begin(plain.processIdentifier()), std::nullopt);
    EXPECT_EQ(editor.enhancedUserInterfaceWrites(), (QList<bool>{false, true}));
}

TEST_F(WindowFrameWriteSessionTest, StoppingTheExecutorRestoresSuspendedApplications)
{
    begin(editor.processIdentifier());
    // The check follows without a scheduler run, so the restoration is complete when stop()
    // returns.
    executor.stop();
    EXPECT_EQ(editor.enhancedUserInterfaceWrites(), (QList<bool>{false, true}));
}

TEST(WindowFrameWriteSessionTableTest, RestoreAllRunsEveryActionOnceAndForgetsEveryToken)
{
    QList<std::int32_t> suspended, restored;
    // The callable suspends a process and returns the action that restores it. That action runs
    // long after the call, so it takes pid by value.
    WindowFrameWriteSession table(
        [&](std::int32_t pid) {
            suspended << pid;
            return [&restored, pid] { restored << pid; };
        },
        1);
    const auto a = table.begin(30);
    table.begin(20);
    table.begin(30);
    EXPECT_EQ(suspended, (QList<std::int32_t>{30, 20}));
    EXPECT_EQ(table.sessionCount(30), 2);

    table.restoreAll();
    // Here 20 comes back before 30, although 30 was suspended first.
    EXPECT_EQ(restored, (QList<std::int32_t>{20, 30}));
    EXPECT_TRUE(table.isEmpty());
    // A token from before restoreAll() has no session left to end, so nothing is restored twice.
    table.end(a);
    table.restoreAll();
    EXPECT_EQ(restored.size(), 2);
}

// A preparation whose session is granted when the test says so.
TEST(WindowFrameWriteSessionPreparationTest, EndsTheSessionOnceEvenWhenFinishedBeforeItWasGranted)
{
    Completion<std::optional<WindowFrameWriteSession::Token>> grant;
    QList<std::optional<WindowFrameWriteSession::Token>> ended;
    // The inner lambda is the coroutine and takes the completion as a parameter, which is kept in
    // the coroutine frame. A capture would live in the lambda object, which is gone once this
    // expression ends, while the coroutine is still waiting.
    auto beginSession = [grant]() -> QCoro::Task<std::optional<WindowFrameWriteSession::Token>> {
        return [](Completion<std::optional<WindowFrameWriteSession::Token>> granted)
                   -> QCoro::Task<std::optional<WindowFrameWriteSession::Token>> {
            auto token = co_await granted;
            co_return token;
        }(grant);
    };
    // Not a coroutine itself, so the token is recorded at the moment of the call and not when the
    // task is awaited.
    auto endSession = [&ended](std::optional<WindowFrameWriteSession::Token> token) -> QCoro::Task<> {
        ended << token;
        return []() -> QCoro::Task<> { co_return; }();
    };
    WindowFrameWriteSessionPreparation preparation(beginSession, endSession);
    bool ready = false;
    start(preparation.waitUntilReady(), &ready);

    Completion<> closing = preparation.finish();
    Completion<> again = preparation.finish();
    EXPECT_FALSE(ready);
    EXPECT_TRUE(ended.isEmpty()); // waits for the acquisition

    const WindowFrameWriteSession::Token token{501, QUuid::createUuid()};
    // Resuming the waiting coroutines happens inside resolve(), so the checks below need no event
    // loop. Two finishes made before the grant lead to a single end.
    grant.resolve(token);
    EXPECT_TRUE(ready);
    EXPECT_TRUE(closing.isResolved());
    EXPECT_TRUE(again.isResolved());
    EXPECT_EQ(ended, QList<std::optional<WindowFrameWriteSession::Token>>{token});
    // A finish after the end does not end the session again.
    preparation.finish();
    EXPECT_EQ(ended.size(), 1);
}

TEST_F(WindowFrameWriteSessionTest, APreparationHoldsItsProcessSuspendedUntilFinished)
{
    // Begins its session on construction; nobody has to wait on it first.
    WindowFrameWriteSessionPreparation preparation(executor, editor.processIdentifier());
    scheduler.runUntilIdle();
    EXPECT_TRUE(preparation.isReady());
    EXPECT_EQ(editor.enhancedUserInterfaceWrites(), QList<bool>{false});
    // The returned completion may be dropped: the session still ends once the scheduler runs.
    preparation.finish();
    scheduler.runUntilIdle();
    EXPECT_EQ(editor.enhancedUserInterfaceWrites(), (QList<bool>{false, true}));
}

} // namespace
