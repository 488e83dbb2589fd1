// The proxy transition coordinator on a host of the test's own and a frame-animation slot the
// test holds: the slot, the reports and the host's lifetime are the test's to steer, without a
// window service around them.

#include "Core/Windows/Proxy/WindowProxyTransitionCoordinator.h"

#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/FrameAnimationSlot.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Features/Animations/WindowAnimationCommitFrames.h"
#include "Core/Windows/Proxy/WindowProxyTransitionFixture.h"
#include "Core/Windows/Proxy/WindowProxyTransitionHost.h"
#include "Platform/Sim/SimDesktop.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

using namespace Vorazar;
using Candidate = WindowTransitionCandidate;
using ProxyOutcome = WindowProxyAnimationOutcome;
using Reason = WindowAnimationFailureReason;

namespace {

// A log of what the coordinator asked.
class RecordingProxyHost final : public WindowProxyTransitionHost {
public:
    RecordingProxyHost(Scheduler &scheduler, WindowAccessibilityExecutor &executor, const FrameAnimationSlot &slot)
        : m_scheduler(scheduler)
        , m_executor(executor)
        , m_slot(slot)
    {
    }

    // How long the sampled fallback runs, in seconds.
    double sampledSeconds = 0.5;
    // Whose pending commit a finished report notes.
    const WindowProxyTransitionCoordinator *coordinator = nullptr;

    QStringList calls;
    QList<WindowFinishedTransition> finished;
    // The window whose frames were pending when the run reported itself finished.
    std::optional<Platform::AXElement> pendingAtReport;

    bool masterEnabled() const override { return true; }
    bool standsAt(Platform::AXElement, const Rect &frame, const Rect &target) const override
    {
        return WindowAnimationCommitFrames::standsAt(frame, target, std::nullopt);
    }
    void reportTransitionFinished(const WindowTransitionIdentifier &, double, const WindowTransitionAnimationOutcome &,
                                  const WindowFinishedTransition &report) override
    {
        calls << "reportTransitionFinished";
        finished << report;
        if (coordinator)
            pendingAtReport = coordinator->pendingCommit().element;
    }
    void reportTransitionEnded(const WindowTransitionIdentifier &, double, std::optional<Rect>,
                               std::optional<WindowTransitionAnimationOutcome>,
                               std::optional<WindowProxyAnimationTimings>, std::optional<WindowObservedFrame>,
                               const QList<WindowReportedFrame> &) override
    {
        calls << "reportTransitionEnded";
    }
    void finishNativePlacement(const WindowTransitionIdentifier &) override { calls << "finishNativePlacement"; }
    void diagnose(const QString &name, QMap<QString, QString>) override { calls << name; }
    void logWindowing(LogLevel, const QString &) const override {}
    bool isScreenCaptureAvailable() const override { return true; }
    std::uint64_t activeSpaceSwitches() const override { return 0; }
    WindowAccessibilityTarget animationTarget(Platform::AXElement element) const override
    {
        return m_executor.target(element, m_slot.windowID());
    }
    QCoro::Task<bool> setAnimationFrame(Rect, Platform::AXElement, std::optional<Rect>, QUuid, bool,
                                        std::optional<bool>, bool, std::stop_token) override
    {
        calls << "setAnimationFrame";
        co_return false;
    }
    QCoro::Task<bool> runSampledAccessibilityTimeline(Rect, Rect, Platform::AXElement, double,
                                                      std::optional<std::uint32_t>, double, QUuid,
                                                      std::stop_token token) override
    {
        calls << "runSampledAccessibilityTimeline";
        auto running = m_scheduler.sleepNanoseconds(std::uint64_t(sampledSeconds * 1e9), token);
        co_return co_await running == SleepResult::completed;
    }
    void invalidateCachedRunningApplications() override { calls << "invalidateCachedRunningApplications"; }
    void invalidateCachedCGWindowMetadata() override { calls << "invalidateCachedCGWindowMetadata"; }
    void invalidateSnapshotCache(std::optional<std::uint32_t>) override { calls << "invalidateSnapshotCache"; }

private:
    Scheduler &m_scheduler;
    WindowAccessibilityExecutor &m_executor;
    const FrameAnimationSlot &m_slot;
};

class WindowProxyTransitionCoordinatorTest : public ::testing::Test {
protected:
    WindowProxyTransitionCoordinatorTest()
    {
        host.coordinator = &coordinator;
        executor->start();
    }
    ~WindowProxyTransitionCoordinatorTest() override { executor->stop(); }

