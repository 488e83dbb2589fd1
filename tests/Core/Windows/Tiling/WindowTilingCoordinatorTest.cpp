// The tiling coordinator on a host of the test's own: the frame-animation slot, the reports and
// the host's lifetime are the test's to steer, without a window service around them.

#include "Core/Windows/Tiling/WindowTilingCoordinator.h"

#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/Tiling/WindowTilingHost.h"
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
    static void makeLive(WindowTilingCoordinator &coordinator, std::uint32_t displayID, QList<WindowDescriptor> windows)
    {
        coordinator.m_isTilingAnimation = true;
        coordinator.m_activeTilingParticipants = std::pair(displayID, std::move(windows));
    }
};

} // namespace Vorazar::Testing

using namespace Vorazar;

namespace {

// A slot as the service keeps it, and a log of what the coordinator asked.
class RecordingTilingHost final : public WindowTilingHost {
public:
    std::optional<QUuid> current;
    std::optional<WindowTransitionIdentifier> transition;
    std::optional<std::stop_source> task;
    std::optional<WindowTransitionIdentifier> queued;
    WindowTilingCoordinator *coordinator = nullptr;

    QStringList calls;
    QList<QUuid> endedTransitions;
    QList<QPair<QString, QMap<QString, QString>>> diagnostics;
    QStringList descriptions;

    bool masterEnabled() const override { return true; }
    bool isCurrentAnimation(const QUuid &id) const override { return current == id; }
    std::optional<WindowTransitionIdentifier> frameAnimationTransition() const override { return transition; }
    std::optional<std::stop_source> frameAnimationTask() const override { return task; }
    std::optional<Platform::AXElement> frameAnimationElement() const override { return std::nullopt; }
    std::stop_token becomeCurrentTiling(const QUuid &identifier, const WindowTransitionIdentifier &next) override
    {
        calls << "becomeCurrentTiling";
        current = identifier;
        transition = next;
        task = std::stop_source();
        return task->get_token();
    }
    void releaseFrameAnimationTask() override
    {
        calls << "releaseFrameAnimationTask";
        task.reset();
        transition.reset();
    }
    void clearFrameAnimationSlot() override
    {
        calls << "clearFrameAnimationSlot";
        current.reset();
        transition.reset();
        task.reset();
    }
    void finishFrameAnimation(const QUuid &ifCurrent) override
    {
        calls << "finishFrameAnimation";
        if (current != ifCurrent)
            return;
        coordinator->endLiveTiling(true);
        clearFrameAnimationSlot();
    }
    void cancelFrameAnimation(bool preservingTilingStage) override
    {
        calls << "cancelFrameAnimation";
        coordinator->releaseInterruptionReservation();
        coordinator->endLiveTiling(!preservingTilingStage);
        if (task)
            task->request_stop();
        clearFrameAnimationSlot();
    }
    WindowTransitionIdentifier beginTransition(const std::optional<WindowTransitionIdentifier> &previous) override
    {
        calls << "beginTransition";
        if (queued)
            return *std::exchange(queued, std::nullopt);
        WindowTransitionIdentifier fresh;
        fresh.id = QUuid::createUuid();
        if (previous)
            fresh.supersedes = previous->id;
        return fresh;
    }
    void markSuperseded(const QUuid &) override { calls << "markSuperseded"; }
    void queueSuccessorTransition(std::optional<WindowTransitionIdentifier> next) override
    {
        calls << (next ? "queueSuccessorTransition" : "unqueueSuccessorTransition");
        queued = std::move(next);
    }
    void noteFrameWriteFailure(WindowAccessibilityWriteErrors) override { calls << "noteFrameWriteFailure"; }
    void reportTransitionFinished(const WindowTransitionIdentifier &, double, const WindowTransitionAnimationOutcome &,
                                  const WindowFinishedTransition &) override
    {
        calls << "reportTransitionFinished";
    }
    void reportTransitionEnded(const WindowTransitionIdentifier &ended, double, std::optional<Rect>,
                               std::optional<WindowTransitionAnimationOutcome>,
                               std::optional<WindowProxyAnimationTimings>) override
    {
        calls << "reportTransitionEnded";
        endedTransitions << ended.id;
    }
    void describeAction(const QString &text) override { descriptions << text; }
    void diagnose(const QString &name, QMap<QString, QString> details) override
    {
        diagnostics << qMakePair(name, std::move(details));
    }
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
    WindowRestoreSizeMemory &restoreSizes() override { std::abort(); }
    QList<std::pair<std::uint32_t, Size>> dragRestoreSizesInFlight() const override { return {}; }
    void takeDragRestore(std::optional<Platform::AXElement>, std::optional<std::uint32_t>) override {}

