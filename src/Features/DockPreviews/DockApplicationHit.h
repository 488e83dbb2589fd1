#pragma once

#include "Platform/Workspace.h"
#include "Shared/Geometry.h"

namespace Vorazar {

// The running application whose Dock item lies under a point, and where that item is.
struct DockApplicationHit {
    Platform::RunningApplication application;
    Rect itemFrame; // Cocoa space

    bool operator==(const DockApplicationHit &) const = default;
};

} // namespace Vorazar
