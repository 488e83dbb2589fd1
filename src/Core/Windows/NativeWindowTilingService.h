#pragma once

#include "Core/Windows/NativeWindowTilingPlacement.h"
#include "Features/Layouts/WindowAction.h"
#include "Platform/AXValue.h"

#include <cstdint>

namespace Vorazar {

// Places a window by pressing its application's own Window-menu tiling item. This build has
// no resolver for those menus, and X11 applications carry no such items: every request is
// declined without a press, so the caller places the window itself. Main thread only.
class NativeWindowTilingService {
public:
    // declined: nothing was pressed.
    NativeWindowTilingPlacement perform(WindowAction action, Platform::AXElement window);
    // Resolves an application's menu ahead of its first request: nothing to resolve here.
    void prepare(std::int32_t processIdentifier);
};

} // namespace Vorazar