    // The phases of the successor hand-off, in order.
    QStringList phases() const
    {
        QStringList found;
        for (const auto &[name, details] : diagnostics)
            if (name == "tiling_successor_handoff")
                found << details.value("phase");
        return found;
    }
    QMap<QString, QString> phase(const QString &name) const
    {
        for (const auto &[event, details] : diagnostics)
            if (event == "tiling_successor_handoff" && details.value("phase") == name)
                return details;
        return {};
    }
};

class WindowTilingCoordinatorTest : public ::testing::Test {
protected:
    WindowTilingCoordinatorTest()
    {
        host.coordinator = &coordinator;
        executor->start();
    }
    ~WindowTilingCoordinatorTest() override { executor->stop(); }

    // A tiling of the main display is live and owns the slot under its transition.
    WindowTransitionIdentifier makeLiveTiling()
    {
        Testing::WindowTilingCoordinatorProbe::makeLive(coordinator, 1, {});
        WindowTransitionIdentifier running;
        running.id = QUuid::createUuid();
        host.current = QUuid::createUuid();
        host.transition = running;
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
    Lifetime lifetime;
    RecordingTilingHost host;
    WindowTilingCoordinator coordinator{host,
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
    ASSERT_TRUE(coordinator.deferTilingSuccessor(
        0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "test", [&] { ++discarded; },
        [&] { begun = host.beginTransition(std::nullopt); }));
    EXPECT_EQ(host.calls, (QStringList{"markSuperseded", "beginTransition", "becomeCurrentTiling"}));
    ASSERT_TRUE(host.transition);
    const WindowTransitionIdentifier successor = *host.transition;
    EXPECT_EQ(successor.supersedes, running.id);
    host.calls.clear();

    scheduler.runUntilIdle();
    EXPECT_EQ(host.phases(),
              (QStringList{"queued", "after_drain", "before_publication", "after_publication", "retire_stage",
                           "run_successor"}));
    EXPECT_EQ(host.calls,
              (QStringList{"clearFrameAnimationSlot", "queueSuccessorTransition", "beginTransition",
                           "unqueueSuccessorTransition"}));
    ASSERT_TRUE(begun);
    EXPECT_EQ(begun->id, successor.id);
    EXPECT_EQ(discarded, 0);
    EXPECT_FALSE(coordinator.isTilingAnimation());
}

// Another run took the slot before the successor drained: it reports its transition ended, gives
// the slot back only while it owns it, and discards its request.
TEST_F(WindowTilingCoordinatorTest, ASuccessorThatLostTheSlotIsDiscarded)
{
    makeLiveTiling();
    int discarded = 0, ran = 0;
    ASSERT_TRUE(coordinator.deferTilingSuccessor(
        0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "test", [&] { ++discarded; }, [&] { ++ran; }));
    const QUuid successor = host.transition->id;
    const QUuid other = QUuid::createUuid();
    host.current = other;
    host.calls.clear();

    scheduler.runUntilIdle();
    EXPECT_EQ(host.phase("after_drain").value("current_owner"), "false");
    EXPECT_EQ(host.calls, (QStringList{"reportTransitionEnded", "finishFrameAnimation"}));
    EXPECT_EQ(host.endedTransitions, QList<QUuid>{successor});
    EXPECT_EQ(host.current, std::optional(other)) << "the other run keeps the slot";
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
    const qsizetype diagnosed = host.diagnostics.size();
    lifetime.end();

    scheduler.runUntilIdle();
    EXPECT_TRUE(host.calls.isEmpty()) << host.calls.join(", ").toStdString();
    EXPECT_EQ(host.diagnostics.size(), diagnosed) << host.phases().join(", ").toStdString();
    EXPECT_EQ(ran, 0);
}

// Cancelling the slot while a successor holds the reserved stage lets the successor go.
TEST_F(WindowTilingCoordinatorTest, CancellingTheSlotEndsTheLiveTiling)
{
    makeLiveTiling();
    int discarded = 0, ran = 0;
    ASSERT_TRUE(coordinator.deferTilingSuccessor(
        0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "test", [&] { ++discarded; }, [&] { ++ran; }));
    host.cancelFrameAnimation(false);
    EXPECT_FALSE(coordinator.isTilingAnimation());
    EXPECT_FALSE(coordinator.activeTilingParticipants());

    scheduler.runUntilIdle();
    EXPECT_EQ(host.phase("after_drain").value("cancelled"), "true");
    EXPECT_EQ(discarded, 1);
    EXPECT_EQ(ran, 0);
}

} // namespace
