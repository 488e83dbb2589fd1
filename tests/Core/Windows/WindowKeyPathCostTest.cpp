// What a layout key costs as more windows are open: the accessibility calls it makes and the
// windows it reads from the window server's list, counted on the Sim desktop. Another
// program may list any number of windows; the key acts on the focused one, and its calls must not
// grow with the others.

#include "Core/Windows/Activation/WindowActivationCoordinator.h"
#include "Core/Windows/WindowManagerService.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Vorazar;

namespace {

// An editor's window in front, with `others` windows of ten other applications behind it, and a
// window service over the Sim desktop.
struct CrowdedDesktop {
    explicit CrowdedDesktop(int others)
    {
        std::vector<SimApplication *> apps;
        for (int a = 0; a < 10; ++a)
            apps.push_back(&desktop.addApplication(QStringLiteral("com.example.other%1").arg(a)));
        for (int i = 0; i < others; ++i) {
            const double offset = 2.0 * i;
            apps[size_t(i % 10)]->addWindow(
                {.title = QStringLiteral("Window %1").arg(i), .frame = {offset, 30 + offset / 4, 700, 500}});
        }
        editor = &desktop.addApplication(QStringLiteral("com.example.editor"));
        doc = &editor->addWindow({.title = QStringLiteral("Doc"), .frame = {200, 150, 800, 600}});
        desktop.activate(*editor);
        service = std::make_unique<WindowManagerService>(
            preferences,
            WindowManagerService::System{desktop.accessibility(), desktop.workspace(), desktop.windowServer(),
                                         desktop.displays(), scheduler});
    }

    qsizetype listedWindowsRead() { return desktop.simWindowServer().windowListEntriesRead(); }

    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    SimApplication *editor = nullptr;
    SimWindow *doc = nullptr;
    std::unique_ptr<WindowManagerService> service;
};

struct LayoutKeyCost {
    qsizetype calls = 0;
    qsizetype listedWindowsRead = 0;
    Rect placed;
};

// One Left Half key on the editor's focused window.
LayoutKeyCost layoutKeyWith(int others)
{
    CrowdedDesktop crowd(others);
    crowd.service->start();
    crowd.scheduler.runUntilIdle();
    crowd.desktop.clearAccessibilityLog();
    const qsizetype listedBefore = crowd.listedWindowsRead();
    crowd.service->perform(WindowAction::leftHalf, WindowTransitionFallbackMode::sampledAX);
    crowd.scheduler.runUntilIdle();
    return {crowd.desktop.accessibilityLog().size(), crowd.listedWindowsRead() - listedBefore, crowd.doc->frame()};
}

TEST(WindowKeyPathCostTest, ALayoutKeyCostsTheSameWithFiveOrFiveHundredWindowsOpen)
{
    const LayoutKeyCost few = layoutKeyWith(5);
    const LayoutKeyCost many = layoutKeyWith(500);
    ASSERT_GT(few.calls, 0);
    EXPECT_EQ(many.placed, few.placed) << "the key acts on the focused window either way";
    EXPECT_LE(many.calls, few.calls) << few.calls << " calls with 5 windows, " << many.calls << " with 500";
    EXPECT_LE(many.listedWindowsRead, few.listedWindowsRead)
        << few.listedWindowsRead << " listed windows read with 5 windows, " << many.listedWindowsRead << " with 500";
}

struct ActivationNoteCost {
    qsizetype listedWindowsRead = 0;
    bool recordedEditorWindow = false;
};

// The window-server list entries read when the editor comes forward.
ActivationNoteCost activationNoteWith(int others)
{
    CrowdedDesktop crowd(others);
    const qsizetype listedBefore = crowd.listedWindowsRead();
    crowd.service->activation().noteApplicationActivation(crowd.editor->processIdentifier());
    return {crowd.listedWindowsRead() - listedBefore,
            crowd.service->switcherHistory().windowOrder.value(0) == crowd.doc->windowNumber()};
}

TEST(WindowKeyPathCostTest, AnApplicationComingForwardReadsTheSameWithFiveOrFiveHundredWindowsOpen)
{
    const ActivationNoteCost few = activationNoteWith(5);
    const ActivationNoteCost many = activationNoteWith(500);
    EXPECT_TRUE(few.recordedEditorWindow);
    EXPECT_TRUE(many.recordedEditorWindow);
    EXPECT_LE(many.listedWindowsRead, few.listedWindowsRead)
        << few.listedWindowsRead << " listed windows read with 5 windows, " << many.listedWindowsRead << " with 500";
}

} // namespace
