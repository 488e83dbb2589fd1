// The tiling successor hand-off, which this build does not have yet: part of
// WindowManagerService. It takes no request over, so its callers go on as without a live tiling.

#include "Core/Windows/WindowManagerService.h"

namespace Vorazar {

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
