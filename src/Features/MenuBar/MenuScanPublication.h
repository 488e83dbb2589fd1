#pragma once

#include "Features/Layouts/WindowAction.h"

#include <optional>

namespace Vorazar::MenuScanPublication {

// The active action a finished menu scan publishes: the one on display while it must be kept
// (an animation, a newer menu action or another scan is pending) and there is one, else the
// action the scan detected.
inline std::optional<WindowAction> activeAction(std::optional<WindowAction> detected,
                                                std::optional<WindowAction> displayed, bool keepDisplayed)
{
    if (keepDisplayed && displayed)
        return displayed;
    return detected;
}

} // namespace Vorazar::MenuScanPublication
