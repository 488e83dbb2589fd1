// Commands whose subsystems this build does not have yet: part of WindowManagerService. Each
// refuses the way its callers read a refusal (false, a completion with false) and says so in the
// status text; none claims a success it did not have. Their subsystems replace these bodies.

#include "Core/Windows/WindowManagerService.h"

namespace Vorazar {

void WindowManagerService::refuseUnavailable(WindowAction action)
{
    m_lastActionDescription = QStringLiteral("%1 is not available").arg(title(action));
}

bool WindowManagerService::tileWindows(WindowAction action, double)
{
    refuseUnavailable(action);
    return false;
}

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
