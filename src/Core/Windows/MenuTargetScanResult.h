#pragma once

#include "Features/Layouts/WindowAction.h"

#include <QString>

#include <optional>

namespace Vorazar {

// What the menu-bar extra shows of its target: the layout the window occupies, its title and how
// many windows a tiling would arrange.
struct MenuTargetScanResult {
    std::optional<WindowAction> detectedAction;
    std::optional<QString> windowTitle; // none when absent or empty
    int tileableCount = 0;

    bool operator==(const MenuTargetScanResult &) const = default;
};

} // namespace Vorazar
