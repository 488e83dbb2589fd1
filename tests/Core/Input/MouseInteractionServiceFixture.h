#pragma once

#include "Core/Input/MouseInteractionService.h"
#include "Core/Windows/WindowManagerService.h"
#include "RecordingDockCollaborators.h"
#include "Features/EdgeSnap/EdgePreviewControllerInterface.h"
#include "Features/SnapIsland/SnapIslandControllerInterface.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimModifierState.h"
#include "Platform/Sim/SimPointerEvents.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/NotificationCenter.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace Vorazar::Testing {

// The preview as the service drives it: what it shows, and every frame it was shown at.
class RecordingEdgePreview final : public EdgePreviewControllerInterface {
public:
    bool isShowingPreview() const override { return m_action.has_value(); }
    void show(const Rect &frame, WindowAction action) override
    {
        m_action = action;
        shown.push_back({frame, action});
    }
    void hide() override { m_action.reset(); }
    std::optional<WindowAction> currentAction() const override { return m_action; }
    bool isVisible() const override { return m_action.has_value(); }

    struct Shown {
        Rect frame;
        WindowAction action;
    };
    std::vector<Shown> shown;

private:
    std::optional<WindowAction> m_action;
};

// An island at the top centre of the 1440 x 900 display (Cocoa space): it opens while the pointer
// is in the trigger band and stays open near its panel; its one tile fills the panel.
class ScriptedSnapIsland final : public SnapIslandControllerInterface {
public:
    Rect panel{620, 790, 200, 60};
    Rect trigger{520, 860, 400, 40};
    WindowAction tile = WindowAction::rightThird;
    int updates = 0;

    bool isVisible() const override { return m_shown; }
    std::optional<WindowAction> update(const Platform::Screen &, Point point, bool, const SnapIslandConfiguration &,
                                       bool) override
    {
        ++updates;
        m_shown = trigger.contains(point) || (m_shown && nearPanel(point));
        return containsPointer(point) ? std::optional(tile) : std::nullopt;
    }
    std::optional<WindowAction> updateSelection(Point point) override
    {
        return containsPointer(point) ? std::optional(tile) : std::nullopt;
    }
    bool suppressesEdgeSnap(Point point) const override
    {
        return m_shown && (trigger.contains(point) || nearPanel(point));
    }
    bool containsPointer(Point point) const override { return m_shown && panel.contains(point); }
    bool isShown() const override { return m_shown; }
    Rect frame() const override { return panel; }
    void hide() override { m_shown = false; }

private:
    bool nearPanel(Point point) const { return panel.insetBy(-20, -20).contains(point); }
    bool m_shown = false;
};

// A mouse interaction service over a Sim desktop (one 1440 x 900 display) on virtual time, with
// a pointer that presses, drags and releases the way a window manager sees it: while a title
// bar is dragged, the window's origin follows the pointer.
class MouseInteractionServiceFixture : public ::testing::Test {
protected:
    MouseInteractionServiceFixture() = default;

    WindowManagerService &windowManager()
    {
        if (!m_windowManager) {
            m_windowManager = std::make_unique<WindowManagerService>(
                preferences,
                WindowManagerService::System{desktop.accessibility(), desktop.workspace(), desktop.windowServer(),
                                             desktop.displays(), scheduler},
                WindowManagerService::Collaborators{.interactionBackend = backend,
                                                    .dragRestoreDriver = dragRestoreDriver});
            m_windowManager->start();
        }
        return *m_windowManager;
    }

    MouseInteractionService &service()
    {
        if (!m_service) {
            options.currentModifierFlags = [this] { return modifiers.currentFlags(); };
            m_service = std::make_unique<MouseInteractionService>(
                preferences, windowManager(), dockHitTester, edgePreview, snapIsland, dockPreview,
                MouseInteractionService::System{pointer, desktop.displays(), modifiers, scheduler}, options);
            m_service->diagnosticEventHandler = [this](const IssueDemoEvent &event) { events.push_back(event); };
            m_service->setFeatureUsageHandler([this](ProductFeature feature) { used.push_back(feature); });
            m_service->start();
        }
        return *m_service;
    }

