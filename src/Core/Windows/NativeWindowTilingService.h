#pragma once

#include "Core/Windows/NativeWindowTilingPlacement.h"
#include "Features/Layouts/NativeWindowLayoutCommand.h"
#include "Features/Layouts/NativeWindowMenuItemSnapshot.h"
#include "Features/Layouts/WindowAction.h"
#include "Platform/AXValue.h"

#include <QHash>
#include <QList>

#include <cstdint>
#include <optional>

namespace Vorazar {

namespace Platform {
class Accessibility;
class Workspace;
} // namespace Platform

// Places a window by pressing its application's own Window-menu tiling item. The menu bar is
// walked once per application (at activation through prepare(), else at the first request);
// the items found are kept per process, so that a shortcut costs one focus check and one press.
// Every failure declines, and the caller writes the frame itself. Main thread only; the
// accessibility calls block up to the messaging timeout.
class NativeWindowTilingService {
public:
    NativeWindowTilingService(Platform::Accessibility &accessibility, Platform::Workspace &workspace);

    // Nothing to subscribe to: the cache fills on use.
    void start() {}
    // Drops the cache; safe to call twice.
    void stop();

    // Presses the item of the action when the window is its application's focused window.
    NativeWindowTilingPlacement perform(WindowAction action, Platform::AXElement window);
    // Walks and caches a process's menus unless it has an entry (an empty one included).
    void prepare(std::int32_t processIdentifier);

    // Per process, the items by the action they perform; an empty map marks menus searched in
    // vain.
    const QHash<std::int32_t, QHash<WindowAction, Platform::AXElement>> &cachedItems() const { return m_cachedItems; }
    // Least recently used first.
    const QList<std::int32_t> &cachedProcessAccessOrder() const { return m_cachedProcessAccessOrder; }

    static constexpr qsizetype maximumCachedProcesses = 24;
    // Per top-level menu.
    static constexpr int menuElementBudget = 300;
    // Below the top-level menu-bar item, which is depth 0.
    static constexpr int maximumMenuDepth = 6;

private:
    struct MenuAttributes;
    struct MenuElementSnapshot {
        NativeWindowMenuItemSnapshot snapshot;
        Platform::AXElement element;
    };

    std::optional<Platform::AXElement> resolveAndCacheMenuItems(std::optional<NativeWindowLayoutCommand> requested,
                                                                Platform::AXElement menuBar,
                                                                std::int32_t processIdentifier);
    QList<MenuElementSnapshot> snapshots(Platform::AXElement menu, int rootIndex);
    void visit(Platform::AXElement element, const QList<int> &path, int depth, int &budget,
               QList<MenuElementSnapshot> &out);
    std::optional<MenuAttributes> menuAttributes(Platform::AXElement element);
    std::optional<Platform::AXElement> menuBar(std::int32_t processIdentifier);
    void cache(Platform::AXElement element, WindowAction action, std::int32_t processIdentifier);
    void touchCachedProcess(std::int32_t processIdentifier);
    void pruneCachedItems(std::int32_t retaining);
    void removeCachedItem(WindowAction action, std::int32_t processIdentifier);
    bool isFocused(Platform::AXElement window, Platform::AXElement application);
    NativeWindowTilingPressOutcome press(Platform::AXElement element);

    Platform::Accessibility &m_accessibility;
    Platform::Workspace &m_workspace;
    QHash<std::int32_t, QHash<WindowAction, Platform::AXElement>> m_cachedItems;
    QList<std::int32_t> m_cachedProcessAccessOrder;
};

} // namespace Vorazar
