#pragma once

#include "Platform/WindowManagerTiling.h"

namespace Vorazar {

// The simulated window manager's edge tiling, as a test sets it; counts its reads.
class SimWindowManagerTiling final : public Platform::WindowManagerTiling {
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
