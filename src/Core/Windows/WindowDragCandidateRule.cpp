/*
 * Sorts accessibility elements by role and subrole, and tests points against a window's frame and
 * the menu bar, with no state but one constant set.
 */
#include "Core/Windows/WindowDragCandidateRule.h"

#include "Platform/AXNames.h"

namespace Vorazar::WindowDragCandidateRule {

namespace AX = Platform::AXName;

const QSet<QString> &draggableSubroles()
{
    static const QSet<QString> subroles{AX::standardWindowSubrole, AX::dialogSubrole};
    return subroles;
}

bool isMenuElement(const QString &role)
{
    return role == AX::popoverRole || role == AX::menuRole || role == AX::menuItemRole || role == AX::menuBarRole
        || role == AX::menuBarItemRole;
}

bool isApplicationElement(const QString &role) { return role == AX::applicationRole; }

bool isDraggableWindow(const QString &role, const std::optional<QString> &subrole)
{
    // A window that reports no subrole is refused.
    return role == AX::windowRole && subrole && draggableSubroles().contains(*subrole);
}

bool acceptsFocusedWindow(Point point, const Rect &cocoaFrame)
{
    return cocoaFrame.insetBy(-focusedWindowSlack, -focusedWindowSlack).contains(point);
}

bool isInMenuBar(Point point, const Rect &screenFrame, const Rect &visibleFrame)
{
    // With the screen's top at 900 and the usable area's at 875, y = 880 is inside. Just the
    // height is compared, so the caller must already have the right screen.
    return visibleFrame.maxY() < screenFrame.maxY() && point.y >= visibleFrame.maxY() && point.y <= screenFrame.maxY();
}

} // namespace Vorazar::WindowDragCandidateRule
