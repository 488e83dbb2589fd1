#pragma once

#include "Features/EdgeSnap/EdgeSnapAssignments.h"
#include "Features/EdgeSnap/EdgeSnapResolver.h"
#include "Features/EdgeSnap/EdgeSnapTarget.h"
#include "Features/EdgeSnap/EdgeSnapZone.h"

#include <QString>

#include <optional>

namespace Vorazar {

// What the zone map's caption is about, with its symbol.
enum class EdgeSnapPlaygroundCaptionState {
    dragging,
    previewing,
    pointing,
};

QString systemImage(EdgeSnapPlaygroundCaptionState state);

// Everything the caption reads from the map.
struct SnapZoneMapCaptionInputs {
    bool dragging = false;
    std::optional<EdgeSnapTarget> dragTarget;
    bool anywhereWithOption = false;
    bool hovering = false;
    std::optional<WindowAction> choicePreview;
    EdgeSnapZone previewZone = EdgeSnapZone::bottom;
    std::optional<EdgeSnapResolver::Resolution> mapResolution;
    EdgeSnapAssignments assignments;
};

// The caption's texts and the practice buttons' help, pure functions of the map's state.
namespace SnapZoneMapCaption {

EdgeSnapPlaygroundCaptionState state(const SnapZoneMapCaptionInputs &inputs);
// The first of the caption rules that applies.
QString text(const SnapZoneMapCaptionInputs &inputs);
// The layout drawn on the map: the drag's target, else the choice previewed while not hovering,
// else what the map point resolves to.
std::optional<WindowAction> previewedAction(const SnapZoneMapCaptionInputs &inputs);
// Help of "Try selected zone".
QString practiceActionDescription(EdgeSnapZone selectedZone,
                                  const std::optional<EdgeSnapResolver::Resolution> &selectedZoneResolution,
                                  const EdgeSnapAssignments &assignments);
// "Try left edge on practice window".
QString tryAccessibilityLabel(EdgeSnapZone selectedZone);
// Instructions above the map.
QString practiceInstructions(bool anywhereWithOption);

// Fill opacity of a trigger region while dragging: white for an off zone, else the accent.
struct TriggerRegionFill {
    bool white = false;
    double opacity = 0;
    bool operator==(const TriggerRegionFill &) const = default;
};
TriggerRegionFill triggerRegionFill(EdgeSnapZone regionZone, EdgeSnapReach reach,
                                    const std::optional<EdgeSnapTarget> &dragTarget,
                                    const EdgeSnapAssignments &assignments);

} // namespace SnapZoneMapCaption

} // namespace Vorazar
