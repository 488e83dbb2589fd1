#pragma once

#include "Platform/WindowServer.h"

#include <cstdint>
#include <optional>

namespace Vorazar {

// The window's own entry in the window list (the window alone, desktop elements excluded);
// none once it is gone.
inline std::optional<Platform::WindowServerWindow> windowTilingEntry(Platform::WindowServer &windowServer,
                                                                     std::uint32_t windowID)
{
    const auto list = windowServer.copyWindowList(
        Platform::WindowListOption::includingWindow | Platform::WindowListOption::excludeDesktopElements, windowID);
    if (list) {
        for (const auto &entry : *list) {
            if (entry.number == std::int64_t(windowID))
                return entry;
        }
    }
    return std::nullopt;
}

} // namespace Vorazar
