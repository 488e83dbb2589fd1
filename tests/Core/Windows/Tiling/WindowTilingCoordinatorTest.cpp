// The tiling coordinator on a host of the test's own and a frame-animation slot the test holds:
// the slot, the reports and the host's lifetime are the test's to steer, without a window service
// around them.

#include "Core/Windows/Tiling/WindowTilingCoordinator.h"

#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/FrameAnimationSlot.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Features/Animations/WindowAnimationCommitFrames.h"
#include "Core/Windows/Tiling/WindowTilingHost.h"
#include "Features/Animations/WindowTransitionPolicy.h"
#include "Features/TilingAnimation/WindowTilingInterruptionSequence.h"
#include "Platform/Sim/SimDesktop.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

namespace Vorazar::Testing {

// Makes a tiling live without running one.
class WindowTilingCoordinatorProbe {
public:
    // Sets just the live flag and the participants. The slot is untouched, so a test that needs
    // the tiling to own it must claim it separately, as makeLiveTiling() does.
    static void makeLive(WindowTilingCoordinator &coordinator, std::uint32_t displayID, QList<WindowDescriptor> windows)
    {
        coordinator.m_isTilingAnimation = true;
        coordinator.m_activeTilingParticipants = std::pair(displayID, std::move(windows));
    }
    // The live run's task never ends.
    static void holdRunEnd(WindowTilingCoordinator &coordinator) { coordinator.m_tilingRunEnded = Completion<>(); }
};

} // namespace Vorazar::Testing

using namespace Vorazar;

namespace {

// A log of what the coordinator asked; the cancel is the slot's, as the service's is.
class RecordingTilingHost final : public WindowTilingHost {
public:
    // Keeps a reference, so the slot must outlive the host; the fixture declares it first for that
    // reason.
    explicit RecordingTilingHost(FrameAnimationSlot &slot)
        : m_slot(slot)
    {
    }

    // The transition that the next beginTransition() hands out, once. Empty means that a new one
    // is made.
    std::optional<WindowTransitionIdentifier> queued;

    // Names of the logged requests in the order they arrive. The slot's cleared listener writes to
    // the same list, which makes the order between slot and host visible to the tests.
    QStringList calls;
    QList<QUuid> endedTransitions;
    QList<WindowTransitionAnimationOutcome> finishedAnimations;
    QList<QPair<QString, QMap<QString, QString>>> diagnostics;
    QStringList descriptions;
    // Mutable because logWindowing() is const in the interface but has to record its message.
    mutable QStringList logged;

