#include "Features/TilingAnimation/WindowTilingSuccessorHandoff.h"

namespace Vorazar::WindowTilingSuccessorHandoff {

std::optional<WindowTransitionIdentifier>
replacementTransition(const std::optional<WindowTransitionIdentifier> &requested,
                      const std::optional<WindowTransitionIdentifier> &previous)
{
    if (!requested)
        return std::nullopt;
    if (previous && previous->id == requested->id)
        return requested;
    return requested->superseding(previous);
}

} // namespace Vorazar::WindowTilingSuccessorHandoff
