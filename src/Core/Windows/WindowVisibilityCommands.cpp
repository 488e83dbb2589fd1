// Hide, close, minimize and quit: part of WindowManagerService. Hiding never hides an application
// as a whole: every hidden window is minimized and remembered, and the same toggle again gives
// exactly those windows back. Full-screen windows are never minimized.

#include "Core/Windows/WindowManagerService.h"

#include "Core/Accessibility/AccessibilityElement.h"
#include "Core/Windows/Tiling/WindowTilingCoordinator.h"
#include "Platform/AXNames.h"

namespace Vorazar {

using Platform::AXElement;
using Platform::AXError;
using Kind = WindowVisibilityState::Transition::Kind;
namespace AX = Platform::AXName;

// The state machine moves to its new mode first and names the work; the window lists are then
// brought in line with it. The result is true whichever case runs, even when no window was there
// to hide.
bool WindowManagerService::toggleHideAll()
{
    switch (m_visibilityState.toggleAll().kind) {
    case Kind::hideAll:
        hideAllWindows();
        break;
    case Kind::restoreAll:
        restore(m_hiddenAllWindows);
        m_lastActionDescription = QStringLiteral("Restored all windows");
        break;
    case Kind::restoreOthersAndHideAll:
        // Restoring first empties m_hiddenOtherWindows, so afterwards m_hiddenAllWindows is the
        // one list that holds windows to give back.
        restore(m_hiddenOtherWindows);
        hideAllWindows();
        break;
    default:
        break;
    }
    return true;
}

bool WindowManagerService::toggleHideOthers()
{
    // A preferred target wins over the frontmost application. Both can be missing, and the empty
    // owner is then passed on for the state machine to answer.
    std::optional<std::int32_t> owner = m_preferredTargetProcessIdentifier;
    if (!owner)
        owner = m_workspace.frontmostApplication();
    return toggleHideOthers(owner);
}

bool WindowManagerService::toggleHideOthers(std::int32_t exceptOwner)
{
    // The explicit optional selects the overload that does the work; a plain integer would call
    // this same method again without end.
    return toggleHideOthers(std::optional(exceptOwner));
}

bool WindowManagerService::toggleHideOthers(std::optional<std::int32_t> ownerPID)
{
    // Another process of the application whose others are hidden asks as that application does:
    // the others come back.
    const WindowVisibilityState::Mode &mode = m_visibilityState.mode;
    // Example: the others were hidden for process 100 and process 200 of the same application
    // asks. The owner becomes 100, so the state machine sees the same owner toggling again. This
    // must happen before toggleOthers, which may change the mode that is referenced here. The mode
    // is tested first because m_othersApplication keeps its value after a restore, and the windows
    // are listed only if the cheaper tests pass.
    if (ownerPID && mode.kind == WindowVisibilityState::Mode::Kind::others && *ownerPID != mode.ownerPID
        && m_othersApplication && m_othersApplication->containsProcess(*ownerPID, hideableWindows()))
        ownerPID = mode.ownerPID;
    const WindowVisibilityState::Transition transition = m_visibilityState.toggleOthers(ownerPID);
    switch (transition.kind) {
    case Kind::hideOthers:
        // The three cases that hide read the owner unchecked, so toggleOthers has to supply one
        // with each of those kinds.
        hideOtherWindows(*transition.ownerPID);
        break;
    case Kind::restoreAllAndHideOthers:
        restore(m_hiddenAllWindows);
        hideOtherWindows(*transition.ownerPID);
        break;
    case Kind::restoreOthersAndHideOthers:
        // The old list has to be given back before hideOtherWindows assigns a new one over it, or
        // those windows would stay minimized with nothing remembering them.
        restore(m_hiddenOtherWindows);
        hideOtherWindows(*transition.ownerPID);
        break;
    case Kind::restoreOthers:
        restore(m_hiddenOtherWindows);
        m_lastActionDescription = QStringLiteral("Restored other windows");
        break;
    case Kind::restoreAll:
        restore(m_hiddenAllWindows);
        m_lastActionDescription = QStringLiteral("Restored all windows");
        break;
    case Kind::noFrontmostApplication:
        m_lastActionDescription = QStringLiteral("No frontmost app");
        break;
    default:
        break;
    }
    return true;
}

void WindowManagerService::hideAllWindows()
{
    if (m_tiling->isTilingAnimation())
        cancelFrameAnimation(false);
    // Replaces the remembered list outright, so windows still held in it must have been restored
    // before. No application is exempt here.
    m_hiddenAllWindows = hideWindows(hideableWindows(), std::nullopt);
    m_lastActionDescription = QStringLiteral("Hidden all windows");
}

// The application kept is the one the window switcher shows: the owner's windows and those of
// every other process of its application.
void WindowManagerService::hideOtherWindows(std::int32_t exceptOwner)
{
    if (m_tiling->isTilingAnimation())
        cancelFrameAnimation(false);
    // One listing serves both to work out the kept application and to pick the windows to hide, so
    // the two agree. The application is remembered for toggleHideOthers, which uses it to
    // recognise its other processes.
    const QList<WindowDescriptor> listed = hideableWindows();
    m_othersApplication = WindowApplication::of(exceptOwner, listed);
    m_hiddenOtherWindows = hideWindows(listed, m_othersApplication);
    m_lastActionDescription = QStringLiteral("Focused current app");
}

QList<WindowDescriptor> WindowManagerService::hideableWindows()
{
    // Without the accessibility grant the list is empty, so the hide commands find nothing to
    // minimize.
    if (!m_interactionBackend.accessibilityGranted())
        return {};
    const std::shared_ptr<const WindowMetadataBuckets> buckets = cachedWindowMetadataBuckets();
    return windowDescriptors(regularRunningApplications(), false, false, *buckets);
}

// Returns the elements it asked to minimize, in listing order, which restore depends on. Windows
// of the kept application and those that fail isMinimizable are left out, so a later restore does
// not touch them.
QList<AXElement> WindowManagerService::hideWindows(const QList<WindowDescriptor> &listed,
                                                   const std::optional<WindowApplication> &kept)
{
    QList<AXElement> hidden;
    for (const WindowDescriptor &window : listed) {
        // isMinimizable comes first since it also proves that the element dereferenced below is
        // set.
        if (isMinimizable(window) && (!kept || !kept->contains(window)))
            hidden << *window.element;
    }
    for (const AXElement &element : std::as_const(hidden))
        AccessibilityElement(m_accessibility, element).setBool(true, AX::minimized);
    return hidden;
}

// Takes the member list itself and empties it, so a second restore does nothing until windows are
// hidden again. With A, B, C listed, C is raised first and A last.
void WindowManagerService::restore(QList<AXElement> &windows)
{
    // Backwards, so that the window listed first ends on top.
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        AccessibilityElement(m_accessibility, *it).setBool(false, AX::minimized);
        raise(*it);
    }
    windows.clear();
}