    bool masterEnabled() const override { return true; }
    bool standsAt(Platform::AXElement, const Rect &frame, const Rect &target) const override
    {
        return WindowAnimationCommitFrames::standsAt(frame, target, std::nullopt);
    }
    void logWindowing(LogLevel, const QString &message) const override { logged << message; }
    void cancelFrameAnimation(bool preservingTilingStage) override
    {
        calls << "cancelFrameAnimation";
        // Forwarded to the real slot, so a cancel asked for through the host has the same effect
        // as one made on the slot directly.
        m_slot.cancel(preservingTilingStage);
    }
    WindowTransitionIdentifier beginTransition(const std::optional<WindowTransitionIdentifier> &previous) override
    {
        calls << "beginTransition";
        // A queued transition wins over the previous one passed in, and the exchange empties the
        // queue in the same step. A second begin therefore gets a new identifier and cannot reuse
        // the successor's.
        if (queued)
            return *std::exchange(queued, std::nullopt);
        WindowTransitionIdentifier fresh;
        fresh.id = QUuid::createUuid();
        // The link back to the transition being replaced; the successor test compares it with the
        // identifier of the live tiling.
        if (previous)
            fresh.supersedes = previous->id;
        return fresh;
    }
    void markSuperseded(const QUuid &) override { calls << "markSuperseded"; }
    void queueSuccessorTransition(std::optional<WindowTransitionIdentifier> next) override
    {
        // Setting and clearing are logged under different names, so a test can see that the queue
        // was emptied after the operation even if the operation had already used the entry.
        calls << (next ? "queueSuccessorTransition" : "unqueueSuccessorTransition");
        queued = std::move(next);
    }
    void noteFrameWriteFailure(WindowAccessibilityWriteErrors) override { calls << "noteFrameWriteFailure"; }
    void reportTransitionFinished(const WindowTransitionIdentifier &, double,
                                  const WindowTransitionAnimationOutcome &animation,
                                  const WindowFinishedTransition &) override
    {
        calls << "reportTransitionFinished";
        // Keeps the outcome alone; the deadline test reads the reason for giving up from it.
        finishedAnimations << animation;
    }
    void reportTransitionEnded(const WindowTransitionIdentifier &ended, double, std::optional<Rect>,
                               std::optional<WindowTransitionAnimationOutcome>,
                               std::optional<WindowProxyAnimationTimings>, std::optional<WindowObservedFrame>,
                               const QList<WindowReportedFrame> &) override
    {
        calls << "reportTransitionEnded";
        // Records whose transition ended, so a test can tell the successor's end from that of the
        // run which replaced it.
        endedTransitions << ended.id;
    }
    void describeAction(const QString &text) override { descriptions << text; }
    void tellRefusal(const PlacementRefusal &refusal) override { descriptions << refusal.text; }
    void diagnose(const QString &name, QMap<QString, QString> details) override
    {
        diagnostics << qMakePair(name, std::move(details));
    }
    // From here on the queries about windows and applications answer with nothing: the tests set
    // up a live tiling through the probe and do not need the coordinator to discover one.
    std::optional<Platform::AXElement> focusedWindow() override { return std::nullopt; }
    std::optional<Rect> windowFrame(Platform::AXElement) override { return std::nullopt; }
    std::optional<std::uint32_t> windowIdentifier(Platform::AXElement, const Rect &) override { return std::nullopt; }
    QList<CGWindowListEntry> cachedCGWindowMetadata() override { return {}; }
    QList<Platform::RunningApplication> regularRunningApplications() override { return {}; }
    QList<WindowDescriptor> visibleWindowDescriptors(const QList<Platform::RunningApplication> &) override
    {
        return {};
    }
    void invalidateCachedRunningApplications() override {}
    void invalidateCachedCGWindowMetadata() override {}
    void invalidateSnapshotCache(std::optional<std::uint32_t>) override {}
    // The interface wants a reference and this host has no such object, so a test that reaches
    // this call stops at once.
    WindowRestoreSizeMemory &restoreSizes() override { std::abort(); }
    QList<std::pair<std::uint32_t, Size>> dragRestoreSizesInFlight() const override { return {}; }
    void takeDragRestore(std::optional<Platform::AXElement>, std::optional<std::uint32_t>) override {}

    // The phases of the successor hand-off, in order.
    QStringList phases() const
    {
        // Includes phases recorded while the request was being deferred, since the tests clear the
        // call log but not the diagnostics.
        QStringList found;
        for (const auto &[name, details] : diagnostics)
            if (name == "tiling_successor_handoff")
                found << details.value("phase");
        return found;
    }
    QMap<QString, QString> phase(const QString &name) const
    {
        // Returns the first entry with that phase, or an empty map if there is none. A missing
        // phase thus reads as an empty string, which fails a comparison with either "true" or
        // "false".
        for (const auto &[event, details] : diagnostics)
            if (event == "tiling_successor_handoff" && details.value("phase") == name)
                return details;
        return {};
    }

private:
    FrameAnimationSlot &m_slot;
};

class WindowTilingCoordinatorTest : public ::testing::Test {
protected:
    WindowTilingCoordinatorTest()
    {
        // Lets the tests place the moment the slot is emptied among the host's calls, and notice
        // when it is not emptied.
        slot.setRunClearedListener([this] { host.calls << "slotCleared"; });
        executor->start();
    }
    // Stopped before the members go, while the desktop whose accessibility it was given still
    // exists.
    ~WindowTilingCoordinatorTest() override { executor->stop(); }

