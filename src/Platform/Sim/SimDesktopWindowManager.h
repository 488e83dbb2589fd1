#pragma once

#include "Platform/DesktopWindowManager.h"

namespace Vorazar {

// The simulated window manager's edge tiling, as a test sets it; counts its reads.
class SimDesktopWindowManager final : public Platform::DesktopWindowManager {
public:
    std::optional<Platform::WindowManagerEdgeTiling> edgeTiling() override
    {
        ++reads;
        return tiling;
    }

    std::optional<Platform::WindowManagerEdgeTiling> tiling;
    int reads = 0;
};

} // namespace Vorazar
