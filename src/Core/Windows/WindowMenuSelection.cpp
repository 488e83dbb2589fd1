// Window-menu selection: part of WindowManagerService. A window on another Space has no
// accessibility element; pressing its item in its application's Window menu makes the system
// switch there. The menus are read under a strict budget, since an application that does not
// answer must not hold up the caller.

#include "Core/Windows/WindowManagerService.h"

#include "Core/Accessibility/AccessibilityElement.h"
#include "Core/Accessibility/AccessibilityReaders.h"
#include "Core/Accessibility/AccessibilityValue.h"
#include "Core/Windows/WindowMenuSelectionResolver.h"
#include "Core/Windows/WindowMenuTraversalBudget.h"
#include "Platform/AXNames.h"
#include "Platform/Accessibility.h"
#include "Shared/Scheduler.h"

#include <algorithm>

namespace Vorazar {

namespace AX = Platform::AXName;
using Platform::AXElement;
using Platform::AXError;
using Platform::AXReadResult;

namespace {

// One accessibility call with the element's messaging timeout set to the budget's for the
// call, and reset afterwards.
template <typename Call>
auto withTimeout(Platform::Accessibility &accessibility, AXElement element, float timeout, Call &&call)
{
    const std::function<AXError(AXElement, float)> set = [&accessibility](AXElement target, float seconds) {
        return accessibility.setMessagingTimeout(target, seconds);
    };
    return AccessibilityMessagingTimeout::perform(element, timeout, set, std::forward<Call>(call));
}

} // namespace

const QStringList &WindowManagerService::windowMenuBatchAttributes()
{
    static const QStringList names{AX::role, AX::title, AX::enabled, AX::menuItemMarkChar, AX::children};
    return names;
}

std::optional<WindowMenuItemAttributes>
WindowManagerService::windowMenuItemAttributes(Platform::Accessibility &accessibility, AXElement element,
                                               WindowMenuTraversalBudget &budget)
{
    const AccessibilityElement item(accessibility, element);
    const QStringList &names = windowMenuBatchAttributes();

    QList<AXReadResult> entries;
    const auto batch = budget.perform([&](float timeout) {
        return withTimeout(accessibility, element, timeout, [&] { return item.copyAttributeValues(names); });
    });
    if (batch && budget.hasTimeRemaining()) {
        for (const Platform::AXValue &value : *batch)
            entries << WindowMenuItemAttributes::batchRead(value);
    } else {
        for (const QString &name : names) {
            const auto read = budget.perform([&](float timeout) -> std::optional<AXReadResult> {
                return withTimeout(accessibility, element, timeout, [&] { return item.readAttribute(name); });
            });
            if (!read)
                return std::nullopt;
            entries << *read;
        }
    }
    return WindowMenuItemAttributes::parse(entries);
}

QList<WindowManagerService::WindowMenuItemElement>
WindowManagerService::windowMenuItems(AXElement menuBarItem, WindowMenuTraversalBudget &budget)
{
    QList<WindowMenuItemElement> items;
    QList<int> path;
    const std::function<void(AXElement, int)> visit = [&](AXElement element, int depth) {
        if (!budget.visit(depth))
            return;
        const auto attributes = windowMenuItemAttributes(m_accessibility, element, budget);
        if (!attributes) {
            // One unreadable element makes the whole walk worthless.
            budget.invalidate();
            return;
        }
        if (attributes->role == AX::menuItemRole && !attributes->title.isEmpty())
            items << WindowMenuItemElement{
                {attributes->title, path, attributes->isEnabled, attributes->markChar, !attributes->children.isEmpty()},
                element};
        for (qsizetype i = 0; i < attributes->children.size(); ++i) {
            path << int(i);
            visit(attributes->children[i], depth + 1);
            path.removeLast();
        }
    };
    visit(menuBarItem, 0);
    return items;
}

bool WindowManagerService::activateWindowThroughMenu(const WindowDescriptor &descriptor, AXElement applicationElement)
{
    WindowMenuTraversalBudget budget(windowMenuSearchSeconds, windowMenuSearchElements,
                                     [this] { return m_scheduler.uptime(); });
    return activateWindowThroughMenu(descriptor, applicationElement, budget);
}

bool WindowManagerService::activateWindowThroughMenu(const WindowDescriptor &descriptor, AXElement applicationElement,
                                                     WindowMenuTraversalBudget &budget)
{
    namespace Resolver = WindowMenuSelectionResolver;
    const AccessibilityElement application(m_accessibility, applicationElement);

    const auto menuBar = budget.perform([&](float timeout) {
        return withTimeout(m_accessibility, applicationElement, timeout,
                           [&] { return application.elementAttribute(AX::menuBar); });
    });
    if (!menuBar)
        return false;
    const AccessibilityElement bar = application.other(*menuBar);
    const auto topLevel = budget.perform([&](float timeout) {
        return withTimeout(m_accessibility, *menuBar, timeout, [&] { return bar.elementsAttribute(AX::children); });
    });
    if (!topLevel || topLevel->isEmpty())
        return false;

    std::optional<AXElement> windowMenu;
    for (const AXElement menu : *topLevel) {
        const auto read = budget.perform([&](float timeout) -> std::optional<AXReadResult> {
            return withTimeout(m_accessibility, menu, timeout,
                               [&] { return application.other(menu).readAttribute(AX::title); });
        });
        if (!read || read->error != AXError::success)
            return false;
        const auto title = AccessibilityValue::string(read->value);
        if (!title)
            return false;
        if (Resolver::isWindowMenuTitle(*title)) {
            windowMenu = menu;
            break;
        }
    }

    // Without a Window menu, the menus most likely to list windows: right to left, leaving out
    // the application menu, the File menu and the Help menu.
    QList<AXElement> menus;
    if (windowMenu) {
        menus << *windowMenu;
    } else if (topLevel->size() >= 3) {
        menus = topLevel->mid(2, topLevel->size() - 3);
        std::reverse(menus.begin(), menus.end());
    } else {
        menus = *topLevel;
        std::reverse(menus.begin(), menus.end());
    }
    const Resolver::MenuScope scope = windowMenu ? Resolver::MenuScope::windowMenu : Resolver::MenuScope::otherMenu;

    for (const AXElement menu : menus) {
        if (!budget.hasTimeRemaining())
            return false;
        // A walk cut short is discarded whole; the budget stays incomplete for the next menus.
        const auto items =
            budget.completedResult(windowMenuItems(menu, budget)).value_or(QList<WindowMenuItemElement>{});
        if (!budget.hasTimeRemaining())
            return false;
        if (items.isEmpty())
            continue;
        QList<WindowMenuItemSnapshot> snapshots;
        snapshots.reserve(items.size());
        for (const WindowMenuItemElement &item : items)
            snapshots << item.snapshot;
        const auto match = Resolver::bestMatch(descriptor.title, snapshots, Resolver::standardCommandTitles(), scope);
        if (!match)
            continue;
        const auto chosen = std::find_if(items.cbegin(), items.cend(), [&](const WindowMenuItemElement &item) {
            return item.snapshot.path == match->path;
        });
        const AXElement element = chosen->element;

        // The press is judged by its own answer: one that succeeded counts even when the budget
        // ran out while it was made (the system is switching Space by then).
        std::optional<AXError> press;
        budget.perform([&](float timeout) -> std::optional<AXError> {
            press = withTimeout(m_accessibility, element, timeout,
                                [&] { return m_accessibility.performAction(element, AX::pressAction); });
            return press;
        });
        if (!press)
            return false;
        if (*press == AXError::success)
            return true;
        if (!budget.hasTimeRemaining())
            return false;
    }
    return false;
}

} // namespace Vorazar
