// Pointer element resolution: part of WindowManagerService. Which element and which draggable
// window lie under a point, whether a stale element is still a manageable window, and the
// displays of the menu target scan. Reads only; keeps no state.

#include "Core/Windows/WindowManagerService.h"

#include "Core/Accessibility/AccessibilityElement.h"
#include "Core/Windows/Inventory/ManageableWindowRule.h"
#include "Core/Windows/WindowDragCandidateRule.h"
#include "Platform/AXNames.h"
#include "Platform/Accessibility.h"
#include "Platform/Displays.h"

namespace Vorazar {

namespace AX = Platform::AXName;
using Platform::AXElement;

namespace {

// A parent on the walk to the window: menus and the application decide against a window, a
// window decides by its subrole, anything else (or no role) passes the walk on.
std::optional<PointerWindowResolution> judgeParent(const AXRoleAndSubrole &kind, AXElement parent)
{
    if (!kind.role)
        return std::nullopt;
    if (WindowDragCandidateRule::isMenuElement(*kind.role) || WindowDragCandidateRule::isApplicationElement(*kind.role))
        return PointerWindowResolution::nonWindow();
    if (*kind.role == AX::windowRole)
        return WindowDragCandidateRule::isDraggableWindow(*kind.role, kind.subrole)
            ? PointerWindowResolution::makeWindow(parent)
            : PointerWindowResolution::nonWindow();
    return std::nullopt;
}

} // namespace

// Callers pass Cocoa coordinates, but the hit test takes accessibility ones, so the point is
// converted first. A failed hit test gives nullopt, which draggableWindow() reports as unresolved.
std::optional<AXElement> WindowManagerService::elementAtCocoaPoint(Point cocoaPoint)
{
    const Point point = m_screenGeometry.accessibilityPoint(cocoaPoint);
    // The platform's hit test takes single-precision coordinates.
    const Point hit{double(float(point.x)), double(float(point.y))};
    const Platform::AXElementResult result =
        m_accessibility.copyElementAtPosition(m_accessibility.systemWideElement(), hit);
    if (result.error != Platform::AXError::success)
        return std::nullopt;
    return result.element;
}

PointerWindowResolution WindowManagerService::draggableWindow(Point cocoaPoint)
{
    // A backend function, when set, replaces the whole lookup, including the permission check
    // below.
    if (m_interactionBackend.draggableWindow)
        return m_interactionBackend.draggableWindow(cocoaPoint);
    // Without the permission nothing can be known, which is unresolved and not nonWindow.
    if (!m_interactionBackend.accessibilityGranted())
        return PointerWindowResolution::unresolved();
    const auto element = elementAtCocoaPoint(cocoaPoint);
    if (!element)
        return PointerWindowResolution::unresolved();
    return containingDraggableWindow(*element);
}

bool WindowManagerService::isDraggable(AXElement window)
{
    if (m_interactionBackend.isDraggable)
        return m_interactionBackend.isDraggable(window);
    const AXRoleAndSubrole kind = AccessibilityElement(m_accessibility, window).roleAndSubrole();
    // A window without a readable role counts as not draggable.
    return kind.role && WindowDragCandidateRule::isDraggableWindow(*kind.role, kind.subrole);
}

// Judges a single element and leaves its ancestry alone. Unlike judgeParent() it gives unresolved,
// not nullopt, for a kind that decides nothing, so callers test isUnresolved().
PointerWindowResolution WindowManagerService::classify(AXElement element)
{
    const AXRoleAndSubrole kind = AccessibilityElement(m_accessibility, element).roleAndSubrole();
    if (!kind.role
        || (*kind.role != AX::windowRole && !WindowDragCandidateRule::isMenuElement(*kind.role)
            && !WindowDragCandidateRule::isApplicationElement(*kind.role)))
        return PointerWindowResolution::unresolved();
    // Always holds a value: the test above lets through just the window, menu and application
    // roles, and judgeParent() decides for each. A role added to that test must be decided there
    // too.
    return *judgeParent(kind, element);
}

// Tries the shortest way first: the element itself, then the elements it names through two
// attributes, then its parents one by one. The first decision wins, and nonWindow is a decision
// too, so a menu stops the search.
PointerWindowResolution WindowManagerService::containingDraggableWindow(AXElement element)
{
    if (const auto resolution = classify(element); !resolution.isUnresolved())
        return resolution;
    const AccessibilityElement start(m_accessibility, element);
    for (const QString &attribute : {AX::topLevelUIElement, AX::window}) {
        // A related element that is missing or undecided is passed over; the parent walk may still
        // find the window.
        if (const auto related = start.elementAttribute(attribute)) {
            if (const auto resolution = classify(*related); !resolution.isUnresolved())
                return resolution;
        }
    }
    AccessibilityElement current = start;
    // The bound ends the walk on a very deep or circular parent chain, with no decision.
    for (int step = 0; step < maximumDraggableParentWalk; ++step) {
        const auto parent = current.parent();
        if (!parent)
            return PointerWindowResolution::unresolved();
        current = current.other(*parent);
        if (const auto decision = judgeParent(current.roleAndSubrole(), *parent))
            return *decision;
    }
    return PointerWindowResolution::unresolved();
}

bool WindowManagerService::isManageable(AXElement element)
{
    const AccessibilityElement window(m_accessibility, element);
    const AXRoleAndSubrole kind = window.roleAndSubrole();
    // The title is handed over as a function, so its read takes place only if the rule asks for
    // it.
    return ManageableWindowRule::isWindow(kind.role, kind.subrole,
                                          [&] { return window.stringAttribute(AX::title).value_or(QString()); });
}

MenuScanDisplaySet WindowManagerService::menuScanDisplays(Point pointerCocoaLocation)
{
    // Without a main screen the set is built with no display ID.
    const std::optional<Platform::Screen> main = m_displays.mainScreen();
    return MenuScanDisplaySet::make(m_screenGeometry.snapshots(), m_screenGeometry.primaryHeight(),
                                    main ? ScreenGeometry::displayID(*main) : std::nullopt, pointerCocoaLocation);
}

} // namespace Vorazar
