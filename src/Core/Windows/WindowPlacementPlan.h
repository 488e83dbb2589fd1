#pragma once

#include "Shared/Geometry.h"

#include <cstdint>
#include <optional>

namespace Vorazar {

// What a layout placement settles from values before it reads the window: the window number it
// already knows, how its frame change must commit, and the frame it lays the window out in.
// Keeps no state.
namespace WindowPlacementPlan {

// What interrupting the window's running animation handed on.
struct Interruption {
    std::optional<std::uint32_t> windowID;
    bool holdsRetargetReservation = false;
    bool completedHandoff = false;
    bool allowsFreshCompositor = false;
};

struct Input {
    std::optional<Interruption> interruption; // none: nothing ran, or a preparing proxy is joined
    bool joinsPreparation = false; // a proxy still preparing for the window takes the target
    std::optional<std::uint32_t> slotWindowID; // the window of the animation slot
    std::optional<std::uint32_t> preferredWindowID; // the caller's
    bool continuesPendingStep = false; // a split-cycle step submitted and not yet written
};

struct Plan {
    std::optional<std::uint32_t> windowID; // none: asked of the window once it is needed
    // The frame change waits for the write before it, so steps land in order.
    bool requiresSerializedCommit = false;
    bool allowsWindowProxy = true;

    bool operator==(const Plan &) const = default;
};

Plan plan(const Input &input);

// The frame the layout is computed in: the destination's when the request names one, else the
// visible frame of the window's screen.
struct Area {
    Rect visibleFrame;
    bool onCurrentDisplay = true; // the destination is the window's own display, within 4 points

    bool operator==(const Area &) const = default;
};

Area area(const Rect &currentVisibleFrame, const std::optional<Rect> &destinationVisibleFrame);

} // namespace WindowPlacementPlan

} // namespace Vorazar
