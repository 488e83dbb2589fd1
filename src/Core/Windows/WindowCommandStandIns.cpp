// Commands whose subsystems this build does not have yet: part of WindowManagerService. Each
// refuses the way its callers read a refusal (false, a completion with false) and says so in the
// status text; none claims a success it did not have. Their subsystems replace these bodies.

#include "Core/Windows/WindowManagerService.h"

namespace Vorazar {

void WindowManagerService::refuseUnavailable(WindowAction action)
{
    m_lastActionDescription = QStringLiteral("%1 is not available").arg(title(action));
}

bool WindowManagerService::moveFocusedWindowToDisplay(int offset, double, ActionCompletion completion)
{
    refuseUnavailable(offset > 0 ? WindowAction::nextDisplay : WindowAction::previousDisplay);
    if (completion)
        completion(false);
    return false;
}

bool WindowManagerService::toggleHideAll()
{
    refuseUnavailable(WindowAction::hideAll);
    return false;
}

bool WindowManagerService::toggleHideOthers(std::optional<std::int32_t>)
{
    refuseUnavailable(WindowAction::hideOthers);
    return false;
}

// Their callers act on false (Mission Control falls back to its own close control); no status.
bool WindowManagerService::close(const WindowDescriptor &) { return false; }

bool WindowManagerService::minimize(const WindowDescriptor &) { return false; }

bool WindowManagerService::quitApplication(const WindowDescriptor &) { return false; }

bool WindowManagerService::deferTilingSuccessor(double, std::optional<WindowTransitionIdentifier>,
                                                std::optional<WindowAction>, std::optional<QSet<std::uint32_t>>,
                                                std::optional<QList<WindowDescriptor>>, const QString &,
                                                std::function<void()>, std::function<void()>)
{
    if (!m_isTilingAnimation)
        return false;
    // No tiling stage in this build to take the request over.
    return false;
}

} // namespace Vorazar
