// Window activation on a host of the test's own: what the coordinator asks of the service, and
// the host's lifetime, are the test's to steer, without a window service around them.

#include "Core/Windows/Activation/WindowActivationCoordinator.h"

#include "Core/Windows/Activation/WindowActivationHost.h"
#include "Core/Windows/Activation/WindowActivationRetryController.h"
#include "Core/Windows/WindowSpaceMembership.h"
#include "Core/Windows/WindowSwitcherHistory.h"
#include "Platform/Sim/SimDesktop.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

using namespace Vorazar;

namespace {

// Finds every window as it was given and logs what it was asked.
class RecordingActivationHost final : public WindowActivationHost {
public:
    QStringList calls;
    WindowSwitcherHistory history;

    std::optional<WindowDescriptor> currentDescriptor(const WindowDescriptor &descriptor) override
    {
        calls << "currentDescriptor";
        return descriptor;
    }
    void invalidateCachedRunningApplications() override { calls << "invalidateCachedRunningApplications"; }
    void invalidateCachedCGWindowMetadata() override { calls << "invalidateCachedCGWindowMetadata"; }
    Platform::AXError raise(Platform::AXElement) override
    {
        calls << "raise";
        return Platform::AXError::cannotComplete;
    }
    bool activateWindowThroughMenu(const WindowDescriptor &, Platform::AXElement) override
    {
        calls << "activateWindowThroughMenu";
        return false;
    }
    WindowSwitcherHistory &switcherHistory() override { return history; }
    void prewarmCapture(std::uint32_t) override { calls << "prewarmCapture"; }
    void prepareNativeTiling(std::int32_t) override { calls << "prepareNativeTiling"; }
    void diagnose(const QString &, QMap<QString, QString>) override { calls << "diagnose"; }
    void logWindowing(LogLevel, const QString &) override { calls << "logWindowing"; }
};

// The editor is frontmost; the viewer's focused window is its front one, and its stuck window
// cannot be focused, so every activation of that one retries.
class WindowActivationCoordinatorTest : public ::testing::Test {
protected:
    WindowActivationCoordinatorTest()
    {
        viewer.addWindow({.title = QStringLiteral("Front")});
        editor.addWindow({.title = QStringLiteral("Draft")});
        desktop.activate(editor);
        stuck.addFault({.call = SimCall::write,
                        .attribute = {},
                        .error = Platform::AXError::cannotComplete,
                        .times = SimFault::always});
        viewer.addFault({.call = SimCall::write,
                         .attribute = QStringLiteral("AXFocusedWindow"),
                         .error = Platform::AXError::cannotComplete,
                         .times = SimFault::always});
    }

    WindowDescriptor descriptorOf(const SimWindow &window) const
    {
        WindowDescriptor descriptor;
        descriptor.id = WindowDescriptor::identifier(viewer.processIdentifier(), window.windowNumber());
        descriptor.processIdentifier = viewer.processIdentifier();
        descriptor.title = window.title();
        descriptor.element = window.handle();
        descriptor.windowID = window.windowNumber();
        return descriptor;
    }

    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    SimApplication &editor = desktop.addApplication(QStringLiteral("com.example.editor"));
    SimApplication &viewer = desktop.addApplication(QStringLiteral("com.example.viewer"));
    SimWindow &stuck = viewer.addWindow({.title = QStringLiteral("Stuck")});
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    WindowServiceSettings settings{preferences};
    WindowSpaceMembership spaceMembership{desktop.windowServer(), desktop.displays()};
    std::optional<Lifetime> lifetime{std::in_place};
    RecordingActivationHost host;
    WindowActivationCoordinator coordinator{host,
                                            {desktop.accessibility(), desktop.workspace(), desktop.windowServer(),
                                             desktop.displays(), scheduler, spaceMembership, settings},
                                            *lifetime};
};

// A retry asks for the window only after both inventory caches were dropped: a cached list would
// show the window where the failed attempt left it.
TEST_F(WindowActivationCoordinatorTest, EveryRetryFindsTheWindowAfresh)
{
    ASSERT_TRUE(coordinator.activate(descriptorOf(stuck), WindowActivationSpace::original));
    EXPECT_EQ(host.calls, (QStringList{"currentDescriptor", "raise", "diagnose"}));
    host.calls.clear();

    scheduler.runUntilIdle();
    const QStringList retry{"invalidateCachedCGWindowMetadata", "invalidateCachedRunningApplications",
                            "currentDescriptor", "raise", "diagnose"};
    EXPECT_EQ(host.calls, retry + retry + retry);
    EXPECT_EQ(coordinator.activatingWindow(), std::nullopt) << "cleared once the retries are exhausted";
}

// The host's destruction began while retries and the preparation of the application's native
// tiling were still queued: none of them reaches the host.
TEST_F(WindowActivationCoordinatorTest, WorkQueuedBeforeTheHostWentTouchesNothingOfIt)
{
    ASSERT_TRUE(coordinator.activate(descriptorOf(stuck), WindowActivationSpace::original));
    coordinator.noteApplicationActivation(editor.processIdentifier());
    ASSERT_NE(coordinator.activationRetry().task(), nullptr);
    host.calls.clear();

    lifetime.reset();
    scheduler.runUntilIdle();
    EXPECT_EQ(host.calls, QStringList{});
    EXPECT_EQ(coordinator.activationRetry().task(), nullptr);
}

// With the host still there, the same note prepares the native tiling on the next turn.
TEST_F(WindowActivationCoordinatorTest, NotingAnApplicationPreparesItsNativeTilingOnTheNextTurn)
{
    coordinator.noteApplicationActivation(editor.processIdentifier());
    EXPECT_EQ(host.calls, QStringList{"prewarmCapture"});
    scheduler.runUntilIdle();
    EXPECT_EQ(host.calls, (QStringList{"prewarmCapture", "prepareNativeTiling"}));
    EXPECT_EQ(host.history.windowOrder.value(0), editor.windows().front()->windowNumber());
}

} // namespace
