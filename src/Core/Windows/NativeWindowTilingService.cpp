/*
 * Turns a window action into a press on a menu item of the application that owns the window.
 * perform() checks the action, the process and the focus, then tries the cached item; only when
 * there is none or it has gone stale does it walk the menu bar, which prepare() may have done
 * ahead. The walk takes snapshots of a menu, lets NativeWindowMenuResolver match commands to index
 * paths, and maps the paths back to elements for the cache. The cache and its access order change
 * together: a cached process without an order entry could not be evicted by age.
 */
#include "Core/Windows/NativeWindowTilingService.h"

#include "Core/Accessibility/AccessibilityElement.h"
#include "Core/Accessibility/AccessibilityValue.h"
#include "Core/Windows/NativeWindowTilingPolicy.h"
#include "Features/Layouts/NativeWindowMenuResolver.h"
#include "Platform/AXNames.h"
#include "Platform/Accessibility.h"
#include "Platform/Workspace.h"

#include <algorithm>

namespace Vorazar {

using Platform::AXElement;
using Platform::AXError;
using Platform::AXValue;
namespace AXName = Platform::AXName;

namespace {

// Read as one batch, in this order.
const QStringList menuAttributeNames{AXName::children,        AXName::role,
                                     AXName::subrole,         AXName::title,
                                     AXName::enabled,         AXName::menuItemCmdVirtualKey,
                                     AXName::menuItemCmdChar, AXName::menuItemCmdModifiers};

// Accepts both number forms; a double loses its fraction, so 2.9 gives 2. Values of other types
// give nullopt, which leaves the attribute unset rather than zero.
std::optional<std::int64_t> integer(const AXValue &value)
{
    if (const auto *number = std::get_if<std::int64_t>(&value))
        return *number;
    if (const auto *number = std::get_if<double>(&value))
        return std::int64_t(*number);
    return std::nullopt;
}

NativeWindowTilingPlacement placement(NativeWindowTilingPressOutcome outcome)
{
    switch (outcome) {
    case NativeWindowTilingPressOutcome::pressed:
        return NativeWindowTilingPlacement::performed;
    case NativeWindowTilingPressOutcome::cannotComplete:
        return NativeWindowTilingPlacement::indeterminate;
    // An invalid element ends as declined, because perform() passes one on only after it has
    // walked the menus afresh.
    case NativeWindowTilingPressOutcome::invalidElement:
    case NativeWindowTilingPressOutcome::failed:
        break;
    }
    return NativeWindowTilingPlacement::declined;
}

} // namespace

struct NativeWindowTilingService::MenuAttributes {
    Platform::AXElementList children; // empty when unreadable
    std::optional<QString> role;
    std::optional<QString> subrole;
    std::optional<QString> title;
    std::optional<bool> isEnabled;
    std::optional<int> virtualKey;
    std::optional<QString> commandCharacter;
    std::optional<std::uint32_t> modifiers;
};

NativeWindowTilingService::NativeWindowTilingService(Platform::Accessibility &accessibility,
                                                     Platform::Workspace &workspace)
    : m_accessibility(accessibility)
    , m_workspace(workspace)
{
}

void NativeWindowTilingService::stop()
{
    m_cachedItems.clear();
    m_cachedProcessAccessOrder.clear();
}

NativeWindowTilingPlacement NativeWindowTilingService::perform(WindowAction action, AXElement window)
{
    const std::optional<NativeWindowLayoutCommand> command = nativeWindowLayoutCommand(action);
    if (!command)
        return NativeWindowTilingPlacement::declined;
    const std::optional<std::int32_t> pid = m_accessibility.processIdentifier(window);
    if (!pid)
        return NativeWindowTilingPlacement::declined;
    // The menu item acts on the application's focused window, so pressing it for another window
    // would move the wrong one.
    if (!isFocused(window, m_accessibility.applicationElement(*pid)))
        return NativeWindowTilingPlacement::declined;
    pruneCachedItems(*pid);

    // An empty entry only stops prepare(): a request walks again.
    const auto entry = m_cachedItems.constFind(*pid);
    if (entry != m_cachedItems.cend() && entry->contains(action)) {
        const AXElement cached = entry->value(action);
        touchCachedProcess(*pid);
        const NativeWindowTilingPressOutcome outcome = press(cached);
        if (outcome != NativeWindowTilingPressOutcome::invalidElement)
            return placement(outcome);
        // The application rebuilt its menu: walk it again.
        removeCachedItem(action, *pid);
    }

    // Reached without a cached item or after a stale one; in both cases the walk refreshes every
    // command it finds, not just this action.
    const std::optional<AXElement> bar = menuBar(*pid);
    if (!bar)
        return NativeWindowTilingPlacement::declined;
    const std::optional<AXElement> item = resolveAndCacheMenuItems(command, *bar, *pid);
    if (!item)
        return NativeWindowTilingPlacement::declined;
    return placement(press(*item));
}

void NativeWindowTilingService::prepare(std::int32_t processIdentifier)
{
    if (m_cachedItems.contains(processIdentifier))
        return;
    pruneCachedItems(processIdentifier);
    // Without a requested command the walk only fills the cache, and its result stays empty. An
    // unreadable menu bar leaves no entry, so a later call tries again.
    if (const std::optional<AXElement> bar = menuBar(processIdentifier))
        resolveAndCacheMenuItems(std::nullopt, *bar, processIdentifier);
}

std::optional<AXElement> NativeWindowTilingService::menuBar(std::int32_t processIdentifier)
{
    return AccessibilityElement(m_accessibility, m_accessibility.applicationElement(processIdentifier))
        .elementAttribute(AXName::menuBar);
}

std::optional<AXElement>
NativeWindowTilingService::resolveAndCacheMenuItems(std::optional<NativeWindowLayoutCommand> requested,
                                                    AXElement menuBar, std::int32_t processIdentifier)
{
    const std::optional<MenuAttributes> bar = menuAttributes(menuBar);
    if (!bar)
        return std::nullopt;
    // The Window menu sits near the end of the bar.
    for (qsizetype i = bar->children.size() - 1; i >= 0; --i) {
        // The bar index starts each path: for the menu at index 6, its first child 0 and that
        // child's child 4, the path is 6, 0, 4.
        const QList<MenuElementSnapshot> walked = snapshots(bar->children[i], int(i));
        QList<NativeWindowMenuItemSnapshot> items;
        items.reserve(walked.size());
        for (const MenuElementSnapshot &entry : walked)
            items << entry.snapshot;
        const auto paths = NativeWindowMenuResolver::pathsByCommand(items);
        // The first menu from the end that holds a known command settles the search; the remaining
        // menus are not read.
        if (paths.empty())
            continue;
        std::optional<AXElement> result;
        for (const auto &[command, path] : paths) {
            const auto found = std::find_if(walked.cbegin(), walked.cend(), [&](const MenuElementSnapshot &entry) {
                return entry.snapshot.path == path;
            });
            if (found == walked.cend())
                continue;
            // Each command found is cached, not just the requested one, so a later action on this
            // process needs no walk.
            cache(found->element, windowAction(command), processIdentifier);
            if (command == requested)
                result = found->element;
        }
        return result;
    }
    // An empty entry is added only if none exists, so a walk in vain does not wipe items cached
    // for other actions.
    if (!m_cachedItems.contains(processIdentifier)) {
        m_cachedItems.insert(processIdentifier, {});
        touchCachedProcess(processIdentifier);
        pruneCachedItems(processIdentifier);
    }
    return std::nullopt;
}

QList<NativeWindowTilingService::MenuElementSnapshot> NativeWindowTilingService::snapshots(AXElement menu,
                                                                                           int rootIndex)
{
    QList<MenuElementSnapshot> out;
    // A fresh budget for each top-level menu, shared by reference through the whole recursion: a
    // huge submenu can use up what its later siblings would need.
    int budget = menuElementBudget;
    visit(menu, {rootIndex}, 0, budget, out);
    return out;
}

void NativeWindowTilingService::visit(AXElement element, const QList<int> &path, int depth, int &budget,
                                      QList<MenuElementSnapshot> &out)
{
    if (depth > maximumMenuDepth || budget <= 0)
        return;
    // Counted before the read, so that an element whose attributes fail still uses up one of the
    // 300.
    --budget;
    const std::optional<MenuAttributes> attributes = menuAttributes(element);
    if (!attributes)
        return; // the subtree stays unread
    // Only menu items are recorded, but containers of other roles are still descended into and
    // take their place in path and depth.
    if (attributes->role == AXName::menuItemRole) {
        out.append({{path, AXName::menuItemRole, attributes->subrole, attributes->title.value_or(QString()),
                     attributes->isEnabled.value_or(false), attributes->virtualKey, attributes->commandCharacter,
                     attributes->modifiers, !attributes->children.isEmpty()},
                    element});
    }
    for (qsizetype i = 0; i < attributes->children.size(); ++i)
        visit(attributes->children[i], path + QList<int>{int(i)}, depth + 1, budget, out);
}

std::optional<NativeWindowTilingService::MenuAttributes> NativeWindowTilingService::menuAttributes(AXElement element)
{
    const std::optional<QList<AXValue>> values =
        AccessibilityElement(m_accessibility, element).copyAttributeValues(menuAttributeNames);
    if (!values)
        return std::nullopt;
    // The indexes follow the order of menuAttributeNames; a name added or moved there needs the
    // same change here.
    const QList<AXValue> &v = *values;
    MenuAttributes attributes;
    attributes.children = AccessibilityValue::elements(v[0]).value_or(Platform::AXElementList{});
    attributes.role = AccessibilityValue::string(v[1]);
    attributes.subrole = AccessibilityValue::string(v[2]);
    attributes.title = AccessibilityValue::string(v[3]);
    attributes.isEnabled = AccessibilityValue::boolean(v[4]);
    if (const auto key = integer(v[5]))
        attributes.virtualKey = int(*key);
    attributes.commandCharacter = AccessibilityValue::string(v[6]);
    if (const auto modifiers = integer(v[7]))
        attributes.modifiers = std::uint32_t(*modifiers);
    return attributes;
}

void NativeWindowTilingService::cache(AXElement element, WindowAction action, std::int32_t processIdentifier)
{
    m_cachedItems[processIdentifier].insert(action, element);
    touchCachedProcess(processIdentifier);
    pruneCachedItems(processIdentifier);
}

void NativeWindowTilingService::touchCachedProcess(std::int32_t processIdentifier)
{
    // Removing before appending keeps a process in the list once: touching 10 in 10, 20, 30 gives
    // 20, 30, 10.
    m_cachedProcessAccessOrder.removeAll(processIdentifier);
    m_cachedProcessAccessOrder.append(processIdentifier);
}

void NativeWindowTilingService::pruneCachedItems(std::int32_t retaining)
{
    for (auto it = m_cachedItems.begin(); it != m_cachedItems.end();) {
        if (it.key() != retaining && !m_workspace.application(it.key()))
            it = m_cachedItems.erase(it);
        else
            ++it;
    }
    // Drops order entries whose items are gone, so that the eviction below picks only processes
    // still cached.
    m_cachedProcessAccessOrder.removeIf([&](std::int32_t pid) { return !m_cachedItems.contains(pid); });
    while (m_cachedItems.size() > maximumCachedProcesses) {
        // The first entry other than the retained process is the least recently used one. With 25
        // processes cached, one goes and 24 stay.
        const auto oldest = std::find_if(m_cachedProcessAccessOrder.cbegin(), m_cachedProcessAccessOrder.cend(),
                                         [&](std::int32_t pid) { return pid != retaining; });
        // Nothing left to evict; without this exit the loop would not end.
        if (oldest == m_cachedProcessAccessOrder.cend())
            break;
        m_cachedItems.remove(*oldest);
        m_cachedProcessAccessOrder.erase(oldest);
    }
}

void NativeWindowTilingService::removeCachedItem(WindowAction action, std::int32_t processIdentifier)
{
    const auto entry = m_cachedItems.find(processIdentifier);
    if (entry == m_cachedItems.end())
        return;
    entry->remove(action);
    // When the last item is gone the entry goes too: an empty one would mark the menus as searched
    // in vain and keep prepare() from walking.
    if (entry->isEmpty()) {
        m_cachedItems.erase(entry);
        m_cachedProcessAccessOrder.removeAll(processIdentifier);
    }
}

bool NativeWindowTilingService::isFocused(AXElement window, AXElement application)
{
    const Platform::AXReadResult focused = m_accessibility.copyAttributeValue(application, AXName::focusedWindow);
    // A success is final, even when the value is no element or another window: the window's own
    // attribute is not asked then.
    if (focused.error == AXError::success)
        return AccessibilityValue::element(focused.value) == window;
    if (NativeWindowTilingFocusPolicy::canUseWindowFocusedAttribute(focused.error))
        return AccessibilityElement(m_accessibility, window).boolAttribute(AXName::focused, false);
    return false;
}

NativeWindowTilingPressOutcome NativeWindowTilingService::press(AXElement element)
{
    // Read before the press, because it also shows that a cached element has gone stale, which
    // makes perform() walk again.
    const Platform::AXReadResult enabled = m_accessibility.copyAttributeValue(element, AXName::enabled);
    if (enabled.error == AXError::invalidUIElement)
        return NativeWindowTilingPressOutcome::invalidElement;
    if (enabled.error != AXError::success || AccessibilityValue::boolean(enabled.value) != true)
        return NativeWindowTilingPressOutcome::failed;
    return nativeWindowTilingPressOutcome(m_accessibility.performAction(element, AXName::pressAction));
}

} // namespace Vorazar