    // A tiling of the main display is live and owns the slot under its transition.
    WindowTransitionIdentifier makeLiveTiling()
    {
        // Two steps make the tiling complete: the probe marks the coordinator live with no
        // participants, and the slot is then given the transition a successor will supersede.
        Testing::WindowTilingCoordinatorProbe::makeLive(coordinator, 1, {});
        WindowTransitionIdentifier running;
        running.id = QUuid::createUuid();
        slot.becomeCurrentTiling(QUuid::createUuid(), running, {});
        return running;
    }

    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    WindowServiceSettings settings{preferences};
    ScreenGeometry geometry{desktop.displays(), &desktop.windowServer()};
    WindowInteractionBackend backend = WindowInteractionBackend::live(
        desktop.accessibility(), [] { return true; }, [] { return false; });
    std::shared_ptr<WindowAccessibilityExecutor> executor =
        std::make_shared<WindowAccessibilityExecutor>(desktop.accessibility(), 1);
    // Stands for the host's life as the coordinator sees it; a test ends it by hand while the host
    // object itself remains, so that stray calls can still be recorded.
    Lifetime lifetime;
    // The slot, the host and the coordinator are declared in this order because each is handed a
    // reference to the ones before it; destruction then runs from the coordinator back to the
    // slot.
    FrameAnimationSlot slot;
    RecordingTilingHost host{slot};
    WindowTilingCoordinator coordinator{host,
                                        slot,
                                        {desktop.accessibility(),
                                         desktop.workspace(),
                                         desktop.windowServer(),
                                         scheduler,
                                         geometry,
                                         settings,
                                         backend,
                                         executor,
                                         executor,
                                         {}},
                                        lifetime,
                                        nullptr};
};

TEST_F(WindowTilingCoordinatorTest, NoLiveTilingLeavesTheSlotAlone)
{
    bool ran = false;
    // Both callbacks set the same flag, so the test fails whichever of them is run. On false
    // neither the discard nor the operation belongs to the coordinator.
    EXPECT_FALSE(coordinator.deferTilingSuccessor(
        0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "test", [&] { ran = true; }, [&] { ran = true; }));
    scheduler.runUntilIdle();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(host.calls.isEmpty());
}

// The successor takes the slot, retires the stage it found (none here), empties the slot and runs
// its operation with its own transition queued for the operation's first begin.
TEST_F(WindowTilingCoordinatorTest, ASuccessorHandsItsTransitionToTheOperationItRuns)
{
    const WindowTransitionIdentifier running = makeLiveTiling();
    std::optional<WindowTransitionIdentifier> begun;
    int discarded = 0;
    // The first callback discards the request and the second performs it. The operation begins a
    // transition itself, as a real one would, to show which identifier it is given.
    ASSERT_TRUE(coordinator.deferTilingSuccessor(
        0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "test", [&] { ++discarded; },
        [&] { begun = host.beginTransition(std::nullopt); }));
    // Both calls happen inside deferTilingSuccessor(), before the scheduler runs: the successor
    // owns the slot as soon as the request is accepted.
    EXPECT_EQ(host.calls, (QStringList{"markSuperseded", "beginTransition"}));
    ASSERT_TRUE(slot.transition());
    EXPECT_TRUE(slot.task());
    // Copied, because the slot is emptied before the operation runs and its transition would be
    // gone by the comparison below.
    const WindowTransitionIdentifier successor = *slot.transition();
    EXPECT_EQ(successor.supersedes, running.id);
    host.calls.clear();

    scheduler.runUntilIdle();
    EXPECT_EQ(host.phases(),
              (QStringList{"queued", "after_drain", "before_publication", "after_publication", "retire_stage",
                           "run_successor"}));
    // The slot is cleared first so that the operation finds it free. The begin in the middle is
    // the operation's own, enclosed by the queueing and its removal, so a leftover entry cannot
    // reach a later request.
    EXPECT_EQ(
        host.calls,
        (QStringList{"slotCleared", "queueSuccessorTransition", "beginTransition", "unqueueSuccessorTransition"}));
    ASSERT_TRUE(begun);
    EXPECT_EQ(begun->id, successor.id);
    EXPECT_EQ(discarded, 0);
    EXPECT_FALSE(coordinator.isTilingAnimation());
    EXPECT_FALSE(slot.isActive());
}

// Another run took the slot before the successor drained: it reports its transition ended, gives
// the slot back only while it owns it, and discards its request.
TEST_F(WindowTilingCoordinatorTest, ASuccessorThatLostTheSlotIsDiscarded)
{
    makeLiveTiling();
    int discarded = 0, ran = 0;
    ASSERT_TRUE(coordinator.deferTilingSuccessor(
        0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "test", [&] { ++discarded; }, [&] { ++ran; }));
    // Taken now, since the slot will name the other run's transition after the next few lines.
    const QUuid successor = slot.transition()->id;
    WindowTransitionIdentifier other;
    other.id = QUuid::createUuid();
    // Takes the slot over between the deferral and the successor's first step, which is the moment
    // its ownership check must cover.
    slot.becomeCurrent(other, Platform::AXElement{7}, 7, 1, {0, 0, 100, 100});
    host.calls.clear();

    scheduler.runUntilIdle();
    EXPECT_EQ(host.phase("after_drain").value("current_owner"), "false");
    // The absence of "slotCleared" matters as much as the report: clearing here would have thrown
    // out the run that now owns the slot.
    EXPECT_EQ(host.calls, (QStringList{"reportTransitionEnded"}));
    EXPECT_EQ(host.endedTransitions, QList<QUuid>{successor});
    EXPECT_TRUE(slot.isCurrent(other.id)) << "the other run keeps the slot";
    EXPECT_EQ(slot.element(), std::optional(Platform::AXElement{7}));
    EXPECT_EQ(discarded, 1);
    EXPECT_EQ(ran, 0);
}

// The host went away before the successor's task ran: the task touches nothing of it.
TEST_F(WindowTilingCoordinatorTest, ASuccessorOutlivingItsHostStopsWithoutTouchingIt)
{
    makeLiveTiling();
    int discarded = 0, ran = 0;
    ASSERT_TRUE(coordinator.deferTilingSuccessor(
        0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "test", [&] { ++discarded; }, [&] { ++ran; }));
    host.calls.clear();
    // The deferral has already recorded diagnostics, so the test compares with this count instead
    // of expecting none.
    const qsizetype diagnosed = host.diagnostics.size();
    // Ended after the request was accepted, so the task is already waiting and has to check the
    // lifetime when it resumes.
    lifetime.end();

    scheduler.runUntilIdle();
    EXPECT_TRUE(host.calls.isEmpty()) << host.calls.join(", ").toStdString();
    EXPECT_EQ(host.diagnostics.size(), diagnosed) << host.phases().join(", ").toStdString();
    EXPECT_EQ(ran, 0);
}

// A successor whose predecessor never ends gives up at its deadline (the duration and the wait
// margin): it reports what it waited for, says so at error and discards its request; no tiling
// is live from then on, so the next request is its caller's to perform.
TEST_F(WindowTilingCoordinatorTest, ASuccessorWhosePredecessorNeverEndsGivesUpAtItsDeadline)
{
    makeLiveTiling();
    Testing::WindowTilingCoordinatorProbe::holdRunEnd(coordinator);
    int discarded = 0, ran = 0;
    ASSERT_TRUE(coordinator.deferTilingSuccessor(
        0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "test", [&] { ++discarded; }, [&] { ++ran; }));
    // Computed from the same clamped duration preference and the same function as the sequence
    // offers, so the test follows a change of either.
    const double deadline = WindowTilingInterruptionSequence::waitDeadline(
        WindowTransitionPolicy::clampedDuration(settings.windowAnimationDuration.value()));
    // One millisecond short of the deadline nothing may have been given up; the 0.002 s below then
    // lands one millisecond past it.
    scheduler.advance(deadline - 0.001);
    EXPECT_TRUE(coordinator.isTilingAnimation());
    EXPECT_TRUE(host.finishedAnimations.isEmpty());

    scheduler.advance(0.002);
    scheduler.runUntilIdle();
    EXPECT_EQ(host.finishedAnimations,
              QList{WindowTransitionAnimationOutcome::immediate(WindowAnimationFailureReason::predecessorTimeout)});
    ASSERT_EQ(host.logged.size(), 1);
    EXPECT_TRUE(host.logged[0].contains("reason=predecessor_timeout")) << host.logged[0].toStdString();
    // Tells a timeout apart from a normal end: the wait is over, but the predecessor did not
    // drain.
    EXPECT_EQ(host.phase("after_drain").value("drained"), "false");
    EXPECT_EQ(discarded, 1);
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(coordinator.isTilingAnimation());
    EXPECT_FALSE(slot.isActive());
    // The refusal shows that the timeout left no live state behind which later requests would
    // queue up in vain.
    EXPECT_FALSE(coordinator.deferTilingSuccessor(
        0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "test", [&] { ++discarded; }, [&] { ++ran; }));
}

// Cancelling the slot while a successor holds the reserved stage lets the successor go.
TEST_F(WindowTilingCoordinatorTest, CancellingTheSlotEndsTheLiveTiling)
{
    makeLiveTiling();
    int discarded = 0, ran = 0;
    ASSERT_TRUE(coordinator.deferTilingSuccessor(
        0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "test", [&] { ++discarded; }, [&] { ++ran; }));
    slot.cancel(false);
    // The live state falls during cancel() itself, before any scheduled work; the successor's task
    // learns of it afterwards and reports it as cancelled.
    EXPECT_FALSE(coordinator.isTilingAnimation());
    EXPECT_FALSE(coordinator.activeTilingParticipants());

    scheduler.runUntilIdle();
    EXPECT_EQ(host.phase("after_drain").value("cancelled"), "true");
    // The request is discarded exactly once although both the cancel and the resumed task deal
    // with the same successor.
    EXPECT_EQ(discarded, 1);
    EXPECT_EQ(ran, 0);
}

} // namespace
