// The focused window and the window an element belongs to: part of WindowManagerService.

#include "Core/Windows/WindowManagerService.h"

#include "Core/Accessibility/AccessibilityElement.h"
#include "Core/Accessibility/AccessibilityReaders.h"
#include "Core/Windows/AuxiliaryWindowFocusPolicy.h"
#include "Core/Windows/FocusTargetResolver.h"
#include "Platform/AXNames.h"

namespace Vorazar {

namespace AX = Platform::AXName;
using Platform::AXElement;

namespace {

bool hasRole(const AccessibilityElement &element, const QString &role)
{
    return element.stringAttribute(AX::role) == role;
}

// A Bool value, nothing when the read fails or the value is missing or of another kind.
std::optional<bool> optionalBool(const AccessibilityElement &element, const QString &attribute)
{
    const auto value = element.attributeValue(attribute);
    if (const bool *flag = value ? std::get_if<bool>(&*value) : nullptr)
        return *flag;
    return std::nullopt;
}

} // namespace

// Tries the element itself, then its window attribute, then its ancestors. The attribute's answer
// is used only if its role really is a window; otherwise the walk up the parents starts from the
// original element.
std::optional<AXElement> WindowManagerService::containingWindow(Platform::Accessibility &accessibility,
                                                                AXElement element)
{
    const AccessibilityElement start(accessibility, element);
    if (hasRole(start, AX::windowRole))
        return element;
    if (const auto window = start.elementAttribute(AX::window); window && hasRole(start.other(*window), AX::windowRole))
        return window;
    AccessibilityElement current = start;
    // The limit ends the walk even if the parent chain is very long or loops. Step 0 already looks
    // at the direct parent, so the starting element does not use up a step.
    for (int step = 0; step < maximumParentWalk; ++step) {
        const auto parent = current.parent();
        if (!parent)
            return std::nullopt;
        current = current.other(*parent);
        // A parent whose role cannot be read is passed over, not the end of the walk.
        if (hasRole(current, AX::windowRole))
            return parent;
    }
    return std::nullopt;
}

// Starts from the application's focused window and swaps it for a document window only when a
// dialog passes each check below. Once a focused window is known, every failed read or refused
// check falls back to it, so the result is empty only when none was found.
std::optional<AXElement> WindowManagerService::preferredWindow(Platform::Accessibility &accessibility,
                                                               AXElement application)
{
    const AccessibilityElement app(accessibility, application);
    const auto focused = AccessibilityFocusedWindowReader::read(
        [&](const QString &attribute) { return app.readAttribute(attribute); },
        [&](AXElement element) { return containingWindow(accessibility, element); });
    if (!focused)
        return std::nullopt;

    const AccessibilityElement window = app.other(*focused);
    const AXRoleAndSubrole kind = window.roleAndSubrole();
    if (kind.role != AX::windowRole || kind.subrole != AX::dialogSubrole)
        return focused;

    // A small non-modal panel (find, inspector) in front of the application's only document:
    // commands mean the document.
    const std::optional<bool> isModal = optionalBool(window, AX::modal);
    // Left empty when the query fails, so the policy can tell an unknown answer from a window that
    // is known to have a fixed size.
    std::optional<bool> isResizable;
    if (const auto settable = accessibility.isAttributeSettable(*focused, AX::size);
        settable.error == Platform::AXError::success)
        isResizable = settable.settable;
    if (!AuxiliaryWindowFocusPolicy::shouldUseDocument(true, isModal, isResizable))
        return focused;

    const auto windows = app.elementsAttribute(AX::windows);
    if (!windows)
        return focused;
    // Dialogs and other subroles are left out, so the focused panel itself cannot be picked as the
    // document. A candidate whose minimized state cannot be read is treated as not minimized.
    QList<AXElement> standardWindows;
    for (const AXElement candidate : *windows) {
        const AXRoleAndSubrole candidateKind = app.other(candidate).roleAndSubrole();
        if (candidateKind.role == AX::windowRole && candidateKind.subrole == AX::standardWindowSubrole)
            standardWindows << candidate;
    }
    const auto document = AuxiliaryWindowFocusPolicy::soleDocument(
        standardWindows, [&](AXElement candidate) { return app.other(candidate).boolAttribute(AX::minimized, false); });
    return document ? document : focused;
}

// Asks the candidate processes in order, then the system-wide focused application, and last the
// focused element. The first window found wins, and the excluded process is kept out of the later
// two steps by explicit checks.
std::optional<AXElement> WindowManagerService::focusedWindow()
{
    // Comes before the permission check, so a backend that supplies its own focused window answers
    // even when accessibility is not granted.
    if (m_interactionBackend.focusedWindow)
        return m_interactionBackend.focusedWindow();
    if (!m_interactionBackend.accessibilityGranted())
        return std::nullopt;

    const std::optional<std::int32_t> excluded = excludedProcessIdentifier();
    QList<std::int32_t> candidates = FocusTargetResolver::candidateOrder(
        m_preferredTargetProcessIdentifier, m_workspace.frontmostApplication(), std::nullopt, excluded);
    for (const std::int32_t pid : candidates) {
        // A process without a focused window does not end the search; the next candidate is tried.
        if (const auto window = preferredWindow(m_accessibility, m_accessibility.applicationElement(pid)))
            return window;
    }

    const AccessibilityElement systemWide(m_accessibility, m_accessibility.systemWideElement());
    if (const auto application = systemWide.elementAttribute(AX::focusedApplication)) {
        const auto pid = m_accessibility.processIdentifier(*application);
        // A process already in the list has just been asked without success, so it is not asked
        // again.
        if (pid && pid != excluded && !candidates.contains(*pid)) {
            // Added before its window is looked up, because the list also decides below whose
            // focused element is accepted. With candidates {10} and focused application 20 the
            // list becomes {10, 20}, so an element owned by 20 still counts if the application
            // gave no window.
            candidates << *pid;
            if (const auto window = preferredWindow(m_accessibility, *application))
                return window;
        }
    }

    const auto element = systemWide.elementAttribute(AX::focusedUIElement);
    if (!element)
        return std::nullopt;
    // Compared as optionals: with no process excluded, an element whose owner cannot be read
    // is not trusted either.
    const auto owner = m_accessibility.processIdentifier(*element);
    if (owner == excluded)
        return std::nullopt;
    // Once there are candidates, the element must belong to one of them, and an unreadable owner
    // is refused. With an empty list there is nothing to compare against, and the check above
    // alone decides.
    if (!candidates.isEmpty() && !(owner && candidates.contains(*owner)))
        return std::nullopt;
    return containingWindow(m_accessibility, *element);
}

} // namespace Vorazar