    // Cocoa point of an accessibility point on the 900-point-high display.
    static Point cocoa(Point accessibility) { return {accessibility.x, 900 - accessibility.y}; }
    // A point 10 pt into the title bar of a window, 100 pt from its left edge (Cocoa space).
    static Point titleBarPoint(const SimWindow &window)
    {
        return cocoa({window.frame().minX() + 100, window.frame().minY() + 10});
    }

    void post(Platform::PointerEventType type, Point point, std::uint64_t flags = 0)
    {
        service();
        time += 0.016;
        pointer.post(type,
                     {.location = {point.x, 900 - point.y},
                      .timestampNanoseconds = std::uint64_t(std::llround(time * 1e9)),
                      .clickCount = type == Platform::PointerEventType::mouseMoved ? 0 : 1,
                      .flags = flags});
        scheduler.runDue();
    }

    // Presses at a point; a press in a title bar makes the window follow the drags.
    void press(Point point, SimWindow *movedWindow = nullptr, std::uint64_t flags = 0)
    {
        m_moved = movedWindow;
        m_pressPoint = point;
        m_lastPoint.reset();
        if (movedWindow)
            m_pressFrame = movedWindow->frame();
        post(Platform::PointerEventType::leftMouseDown, point, flags);
    }
    void dragTo(Point point, std::uint64_t flags = 0)
    {
        if (m_moved)
            m_moved->setFrame(m_pressFrame.offsetBy(point.x - m_pressPoint.x, m_pressPoint.y - point.y));
        post(Platform::PointerEventType::leftMouseDragged, point, flags);
    }
    // Drags in steps of at most 20 pt.
    void dragAlong(Point to, std::uint64_t flags = 0)
    {
        const Point from = m_lastPoint.value_or(m_pressPoint);
        const int steps = std::max(1, int(std::ceil(std::hypot(to.x - from.x, to.y - from.y) / 20)));
        for (int i = 1; i <= steps; ++i)
            dragTo({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps}, flags);
        m_lastPoint = to;
    }
    void release(Point point, std::uint64_t flags = 0)
    {
        post(Platform::PointerEventType::leftMouseUp, point, flags);
        m_moved = nullptr;
        m_lastPoint.reset();
    }
    // A full title-bar drag of a window to a point, released there.
    void dragWindow(SimWindow &window, Point to, std::uint64_t flags = 0)
    {
        press(titleBarPoint(window), &window, flags);
        dragAlong(to, flags);
        release(to, flags);
    }
    // Lets the drop and its placement run.
    void settle() { scheduler.advance(2); }
    // Both services go, the mouse service first, as the application ends them.
    void destroyServices()
    {
        m_service.reset();
        m_windowManager.reset();
    }

    std::vector<IssueDemoEvent> named(const QString &name) const
    {
        std::vector<IssueDemoEvent> found;
        for (const auto &event : events)
            if (event.name == name)
                found.push_back(event);
        return found;
    }

    // The usable area of the display as placements see it (accessibility space).
    Rect usableArea()
    {
        return windowManager().screenGeometry().accessibilityRect(
            windowManager().screenGeometry().snapshots().front().visibleFrame);
    }

    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    InMemoryUserDefaults defaults;
    NotificationCenter notifications;
    PreferencesStore preferences{defaults, notifications};
    SimPointerEvents pointer;
    SimModifierState modifiers;
    RecordingEdgePreview edgePreview;
    ScriptedSnapIsland snapIsland;
    RecordingDockHitTester dockHitTester;
    RecordingDockPreview dockPreview{scheduler};
    std::optional<WindowInteractionBackend> backend;
    std::shared_ptr<WindowDragRestoreDriving> dragRestoreDriver;
    MouseInteractionService::Options options;
    std::vector<IssueDemoEvent> events;
    std::vector<ProductFeature> used;
    double time = 1;

private:
    std::unique_ptr<WindowManagerService> m_windowManager;
    std::unique_ptr<MouseInteractionService> m_service;
    SimWindow *m_moved = nullptr;
    Point m_pressPoint;
    Rect m_pressFrame;
    std::optional<Point> m_lastPoint;
};

} // namespace Vorazar::Testing
