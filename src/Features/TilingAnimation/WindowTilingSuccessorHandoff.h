#pragma once

#include "Features/Diagnostics/WindowTransitionIdentifier.h"

#include <optional>

namespace Vorazar {

namespace WindowTilingSuccessorHandoff {

// The identity a successor request runs under: the requested one, superseding the previous
// identity unless both are the same transition.
std::optional<WindowTransitionIdentifier>
replacementTransition(const std::optional<WindowTransitionIdentifier> &requested,
                      const std::optional<WindowTransitionIdentifier> &previous);

} // namespace WindowTilingSuccessorHandoff

} // namespace Vorazar