// True also guarantees that the element is set, and callers dereference it on that basis. Full
// screen is asked of the element at each call rather than taken from the descriptor.
bool WindowManagerService::isMinimizable(const WindowDescriptor &window)
{
    return window.element
        && !AccessibilityElement(m_accessibility, *window.element).boolAttribute(AX::fullScreen, false);
}

namespace {

// The application as events name it: bundle identifier, else name.
QString eventApplication(const WindowDescriptor &window)
{
    return window.bundleIdentifier ? *window.bundleIdentifier : window.appName;
}

QString windowIDText(const WindowDescriptor &window)
{
    return window.windowID ? QString::number(*window.windowID) : QStringLiteral("unknown");
}

} // namespace

// Works on a freshly looked-up descriptor, since the caller's may be out of date. Closing is a
// press of the window's own close button, so true means the press was accepted; the application
// may still ask about unsaved work and keep the window.
bool WindowManagerService::close(const WindowDescriptor &window)
{
    const std::optional<WindowDescriptor> current = currentDescriptor(window);
    if (!current || !current->element)
        return false;
    const std::optional<AXElement> button =
        AccessibilityElement(m_accessibility, *current->element).elementAttribute(AX::closeButton);
    if (!button || m_accessibility.performAction(*button, AX::pressAction) != AXError::success)
        return false;
    // Caches are dropped only once the press succeeded, so a failed close leaves them as they
    // were.
    invalidateCachedCGWindowMetadata();
    invalidateCachedRunningApplications();
    if (current->windowID)
        invalidateSnapshotCache(current->windowID);
    m_lastActionDescription = QStringLiteral("Closed ") + current->displayTitle();
    diagnose(
        QStringLiteral("window_closed"),
        {{QStringLiteral("app"), eventApplication(*current)}, {QStringLiteral("window_id"), windowIDText(*current)}});
    return true;
}

