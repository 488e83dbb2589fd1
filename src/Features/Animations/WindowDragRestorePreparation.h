#pragma once

#include "Features/Animations/WindowDragRestoreStill.h"
#include "Shared/Geometry.h"
#include "Shared/SharedTask.h"

#include <cstdint>
#include <optional>

namespace Vorazar {

// A still of a window captured at a title-bar press, for the cover of a drag-away restore. The
// task never fails: it yields nothing when the capture did.
struct WindowDragRestorePreparation {
    std::uint32_t windowID = 0;
    Size size; // the window's size the still is captured at
    SharedTask<std::optional<WindowDragRestoreStill>> still;
};

} // namespace Vorazar