    // Starts the proxy path of the window towards `target`, the sampled animation after it.
    WindowTransitionIdentifier start()
    {
        WindowTransitionIdentifier transition;
        transition.id = QUuid::createUuid();
        WindowFrameTransitionRequest request;
        request.start = from;
        request.target = target;
        request.element = window.handle();
        request.transition = transition;
        request.requestedAt = scheduler.uptime();
        coordinator.startWindowProxyTransition(
            {std::move(request), from, target, window.windowNumber(), 1, 0.3,
             QList<Candidate>{Candidate::compositor(0.3), Candidate::sampledAX(0.3, 60)}});
        return transition;
    }
    // Another run takes the slot.
    void takeSlot()
    {
        WindowTransitionIdentifier other;
        other.id = QUuid::createUuid();
        slot.becomeCurrent(other, Platform::AXElement{99}, 99, 1, target);
    }
    // Runs until the host was asked for `call`; false when it never was.
    bool runUntilCalled(const QString &call)
    {
        while (!host.calls.contains(call)) {
            if (!scheduler.advanceToNextEvent())
                return false;
        }
        return true;
    }
    // The driver answers `outcome` after `seconds`; the commit first, when `commits`.
    void answer(ProxyOutcome outcome, double seconds = 0, bool commits = false)
    {
        driver->script = [this, outcome, seconds, commits](WindowProxyAnimationRequest,
                                                           WindowProxyAnimationCallbacks callbacks,
                                                           std::stop_token token) -> QCoro::Task<ProxyOutcome> {
            auto moving = scheduler.sleepNanoseconds(std::uint64_t(seconds * 1e9), token);
            co_await moving;
            if (commits) {
                auto committing = callbacks.commitTarget(from, target);
                commitResult = co_await committing;
            }
            co_return outcome;
        };
    }

    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    WindowServiceSettings settings{preferences};
    ScreenGeometry geometry{desktop.displays(), &desktop.windowServer()};
    SimApplication &editor =
        desktop.addApplication(QStringLiteral("com.example.editor"), {.enhancedUserInterface = true});
    const Rect from{100, 100, 800, 600};
    const Rect target{400, 150, 700, 500};
    SimWindow &window = editor.addWindow({.title = "Doc", .frame = from});
    std::shared_ptr<WindowAccessibilityExecutor> executor =
        std::make_shared<WindowAccessibilityExecutor>(desktop.accessibility(), 1);
    std::shared_ptr<Testing::ScriptedProxyDriver> driver = std::make_shared<Testing::ScriptedProxyDriver>();
    std::shared_ptr<Testing::ScriptedCommitGate> gate = std::make_shared<Testing::ScriptedCommitGate>();
    std::optional<WindowProxyAnimationCommitResult> commitResult;
    Lifetime lifetime;
    FrameAnimationSlot slot;
    RecordingProxyHost host{scheduler, *executor, slot};
    WindowProxyTransitionCoordinator coordinator{
        host,
        slot,
        {desktop.accessibility(), desktop.windowServer(), scheduler, geometry, settings, executor, executor},
        lifetime,
        {nullptr, driver, gate}};
};

// The whole run on the host alone: the commit writes the window under the proxy, the frames it
// wrote stay pending for the window while the run lasts, and the run reports itself finished
// where the window is and empties the slot, which lets the pending frames go.
TEST_F(WindowProxyTransitionCoordinatorTest, ARunCommitsAndReportsThroughItsHost)
{
    answer(ProxyOutcome::completed(), 0, true);
    start();
    scheduler.runUntilIdle();

    EXPECT_EQ(commitResult, WindowProxyAnimationCommitResult::committed);
    EXPECT_EQ(window.frame(), target);
    EXPECT_EQ(host.pendingAtReport, std::optional(window.handle()));
    EXPECT_FALSE(coordinator.pendingCommit().element);
    ASSERT_EQ(host.finished.size(), 1);
    EXPECT_TRUE(host.finished[0].succeeded);
    EXPECT_EQ(host.finished[0].observedFrame, std::optional(target));
    EXPECT_TRUE(host.calls.contains("transition_completed"));
    EXPECT_FALSE(slot.isActive());
    EXPECT_EQ(editor.enhancedUserInterfaceWrites(), (QList<bool>{false, true}));
}

// Another run took the slot before this one's first turn: it reports itself ended and neither
// opens a session nor starts a motion.
TEST_F(WindowProxyTransitionCoordinatorTest, ARunThatLostTheSlotBeforeItsTurnOpensNothing)
{
    answer(ProxyOutcome::completed());
    ASSERT_TRUE(slot.isCurrent(start().id));
    takeSlot();
    scheduler.runUntilIdle();

    EXPECT_EQ(host.calls, (QStringList{"reportTransitionEnded"}));
    EXPECT_TRUE(driver->requests.isEmpty());
    EXPECT_TRUE(editor.enhancedUserInterfaceWrites().isEmpty());
}

// A commit that arrives after another run took the slot writes nothing and leaves nothing
// pending.
TEST_F(WindowProxyTransitionCoordinatorTest, ACommitOfARunNoLongerCurrentWritesNothing)
{
    answer(ProxyOutcome::completed(), 0.1, true);
    ASSERT_TRUE(slot.isCurrent(start().id));
    scheduler.advance(0.05);
    ASSERT_EQ(driver->requests.size(), 1);
    takeSlot();
    scheduler.runUntilIdle();

    EXPECT_EQ(commitResult, WindowProxyAnimationCommitResult::sourceChanged);
    EXPECT_EQ(window.frame(), from);
    EXPECT_FALSE(coordinator.pendingCommit().element);
    EXPECT_TRUE(host.finished.isEmpty());
    EXPECT_TRUE(host.calls.contains("reportTransitionEnded"));
    EXPECT_EQ(editor.enhancedUserInterfaceWrites(), (QList<bool>{false, true}));
}

// The host goes away while the run is suspended: from then on the run touches nothing of it,
// and the frame-write session it opened still ends, so the application gets its enhanced user
// interface back.
struct OutlivingCase {
    const char *name;
    ProxyOutcome outcome;
    double motionSeconds;
    // The host's call after which it goes away; none: right after the start.
    const char *goneAfter;
};

class WindowProxyTransitionOutlivingTest
    : public WindowProxyTransitionCoordinatorTest
    , public ::testing::WithParamInterface<OutlivingCase> {};

TEST_P(WindowProxyTransitionOutlivingTest, ARunOutlivingItsHostClosesItsSessionAndTouchesNothing)
{
    answer(GetParam().outcome, GetParam().motionSeconds);
    start();
    if (GetParam().goneAfter) {
        ASSERT_TRUE(runUntilCalled(GetParam().goneAfter));
    }
    scheduler.advance(0.01);
    ASSERT_EQ(editor.enhancedUserInterfaceWrites(), QList<bool>{false});
    lifetime.end();
    host.calls.clear();
    scheduler.runUntilIdle();

    EXPECT_TRUE(host.calls.isEmpty()) << host.calls.join(", ").toStdString();
    EXPECT_TRUE(host.finished.isEmpty());
    EXPECT_EQ(editor.enhancedUserInterfaceWrites(), (QList<bool>{false, true}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowProxyTransitionOutlivingTest,
    ::testing::Values(OutlivingCase{"DuringTheMotion", ProxyOutcome::completed(), 0.5, nullptr},
                      OutlivingCase{"DuringTheCaptureFallback", ProxyOutcome::captureFailed(Reason::screenshotTimeout),
                                    0, "runSampledAccessibilityTimeline"}),
    [](const ::testing::TestParamInfo<OutlivingCase> &info) { return std::string(info.param.name); });

} // namespace