// Minimizes one window outside the hide toggles: it joins neither remembered list, so no toggle
// brings it back on its account.
bool WindowManagerService::minimize(const WindowDescriptor &window)
{
    const std::optional<WindowDescriptor> current = currentDescriptor(window);
    if (!current || !isMinimizable(*current))
        return false;
    // Unlike in hideWindows, the result counts here: a refused write returns false before any
    // cache, description or event is touched.
    if (AccessibilityElement(m_accessibility, *current->element).setBool(true, AX::minimized) != AXError::success)
        return false;
    invalidateCachedCGWindowMetadata();
    invalidateCachedRunningApplications();
    m_lastActionDescription = QStringLiteral("Minimized ") + current->displayTitle();
    diagnose(
        QStringLiteral("window_minimized"),
        {{QStringLiteral("app"), eventApplication(*current)}, {QStringLiteral("window_id"), windowIDText(*current)}});
    return true;
}

bool WindowManagerService::quitApplication(const WindowDescriptor &window)
{
    if (!m_workspace.application(window.processIdentifier))
        return false;
    // The IDs are gathered before the application is asked to quit, because its windows may no
    // longer be listed afterwards and their snapshots could not be found.
    QList<std::uint32_t> windowIDs;
    for (const WindowDescriptor &each : windows(window.processIdentifier, true, false))
        if (each.windowID)
            windowIDs << *each.windowID;
    if (!m_workspace.terminate(window.processIdentifier))
        return false;
    invalidateCachedCGWindowMetadata();
    invalidateCachedRunningApplications();
    for (const std::uint32_t windowID : std::as_const(windowIDs))
        invalidateSnapshotCache(windowID);
    m_lastActionDescription = QStringLiteral("Quit ") + window.appName;
    diagnose(QStringLiteral("application_quit"), {{QStringLiteral("app"), eventApplication(window)}});
    return true;
}

// Uses the same listing and test as minimizeWindows, so it tells whether that call would find at
// least one window. Stops at the first match.
bool WindowManagerService::hasMinimizableVisibleWindows(std::int32_t processIdentifier)
{
    const QList<WindowDescriptor> visible = windows(processIdentifier, false, false);
    return std::any_of(visible.cbegin(), visible.cend(),
                       [this](const WindowDescriptor &window) { return isMinimizable(window); });
}

void WindowManagerService::minimizeWindows(std::int32_t processIdentifier)
{
    qsizetype count = 0;
    for (const WindowDescriptor &window : windows(processIdentifier, false, false)) {
        if (!isMinimizable(window))
            continue;
        // Counts windows asked to minimize, whatever the write returns. Of three windows with one
        // in full screen, the event reports 2.
        ++count;
        AccessibilityElement(m_accessibility, *window.element).setBool(true, AX::minimized);
    }
    const std::optional<Platform::RunningApplication> application = m_workspace.application(processIdentifier);
    if (!application)
        return;
    invalidateCachedCGWindowMetadata();
    invalidateCachedRunningApplications();
    // An empty name is treated as a missing one. The description then reads "Minimized app
    // windows", and the event falls back to "unknown" if there is no bundle identifier either.
    const std::optional<QString> name = application->localizedName && !application->localizedName->isEmpty()
        ? application->localizedName
        : std::nullopt;
    m_lastActionDescription = QStringLiteral("Minimized %1 windows").arg(name.value_or(QStringLiteral("app")));
    // Sent even when nothing could be minimized, with a window_count of 0.
    diagnose(
        QStringLiteral("dock_flick_minimized"),
        {{QStringLiteral("app"),
          application->bundleIdentifier ? *application->bundleIdentifier : name.value_or(QStringLiteral("unknown"))},
         {QStringLiteral("window_count"), QString::number(count)}});
}

} // namespace Vorazar
