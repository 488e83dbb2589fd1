// A window found again and a window element's frame, raise and owner, the frontmost process, and
// the service's diagnostic events: part of WindowManagerService.

#include "Core/Windows/WindowManagerService.h"

#include "Core/Accessibility/AccessibilityElement.h"
#include "Core/Windows/WindowMenuSelectionResolver.h"
#include "Features/Diagnostics/AnimationDiagnostics.h"
#include "Platform/AXNames.h"
#include "Platform/Accessibility.h"

namespace Vorazar {

namespace AX = Platform::AXName;
using Platform::AXElement;
using Platform::AXError;

// Matches in falling order of certainty: the element, then the window ID or descriptor id, then
// the title, and last the window server's list. A descriptor that has an element never reaches the
// title or window server steps, because its own block returns either way.
std::optional<WindowDescriptor> WindowManagerService::currentDescriptor(const WindowDescriptor &descriptor)
{
    const QList<WindowDescriptor> candidates = windows(descriptor.processIdentifier, true, false);

    if (descriptor.element) {
        for (const WindowDescriptor &candidate : candidates)
            if (candidate.element == descriptor.element)
                return candidate;
    }
    for (const WindowDescriptor &candidate : candidates) {
        // The descriptor id counts only when there is no window ID. With an ID of 42, a candidate
        // that shares the id but has another window ID, or none, is passed over.
        if (descriptor.windowID ? candidate.windowID == descriptor.windowID : candidate.id == descriptor.id)
            return candidate;
    }

    if (descriptor.element) {
        // Not listed (any more) but perhaps still a window of the same process: kept as it is
        // when it still reads as one.
        const AXElement element = *descriptor.element;
        // All three checks must hold: the element still belongs to the same process, is manageable
        // and gives a frame. An owner that cannot be read compares unequal, so the descriptor is
        // dropped.
        if (m_accessibility.processIdentifier(element) == descriptor.processIdentifier && isManageable(element)
            && windowFrame(element))
            return descriptor;
        return std::nullopt;
    }

    if (!descriptor.windowID) {
        QList<WindowDescriptor> withElement;
        for (const WindowDescriptor &candidate : candidates)
            if (candidate.element)
                withElement << candidate;
        QList<WindowDescriptor> sameTitle;
        for (const WindowDescriptor &candidate : withElement)
            if (candidate.title == descriptor.title)
                sameTitle << candidate;
        // One exact title match settles it. With two windows both titled "Notes" this step decides
        // nothing and the looser ones below are tried.
        if (sameTitle.size() == 1)
            return sameTitle.front();
        // Counts every candidate, not just those with an element, so a process's sole window is
        // accepted even after its title has changed.
        if (candidates.size() == 1 && candidates.front().element)
            return candidates.front();
        // Two windows that the title names equally well are no answer.
        if (auto best = WindowMenuSelectionResolver::bestCandidate(
                descriptor.title, withElement, [](const WindowDescriptor &candidate) { return candidate.title; }))
            return best;
    }

    // Only a descriptor with a window ID can pass here; without one the check is false and the
    // result is empty.
    if (isListedByWindowServer(descriptor))
        return descriptor;
    return std::nullopt;
}

bool WindowManagerService::isListedByWindowServer(const WindowDescriptor &descriptor)
{
    // Also keeps the dereference in the lambda below valid.
    if (!descriptor.windowID)
        return false;
    const QList<CGWindowListEntry> entries = cachedCGWindowMetadata();
    return std::any_of(entries.cbegin(), entries.cend(),
                       [&](const CGWindowListEntry &entry) { return entry.id == *descriptor.windowID; });
}

AXError WindowManagerService::raise(AXElement window)
{
    // A raise function set in the backend replaces the accessibility action entirely, and its
    // result is returned as it is.
    if (m_interactionBackend.raise)
        return m_interactionBackend.raise(window);
    return m_accessibility.performAction(window, AX::raiseAction);
}

std::optional<std::int32_t> WindowManagerService::ownerProcessIdentifier(AXElement window)
{
    return m_accessibility.processIdentifier(window);
}

std::optional<std::int32_t> WindowManagerService::frontmostProcessIdentifier()
{
    return m_workspace.frontmostApplication();
}

std::optional<Rect> WindowManagerService::windowFrame(AXElement window)
{
    // currentDescriptor reads frames through here too, so a backend override also decides whether
    // an unlisted window is kept.
    if (m_interactionBackend.frame)
        return m_interactionBackend.frame(window);
    return AccessibilityElement(m_accessibility, window).frame();
}

void WindowManagerService::diagnose(const QString &name, QMap<QString, QString> details)
{
    // The details are moved into one constant event, which the recorder gets first and then the
    // handler; either may be absent.
    const IssueDemoEvent event{QStringLiteral("windowing"), name, std::move(details)};
    if (m_animationDiagnostics)
        m_animationDiagnostics->record(event);
    if (m_diagnosticEventHandler)
        m_diagnosticEventHandler(event);
}

} // namespace Vorazar
